#!/usr/bin/env python3
"""Frames per second and the share of the page's thread that a game frame
takes in headless chromium, against the native host on the same frames.

    web_bench.py BUILD_DIR [FRAMES]

The page and molvo-headless both play the demo's walkthrough on a virtual
clock at 4 ticks a frame, as fast as they can, so they make the same frames
(the browser test checks that they are equal). The page's time counts from
the end of frame 1 (the start-up and the first fetches before it) to the end
of frame FRAMES; the game's share is the time between its resumption and its
next wait. A second run plays the intro's video at the real 60 frames a
second and measures the share of the thread the game takes there.
"""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "web"))
import cdp  # noqa: E402
import serve  # noqa: E402

WALKTHROUGH = os.path.join(ROOT, "tests", "demo", "walkthrough.txt")


def native_seconds(build, frames, runs=3):
    command = [os.path.join(build, "molvo-headless"), "--lang", "en", "--ticks-per-frame", "4", "--input",
               WALKTHROUGH, "--frames", str(frames), os.path.join(build, "demo")]
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def page_run(browser, url, frames):
    browser.navigate("about:blank")
    browser.navigate(url + "index.html?lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=1,%d" % frames)
    browser.wait_for("typeof Molvo !== 'undefined' && Module.calledRun && Molvo.state().paused", 60, "frame 1")
    start = browser.evaluate("(() => { const m = MolvoTiming.paused; Molvo.resume(); return m; })()")
    browser.wait_for("Molvo.state().paused && Molvo.state().frames === %d" % frames, 600, "frame %d" % frames)
    end = browser.evaluate("MolvoTiming.paused")
    return (end[0] - start[0]) / 1000.0, (end[1] - start[1]) / 1000.0


def page_real_time(browser, url, seconds=3.0):
    browser.navigate("about:blank")
    browser.navigate(url + "index.html?lang=en")
    browser.wait_for("typeof Molvo !== 'undefined' && Module.calledRun && Molvo.state().frames > 30", 60, "the title")
    size = browser.evaluate("[innerWidth, innerHeight]")
    browser.click(size[0] // 2, size[1] // 2)
    browser.wait_for("Molvo.state().screen_state === 1", 10, "the intro")
    time.sleep(0.5)
    take = "[performance.now(), MolvoTiming.busy, Molvo.state().frames]"
    first = browser.evaluate(take)
    time.sleep(seconds)
    last = browser.evaluate(take)
    wall, busy, frames = last[0] - first[0], last[1] - first[1], last[2] - first[2]
    return frames / (wall / 1000.0), busy / wall, busy / max(frames, 1)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    frames = int(sys.argv[2]) if len(sys.argv) == 3 else 4700
    server = serve.make_server(os.path.join(build, "web"), 0, True, {"/walkthrough.txt": WALKTHROUGH})
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    native = native_seconds(build, frames)
    browser = cdp.Browser()
    try:
        wall, busy = min((page_run(browser, url, frames) for _ in range(3)), key=lambda r: r[0])
        real_fps, real_share, real_frame_ms = page_real_time(browser, url)
    finally:
        browser.close()
        server.shutdown()
    counted = frames - 1
    print("Browser host, %d frames of the walkthrough (virtual clock, 4 ticks a frame)" % counted)
    print("  headless chromium: %7.0f frames/s, game %6.3f ms a frame = %5.2f %% of the thread at 60 fps"
          % (counted / wall, busy * 1000 / counted, busy / counted * 60 * 100))
    print("  molvo-headless:    %7.0f frames/s, %6.3f ms a frame = %5.2f %% of a core at 60 fps "
          "(whole run of %d frames, start-up included)" % (frames / native, native * 1000 / frames,
                                                           native / frames * 60 * 100, frames))
    print("  ratio of time a frame, browser / native: %.2fx" % ((busy / counted) / (native / frames)))
    print("Browser host, the intro's video in real time: %.1f frames/s, the game takes %.2f %% of the page's "
          "thread (%.3f ms a frame)" % (real_fps, real_share * 100, real_frame_ms))
    return 0


if __name__ == "__main__":
    sys.exit(main())
