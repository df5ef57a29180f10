#!/usr/bin/env python3
"""What a still screen costs the SDL host: build/molvo on the demo's title
and on its first game screen in a 1280x960 window under Xvfb (no GPU, no
window manager), against the peer, a program that uploads and draws the
whole frame scaled 60 times a second (what the host did before it presented
only changed frames). Prints the share of one core of the program (all its
threads) and of the X server, and the ratio.

usage: bench-sdl-idle.py BUILD_DIR [SECONDS]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sdl"))
from xharness import Game, XServer, core_share  # noqa: E402

def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 5.0
    molvo, demo = os.path.join(build, "molvo"), os.path.join(build, "demo")
    peer = os.path.join(build, "bench", "present_peer")
    for path in (molvo, os.path.join(demo, "GAME1.WAD"), peer):
        if not os.path.exists(path):
            print("bench-sdl-idle: %s is missing (build first)" % path)
            return 1

    work = tempfile.mkdtemp(prefix="molvo-bench-idle-")
    x = XServer(1600, 1200)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    results = []
    try:
        game = Game(molvo, ["-en", "--window", demo], env, work)
        if not game.window:
            print("bench-sdl-idle: the game window did not appear")
            return 1
        size = game.geometry()[2:]
        game.move_to(600, 60)
        time.sleep(2)
        results.append(("title screen", core_share([game.process.pid, x.xvfb.pid], seconds)))
        game.click_at(320, 240)
        time.sleep(1)
        game.xdo("key", "Escape")
        game.move_to(600, 60)
        time.sleep(3)
        results.append(("first game screen", core_share([game.process.pid, x.xvfb.pid], seconds)))
        game.quit()

        process = subprocess.Popen([peer, str(int(seconds) + 4)], env=env)
        time.sleep(2)
        peer_share = core_share([process.pid, x.xvfb.pid], seconds)
        process.wait()
    finally:
        x.close()
        subprocess.run(["rm", "-rf", work])

    print("SDL host, still screen, %dx%d window under Xvfb (share of one core: program + X server)" % size)
    print("%-20s %-22s %-26s %s" % ("screen", "molvo", "peer: present every frame", "ratio"))
    for name, (ours, server) in results:
        ratio = peer_share[0] / ours if ours > 0 else float("inf")
        print("%-20s %5.1f %% + %5.1f %%      %5.1f %% + %5.1f %%          %.0fx less" %
              (name, 100 * ours, 100 * server, 100 * peer_share[0], 100 * peer_share[1], ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
