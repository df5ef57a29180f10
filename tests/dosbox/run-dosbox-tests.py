#!/usr/bin/env python3
"""MOLVO.EXE in DOSBox on a virtual X display of its own.

usage: run-dosbox-tests.py MOLVO.EXE NATIVE_BUILD

NATIVE_BUILD holds the demo archive (demo/GAME1.WAD with the installer
pictures beside it) and molvo-headless, whose frames and mixed sound are
what DOSBox must show and play. Each case writes a DOSBox configuration
whose autoexec runs the program and then a line that proves DOS went on,
drives the window with xdotool, takes screenshots of it with ImageMagick's
import, and reads the sound DOSBox mixed through SDL's disk audio driver
(raw 16-bit stereo at 22050 Hz). Set KEEP_DOSBOX_WORK=1 to keep the files,
DOSBOX_CASES=help,sb16 (names in main) to run only those cases.

Cases: the game on a Sound Blaster 16, on a Sound Blaster 16 without a
16-bit DMA channel and on one whose 16-bit channel is its 8-bit one (both
named H1, played as 8-bit output), and on a Sound Blaster Pro (the title, a
click into the intro and its soundtrack, F12 back to DOS in text mode, the
BIOS clock going on meanwhile); a BLASTER naming an interrupt line and DMA
channels the card does not use (silent, with a message, DOSBox going on);
MOLVO /? (its help in text mode, exit code 0); a damaged archive (a one-line
message, exit code 1); PCs the program refuses with a
message and exit code 1 (a VGA card without VESA, no XMS driver, 4 MB of
memory); the installer refusing a folder with a space in it; D:\SETUP.EXE
from a CD-ROM drive, a full and
a CD install into C:\GAMES\MOLVO, then the installed game, silent without
BLASTER after the full install and with a BLASTER that names no card after
the CD install, where the boat's script (two sounds, one after the other)
still gives the rope, F5 saves it and F9 loads a changed GAME.SAV back.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

RATE = 22050
BIOS_TICKS_PER_SECOND = 1193182 / 65536
HERE = os.path.dirname(os.path.realpath(__file__))
ENVELOPE_STEP = RATE // 50  # 20 ms


def run(*command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, **options).stdout


# ---------------------------------------------------------------------------
# Pictures: width, height and RGB bytes.

def read_ppm(data):
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit P6 picture")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def picture_file(path):
    return read_ppm(run("convert", path, "-depth", "8", "ppm:-"))


def differing_pixels(a, b, tolerance=12):
    """Pixels whose channels differ by more than tolerance; None if the sizes differ."""
    if a[:2] != b[:2]:
        return None
    x, y = a[2], b[2]
    count = 0
    for i in range(0, len(x), 3):
        if abs(x[i] - y[i]) > tolerance or abs(x[i + 1] - y[i + 1]) > tolerance or \
                abs(x[i + 2] - y[i + 2]) > tolerance:
            count += 1
    return count


# The game draws its pointer at the DOS mouse position, which DOSBox's
# window may have moved; a picture counts as the same when at most a
# pointer's area differs.
SAME_PICTURE_PIXELS = 32 * 32


def same_picture(a, b):
    n = differing_pixels(a, b)
    return n is not None and n <= SAME_PICTURE_PIXELS


def bar_place_changed(before, after, left, top, size=60):
    """The share of a place of the bar (size pixels square) that differs between two pictures."""
    changed = total = 0
    for y in range(top, top + size, 4):
        for x in range(left, left + size, 4):
            i = (y * before[0] + x) * 3
            total += 1
            if any(abs(before[2][i + k] - after[2][i + k]) > 24 for k in range(3)):
                changed += 1
    return changed / total if before[:2] == after[:2] else 0.0


# ---------------------------------------------------------------------------
# Sound.

def read_raw_stereo(path):
    data = open(path, "rb").read() if os.path.exists(path) else b""
    n = len(data) // 4
    values = struct.unpack("<%dh" % (2 * n), data[:4 * n])
    return [(values[2 * i] + values[2 * i + 1]) / 2 for i in range(n)]


def read_wave_mono(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            raw = data[at + 8:at + 8 + size]
            return list(struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2]))
        at += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


def envelope(samples, speed=1.0):
    """RMS per 20 ms of the game's sound; speed > 1 when the card played it faster."""
    step = ENVELOPE_STEP / speed
    out = []
    at = 0.0
    while int(at + step) <= len(samples):
        block = samples[int(at):int(at + step)]
        out.append((sum(x * x for x in block) / len(block)) ** 0.5)
        at += step
    return out


def best_correlation(reference, recording):
    """The best normalised correlation of reference's envelope at any lag in recording's."""
    n = len(reference)
    if n == 0 or len(recording) < n:
        return 0.0
    mean_r = sum(reference) / n
    ref = [x - mean_r for x in reference]
    ref_norm = sum(x * x for x in ref) ** 0.5
    best = 0.0
    for lag in range(len(recording) - n + 1):
        window = recording[lag:lag + n]
        mean_w = sum(window) / n
        w = [x - mean_w for x in window]
        norm = sum(x * x for x in w) ** 0.5
        if norm == 0 or ref_norm == 0:
            continue
        best = max(best, sum(a * b for a, b in zip(ref, w)) / (ref_norm * norm))
    return best


def soundtrack_similarity(reference, recording, chunk=50):
    """The mean over one-second pieces of reference of each piece's best
    correlation in recording: DOSBox's sound may stretch or skip a little
    under load, which one long comparison would take for a mismatch."""
    pieces = [reference[i:i + chunk] for i in range(0, len(reference) - chunk + 1, chunk)]
    return sum(best_correlation(piece, recording) for piece in pieces) / len(pieces) if pieces else 0.0


def read_text(path):
    """A file's text; "" when there is none. DOSBox's shell opens the file of
    a redirection before it looks at the IF in front, so a file named after
    "IF ERRORLEVEL n echo ... >" is there in any case: only its text says
    whether the condition held."""
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def loudest(samples):
    return max((abs(x) for x in samples), default=0)


# ---------------------------------------------------------------------------
# The virtual display and DOSBox.

class Display:
    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        deadline = time.time() + 10
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=self.name),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Xvfb on %s takes no clients" % self.name)
            time.sleep(0.1)

    def close(self):
        self.process.kill()
        self.process.wait()


# How fast each card plays the game's 22050 Hz sound: DSP 4 at 22050 Hz,
# older DSPs at 1000000 / (256 - 210) Hz.
PLAYBACK_SPEED = {"sb16": 1.0, "sbpro": (1000000 / 46) / 22050}

SOUND_BLASTERS = {
    "sb16": "sbtype=sb16\nsbbase=220\nirq=5\ndma=1\nhdma=5\n",
    # A Sound Blaster 16 without a 16-bit channel, as a real card set up so
    # sends 16-bit data through its 8-bit channel, and one whose 16-bit
    # channel DOSBox is told is channel 1: BLASTER names H1 for both, and
    # the game plays 8-bit samples on channel 1.
    "sb16-dma1": "sbtype=sb16\nsbbase=220\nirq=5\ndma=1\nhdma=-1\n",
    "sb16-hdma1": "sbtype=sb16\nsbbase=220\nirq=5\ndma=1\nhdma=1\n",
    "sbpro": "sbtype=sbpro2\nsbbase=220\nirq=5\ndma=1\nhdma=5\n",
}
PLAYBACK_SPEED["sb16-dma1"] = PLAYBACK_SPEED["sb16-hdma1"] = 1.0


class DosBox:
    def __init__(self, test, name, c_drive, autoexec, card="sb16", cd_drive=None, machine="svga_s3", memsize=16,
                 xms=True):
        self.test = test
        self.work = os.path.join(test.work, name)
        os.makedirs(self.work, exist_ok=True)
        self.sound = os.path.join(self.work, "sound.raw")
        mounts = ['mount c "%s"' % c_drive]
        if cd_drive:
            mounts.append('mount d "%s" -t cdrom' % cd_drive)
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
                    "[dosbox]\nmachine=%s\nmemsize=%d\n"
                    "[cpu]\ncore=dynamic\ncycles=max\n"
                    "[mixer]\nrate=%d\nblocksize=1024\nprebuffer=20\n"
                    "[sblaster]\n%soplmode=none\n"
                    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                    "[dos]\nxms=%s\nems=false\numb=false\n"
                    "[autoexec]\n%s\n" % (machine, memsize, RATE, SOUND_BLASTERS[card], "true" if xms else "false",
                                           "\n".join(mounts + autoexec)))
        # The disk driver waits this long between two blocks of 1024 frames:
        # about real time.
        test.ensure_display()
        environment = dict(os.environ, DISPLAY=test.display.name, SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=self.sound, SDL_DISKAUDIODELAY="45")
        self.process = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=environment,
                                        cwd=self.work, stdout=open(os.path.join(self.work, "dosbox.log"), "w"),
                                        stderr=subprocess.STDOUT)
        self.window = self.find_window()

    def find_window(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], env=self.test.environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
            if found:
                return found[0].decode()
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("DOSBox opened no window (see %s)" % os.path.join(self.work, "dosbox.log"))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def xdotool(self, *arguments):
        run("xdotool", *arguments, env=self.test.environment, stderr=subprocess.DEVNULL)

    def shot(self):
        return read_ppm(run("import", "-window", self.window, "-depth", "8", "ppm:-", env=self.test.environment))

    def save_shot(self, name):
        picture = self.shot()
        with open(os.path.join(self.work, name + ".ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % picture[:2] + picture[2])
        return picture

    def wait_for_picture(self, expected, seconds=20):
        """True once the window shows expected; the last screenshot is kept."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            picture = self.shot()
            if same_picture(picture, expected):
                return True
            time.sleep(0.25)
        self.save_shot("last")
        return False

    def wait_for_change(self, than, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            picture = self.shot()
            n = differing_pixels(picture, than)
            if n is None or n > 20 * SAME_PICTURE_PIXELS:
                return True
            time.sleep(0.25)
        return False

    def wait_for_graphics(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.shot()[:2] == (640, 480):
                return True
            time.sleep(0.25)
        return False

    def click(self, x=320, y=240):
        # The game reads the button state once a frame: hold it for several.
        self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.2)
        self.xdotool("mousedown", "1")
        time.sleep(0.2)
        self.xdotool("mouseup", "1")

    def point_at(self, x, y):
        """The game's pointer to x, y. The game adds up the driver's motion
        counts from where its pointer began, so it follows the window's
        pointer only once both have been stopped at the frame's edges."""
        for corner in ((639, 479), (0, 0), (x, y)):
            self.xdotool("mousemove", "--window", self.window, str(corner[0]), str(corner[1]))
            time.sleep(0.2)

    def boat_gives_rope(self):
        """From the intro to the shore (Escape), a click on the boat: its
        script plays two sounds, the second after the first has ended, and
        then the rope comes to the third place of the bar. Without a card
        only a mixer drained at the real rate lets those sounds end."""
        self.key("Escape")
        self.point_at(600, 60)
        time.sleep(1.5)
        before = self.shot()
        self.point_at(150, 300)
        self.click(150, 300)
        self.point_at(600, 60)
        deadline = time.time() + 20
        while time.time() < deadline:
            if bar_place_changed(before, self.shot(), 293, 388) > 0.2:
                return True
            time.sleep(0.25)
        self.save_shot("no-rope")
        return False

    def quick_save_and_load(self, folder):
        """F5 writes GAME.SAV with the rope that the boat gave; changed on
        the disk to hold only the starting items, F9 loads it: the rope
        leaves the bar. True when both worked."""
        with_rope = self.shot()
        path = os.path.join(folder, "GAME.SAV")
        self.key("F5")
        saved = b""
        deadline = time.time() + 10
        while time.time() < deadline and len(saved) != 288:
            saved = open(path, "rb").read() if os.path.exists(path) else b""
            time.sleep(0.1)
        items = saved[33:33 + saved[32]] if len(saved) == 288 else b""
        if 3 not in items:
            print("run-dosbox-tests: %s: GAME.SAV after F5 holds %r" % (self.test.case, saved[:40]))
            return False
        open(path, "wb").write(saved[:32] + bytes([2, 1, 2]) + bytes(253))
        self.key("F9")
        deadline = time.time() + 10
        while time.time() < deadline:
            if bar_place_changed(with_rope, self.shot(), 293, 388) > 0.2:
                return True
            time.sleep(0.25)
        self.save_shot("no-quick-load")
        return False

    def key(self, name):
        # The installer looks at the key table once a display refresh.
        self.xdotool("keydown", "--window", self.window, name)
        time.sleep(0.15)
        self.xdotool("keyup", "--window", self.window, name)
        time.sleep(0.3)

    def wait_for_file(self, path, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if os.path.exists(path):
                return True
            time.sleep(0.1)
        return False

    def text_mode(self):
        # DOSBox shows 80x25 text 400 lines high (640 or 720 wide, by the
        # card's character width), mode 0111h in 640x480.
        return self.shot()[1] == 400


# ---------------------------------------------------------------------------

class Test:
    def __init__(self, exe, native):
        self.exe = exe
        self.native = native
        self.demo = os.path.join(native, "demo")
        self.work = tempfile.mkdtemp(prefix="molvo-dosbox.")
        self.display = Display(self.work)
        self.environment = dict(os.environ, DISPLAY=self.display.name)
        self.passed = 0
        self.failed = 0
        self.case = ""
        self.titles = {}
        self.intro_envelope = None

    def ensure_display(self):
        # A display that went away (another program on this machine may end
        # X servers) is started anew.
        if self.display.process.poll() is not None:
            print("run-dosbox-tests: the X display ended; starting another")
            self.display = Display(self.work)
            self.environment = dict(os.environ, DISPLAY=self.display.name)

    def close(self):
        self.display.close()
        if os.environ.get("KEEP_DOSBOX_WORK") == "1":
            print("run-dosbox-tests: kept " + self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def check(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL [%s]: %s" % (self.case, what))
        return condition

    # What molvo-headless shows and plays on the same archive.
    def headless(self, language, frames, input_lines=(), audio=None):
        shot = os.path.join(self.work, "headless-%s-%d.bmp" % (language, frames))
        command = [os.path.join(self.native, "molvo-headless"), self.demo, "--lang", language,
                   "--frames", str(frames), "--shot", "%d:%s" % (frames, shot)]
        if input_lines:
            script = os.path.join(self.work, "headless-input.txt")
            with open(script, "w") as f:
                f.write("\n".join(input_lines) + "\n")
            command += ["--input", script]
        if audio:
            command += ["--audio", audio]
        run(*command)
        return shot

    def title(self, language):
        if language not in self.titles:
            self.titles[language] = picture_file(self.headless(language, 30))
        return self.titles[language]

    def intro_sound(self):
        """The envelope of the first four seconds of the intro's soundtrack."""
        if self.intro_envelope is None:
            wave = os.path.join(self.work, "headless-intro.wav")
            self.headless("ru", 60 + 6 * 60, ["30 move 320 240", "40 down left", "50 up left"], wave)
            samples = read_wave_mono(wave)
            start = next(i for i, x in enumerate(samples) if abs(x) > 200)
            self.intro_envelope = envelope(samples[start:start + 4 * RATE])
        return self.intro_envelope

    def ticks_program(self):
        program = os.path.join(self.work, "TICKS.COM")
        if not os.path.exists(program):
            run("nasm", "-f", "bin", "-o", program, os.path.join(HERE, "ticks.asm"))
        return program

    def game_folder(self, name):
        folder = os.path.join(self.work, name, "c")
        os.makedirs(folder)
        shutil.copy(self.exe, os.path.join(folder, "MOLVO.EXE"))
        shutil.copy(os.path.join(self.demo, "GAME1.WAD"), os.path.join(folder, "GAME1.WAD"))
        return folder

    def cd_folder(self, name):
        folder = os.path.join(self.work, name, "cd")
        os.makedirs(os.path.join(folder, "IMG"))
        shutil.copy(self.exe, os.path.join(folder, "SETUP.EXE"))
        shutil.copy(os.path.join(self.demo, "GAME1.WAD"), os.path.join(folder, "GAME1.WAD"))
        for picture in ("DOS.BMP", "FONT.BMP"):
            shutil.copy(os.path.join(self.demo, "IMG", picture), os.path.join(folder, "IMG", picture))
        return folder

    # ------------------------------------------------------------------
    def sound_blaster_case(self, card, blaster, dsp_line):
        """Title, a click into the intro with its soundtrack, F12 back to DOS."""
        self.case = "game with %s, BLASTER=%s" % (card, blaster)
        folder = self.game_folder(card)
        shutil.copy(self.ticks_program(), os.path.join(folder, "TICKS.COM"))
        # TICKS prints the BIOS clock: the game must let it go on.
        box = DosBox(self, card, folder, [
            "c:", "SET BLASTER=" + blaster, "TICKS > BEFORE.TXT", "MOLVO.EXE > OUT.TXT", "TICKS > AFTER.TXT"],
            card=card)
        try:
            title = self.title("ru")
            if not self.check(box.wait_for_picture(title), "the title picture is not the one molvo-headless shows"):
                return
            title_seen = time.time()
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            time.sleep(6)
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            similarity = soundtrack_similarity(self.intro_sound(), envelope(recording, PLAYBACK_SPEED[card]))
            print("run-dosbox-tests: %s: the soundtrack's envelope correlates %.2f" % (card, similarity))
            self.check(similarity > 0.75, "the intro's soundtrack is not in the mixed sound "
                       "(envelope correlation %.2f, loudest sample %d)" % (similarity, loudest(recording)))
            played = time.time() - title_seen
            box.key("F12")
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back, "after F12 the next autoexec line did not run")
            self.check(back and box.text_mode(), "after F12 the screen is not in text mode")
            if back:
                time.sleep(0.5)
                ticks = [int(open(os.path.join(folder, name)).read().split()[0]) for name in ("BEFORE.TXT", "AFTER.TXT")]
                clock = (ticks[1] - ticks[0]) / BIOS_TICKS_PER_SECOND
                self.check(clock > 0.6 * played, "the BIOS clock went on %.1f s while the game ran %.1f s" %
                           (clock, played))
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read()
            self.check(dsp_line in out, "the program did not report %r: %r" % (dsp_line, out))
        finally:
            box.close()

    def wrong_blaster_case(self, blaster):
        """A BLASTER that names an interrupt line and DMA channels the card
        does not use: the card is stopped after its transfer check, the game
        says so, runs silent, and DOS (and DOSBox) go on after F12."""
        self.case = "game with BLASTER=%s on a card at D1 H5" % blaster
        folder = self.game_folder("wrong-blaster")
        box = DosBox(self, "wrong-blaster", folder, [
            "c:", "SET BLASTER=" + blaster, "MOLVO.EXE > OUT.TXT", "echo back > AFTER.TXT"], card="sb16")
        try:
            title = self.title("ru")
            if not self.check(box.wait_for_picture(title), "the title picture is not the one molvo-headless shows"):
                return
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            # Past the four seconds after which DOSBox used to quit.
            time.sleep(6)
            self.check(box.process.poll() is None, "DOSBox has quit")
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            self.check(len(recording) > RATE and loudest(recording) < 64,
                       "the game is not silent (loudest sample %d)" % loudest(recording))
            box.key("F12")
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back and box.text_mode(), "after F12 the game did not return to DOS in text mode")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read()
            self.check("the game runs silent" in out, "the program did not say that it runs silent: %r" % out)
        finally:
            box.close()

    def folder_refusal_case(self):
        """SETUP with a folder that DOS would change (a space in it): the
        folder page refuses it, so one Escape still ends the installer,
        which made no folder, with exit code 0."""
        self.case = "installer refuses C:\\MY GAMES"
        c_drive = os.path.join(self.work, "refusal", "c")
        os.makedirs(c_drive)
        cd = self.cd_folder("refusal")
        box = DosBox(self, "refusal", c_drive, [
            "d:", "SETUP.EXE", "IF ERRORLEVEL 1 echo not zero > C:\\CODE.TXT", "echo back > C:\\AFTER.TXT"],
            cd_drive=cd)
        try:
            if not self.check(box.wait_for_graphics(), "the installer's form does not appear"):
                return
            time.sleep(1)
            # C:\Games\Molvo back to C:\, then a name with a space.
            for _ in range(11):
                box.xdotool("key", "--window", box.window, "BackSpace")
                time.sleep(0.05)
            box.xdotool("type", "--window", box.window, "--delay", "120", "my games")
            time.sleep(0.5)
            box.key("Return")
            time.sleep(0.5)
            box.save_shot("refused")
            box.key("Escape")
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"))
            self.check(back, "one Escape did not end the installer: it had left the folder page")
            self.check(back and "not zero" not in read_text(os.path.join(c_drive, "CODE.TXT")), "the exit code is not 0")
            made = [name for name in os.listdir(c_drive) if name not in ("CODE.TXT", "AFTER.TXT")]
            self.check(made == [], "the installer made %s" % made)
        finally:
            box.close()

    def damaged_archive_case(self, variants):
        """A damaged GAME1.WAD: the game says so in one line naming the file
        and ends with exit code 1, in text mode. variants: folder name and
        how many bytes of the demo's archive it holds."""
        self.case = "damaged archive"
        c_drive = os.path.join(self.work, "damaged", "c")
        os.makedirs(c_drive)
        shutil.copy(self.exe, os.path.join(c_drive, "MOLVO.EXE"))
        archive = open(os.path.join(self.demo, "GAME1.WAD"), "rb").read()
        lines = ["c:"]
        for name, size in variants:
            os.makedirs(os.path.join(c_drive, name))
            with open(os.path.join(c_drive, name, "GAME1.WAD"), "wb") as f:
                f.write(archive[:size])
            lines += ["cd \\" + name, "C:\\MOLVO.EXE > C:\\%s.TXT" % name,
                      "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 echo one > C:\\%s.COD" % name]
        box = DosBox(self, "damaged", c_drive, lines + ["echo back > C:\\AFTER.TXT"])
        try:
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"), seconds=40)
            self.check(back and box.text_mode(), "the game did not end in text mode")
            for name, size in variants:
                out = read_text(os.path.join(c_drive, name + ".TXT"))
                self.check(out.startswith("GAME1.WAD is damaged") and out.count("\n") == 1,
                           "%d bytes of the archive: the program said %r" % (size, out))
                self.check("one" in read_text(os.path.join(c_drive, name + ".COD")),
                           "%d bytes of the archive: the exit code is not 1" % size)
        finally:
            box.close()

    def help_case(self):
        """MOLVO /? prints what the program needs in text mode and returns 0."""
        self.case = "MOLVO /?"
        folder = self.game_folder("help")
        box = DosBox(self, "help", folder, [
            "c:", "MOLVO.EXE /? > OUT.TXT", "IF ERRORLEVEL 1 echo not zero > CODE.TXT", "echo back > AFTER.TXT"])
        try:
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back and box.text_mode(), "the screen is not in text mode")
            self.check(back and "not zero" not in read_text(os.path.join(folder, "CODE.TXT")), "the exit code is not 0")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read() if back else ""
            self.check("MOLVO -setup" in out and "mode 0111h" in out, "the help text is not there: %r" % out)
        finally:
            box.close()

    def refusal_case(self, name, message, **machine):
        """A PC the program cannot run on: a message in text mode, exit code 1
        and back to DOS."""
        self.case = name
        folder = self.game_folder(name.replace(" ", "-"))
        box = DosBox(self, name.replace(" ", "-"), folder, [
            "c:", "MOLVO.EXE > OUT.TXT", "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 echo one > CODE.TXT",
            "echo back > AFTER.TXT"], **machine)
        try:
            back = box.wait_for_file(os.path.join(folder, "AFTER.TXT"))
            self.check(back, "the next autoexec line did not run")
            self.check(back and box.text_mode(), "the screen is not in text mode")
            self.check(back and "one" in read_text(os.path.join(folder, "CODE.TXT")), "the exit code is not 1")
            out = open(os.path.join(folder, "OUT.TXT"), errors="replace").read() if back else ""
            self.check(message in out, "the program did not say %r: %r" % (message, out))
        finally:
            box.close()

    def install_case(self, name, full, blaster):
        """D:\\SETUP.EXE from a CD-ROM, an install into C:\\GAMES\\MOLVO, then the
        installed game with a BLASTER that names no card that answers: silent,
        and the boat's script goes on all the same."""
        self.case = name
        c_drive = os.path.join(self.work, name, "c")
        os.makedirs(c_drive)
        cd = self.cd_folder(name)
        box = DosBox(self, name, c_drive, [
            "SET BLASTER=" + blaster, "d:", "SETUP.EXE", "echo installed > C:\\SETUP.TXT",
            "c:", "cd \\GAMES\\MOLVO", "MOLVO.EXE > C:\\GAME.TXT", "echo back > C:\\AFTER.TXT"], cd_drive=cd)
        try:
            if not self.check(box.wait_for_graphics(), "the installer's form does not appear"):
                return
            time.sleep(1)
            box.save_shot("installer")
            # Folder as offered, language, setup type, then the finish page.
            box.key("Return")
            if full:
                box.key("Down")
            box.key("Return")
            if full:
                box.key("Down")
            box.key("Return")
            time.sleep(2)
            box.save_shot("complete")
            box.key("Return")
            installed = box.wait_for_file(os.path.join(c_drive, "SETUP.TXT"))
            if not self.check(installed, "the installer did not return to DOS"):
                return
            target = os.path.join(c_drive, "GAMES", "MOLVO")
            names = sorted(os.listdir(target)) if os.path.isdir(target) else []
            expected = ["GAME.INF", "GAME1.WAD", "MOLVO.EXE"] if full else ["GAME.INF", "MOLVO.EXE"]
            self.check(names == expected, "C:\\GAMES\\MOLVO holds %s, not %s" % (names, expected))
            for source, copy in (("SETUP.EXE", "MOLVO.EXE"), ("GAME1.WAD", "GAME1.WAD")):
                if copy in names:
                    self.check(open(os.path.join(cd, source), "rb").read() ==
                               open(os.path.join(target, copy), "rb").read(),
                               "%s is not a byte-for-byte copy of %s" % (copy, source))
            if "GAME.INF" in names:
                info = open(os.path.join(target, "GAME.INF"), "rb").read()
                language = 1 if full else 0
                self.check(info == struct.pack("<I", language) + b"D:" + bytes(62),
                           "GAME.INF is %r, not language %d and the source D:" % (info, language))
            # The installed game: the language from GAME.INF, the archive
            # from C: after a full install and from D: after a CD install.
            title = self.title("en" if full else "ru")
            if not self.check(box.wait_for_picture(title), "the installed game does not show its title"):
                return
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            box.click()
            self.check(box.wait_for_change(title), "a click on the title does not start the intro")
            time.sleep(3)
            recording = read_raw_stereo(box.sound)[sound_before // 4:]
            self.check(len(recording) > RATE and loudest(recording) < 64,
                       "the game is not silent (loudest sample %d)" % loudest(recording))
            if self.check(box.boat_gives_rope(), "the boat's script does not give the rope"):
                self.check(box.quick_save_and_load(target), "F5 does not save the rope or F9 does not load it back")
            out = open(os.path.join(c_drive, "GAME.TXT"), errors="replace").read()
            if blaster:
                self.check("DSP ver" not in out, "a card answered at %s: %r" % (blaster, out))
            else:
                self.check("BLASTER" not in out, "without BLASTER the program printed %r" % out)
            box.key("F12")
            back = box.wait_for_file(os.path.join(c_drive, "AFTER.TXT"))
            self.check(back and box.text_mode(), "after F12 the installed game did not return to DOS in text mode")
        finally:
            box.close()


def main():
    if len(sys.argv) != 3 or sys.argv[1] == "--help":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for tool in ("dosbox", "Xvfb", "xdotool", "import", "convert", "nasm"):
        if not shutil.which(tool):
            print("run-dosbox-tests: %s is missing" % tool, file=sys.stderr)
            return 1
    test = Test(os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]))
    cases = [
        ("sb16", lambda: test.sound_blaster_case("sb16", "A220 I5 D1 H5 T6", "DSP ver 4.")),
        ("sb16-dma1", lambda: test.sound_blaster_case("sb16-dma1", "A220 I5 D1 H1 T6", "DSP ver 4.")),
        ("sb16-hdma1", lambda: test.sound_blaster_case("sb16-hdma1", "A220 I5 D1 H1 T6", "DSP ver 4.")),
        ("wrong-blaster", lambda: test.wrong_blaster_case("A220 I7 D3 H7 T6")),
        ("sbpro", lambda: test.sound_blaster_case("sbpro", "A220 I5 D1 T3", "DSP ver 3.")),
        ("help", test.help_case),
        ("folder-refusal", test.folder_refusal_case),
        # Shorter than its directory, and cut short after it: its entries
        # name data past its end.
        ("damaged-archive", lambda: test.damaged_archive_case([("SHORT", 8000), ("CUT", 1 << 20)])),
        ("no-vesa", lambda: test.refusal_case("VGA card without VESA", "mode 0111h", machine="vgaonly")),
        ("no-xms", lambda: test.refusal_case("no XMS driver", "needs an XMS driver", xms=False)),
        ("4mb", lambda: test.refusal_case("4 MB of memory", "needs more extended memory", memsize=4)),
        ("full-install", lambda: test.install_case("full install", full=True, blaster="")),
        # The Sound Blaster is at 220h.
        ("cd-install", lambda: test.install_case("CD install", full=False, blaster="A240 I5 D1 H5 T6")),
    ]
    # DOSBOX_CASES=name,name runs only those.
    chosen = os.environ.get("DOSBOX_CASES", "").split(",") if os.environ.get("DOSBOX_CASES") else None
    started = time.time()
    try:
        for name, case in cases:
            if chosen is None or name in chosen:
                case()
    finally:
        test.close()
    print("run-dosbox-tests: %.0f s" % (time.time() - started))
    print("%d passed, %d failed" % (test.passed, test.failed))
    return 1 if test.failed else 0


if __name__ == "__main__":
    sys.exit(main())
