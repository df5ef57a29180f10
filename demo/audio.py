"""Music, effects and voices of the demo.

The two music tracks are synthesised here (plucked strings after Karplus and
Strong, soft pads and bells), rendered twice in a row and cut from the
second pass so that the reverb tail of the end flows into the beginning and
the loop has no seam. Effects are built from sox's synthesiser; voices are
spoken by espeak-ng. Everything is 22050 Hz mono, ready for the importer.
"""

import array
import math
import random
import struct
import wave

RATE = 22050

NOTE_NAMES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8, "A": 9, "A#": 10, "B": 11}


def frequency(note):
    """'A4' -> 440 Hz."""
    name, octave = note[:-1], int(note[-1])
    semitone = NOTE_NAMES[name] + 12 * (octave + 1)
    return 440.0 * 2 ** ((semitone - 69) / 12)


def write_wave(path, samples, rate=RATE):
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = 0.89 / peak
    data = array.array("h", (int(max(-32767, min(32767, s * gain * 32767))) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def render(path, composer, *args):
    """Writes the sound that composer(*args) makes (the build runs this in a
    worker process)."""
    write_wave(path, composer(*args))


def pluck(buffer, start, freq, duration, level, rng, brightness=0.5):
    """Karplus-Strong plucked string added into buffer."""
    period = max(2, int(RATE / freq))
    ring = [rng.uniform(-1, 1) for _ in range(period)]
    # soften the attack a little
    for i in range(1, period):
        ring[i] = ring[i] * brightness + ring[i - 1] * (1 - brightness)
    count = int(duration * RATE)
    end = min(len(buffer), start + count)
    index = 0
    decay = 0.996
    for n in range(start, end):
        value = ring[index]
        following = ring[(index + 1) % period]
        ring[index] = decay * 0.5 * (value + following)
        buffer[n] += value * level
        index = (index + 1) % period


def pad(buffer, start, freqs, duration, level):
    """A soft chord of slightly detuned sines with a slow swell."""
    count = int(duration * RATE)
    end = min(len(buffer), start + count)
    attack = 0.35 * count
    release = 0.35 * count
    steps = [(2 * math.pi * f * d / RATE) for f in freqs for d in (0.997, 1.003)]
    phases = [0.0] * len(steps)
    for n in range(start, end):
        t = n - start
        env = min(1.0, t / attack, (count - t) / release)
        total = 0.0
        for i, step in enumerate(steps):
            phases[i] += step
            total += math.sin(phases[i])
        buffer[n] += total * env * level / len(steps)


def bell(buffer, start, freq, duration, level):
    """A bell: a few inharmonic partials with exponential decay."""
    count = int(duration * RATE)
    end = min(len(buffer), start + count)
    partials = [(1.0, 1.0, 1.0), (2.76, 0.45, 1.6), (5.4, 0.25, 2.4), (8.93, 0.12, 3.2)]
    for ratio, amp, speed in partials:
        step = 2 * math.pi * freq * ratio / RATE
        k = speed * 3.0 / count
        for n in range(start, end):
            t = n - start
            buffer[n] += math.sin(step * t) * amp * level * math.exp(-k * t)


def bass(buffer, start, freq, duration, level):
    count = int(duration * RATE)
    end = min(len(buffer), start + count)
    step = 2 * math.pi * freq / RATE
    for n in range(start, end):
        t = n - start
        env = min(1.0, t / 400.0) * math.exp(-2.2 * t / count)
        buffer[n] += (math.sin(step * t) + 0.3 * math.sin(2 * step * t)) * env * level


def add_reverb(samples, seconds):
    """A few feedback combs and an all-pass: a small hall."""
    out = list(samples)
    for delay, feedback in ((1557, 0.72), (1617, 0.70), (1491, 0.71), (1422, 0.73)):
        comb = [0.0] * len(samples)
        for n in range(len(samples)):
            back = comb[n - delay] if n >= delay else 0.0
            comb[n] = samples[n] + back * feedback
        for n in range(len(samples)):
            out[n] += comb[n] * 0.12
    return out


def music_sea(bars_seconds=3.0):
    """MUS1: the sea theme in A minor, plucked arpeggios over a pad."""
    chords = [("A3", "C4", "E4", "A4"), ("F3", "A3", "C4", "F4"), ("C3", "E3", "G3", "C4"), ("G3", "B3", "D4", "G4"),
              ("A3", "C4", "E4", "A4"), ("D3", "F3", "A3", "D4"), ("E3", "G#3", "B3", "E4"), ("A3", "C4", "E4", "A4")]
    roots = ["A2", "F2", "C2", "G2", "A2", "D2", "E2", "A2"]
    melody = [None, "E5", None, "D5", "C5", None, "B4", None, "A4", None, "G4", "A4", None, None, "C5", None,
              "E5", None, "F5", "E5", "D5", None, "C5", None, "B4", None, "G#4", None, "A4", None, None, None]
    length = bars_seconds * len(chords)
    rng = random.Random(1)
    buffer = [0.0] * int(2 * length * RATE + RATE)
    for rep in range(2):
        offset = rep * length
        for i, chord in enumerate(chords):
            start = offset + i * bars_seconds
            pad(buffer, int(start * RATE), [frequency(n) for n in chord[:3]], bars_seconds * 1.05, 0.22)
            bass(buffer, int(start * RATE), frequency(roots[i]), bars_seconds, 0.35)
            pattern = [0, 1, 2, 3, 2, 1, 2, 3]
            for k, index in enumerate(pattern):
                t = start + k * bars_seconds / 8
                pluck(buffer, int(t * RATE), frequency(chord[index]), 1.2, 0.30, rng)
        for k, note in enumerate(melody):
            if note:
                t = offset + k * length / len(melody)
                pluck(buffer, int(t * RATE), frequency(note), 1.8, 0.38, rng, brightness=0.7)
    buffer = add_reverb(buffer, 1.0)
    start = int(length * RATE)
    return buffer[start:start + int(length * RATE)]


def music_night(bars_seconds=4.0):
    """MUS2: the night theme in D minor, a low drone and slow bells."""
    chords = [("D3", "A3", "F4"), ("A#2", "F3", "D4"), ("G2", "D3", "A#3"), ("A2", "E3", "C#4"),
              ("D3", "A3", "F4"), ("C3", "G3", "E4")]
    bells = ["A4", "F4", "D5", None, "C5", "A4", "E5", None, "D5", "A4", "F4", "G4"]
    length = bars_seconds * len(chords)
    rng = random.Random(2)
    buffer = [0.0] * int(2 * length * RATE + RATE)
    for rep in range(2):
        offset = rep * length
        for i, chord in enumerate(chords):
            start = offset + i * bars_seconds
            pad(buffer, int(start * RATE), [frequency(n) for n in chord], bars_seconds * 1.1, 0.3)
            bass(buffer, int(start * RATE), frequency(chord[0]) / 2, bars_seconds, 0.3)
        for k, note in enumerate(bells):
            if note:
                t = offset + k * length / len(bells)
                bell(buffer, int(t * RATE), frequency(note), 2.5, 0.16)
                pluck(buffer, int(t * RATE), frequency(note) / 2, 1.0, 0.08, rng)
    buffer = add_reverb(buffer, 1.4)
    start = int(length * RATE)
    return buffer[start:start + int(length * RATE)]


def intro_music(seconds):
    """The bed under the intro's narration: the sea theme's first chords, fading out."""
    rng = random.Random(3)
    buffer = [0.0] * int(seconds * RATE)
    chords = [("A3", "C4", "E4"), ("F3", "A3", "C4"), ("D3", "F3", "A3"), ("E3", "G#3", "B3")]
    step = seconds / len(chords)
    for i, chord in enumerate(chords):
        pad(buffer, int(i * step * RATE), [frequency(n) for n in chord], step * 1.1, 0.25)
        for k in range(4):
            pluck(buffer, int((i * step + k * step / 4) * RATE), frequency(chord[k % 3]) * 2, 1.0, 0.15, rng)
    buffer = add_reverb(buffer, 1.0)
    fade = int(1.0 * RATE)
    for n in range(fade):
        buffer[-1 - n] *= n / fade
    return buffer


def write_intro_soundtracks(voices, paths, seconds):
    """The intro's soundtrack in each language: the same bed of music, made
    once, with the narration of that language (voices[i] into paths[i])."""
    bed = intro_music(seconds)
    for voice, path in zip(voices, paths):
        write_wave(path, mix_into(list(bed), read_wave(voice), 0.6, 1.6))


def ending_chord(seconds):
    rng = random.Random(4)
    buffer = [0.0] * int(seconds * RATE)
    pad(buffer, 0, [frequency(n) for n in ("A3", "C#4", "E4", "A4")], seconds, 0.3)
    for k, note in enumerate(("A4", "C#5", "E5", "A5")):
        bell(buffer, int(k * 0.25 * RATE), frequency(note), seconds - k * 0.25, 0.12)
    pluck(buffer, 0, frequency("A2"), seconds, 0.2, rng)
    return add_reverb(buffer, 1.0)


# ---------------------------------------------------------------- effects (sox)

EFFECTS = {
    # name: sox synthesis and effects after "sox -n -r 22050 -c 1 OUT"
    "SPLASH": ["synth", "1.3", "brownnoise", "fade", "q", "0.02", "1.3", "1.1", "lowpass", "1800",
               "tremolo", "7", "40", "gain", "-3"],
    "CREAK": ["synth", "1.0", "sawtooth", "150-95", "fade", "q", "0.05", "1.0", "0.3", "bandpass", "900", "300h",
              "tremolo", "23", "60", "gain", "-6"],
    "CHIME": ["synth", "2.5", "pluck", "A4", "pluck", "E5", "pluck", "A5", "remix", "-", "fade", "p", "0", "2.5",
              "1.5", "reverb", "40", "gain", "-6"],
    "STEPS": ["synth", "0.12", "brownnoise", "fade", "q", "0.005", "0.12", "0.1", "lowpass", "500",
              "pad", "0", "0.28", "repeat", "3", "gain", "-2"],
}

# ---------------------------------------------------------------- spoken lines

# name: (Russian, English)
LINES = {
    # the hotspots
    "BOAT": ("Лодка пуста. Пахнет смолой и рыбой.", "The boat is empty. It smells of tar and fish."),
    "ROPE": ("В лодке нашлась крепкая верёвка.", "There is a strong rope in the boat."),
    "CRAB1": ("Краб сердито щёлкает клешнями.", "The crab clicks its claws at me."),
    "CRAB2": ("Кажется, краб сторожит эту лужу.", "I think the crab is guarding this pool."),
    "SEA": ("Вода ледяная. Купаться не буду.", "The water is ice cold. No swimming today."),
    "WINDOW": ("Солнце почти село. Скоро совсем стемнеет.", "The sun has almost set. Soon it will be dark."),
    "HOOK": ("В ящике стола лежит железный крюк.", "An iron hook lies in the desk drawer."),
    "EMPTY": ("Здесь больше ничего нет.", "There is nothing else here."),
    "TORCH": ("В сундуке старый факел. Пригодится.", "An old torch in the chest. It may come in handy."),
    "DARK": ("Внизу темно. Без огня я туда не полезу.", "It is dark down there. I will not go without a light."),
    "BARREL": ("Бочка с маслом плавает в дальнем углу. Не дотянуться.",
               "A barrel of oil floats in the far corner. I cannot reach it."),
    "PULL": ("Зацепил! Бочка у самого края.", "Got it! The barrel is right by the edge now."),
    "NEAR": ("Бочка у самого края. Масло можно набрать во что-нибудь.",
             "The barrel is right by the edge. I could fill something with its oil."),
    "FILL": ("Бидон полон масла.", "The can is full of oil."),
    "WATER": ("Чёрная холодная вода.", "Black, cold water."),
    "LAMP": ("Лампа холодная и сухая.", "The lamp is cold and dry."),
    "OILED": ("Масло залито. Теперь нужен огонь.", "The oil is in. Now it needs a flame."),
    "NOOIL": ("Без масла лампа не загорится.", "Without oil the lamp will not burn."),
    "SHIP": ("Огни корабля всё ближе.", "The lights of the ship are coming closer."),
    "END": ("Маяк снова горит. Корабль найдёт дорогу домой. Спасибо за игру!",
            "The lighthouse burns again. The ship will find its way home. Thank you for playing!"),
    # the failed combinations
    "0S1": ("Так не получится.", "That will not work."),
    "0S2": ("Нет, это не подходит друг к другу.", "No, those two do not go together."),
    # the item previews
    "H1": ("Коробок спичек. Сухих, к счастью.", "A box of matches. Dry, luckily."),
    "H2": ("Пустой бидон для масла.", "An empty oil can."),
    "H3": ("Моток крепкой верёвки.", "A coil of strong rope."),
    "H4": ("Тяжёлый железный крюк.", "A heavy iron hook."),
    "H5": ("Кошка на верёвке. Ею можно что-нибудь зацепить.", "A grappling hook on a rope. It can catch things."),
    "H6": ("Факел, обмотанный просмолённой тканью.", "A torch wrapped in tarred cloth."),
    "H7": ("Горящий факел. Тепло и светло.", "A burning torch. Warm and bright."),
    "H8": ("Бидон, полный лампового масла.", "A can full of lamp oil."),
}

NARRATION = ("Вечер. Маяк на скале погас, а ночью к берегу придёт корабль. Нужно снова зажечь огонь.",
             "Evening. The lighthouse on the cliff has gone dark, and a ship is coming tonight. "
             "The fire must burn again.")

VOICES = ("ru", "en")


def speak_command(text_value, language, out_wav, speed=None):
    return ["espeak-ng", "-v", VOICES[language], "-s", str(speed or (150 if language == 0 else 155)),
            "-p", "45", "-w", out_wav, text_value]


def wave_length(path):
    with wave.open(path, "rb") as w:
        return w.getnframes() / w.getframerate()


def read_wave(path):
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
        width = w.getsampwidth()
        assert width == 2 and w.getnchannels() == 1
    values = array.array("h")
    values.frombytes(frames)
    return [v / 32768.0 for v in values]


def mix_into(bed, voice, start_seconds, level=1.0):
    start = int(start_seconds * RATE)
    if start + len(voice) > len(bed):
        bed.extend([0.0] * (start + len(voice) - len(bed)))
    for i, v in enumerate(voice):
        bed[start + i] += v * level
    return bed


def combination_sound(kind, seconds):
    """Soundtracks of the combination and ending videos, synthesised."""
    rng = random.Random(50 + kind)
    buffer = [0.0] * int(seconds * RATE)
    if kind == 5:                           # rope tied to the hook: swish, knot, clank
        for n in range(int(0.9 * RATE)):
            t = n / RATE
            buffer[n] += rng.uniform(-1, 1) * 0.25 * math.sin(math.pi * t / 0.9) ** 2
        bell(buffer, int(1.6 * RATE), 620, 1.2, 0.35)
        bell(buffer, int(2.1 * RATE), 780, 0.8, 0.2)
        pluck(buffer, int(0.2 * RATE), frequency("E4"), 1.5, 0.3, rng)
        pluck(buffer, int(0.5 * RATE), frequency("A4"), 1.5, 0.3, rng)
    elif kind == 7:                         # a match struck and the torch catching fire
        for n in range(int(0.3 * RATE)):
            buffer[int(0.8 * RATE) + n] += rng.uniform(-1, 1) * 0.5 * (1 - n / (0.3 * RATE))
        low = 0.0
        for n in range(int(1.1 * RATE), len(buffer)):
            t = (n - 1.1 * RATE) / RATE
            low = low * 0.96 + rng.uniform(-1, 1) * 0.04
            buffer[n] += low * 4.0 * min(1.0, t * 2) * (1 + 0.3 * math.sin(t * 9))
    else:                                   # the great lamp lights up
        low = 0.0
        for n in range(len(buffer)):
            t = n / RATE
            low = low * 0.97 + rng.uniform(-1, 1) * 0.03
            buffer[n] += low * 3.0 * min(1.0, t)
        chord = ending_chord(seconds)
        for n in range(len(buffer)):
            buffer[n] += chord[n] * 0.6
    fade = int(0.3 * RATE)
    for n in range(fade):
        buffer[-1 - n] *= n / fade
    return buffer


def drips(seconds):
    """Water dripping in the cellar: short falling tones in a hall."""
    rng = random.Random(60)
    buffer = [0.0] * int(seconds * RATE)
    t = 0.2
    while t < seconds - 0.4:
        start = int(t * RATE)
        freq = rng.uniform(900, 1500)
        count = int(0.08 * RATE)
        phase = 0.0
        for n in range(count):
            phase += 2 * math.pi * freq * (1.0 + 0.8 * n / count) / RATE
            buffer[start + n] += math.sin(phase) * 0.5 * math.exp(-n / (0.02 * RATE))
        t += rng.uniform(0.35, 0.8)
    return add_reverb(buffer, 1.0)
