"""The game installed as a desktop program.

`make install` into a staging folder (DESTDIR) puts every file in its place
and the installed molvo finds the installed demo; `make uninstall` takes
every file away again. Then the Debian package (make deb) is installed with
apt-get, its desktop entry and metadata are valid, the manual pages are
found, the game started through the desktop entry's Exec line under Xvfb
shows the title that molvo-headless shows on the installed archive, and
after apt-get purge nothing of the package is left. apt-get runs as root or
through sudo; one such test at a time on a machine.

usage: package_test.py BUILD_DIR
"""
import configparser
import fcntl
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "sdl"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import FAILURES, check  # noqa: E402
from xharness import Game, XServer  # noqa: E402

APP_ID = "works.orvelle.Molvo"
# What a desktop session's PATH holds on Debian, /usr/games with it.
SESSION_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
# The window's picture and the headless frame may differ where the pointer is
# (an animation frame of another moment).
POINTER_PIXELS = 32 * 32


def installed_files(prefix):
    return {os.path.relpath(path, prefix) for path in glob.glob(os.path.join(prefix, "**"), recursive=True)
            if os.path.isfile(path)}


def make(build, *targets, **variables):
    arguments = ["make", "-C", REPO, "BUILD=" + build] + ["%s=%s" % item for item in variables.items()]
    return subprocess.run(arguments + list(targets), capture_output=True, text=True)


def install_and_uninstall(build):
    """make install and make uninstall with DESTDIR and PREFIX."""
    stage = tempfile.mkdtemp(prefix="molvo-install-")
    try:
        result = make(build, "install", DESTDIR=stage, PREFIX="/opt/molvo")
        if not check(result.returncode == 0, "make install into a staging folder (%s)" % result.stderr[-400:]):
            return
        files = installed_files(stage)
        wanted = {"opt/molvo/bin/molvo", "opt/molvo/bin/molvo-tool", "opt/molvo/bin/molvo-headless",
                  "opt/molvo/share/molvo/GAME1.WAD", "opt/molvo/share/applications/%s.desktop" % APP_ID,
                  "opt/molvo/share/metainfo/%s.metainfo.xml" % APP_ID, "opt/molvo/share/man/man6/molvo.6",
                  "opt/molvo/share/man/man1/molvo-tool.1", "opt/molvo/share/man/man1/molvo-headless.1"}
        wanted |= {"opt/molvo/share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID)
                   for n in (16, 24, 32, 48, 64, 128, 256)}
        check(files == wanted, "make install puts every file in its place under DESTDIR/PREFIX (%s)" %
              sorted(files ^ wanted))
        # No display: the installed game gets as far as looking for one once it has found its demo.
        away = tempfile.mkdtemp(prefix="molvo-elsewhere-")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=away, XDG_DATA_HOME=os.path.join(away, "xdg"), XDG_RUNTIME_DIR=away)
        started = subprocess.run([os.path.join(stage, "opt/molvo/bin/molvo")], cwd=away, env=env,
                                 capture_output=True, text=True, timeout=20)
        check("no display" in started.stderr, "the installed molvo without DATA finds the installed demo (%r)" %
              started.stderr)
        shutil.rmtree(away)
        result = make(build, "uninstall", DESTDIR=stage, PREFIX="/opt/molvo")
        check(result.returncode == 0 and not installed_files(stage) and
              not os.path.exists(os.path.join(stage, "opt/molvo/share/molvo")),
              "make uninstall takes every file away, and the game's own folder (%s)" % sorted(installed_files(stage)))
    finally:
        shutil.rmtree(stage)


def as_root(*command):
    prefix = [] if os.geteuid() == 0 else ["sudo", "-n"]
    return subprocess.run(prefix + list(command), capture_output=True, text=True,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def apt_get(*arguments):
    # Waits for another apt-get or dpkg on the machine instead of failing.
    return as_root("apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", *arguments)


def package_files():
    out = subprocess.run(["dpkg-query", "-L", "molvo"], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if os.path.isfile(line)]


def read_picture(path):
    """width, height and 8-bit RGB bytes of a picture file."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                          text=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return int(size[0]), int(size[1]), rgb


def pixels_off(screen, frame):
    """Frame pixels that the window's picture does not show (within a tolerance)."""
    width, _, rgb = frame
    off = 0
    for y in range(480):
        for x in range(640):
            i = 3 * (y * width + x)
            if any(abs(a - b) > 12 for a, b in zip(screen.at(x, y), rgb[i:i + 3])):
                off += 1
    return off


def desktop_command(entry_path):
    """The desktop entry's Exec line as a command, without its field codes."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(entry_path, encoding="utf-8")
    return [word for word in shlex.split(entry["Desktop Entry"]["Exec"]) if not word.startswith("%")]


def play_through_the_desktop_entry(work):
    """The title that the installed game shows, started as a desktop starts it:
    on a 640x480 screen its window is the picture pixel for pixel, with the
    pointer in the corner where molvo-headless has it too."""
    reference, script = os.path.join(work, "title.bmp"), os.path.join(work, "corner.txt")
    with open(script, "w") as out:
        out.write("1 move 639 479\n")
    subprocess.run(["molvo-headless", "/usr/share/molvo", "--lang", "en", "--frames", "30", "--input", script,
                    "--shot", "30:" + reference], check=True, capture_output=True,
                   env=dict(os.environ, PATH=SESSION_PATH))
    frame = read_picture(reference)
    command = desktop_command("/usr/share/applications/%s.desktop" % APP_ID)
    x = XServer(640, 480)
    env = x.env(PATH=SESSION_PATH, HOME=work, XDG_DATA_HOME=os.path.join(work, "xdg"), LANG="en_GB.UTF-8",
                LC_ALL="", LC_MESSAGES="", SDL_AUDIODRIVER="dummy")
    game = None
    try:
        game = Game(command[0], command[1:], env, work)
        if not check(game.window is not None, "the desktop entry's command %s opens the window titled Pellwick" %
                     command):
            return
        game.xdo("mousemove", 639, 479)
        deadline = time.time() + 10
        while True:
            off = pixels_off(game.screen(), frame)
            if off <= POINTER_PIXELS or time.time() > deadline:
                break
            time.sleep(0.5)
        check(off <= POINTER_PIXELS, "it shows the title molvo-headless shows on the installed archive "
              "(%d pixels differ)" % off)
        check(game.quit() == 0, "the game ends cleanly")
    finally:
        if game:
            game.kill()
        x.close()


def install_play_and_remove(build):
    packages = sorted(glob.glob(os.path.join(build, "molvo_*.deb")))
    if not check(len(packages) == 1, "make deb built one package (%s)" % packages):
        return
    apt_get("purge", "molvo")  # left by an earlier run that was stopped
    result = apt_get("install", os.path.abspath(packages[0]))
    if not check(result.returncode == 0, "apt-get installs %s (%s)" % (os.path.basename(packages[0]),
                                                                      result.stderr[-600:])):
        return
    files = package_files()
    work = tempfile.mkdtemp(prefix="molvo-package-")
    try:
        entry = "/usr/share/applications/%s.desktop" % APP_ID
        for command, what in ((["desktop-file-validate", entry], "the desktop entry is valid"),
                              (["appstreamcli", "validate", "--no-net",
                                "/usr/share/metainfo/%s.metainfo.xml" % APP_ID], "the AppStream metadata is valid")):
            result = subprocess.run(command, capture_output=True, text=True)
            check(result.returncode == 0, "%s (%s)" % (what, (result.stdout + result.stderr).strip()[-400:]))
        for page in ("molvo", "molvo-tool", "molvo-headless"):
            where = subprocess.run(["man", "-w", page], capture_output=True, text=True).stdout.strip()
            check(where.startswith("/usr/share/man/"), "man finds the page of %s (%s)" % (page, where))
        usage = subprocess.run(["/usr/games/molvo", "--help"], capture_output=True, text=True,
                               env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg"))).stdout
        check(os.path.join(work, "xdg", "molvo") in usage, "molvo --help says where settings and saves are kept")
        play_through_the_desktop_entry(work)
    finally:
        shutil.rmtree(work)
        result = apt_get("purge", "molvo")
        check(result.returncode == 0, "apt-get purge removes the package (%s)" % result.stderr[-400:])
    left = [path for path in files if os.path.exists(path)]
    check(files and not left, "nothing of its %d files is left (%s)" % (len(files), left))
    gone = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "molvo"], capture_output=True, text=True)
    check("installed" not in gone.stdout.replace("not-installed", ""), "dpkg knows it no more (%s)" % gone.stdout)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0 and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode != 0:
        print("package test: apt-get needs root or sudo without a password")
        return 1
    with open(os.path.join(tempfile.gettempdir(), "molvo-package-test.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        install_and_uninstall(build)
        install_play_and_remove(build)
    if FAILURES:
        print("package test: %d checks failed" % len(FAILURES))
        return 1
    print("package test: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
