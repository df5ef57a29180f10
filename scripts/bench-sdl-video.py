#!/usr/bin/env python3
"""What a playing video costs the SDL host: build/molvo fullscreen on a
1920x1080 screen under Xvfb (no GPU, no window manager) playing the demo's
intro, against the peer, ffplay showing the same video file in a window of
the same size. The two take turns, ROUNDS times; each turn measures the
share of one core that the program (all its threads) and the X server used
over the same seconds. Prints the medians and the ratio.

usage: bench-sdl-video.py BUILD_DIR [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sdl"))
from xharness import Game, XServer, core_share  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
SECONDS = 4.0  # the intro lasts 5.2 s; measured from 0.5 s after the click that starts it


def molvo_intro(build, x, work):
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    game = Game(os.path.join(build, "molvo"), ["-en", "--fullscreen", os.path.join(build, "demo")], env, work)
    if not game.window:
        raise RuntimeError("the game window did not appear")
    try:
        deadline = time.time() + 10
        while game.geometry()[2:] != (WIDTH, HEIGHT) and time.time() < deadline:
            time.sleep(0.1)
        if game.geometry()[2:] != (WIDTH, HEIGHT):
            raise RuntimeError("the game did not cover the screen: %s" % (game.geometry(),))
        time.sleep(1.5)
        game.click_at(320, 240)  # the title's click starts the intro
        time.sleep(0.5)
        return core_share([game.process.pid, x.xvfb.pid], SECONDS)
    finally:
        game.quit()


def ffplay_video(video, x):
    process = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "error", "-an", "-loop", "0", "-noborder",
                                "-left", "0", "-top", "0", "-x", str(WIDTH), "-y", str(HEIGHT), video],
                               env=x.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)
        if process.poll() is not None:
            raise RuntimeError("ffplay ended early")
        return core_share([process.pid, x.xvfb.pid], SECONDS)
    finally:
        process.terminate()
        process.wait()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    video = os.path.join(build, "demo-work", "layout", "FMV", "INTRO.AVI")
    for path in (os.path.join(build, "molvo"), os.path.join(build, "demo", "GAME1.WAD"), video):
        if not os.path.exists(path):
            print("bench-sdl-video: %s is missing (build the program and the demo first)" % path)
            return 1

    work = tempfile.mkdtemp(prefix="molvo-bench-video-")
    x = XServer(WIDTH, HEIGHT)
    ours, peer = [], []
    try:
        for _ in range(rounds):
            ours.append(molvo_intro(build, x, work))
            peer.append(ffplay_video(video, x))
    except RuntimeError as error:
        print("bench-sdl-video: %s" % error)
        return 1
    finally:
        x.close()
        subprocess.run(["rm", "-rf", work])

    def median(samples, which):
        return statistics.median(sample[which] for sample in samples)

    program, server = median(ours, 0), median(ours, 1)
    peer_program, peer_server = median(peer, 0), median(peer, 1)
    print("SDL host, the demo's intro fullscreen at %dx%d under Xvfb, against ffplay showing INTRO.AVI in a "
          "%dx%d window" % (WIDTH, HEIGHT, WIDTH, HEIGHT))
    print("share of one core, median of %d turns each: program (X server)" % rounds)
    print("%-10s %-18s %-18s %s" % ("", "molvo", "ffplay", "ratio"))
    print("%-10s %5.1f %% (%4.1f %%)  %5.1f %% (%4.1f %%)  %.3f" %
          ("intro", 100 * program, 100 * server, 100 * peer_program, 100 * peer_server, program / peer_program))
    print("molvo turns: %s" % ", ".join("%.1f %%" % (100 * s[0]) for s in ours))
    print("ffplay turns: %s" % ", ".join("%.1f %%" % (100 * s[0]) for s in peer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
