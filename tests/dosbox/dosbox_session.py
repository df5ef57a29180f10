"""MOLVO.EXE in DOSBox on a virtual X display of its own: what the DOSBox
runs (run-dosbox-tests.py) and the DOSBox benchmark (bench/dos) share.

A session holds the work folder and the display; a DosBox writes its
configuration, whose autoexec runs the program, starts DOSBox with SDL's
disk audio (raw 16-bit stereo at 22050 Hz into sound.raw), drives the window
with xdotool and takes screenshots of it with ImageMagick's import.
"""
import os
import shutil
import struct
import subprocess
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
    def __init__(self, session, name, c_drive, autoexec, card="sb16", cd_drive=None, machine="svga_s3", memsize=16,
                 xms=True, cycles="max"):
        self.session = session
        self.work = os.path.join(session.work, name)
        os.makedirs(self.work, exist_ok=True)
        self.sound = os.path.join(self.work, "sound.raw")
        mounts = ['mount c "%s"' % c_drive]
        if cd_drive:
            mounts.append('mount d "%s" -t cdrom' % cd_drive)
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
                    "[dosbox]\nmachine=%s\nmemsize=%d\n"
                    "[cpu]\ncore=dynamic\ncycles=%s\n"
                    "[mixer]\nrate=%d\nblocksize=1024\nprebuffer=20\n"
                    "[sblaster]\n%soplmode=none\n"
                    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                    "[dos]\nxms=%s\nems=false\numb=false\n"
                    "[autoexec]\n%s\n" % (machine, memsize, cycles, RATE, SOUND_BLASTERS[card], "true" if xms else "false",
                                           "\n".join(mounts + autoexec)))
        # The disk driver waits this long between two blocks of 1024 frames:
        # about real time.
        session.ensure_display()
        environment = dict(os.environ, DISPLAY=session.display.name, SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=self.sound, SDL_DISKAUDIODELAY="45")
        self.process = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=environment,
                                        cwd=self.work, stdout=open(os.path.join(self.work, "dosbox.log"), "w"),
                                        stderr=subprocess.STDOUT)
        self.window = self.find_window()

    def find_window(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], env=self.session.environment,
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
        run("xdotool", *arguments, env=self.session.environment, stderr=subprocess.DEVNULL)

    def shot(self):
        return read_ppm(run("import", "-window", self.window, "-depth", "8", "ppm:-", env=self.session.environment))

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


class Session:
    """A work folder and the virtual display for the DOSBox runs."""

    def __init__(self, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.display = Display(self.work)
        self.environment = dict(os.environ, DISPLAY=self.display.name)

    def ensure_display(self):
        # A display that went away (another program on this machine may end
        # X servers) is started anew.
        if self.display.process.poll() is not None:
            print("dosbox: the X display ended; starting another")
            self.display = Display(self.work)
            self.environment = dict(os.environ, DISPLAY=self.display.name)

    def close(self):
        self.display.close()
        if os.environ.get("KEEP_DOSBOX_WORK") == "1":
            print("dosbox: kept " + self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)
