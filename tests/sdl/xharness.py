"""Helpers for playing build/molvo under Xvfb: a virtual X server (with or
without a window manager), the game window driven by xdotool, screenshots
of it read in frame-buffer coordinates, and the processor time that
programs take (for the benchmarks)."""
import glob
import os
import signal
import subprocess
import tempfile
import time


def rgb565_to_rgb(value):
    r, g, b = value >> 11, (value >> 5) & 63, value & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def close_to(rgb, value, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, rgb565_to_rgb(value)))


def picture_rect(width, height):
    """Where the game shows its 640x480 picture in a client area: as large as
    fits at 4:3, centred, with black bars at the sides or at top and bottom."""
    if width * 3 > height * 4:
        picture_width = height * 4 // 3
        return (width - picture_width) // 2, 0, picture_width, height
    picture_height = width * 3 // 4
    return 0, (height - picture_height) // 2, width, picture_height


class Screen:
    """One screenshot of a window, read in frame-buffer coordinates."""

    def __init__(self, window, folder, env):
        path = os.path.join(folder, "shot.png")
        subprocess.run(["import", "-window", window, path], check=True, env=env, capture_output=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True, env=env,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, env=env,
                                  capture_output=True).stdout
        self.left, self.top, self.picture_width, self.picture_height = picture_rect(self.width, self.height)

    def pixel(self, wx, wy):
        i = 3 * (wy * self.width + wx)
        return tuple(self.rgb[i:i + 3])

    def at(self, x, y):
        return self.pixel(self.left + (2 * x + 1) * self.picture_width // 1280,
                          self.top + (2 * y + 1) * self.picture_height // 960)


class XServer:
    """Xvfb on a free display, optionally with openbox managing its windows."""

    def __init__(self, width, height, window_manager=False):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # openbox announces itself on the root window once it manages windows.
            deadline = time.time() + 10
            while time.time() < deadline:
                out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                                     capture_output=True, text=True).stdout
                if "window id" in out:
                    break
                time.sleep(0.1)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def close(self):
        for process in (self.window_manager, self.xvfb):
            if process:
                process.terminate()
                process.wait()


class Game:
    """build/molvo on an X server, found by its window title."""

    def __init__(self, molvo, args, env, work, title="Pellwick"):
        self.env = env
        self.work = work
        self.process = subprocess.Popen([molvo] + args, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        found = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                title], env=env, capture_output=True, text=True)
        windows = found.stdout.split()
        self.window = windows[0] if windows else None
        if not self.window:
            self.kill()
            print("the game's window did not appear; its output:\n" +
                  self.process.stdout.read().decode(errors="replace"), flush=True)

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def geometry(self):
        """The client area: x, y (on the screen), width, height."""
        out = subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True, text=True,
                             check=True).stdout
        values = {}
        for line in out.splitlines():
            name, _, value = line.strip().partition(":")
            values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screen_point(self, x, y):
        """The screen position of frame-buffer point x, y."""
        left, top, width, height = self.geometry()
        px, py, picture_width, picture_height = picture_rect(width, height)
        return (left + px + (2 * x + 1) * picture_width // 1280,
                top + py + (2 * y + 1) * picture_height // 960)

    def move_to(self, x, y):
        self.xdo("mousemove", *self.screen_point(x, y))

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self.xdo("click", button)

    def screen(self):
        return Screen(self.window, self.work, self.env)

    def wait_for(self, predicate, seconds=5.0):
        deadline = time.time() + seconds
        while True:
            screen = self.screen()
            if predicate(screen) or time.time() > deadline:
                return screen
            time.sleep(0.1)

    def frozen(self):
        """A context in which the game does not run: input sent meanwhile
        reaches it all in one poll when it goes on."""
        game = self

        class Frozen:
            def __enter__(self):
                game.process.send_signal(signal.SIGSTOP)

            def __exit__(self, *exc):
                game.process.send_signal(signal.SIGCONT)

        return Frozen()

    def quit(self):
        """Asks the game to end; its exit code, or None when it did not."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def new_work_folder():
    return tempfile.mkdtemp(prefix="molvo-e2e-")


def cpu_seconds(pid):
    """The run time of every thread of the process, from the scheduler."""
    total = 0
    for stat in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total / 1e9


def core_share(pids, seconds):
    """The share of one core each process used over the next seconds."""
    before = [cpu_seconds(pid) for pid in pids]
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [(cpu_seconds(pid) - b) / elapsed for pid, b in zip(pids, before)]
