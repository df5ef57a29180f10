#!/usr/bin/env python3
"""The browser host in headless chromium, driven through its DevTools protocol.

    web_test.py BUILD_DIR

Serves BUILD_DIR/web (make web) on 127.0.0.1 and checks: the title frame on
the canvas equals molvo-headless's frame at the same moment, and the canvas
keeps 4:3 with the pointer mapped to frame coordinates; a click starts the
intro and Web Audio receives sound; the demo's walkthrough reaches its end in
English; F5, a reload and F9 bring the saved scene back; a press acts where
it happened; a save that cannot be written shows a notice; a server without
range support still starts the game; missing data shows a message.
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import cdp  # noqa: E402
import serve  # noqa: E402
from checks import FAILURES, check  # noqa: E402

WALKTHROUGH = os.path.join(ROOT, "tests", "demo", "walkthrough.txt")
ROPE = [1, 2, 3, 129]


class Server:
    def __init__(self, folder, ranges=True):
        self.server = serve.make_server(folder, 0, ranges, {"/walkthrough.txt": WALKTHROUGH})
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def headless_frame(build, work, frame, language, *extra):
    """molvo-headless's frame buffer after that frame, as RGB565 values."""
    shot = os.path.join(work, "headless-%d.raw" % frame)
    subprocess.run([os.path.join(build, "molvo-headless"), "--lang", language, "--frames", str(frame),
                    "--shot", "%d:%s" % (frame, shot)] + list(extra) + [os.path.join(build, "demo")],
                   check=True, stdout=subprocess.DEVNULL, timeout=600)
    with open(shot, "rb") as f:
        data = f.read()
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def canvas_frame(browser):
    """The canvas's pixels back in RGB565."""
    encoded = browser.evaluate("""(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
        return btoa(s);
    })()""")
    rgba = base64.b64decode(encoded)
    return [(rgba[i] >> 3) << 11 | (rgba[i + 1] >> 2) << 5 | rgba[i + 2] >> 3 for i in range(0, len(rgba), 4)]


def differing(a, b):
    return sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))


def open_page(browser, url, query):
    browser.navigate("about:blank")
    browser.navigate(url + "index.html?" + query)
    browser.wait_for("typeof Molvo !== 'undefined' && Module.calledRun === true", 30, "the game to start")


def state(browser):
    return browser.evaluate("Molvo.state()")


def wait_paused(browser, frame, timeout=120):
    browser.wait_for("Molvo.state().paused && Molvo.state().frames === %d" % frame, timeout, "the pause at frame %d" % frame)


def test_title_and_view(browser, server, build, work):
    expected = headless_frame(build, work, 5, "en")
    open_page(browser, server.url, "lang=en&ticks-per-frame=1&pause-at=5")
    wait_paused(browser, 5)
    shown = canvas_frame(browser)
    check(differing(shown, expected) == 0,
          "the title on the canvas equals molvo-headless's frame 5 (%d pixels differ)" % differing(shown, expected))
    # The title needs the directory and a few resources, not the whole archive.
    stats = browser.evaluate("MolvoFiles.stats")
    archive = os.path.getsize(os.path.join(build, "web", "data", "GAME1.WAD"))
    check(stats["wholeDownloads"] == 0 and stats["rangeRequests"] > 0 and stats["rangeBytes"] < archive // 4,
          "the title comes from range requests for a part of the %d-byte archive (%s)" % (archive, stats))

    # A wide window: the picture keeps 4:3 in the middle, the pointer maps to the frame.
    browser.command("Emulation.setDeviceMetricsOverride", width=1200, height=600, deviceScaleFactor=1, mobile=False)
    rect = browser.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                            " return [r.left, r.top, r.width, r.height]; })()")
    check(abs(rect[2] - 800) < 1 and abs(rect[3] - 600) < 1 and abs(rect[0] - 200) < 1 and abs(rect[1]) < 1,
          "in a 1200x600 window the canvas is 800x600 at x 200 (%s)" % rect)
    for client, frame in (((200, 0), (0, 0)), ((600, 300), (320, 240)), ((999, 599), (639, 479)),
                          ((100, 300), (-80, 240))):
        browser.move(*client)
        browser.evaluate("Molvo.resume()")
        time.sleep(0.2)
        check(state(browser)["pointer"] == list(frame),
              "the pointer at %s of the window is %s of the frame (%s)" % (client, frame, state(browser)["pointer"]))
    browser.command("Emulation.clearDeviceMetricsOverride")


def test_language_and_fullscreen(browser, server):
    for query, accept, language in (("lang=en", "ru-RU", 1), ("lang=ru", "en-US", 0), ("", "ru-RU,ru", 0),
                                    ("", "de-DE,de", 1)):
        browser.command("Network.setUserAgentOverride", userAgent=browser.evaluate("navigator.userAgent"),
                        acceptLanguage=accept)
        open_page(browser, server.url, query)
        shown = browser.wait_for("Molvo.state().frames > 2 && Molvo.state()", 30, "the title")
        check(shown["language"] == language, "?%s with the browser in %s plays language %d (%d)"
              % (query, accept, language, shown["language"]))
    browser.command("Network.setUserAgentOverride", userAgent=browser.evaluate("navigator.userAgent"),
                    acceptLanguage="en-US")
    browser.key("F11", 122)
    check(browser.wait_for("document.fullscreenElement !== null", 5, "fullscreen") is True, "F11 switches to fullscreen")
    browser.key("F11", 122)
    check(browser.wait_for("document.fullscreenElement === null", 5, "a window") is True, "F11 again leaves it")


def test_click_starts_intro_and_sound(browser, server):
    open_page(browser, server.url, "lang=en")
    browser.wait_for("Molvo.state().frames > 10", 30, "the title")
    check(state(browser)["screen_state"] == 0, "the page opens on the title")
    check(browser.evaluate("MolvoAudio.pulled") == 0, "no sound is pulled before the first click")
    size = browser.evaluate("[innerWidth, innerHeight]")
    browser.click(size[0] // 2, size[1] // 2)
    browser.wait_for("Molvo.state().screen_state === 1", 10, "the intro")
    check(True, "a click on the title starts the intro")
    loud = browser.wait_for("MolvoAudio.loud > 2000 && MolvoAudio.loud", 20, "sound from Web Audio")
    check(loud > 2000 and browser.evaluate("MolvoAudio.context.sampleRate") == 22050,
          "Web Audio at 22050 Hz pulls the intro's soundtrack (%d samples away from silence, peak %d)"
          % (loud, browser.evaluate("MolvoAudio.peak")))


def test_walkthrough(browser, server, build, work):
    ending = headless_frame(build, work, 4750, "en", "--ticks-per-frame", "4", "--input", WALKTHROUGH)
    open_page(browser, server.url, "lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=4300,4750")
    wait_paused(browser, 4300, 300)
    now = state(browser)
    check(now["scene"] == 2 and now["script_running"], "the torch lights the lamp: the ending runs (%s)" % now)
    browser.evaluate("Molvo.resume()")
    wait_paused(browser, 4750)
    shown = canvas_frame(browser)
    check(state(browser)["screen_state"] == 0 and differing(shown, ending) == 0,
          "the ending returns to the title, as molvo-headless shows it (%d pixels differ)" % differing(shown, ending))
    browser.evaluate("Molvo.resume()")
    browser.wait_for("Molvo.state().quit", 60, "the walkthrough's quit")
    message = browser.wait_for("document.getElementById('message').textContent", 10, "the closing message")
    check("has ended" in message, "the page says the game has ended: %r" % message)


def test_save_reload_load(browser, server):
    open_page(browser, server.url, "lang=en")
    browser.evaluate("localStorage.clear()")
    open_page(browser, server.url, "lang=en&ticks-per-frame=4&input=/walkthrough.txt&pause-at=1200")
    wait_paused(browser, 1200, 300)
    saved = state(browser)
    check(saved["scene"] == 1 and saved["items"] == ROPE, "the walkthrough is in the lighthouse with the rope")
    browser.key("F5", 116)
    browser.evaluate("Molvo.resume()")
    browser.wait_for("localStorage.getItem('molvo/GAME.SAV')", 10, "GAME.SAV in local storage")
    check(True, "F5 saves the game into the browser's storage")

    browser.navigate(server.url + "index.html?lang=en")
    browser.wait_for("typeof Molvo !== 'undefined' && Module.calledRun && Molvo.state().frames > 10", 30, "the title")
    check(state(browser)["screen_state"] == 0, "after a reload the page shows the title")
    size = browser.evaluate("[innerWidth, innerHeight]")
    browser.click(size[0] // 2, size[1] // 2)
    browser.wait_for("Molvo.state().screen_state === 1", 10, "the intro")
    browser.key("Escape", 27)
    browser.wait_for("(s => s.screen_state === 4 && s.scene === 0)(Molvo.state())", 10, "a new game on the shore")
    browser.key("F9", 120)
    loaded = browser.wait_for("(s => s.scene !== 0 && s)(Molvo.state())", 10, "the loaded game")
    check(loaded["scene"] == saved["scene"] and loaded["items"] == saved["items"],
          "F9 brings back the saved scene %d with the items %s (%s)" % (saved["scene"], saved["items"], loaded))


def test_press_acts_where_it_happened(browser, server):
    # Paused, so the press and the moves around it reach the game in one frame.
    open_page(browser, server.url, "lang=en&ticks-per-frame=1&pause-at=3,4")
    wait_paused(browser, 3)
    rect = browser.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                            " return [r.left, r.top, r.width / 640]; })()")
    at = lambda x, y: (rect[0] + (x + 0.5) * rect[2], rect[1] + (y + 0.5) * rect[2])
    browser.move(*at(100, 100))
    browser.command("Input.dispatchMouseEvent", type="mousePressed", x=at(100, 100)[0], y=at(100, 100)[1],
                    button="left", clickCount=1)
    browser.command("Input.dispatchMouseEvent", type="mouseMoved", x=at(500, 400)[0], y=at(500, 400)[1], button="left")
    browser.evaluate("Molvo.resume()")
    wait_paused(browser, 4)
    pressed = state(browser)
    browser.evaluate("Molvo.resume()")
    later = browser.wait_for("(s => s.frames > 5 && s)(Molvo.state())", 10, "the next frames")
    near = lambda point, x, y: abs(point[0] - x) <= 1 and abs(point[1] - y) <= 1  # whole client pixels
    check(near(pressed["pointer"], 100, 100) and near(later["pointer"], 500, 400),
          "a press acts where it happened and the move after it waits for the next frame (%s, then %s)"
          % (pressed["pointer"], later["pointer"]))


def test_notice_when_a_save_fails(browser, server):
    open_page(browser, server.url, "lang=en")
    browser.wait_for("Molvo.state().frames > 10", 30, "the title")
    browser.evaluate("Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }")
    browser.key("F5", 116)
    text = browser.wait_for("!document.getElementById('notice').hidden && "
                            "document.getElementById('notice-text').textContent", 10, "a notice")
    frames = state(browser)["frames"]
    time.sleep(0.3)
    check(state(browser)["frames"] == frames, "a save that cannot be written shows a notice and the game waits: %r" % text)
    button = browser.evaluate("(() => { const r = document.getElementById('notice-button').getBoundingClientRect();"
                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    browser.click(*button)
    browser.wait_for("Molvo.state().frames > %d" % (frames + 10), 10, "the game to go on")
    check(browser.evaluate("document.getElementById('notice').hidden") and state(browser)["screen_state"] == 0,
          "OK closes the notice and the game goes on where it was")


def test_server_without_ranges(browser, folder):
    plain = Server(folder, ranges=False)
    try:
        open_page(browser, plain.url, "lang=en")
        browser.wait_for("Molvo.state().frames > 10", 60, "the title from a server without ranges")
        stats = browser.evaluate("MolvoFiles.stats")
        check(stats["wholeDownloads"] == 1 and stats["rangeRequests"] == 0 and state(browser)["screen_state"] == 0,
              "a server without range support gives one download and the title (%s)" % stats)
        check(browser.evaluate("document.getElementById('loading-fill').style.width").startswith("100"),
              "the progress bar went to the end of the download")
    finally:
        plain.close()


def test_missing_data(browser, folder, work):
    empty = os.path.join(work, "no-data")
    os.makedirs(empty, exist_ok=True)
    for name in ("index.html", "page.js", "game.js", "game.wasm"):
        shutil.copy(os.path.join(folder, name), empty)
    bare = Server(empty)
    try:
        open_page(browser, bare.url, "lang=en")
        message = browser.wait_for("document.getElementById('message').textContent", 30, "a message")
        check("data/GAME1.WAD" in message and "404" in message and browser.evaluate("document.getElementById('screen').hidden"),
              "missing data shows a message instead of the canvas: %r" % message)
    finally:
        bare.close()
    browser.navigate("file://" + os.path.join(folder, "index.html"))
    message = browser.wait_for("document.getElementById('message').textContent", 10, "a message")
    check("web server" in message, "a page opened from a file says it needs a web server: %r" % message)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    folder = os.path.join(build, "web")
    if not os.path.isfile(os.path.join(folder, "game.wasm")):
        print("web_test.py: %s has no game.wasm; run make web" % folder, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="molvo-web-test-")
    server = Server(folder)
    browser = cdp.Browser()
    try:
        for test in (lambda: test_title_and_view(browser, server, build, work),
                     lambda: test_language_and_fullscreen(browser, server),
                     lambda: test_click_starts_intro_and_sound(browser, server),
                     lambda: test_walkthrough(browser, server, build, work),
                     lambda: test_save_reload_load(browser, server),
                     lambda: test_press_acts_where_it_happened(browser, server),
                     lambda: test_notice_when_a_save_fails(browser, server),
                     lambda: test_server_without_ranges(browser, folder),
                     lambda: test_missing_data(browser, folder, work)):
            try:
                test()
            except AssertionError as error:
                check(False, str(error))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("all browser checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
