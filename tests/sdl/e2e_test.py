#!/usr/bin/env python3
"""End-to-end test of the SDL host under Xvfb.

Builds a small archive (molvo-e2e-content), starts build/molvo on it with
SDL's x11 video driver and disk audio driver, drives it with xdotool, takes
screenshots of the window with ImageMagick's import, and checks: the title
shows, a click starts the intro, Escape starts the game, F5 saves, F9
restores the saved scene after a move to another scene, F11 switches
fullscreen, and the sound file holds the soundtrack as the mixer makes it.

usage: e2e_test.py BUILD_DIR
"""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

FAILURES = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message, flush=True)
    if not condition:
        FAILURES.append(message)
    return condition


def rgb565_to_rgb(value):
    r, g, b = value >> 11, (value >> 5) & 63, value & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def close_to(rgb, value, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, rgb565_to_rgb(value)))


def free_display():
    for number in range(90, 140):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise RuntimeError("no free X display number")


class Screen:
    """One screenshot of the game window, read in frame-buffer coordinates."""

    def __init__(self, window, folder, env):
        path = os.path.join(folder, "shot.png")
        subprocess.run(["import", "-window", window, path], check=True, env=env, capture_output=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True, env=env,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, env=env,
                                  capture_output=True).stdout
        self.picture_width = self.height * 640 // 480
        self.left = (self.width - self.picture_width) // 2

    def at(self, x, y):
        wx = self.left + (2 * x + 1) * self.picture_width // 1280
        wy = (2 * y + 1) * self.height // 960
        i = 3 * (wy * self.width + wx)
        return tuple(self.rgb[i:i + 3])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    molvo = os.path.join(build, "molvo")
    content = os.path.join(build, "tests", "sdl", "molvo-e2e-content")
    for program in (molvo, content):
        if not os.access(program, os.X_OK):
            print("e2e: %s is missing (build first)" % program)
            return 1

    work = tempfile.mkdtemp(prefix="molvo-e2e-")
    subprocess.run([content, work], check=True)
    colours = {}
    videos = []
    for line in open(os.path.join(work, "colours.txt")):
        name, value = line.split()
        if name == "VIDEO":
            videos.append(int(value))
        else:
            colours[name] = int(value)

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ)
    env.update({
        "DISPLAY": ":%d" % display,
        "SDL_VIDEODRIVER": "x11",
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": os.path.join(work, "audio.raw"),
        "XDG_DATA_HOME": os.path.join(work, "xdg"),
        "HOME": work,
    })
    game = None
    try:
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                break
            time.sleep(0.05)
        game = subprocess.Popen([molvo, "-en", "--window", os.path.join(work, "data")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        found = subprocess.run(["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "Pellwick"], env=env, capture_output=True, text=True)
        windows = found.stdout.split()
        if not check(len(windows) > 0, "the window titled Pellwick appears"):
            return 1
        window = windows[0]

        def xdo(*args):
            subprocess.run(["xdotool"] + list(args), env=env, check=True)

        def window_origin():
            out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                 capture_output=True, text=True, check=True).stdout
            values = dict(line.split("=") for line in out.split())
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

        def move_to(x, y):
            """Moves the system pointer over frame-buffer point x, y."""
            left, top, width, height = window_origin()
            picture_width = height * 640 // 480
            xdo("mousemove", str(left + (width - picture_width) // 2 + (2 * x + 1) * picture_width // 1280),
                str(top + (2 * y + 1) * height // 960))

        def wait_for(predicate, seconds=5.0):
            deadline = time.time() + seconds
            while True:
                screen = Screen(window, work, env)
                if predicate(screen) or time.time() > deadline:
                    return screen
                time.sleep(0.1)

        # The pointer is drawn at the system pointer: keep it in a corner of the view.
        move_to(600, 60)
        title_points = [(20, 20), (620, 460), (320, 240), (40, 440)]
        screen = wait_for(lambda s: all(close_to(s.at(x, y), colours["TITLE"]) for x, y in title_points))
        check(all(close_to(screen.at(x, y), colours["TITLE"]) for x, y in title_points), "the title shows")
        check(screen.width * 3 == screen.height * 4, "the window is 4:3 (%dx%d)" % (screen.width, screen.height))

        xdo("click", "1")
        screen = wait_for(lambda s: close_to(s.at(10, 10), colours["FRAME"]) and
                          any(close_to(s.at(300, 200), v, 6) for v in videos))
        check(close_to(screen.at(10, 10), colours["FRAME"]), "a click starts the intro: the frame picture")
        check(any(close_to(screen.at(300, 200), v, 6) for v in videos), "the intro video plays in the view")
        time.sleep(1.5)  # let the soundtrack play

        xdo("key", "Escape")
        screen = wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE0"]))
        check(close_to(screen.at(300, 200), colours["SCENE0"]), "Escape starts the game in scene 0")

        save_path = os.path.join(work, "xdg", "molvo", "GAME.SAV")
        xdo("key", "F5")
        deadline = time.time() + 5
        while not os.path.exists(save_path) and time.time() < deadline:
            time.sleep(0.1)
        if check(os.path.exists(save_path), "F5 writes GAME.SAV in $XDG_DATA_HOME/molvo"):
            data = open(save_path, "rb").read()
            check(len(data) == 288 and struct.unpack_from("<i", data, 0)[0] == 0, "GAME.SAV holds scene 0")

        move_to(300, 220)
        xdo("click", "1")
        move_to(600, 60)
        screen = wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE1"]))
        check(close_to(screen.at(300, 200), colours["SCENE1"]), "the hotspot leads to scene 1")

        xdo("key", "F9")
        screen = wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE0"]))
        check(close_to(screen.at(300, 200), colours["SCENE0"]), "F9 restores the saved scene 0")

        # Fullscreen needs a window manager to show; the flag in GAME.CFG
        # shows that the switch happened.
        config_path = os.path.join(work, "xdg", "molvo", "GAME.CFG")

        def fullscreen_flag():
            try:
                return open(config_path, "rb").read()[2]
            except (OSError, IndexError):
                return None

        for expected, what in ((1, "F11 switches to fullscreen"), (0, "F11 again switches back")):
            xdo("key", "F11")
            deadline = time.time() + 5
            while fullscreen_flag() != expected and time.time() < deadline:
                time.sleep(0.1)
            check(fullscreen_flag() == expected, what + " and GAME.CFG keeps the flag")

        game.send_signal(signal.SIGTERM)
        try:
            code = game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the game ends cleanly when asked to quit (exit code %s)" % code)
        game = None

        # The soundtrack: the reference's opening must be in the sound file
        # and go on sample for sample for as long as the intro ran.
        audio = open(os.path.join(work, "audio.raw"), "rb").read()
        reference = open(os.path.join(work, "reference.raw"), "rb").read()
        start = audio.find(reference[:8192])
        if check(start >= 0 and start % 2 == 0, "the sound file holds the soundtrack's opening"):
            matched = 0
            while start + matched + 1 < len(audio) and matched + 1 < len(reference) and \
                    audio[start + matched:start + matched + 2] == reference[matched:matched + 2]:
                matched += 2
            seconds = matched / 2 / 22050
            check(seconds >= 1.0, "the soundtrack plays sample for sample for %.2f s of the intro" % seconds)
    finally:
        if game:
            game.kill()
            game.wait()
        xvfb.terminate()
        xvfb.wait()
        if not FAILURES:
            subprocess.run(["rm", "-rf", work])
    if FAILURES:
        print("e2e: %d checks failed (files kept in %s)" % (len(FAILURES), work))
        return 1
    print("e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
