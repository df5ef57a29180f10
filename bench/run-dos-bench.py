#!/usr/bin/env python3
"""MOLVO.EXE in DOSBox at fixed speeds: what a slow PC shows of the intro.

usage: run-dos-bench.py MOLVO.EXE NATIVE_BUILD I386_BUILD BENCH_BUILD [CYCLES...]

For each DOSBox speed (default: cycles=fixed 15000, 20000, 30000 and max;
20000 is about a 486 DX2-66) the demo plays on a Sound Blaster 16: a click
on the title starts the intro, while ffmpeg records the window at 60 frames
a second. Every recorded picture of the view is matched against the
intro's frames as molvo-headless paints them (the same pixels, through the
same crop and scale), which gives the intro frames that reached the screen
and the time from the first to the shore that follows. On the shore the
pointer is moved between two places: its delay is the time from the move
to the first recorded picture that shows it there. The soundtrack that
DOSBox mixed is compared with molvo-headless's (envelope correlation, 1.00
the same).

Then the instructions per frame of the intro's Cinepak decoding under
callgrind: the decoder of 32-bit words that MOLVO.EXE runs, in an i386
build compiled as MOLVO.EXE is (I386_BUILD), against the 64-bit build's
decoders (BENCH_BUILD) on this machine, in the same run.

Set KEEP_DOSBOX_WORK=1 to keep the recordings and DOSBox's files.
"""
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "dosbox"))
from dosbox_session import (RATE, DosBox, Session, envelope, picture_file, read_raw_stereo,  # noqa: E402
                            read_wave_mono, run, soundtrack_similarity)

# Width, height, x, y of the part of the view matched: above the captions,
# which builds without them do not draw.
VIEW = (576, 240, 33, 32)
SMALL = (72, 40)             # the view scaled down for matching
MATCH = 1.0                  # mean difference per pixel below which two pictures are the same
BLASTER = "A220 I5 D1 H5 T6"
# The pointer's two places on the shore, and the box around them that is recorded.
POINTER_PLACES = ((220, 170), (420, 290))
POINTER_BOX = (280, 200, 190, 130)  # width, height, x, y
POINTER_MOVES = 12


def mean_difference(a, b):
    return sum(map(abs, map(int.__sub__, a, b))) / len(a)


class Recorder:
    """ffmpeg recording part of the display at 60 frames a second; each
    picture (gray) is kept with the time it arrived."""

    def __init__(self, session, crop, scale=None):
        width, height, x, y = crop
        filters = "crop=%d:%d:%d:%d" % crop + (",scale=%d:%d" % scale if scale else "") + ",format=gray"
        self.size = (scale or (width, height))[0] * (scale or (width, height))[1]
        self.frames = []
        self.process = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-f", "x11grab", "-framerate", "60", "-video_size", "640x480",
             "-i", session.display.name + "+0,0", "-vf", filters, "-flush_packets", "1",
             "-f", "rawvideo", "-pix_fmt", "gray", "-"],
            env=session.environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while True:
            data = self.process.stdout.read(self.size)
            if len(data) < self.size:
                return
            self.frames.append((time.monotonic(), data))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join()
        return self.frames


def gray_pictures(raw_files, crop, scale):
    """molvo-headless's RGB565 shots through the same crop and scale as the
    recording; ffmpeg widens 5 and 6 bits as DOSBox does."""
    joined = b"".join(open(path, "rb").read() for path in raw_files)
    filters = "crop=%d:%d:%d:%d,scale=%d:%d,format=gray" % (crop + scale)
    out = subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb565le", "-s", "640x480",
                          "-i", "-", "-vf", filters, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         input=joined, stdout=subprocess.PIPE, check=True).stdout
    size = scale[0] * scale[1]
    return [out[i * size:(i + 1) * size] for i in range(len(out) // size)]


class Bench(Session):
    def __init__(self, exe, native):
        super().__init__("molvo-dos-bench.")
        self.exe = exe
        self.native = native
        self.demo = os.path.join(native, "demo")

    def headless(self, arguments, input_lines):
        script = os.path.join(self.work, "input.txt")
        with open(script, "w") as f:
            f.write("\n".join(input_lines) + "\n")
        run(os.path.join(self.native, "molvo-headless"), self.demo, "--input", script, *arguments)

    def references(self):
        """The title, each frame of the intro, and the shore, as molvo-headless
        paints them with one video frame a game frame (4 ticks)."""
        frames = 110
        shots = os.path.join(self.work, "shots")
        os.makedirs(shots)
        arguments = ["--ticks-per-frame", "4", "--frames", str(frames), "--audio", os.path.join(self.work, "intro.wav")]
        for n in range(1, frames + 1):
            arguments += ["--shot", "%d:%s/%03d.raw" % (n, shots, n), "--state-at", "%d:%s/%03d.json" % (n, shots, n)]
        self.headless(arguments, ["3 move 639 479", "5 down left", "7 up left"])
        screens = []
        for n in range(1, frames + 1):
            state = open("%s/%03d.json" % (shots, n)).read()
            screens.append(int(state.split('"screen_state":')[1].split(",")[0]))
        pictures = gray_pictures(["%s/%03d.raw" % (shots, n) for n in range(1, frames + 1)], VIEW, SMALL)
        intro = [pictures[i] for i in range(frames) if screens[i] == 1]
        shore = pictures[screens.index(4)]
        self.title_picture = picture_file(self.headless_title())
        self.intro, self.shore = intro, shore
        # Frames that show the same picture as the one before cannot be told
        # apart on the screen: a group of them counts as shown together.
        self.group = [0]
        for k in range(1, len(intro)):
            self.group.append(self.group[-1] + (mean_difference(intro[k], intro[k - 1]) >= MATCH))
        samples = read_wave_mono(os.path.join(self.work, "intro.wav"))
        start = next(i for i, x in enumerate(samples) if abs(x) > 200)
        self.intro_envelope = envelope(samples[start:start + 4 * RATE])

    def headless_title(self):
        shot = os.path.join(self.work, "title.bmp")
        run(os.path.join(self.native, "molvo-headless"), self.demo, "--frames", "30", "--shot", "30:" + shot)
        return shot

    def match(self, picture):
        """The index of the intro frame the picture shows, -2 for the shore,
        or None."""
        if mean_difference(picture, self.shore) < MATCH:
            return -2
        best = min(range(len(self.intro)), key=lambda k: mean_difference(picture, self.intro[k]))
        return best if mean_difference(picture, self.intro[best]) < MATCH else None

    def play(self, cycles):
        folder = os.path.join(self.work, "c-" + cycles.replace(" ", "-"))
        os.makedirs(folder)
        shutil.copy(self.exe, os.path.join(folder, "MOLVO.EXE"))
        shutil.copy(os.path.join(self.demo, "GAME1.WAD"), os.path.join(folder, "GAME1.WAD"))
        box = DosBox(self, "box-" + cycles.replace(" ", "-"), folder, ["c:", "SET BLASTER=" + BLASTER, "MOLVO.EXE"],
                     cycles=cycles)
        try:
            if not box.wait_for_picture(self.title_picture, seconds=60):
                return {"error": "the title did not appear"}
            # The pointer to the corner, outside the view, and a click there.
            box.point_at(639, 479)
            sound_before = os.path.getsize(box.sound) if os.path.exists(box.sound) else 0
            recorder = Recorder(self, VIEW, SMALL)
            box.click(639, 479)
            deadline = time.time() + 30
            while time.time() < deadline:
                time.sleep(0.5)
                if recorder.frames and mean_difference(recorder.frames[-1][1], self.shore) < MATCH:
                    break
            time.sleep(0.5)
            recording = recorder.stop()
            result = self.intro_figures(recording)
            sound = read_raw_stereo(box.sound)[sound_before // 4:]
            result["sound"] = soundtrack_similarity(self.intro_envelope, envelope(sound))
            result["pointer"] = self.pointer_delays(box)
            box.key("F12")
            return result
        finally:
            box.close()

    def intro_figures(self, recording):
        shown, first_intro, shore_at = set(), None, None
        for at, picture in recording:
            k = self.match(picture)
            if k is None:
                continue
            if k == -2:
                if first_intro is not None:
                    shore_at = at
                    break
                continue
            shown.add(k)
            if first_intro is None:
                first_intro = at
        length = shore_at - first_intro if first_intro is not None and shore_at is not None else None
        groups = {self.group[k] for k in shown}
        return {"shown": sum(1 for g in self.group if g in groups), "length": length}

    def pointer_delays(self, box):
        """Seconds from each move of the window's pointer to the first
        recorded picture with the game's pointer at its new place."""
        recorder = Recorder(self, POINTER_BOX)
        moves = []
        time.sleep(0.5)
        for i in range(POINTER_MOVES):
            x, y = POINTER_PLACES[i % 2]
            moves.append((time.monotonic(), x, y))
            box.xdotool("mousemove", "--window", box.window, str(x), str(y))
            # Pauses of different lengths: no move keeps one phase to DOSBox's frames.
            time.sleep(0.5 + 0.037 * (i % 7))
        frames = recorder.stop()
        delays = []
        width = POINTER_BOX[0]
        for at, x, y in moves:
            before = [picture for t, picture in frames if t <= at]
            if not before:
                continue
            baseline = before[-1]
            # The pointer's picture is 60 pixels square around its place.
            left, top = x - POINTER_BOX[2] - 20, y - POINTER_BOX[3] - 20
            for t, picture in frames:
                if t <= at:
                    continue
                changed = sum(1 for row in range(top, top + 40) for column in range(left, left + 40)
                              if abs(picture[row * width + column] - baseline[row * width + column]) > 24)
                if changed > 80:
                    delays.append(t - at)
                    break
        return delays


def instructions_per_frame(program, decoder, clip):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=decode_clips",
                          "--callgrind-out-file=/dev/null", program, decoder, "1", clip],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    frames = int(out.stdout.split()[0]) if out.returncode == 0 else 0
    collected = [line for line in out.stderr.splitlines() if "Collected" in line]
    if not frames or not collected:
        return None
    return int(collected[0].split()[-1]) / frames


def main():
    if len(sys.argv) < 5 or sys.argv[1] == "--help":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    exe, native, i386_build, bench_build = (os.path.realpath(path) for path in sys.argv[1:5])
    speeds = sys.argv[5:] or ["fixed 15000", "fixed 20000", "fixed 30000", "max"]
    bench = Bench(exe, native)
    try:
        bench.references()
        print("the intro: %d frames" % len(bench.intro))
        print("| DOSBox cycles | intro frames shown | intro length | pointer delay, median (max) | soundtrack |")
        print("|---|---|---|---|---|")
        for cycles in speeds:
            r = bench.play(cycles)
            if "error" in r:
                print("| %s | %s |" % (cycles, r["error"]))
                continue
            length = "%.2f s" % r["length"] if r["length"] is not None else "no shore seen"
            delays = r["pointer"]
            pointer = ("%.0f ms (%.0f ms)" % (1000 * statistics.median(delays), 1000 * max(delays))
                       if delays else "not seen")
            print("| %s | %d of %d | %s | %s | %.2f |" % (cycles.replace("fixed ", ""), r["shown"], len(bench.intro),
                                                       length, pointer, r["sound"]), flush=True)
    finally:
        bench.close()

    clip = os.path.join(native, "demo-work", "layout", "FMV", "INTRO.AVI")
    print()
    print("Cinepak, the demo's INTRO.AVI, instructions per frame (callgrind):")
    peers = [("i386 build, 32-bit words (MOLVO.EXE's)", os.path.join(i386_build, "bench", "cinepak_frames"),
              "plain32")]
    peers += [("x86-64 build, %s" % name, os.path.join(bench_build, "bench", "cinepak_frames"), decoder)
              for name, decoder in (("32-bit words", "plain32"), ("SSE2", "wide"), ("AVX2", "avx2"))]
    first = None
    for name, program, decoder in peers:
        count = instructions_per_frame(program, decoder, clip)
        if count is None:
            print("  %-40s  (not on this processor)" % name)
            continue
        first = first or count
        print("  %-40s  %8.0f k  %.2fx" % (name, count / 1000, count / first))
    return 0


if __name__ == "__main__":
    sys.exit(main())
