"""End-to-end test of the SDL host under Xvfb.

Builds a small archive (molvo-e2e-content), starts build/molvo on it with
SDL's x11 video driver and disk audio driver, drives it with xdotool, takes
screenshots of the window with ImageMagick's import, and checks: the title
shows, a click starts the intro with its soundtrack's caption at the bottom
of the view, T hides and shows it, Escape starts the game, F5 saves and
says so in a notice at the top of the view, Tab held shows the hotspot's
outline, a click
acts where it was made even when the mouse moved on in the same poll, F9
restores the saved scene after a move to another scene, F11 switches
fullscreen, a second start ends at once, and the sound file holds the
soundtrack as the mixer makes it.
Then the demo adventure without any audio device: the boat's script (two
sounds, one after the other) still gives the rope. An archive cut short is
told once, in a box and on standard error, and ends the game with code 1.

usage: e2e_test.py BUILD_DIR
"""
import os
import struct
import subprocess
import sys
import time

from xharness import Game, XServer, close_to, new_work_folder

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import FAILURES, check  # noqa: E402


def read_colours(work):
    colours, videos = {}, []
    for line in open(os.path.join(work, "colours.txt")):
        name, value = line.split()
        if name == "VIDEO":
            videos.append(int(value))
        else:
            colours[name] = int(value)
    return colours, videos


def outlined_text_in(screen, rows, columns, least):
    """More than least white pixels and more than least dark ones in the
    frame's rows and columns: text drawn with its dark outline."""
    white = dark = 0
    for y in rows:
        for x in columns:
            rgb = screen.at(x, y)
            white += all(c > 215 for c in rgb)
            dark += all(c < 40 for c in rgb)
    return white > least and dark > least


def caption_shows(screen):
    """Text in white with a dark outline in the caption's place: a line
    centred at the bottom of the view (frame rows 330 to 347)."""
    return outlined_text_in(screen, range(330, 348), range(230, 410), 60)


def notice_shows(screen):
    """White text with a dark outline in a darkened box at the top of the
    view, centred (frame rows 44 to 61 hold its line)."""
    return outlined_text_in(screen, range(44, 62), range(250, 390), 40)


def play_small_archive(build, content):
    """The small archive from the title to a saved, changed and restored
    scene, fullscreen and back, and the soundtrack in the disk audio file."""
    work = new_work_folder()
    subprocess.run([content, work], check=True)
    colours, videos = read_colours(work)
    x = XServer(1600, 1200)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                SDL_DISKAUDIOFILE=os.path.join(work, "audio.raw"),
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    game = Game(os.path.join(build, "molvo"), ["-en", "--window", os.path.join(work, "data")], env, work)
    try:
        if not check(game.window is not None, "the window titled Pellwick appears"):
            return
        # The pointer is drawn at the system pointer: keep it in a corner of the view.
        game.move_to(600, 60)
        title_points = [(20, 20), (620, 460), (320, 240), (40, 440)]
        screen = game.wait_for(lambda s: all(close_to(s.at(x, y), colours["TITLE"]) for x, y in title_points))
        check(all(close_to(screen.at(x, y), colours["TITLE"]) for x, y in title_points), "the title shows")
        check(screen.width * 3 == screen.height * 4, "the window is 4:3 (%dx%d)" % (screen.width, screen.height))

        game.xdo("click", 1)
        screen = game.wait_for(lambda s: close_to(s.at(10, 10), colours["FRAME"]) and
                               any(close_to(s.at(300, 200), v, 6) for v in videos))
        check(close_to(screen.at(10, 10), colours["FRAME"]), "a click starts the intro: the frame picture")
        check(any(close_to(screen.at(300, 200), v, 6) for v in videos), "the intro video plays in the view")
        screen = game.wait_for(caption_shows)
        check(caption_shows(screen), "the soundtrack's caption shows at the bottom of the view")
        config_path = os.path.join(work, "xdg", "molvo", "GAME.CFG")

        def captions_byte():
            try:
                return open(config_path, "rb").read()[20]
            except (OSError, IndexError):
                return None

        for shown, what in ((False, "T hides the caption"), (True, "T again shows it")):
            game.xdo("key", "t")
            screen = game.wait_for(lambda s: caption_shows(s) == shown)
            check(caption_shows(screen) == shown, what)
            wait_until(lambda: captions_byte() == int(not shown))
            check(captions_byte() == int(not shown), "GAME.CFG byte 20 keeps it (%s)" % captions_byte())
        time.sleep(1.5)  # let the soundtrack play

        game.xdo("key", "Escape")
        screen = game.wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE0"]))
        check(close_to(screen.at(300, 200), colours["SCENE0"]), "Escape starts the game in scene 0")

        save_path = os.path.join(work, "xdg", "molvo", "GAME.SAV")
        game.xdo("key", "F5")
        deadline = time.time() + 5
        while not os.path.exists(save_path) and time.time() < deadline:
            time.sleep(0.1)
        if check(os.path.exists(save_path), "F5 writes GAME.SAV in $XDG_DATA_HOME/molvo"):
            data = open(save_path, "rb").read()
            check(len(data) == 288 and struct.unpack_from("<i", data, 0)[0] == 0, "GAME.SAV holds scene 0")
        screen = game.wait_for(notice_shows)
        check(notice_shows(screen), "F5 answers with a notice at the top of the view")
        screen = game.wait_for(lambda s: not notice_shows(s))
        check(not notice_shows(screen) and close_to(screen.at(320, 50), colours["SCENE0"]),
              "the notice goes after about two seconds and the scene is whole again")

        # The hotspot (200, 150)-(400, 300) is outlined in yellow while Tab
        # is down: a line one pixel wide, which the window's scaling may soften.
        def outlined(screen):
            return any(r > 160 and g > 160 and b < 110 for r, g, b in (screen.at(x, 220) for x in range(197, 204)))

        game.xdo("keydown", "Tab")
        screen = game.wait_for(outlined)
        check(outlined(screen) and close_to(screen.at(300, 220), colours["SCENE0"]),
              "while Tab is held the hotspot's outline shows over the scene")
        game.xdo("keyup", "Tab")
        screen = game.wait_for(lambda s: not outlined(s))
        check(not outlined(screen) and close_to(screen.at(200, 220), colours["SCENE0"]), "letting Tab go hides it")

        # A press on the hotspot, then the mouse moves off it and the button
        # comes up there, all before the game polls again: the press counts
        # where it was made.
        inside = game.screen_point(300, 220)
        outside = game.screen_point(600, 60)
        with game.frozen():
            game.xdo("mousemove", *inside, "mousedown", 1, "mousemove", *outside, "mouseup", 1)
            time.sleep(0.2)
        screen = game.wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE1"]))
        check(close_to(screen.at(300, 200), colours["SCENE1"]),
              "a press on the hotspot leads to scene 1 though the mouse left it in the same poll")

        game.xdo("key", "F9")
        screen = game.wait_for(lambda s: close_to(s.at(300, 200), colours["SCENE0"]))
        check(close_to(screen.at(300, 200), colours["SCENE0"]), "F9 restores the saved scene 0")

        # Fullscreen needs a window manager to show; the flag in GAME.CFG
        # shows that the switch happened.

        def fullscreen_flag():
            try:
                return open(config_path, "rb").read()[2]
            except (OSError, IndexError):
                return None

        for expected, what in ((1, "F11 switches to fullscreen"), (0, "F11 again switches back")):
            game.xdo("key", "F11")
            deadline = time.time() + 5
            while fullscreen_flag() != expected and time.time() < deadline:
                time.sleep(0.1)
            check(fullscreen_flag() == expected, what + " and GAME.CFG keeps the flag")

        second_start(game, build, env, work)
        code = game.quit()
        check(code == 0, "the game ends cleanly when asked to quit (exit code %s)" % code)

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
        game.kill()
        x.close()
    return work


def second_start(game, build, env, work):
    """A second start on the same settings and saves says the game is already
    running and ends with 0; the first plays on."""
    try:
        second = subprocess.run([os.path.join(build, "molvo"), "-en", "--window", os.path.join(work, "data")],
                                env=env, capture_output=True, text=True, timeout=20)
        check(second.returncode == 0 and "already running" in second.stderr,
              "a second start says the game is already running and ends with 0 (%d, %r)" %
              (second.returncode, second.stderr))
    except subprocess.TimeoutExpired:
        check(False, "a second start ends at once")
    check(game.process.poll() is None, "the first game plays on")


def bar_place_changed(before, after, left, top, width=60, height=60):
    """The share of pixels of a bar place that differ between two screens."""
    changed = 0
    for y in range(top, top + height, 4):
        for x in range(left, left + width, 4):
            if any(abs(a - b) > 24 for a, b in zip(before.at(x, y), after.at(x, y))):
                changed += 1
    return changed / ((width // 4) * (height // 4))


def silent_demo(build):
    """The demo with no audio device: the boat's two sounds play one after the
    other in silence, and the rope comes to the bar."""
    demo = os.path.join(build, "demo")
    if not os.path.exists(os.path.join(demo, "GAME1.WAD")):
        check(False, "the demo archive is built (%s)" % demo)
        return
    work = new_work_folder()
    x = XServer(1600, 1200)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="no-such-driver",
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    game = Game(os.path.join(build, "molvo"), ["-en", "--window", demo], env, work)
    try:
        if not check(game.window is not None, "without an audio device the demo's window appears"):
            return
        game.move_to(600, 60)
        time.sleep(1.0)
        game.click_at(320, 240)          # the title: the intro
        time.sleep(1.0)
        game.xdo("key", "Escape")        # past the intro: the shore
        game.move_to(600, 60)
        time.sleep(1.5)
        before = game.screen()
        game.click_at(150, 300)          # the boat
        game.move_to(600, 60)
        # The rope takes the third place of the bar (x 293, y 388, 60 wide).
        after = game.wait_for(lambda s: bar_place_changed(before, s, 293, 388) > 0.2, seconds=30)
        check(bar_place_changed(before, after, 293, 388) > 0.2,
              "without sound the boat's script ends: the rope comes to the bar")
        check(game.process.poll() is None, "the game still runs")
    finally:
        game.kill()
        x.close()
    if not FAILURES:
        subprocess.run(["rm", "-rf", work])


def stored_rect(work):
    """The window rectangle in GAME.CFG: left, top, width, height."""
    try:
        return struct.unpack_from("<4i", open(os.path.join(work, "xdg", "molvo", "GAME.CFG"), "rb").read(), 4)
    except (OSError, struct.error):
        return None


def wait_until(predicate, seconds=5.0):
    deadline = time.time() + seconds
    while not predicate() and time.time() < deadline:
        time.sleep(0.1)
    return predicate()


def frame_extents(game):
    """The window manager's frame: left, right, top, bottom."""
    out = subprocess.run(["xprop", "-id", game.window, "_NET_FRAME_EXTENTS"], env=game.env,
                         capture_output=True, text=True).stdout
    numbers = out.split("=")[-1].replace(",", " ").split()
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def whole_picture_shows(screen, colour):
    """The picture's corners and middle show the colour: nothing cut off."""
    return all(close_to(screen.at(x, y), colour) for x, y in ((2, 2), (637, 2), (2, 477), (637, 477), (320, 240)))


def windows_with_a_window_manager(build, content):
    """openbox on a 1280x960 screen: the first window fits with its frame;
    five starts with a move and a resize in between put the client area back
    exactly; F11 on and off stores no fullscreen size; a stored window too
    large for any screen fits."""
    work = new_work_folder()
    subprocess.run([content, work], check=True)
    colours, _ = read_colours(work)
    x = XServer(1280, 960, window_manager=True)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull,
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    molvo, data = os.path.join(build, "molvo"), os.path.join(work, "data")

    def start():
        game = Game(molvo, ["-en", "--window", data], env, work)
        if not check(game.window is not None, "with a window manager the window appears"):
            raise RuntimeError("no game window")
        return game

    def settled(game, rect):
        return wait_until(lambda: game.geometry() == rect and stored_rect(work) == rect)

    def fits_the_screen(game, what):
        def fits():
            left, top, width, height = game.geometry()
            frame_left, frame_right, frame_top, frame_bottom = frame_extents(game)
            return frame_top > 0 and left - frame_left >= 0 and top - frame_top >= 0 and \
                left + width + frame_right <= 1280 and top + height + frame_bottom <= 960
        check(wait_until(fits), "%s: the window and its frame %s lie on the screen (client %s)" %
              (what, frame_extents(game), game.geometry()))

    game = None
    try:
        game = start()
        fits_the_screen(game, "the first window")
        first = game.geometry()
        check(first[2] * 3 == first[3] * 4, "the first window is 4:3 (%dx%d)" % first[2:])
        game.move_to(600, 60)
        screen = game.wait_for(lambda s: whole_picture_shows(s, colours["TITLE"]))
        check(whole_picture_shows(screen, colours["TITLE"]), "the first window shows the whole picture")
        check(wait_until(lambda: stored_rect(work) == game.geometry()),
              "GAME.CFG keeps the client rectangle (%s, the window %s)" % (stored_rect(work), game.geometry()))

        # A resize and a move, as a player makes them.
        game.xdo("windowsize", game.window, 800, 600)
        game.xdo("windowmove", game.window, 200, 150)
        time.sleep(1)
        moved = game.geometry()
        check(moved[2:] == (800, 600), "the window took the new size (%dx%d)" % moved[2:])
        check(wait_until(lambda: stored_rect(work) == moved), "GAME.CFG keeps the moved window %s (it holds %s)" %
              (moved, stored_rect(work)))
        check(game.quit() == 0, "the game ends cleanly")

        for number in range(2, 6):
            game = start()
            check(settled(game, moved), "start %d puts the client area back at %s (it is at %s, GAME.CFG %s)" %
                  (number, moved, game.geometry(), stored_rect(work)))
            if number < 5:
                check(game.quit() == 0, "the game ends cleanly")

        for key in ("F11", "F11"):
            game.xdo("key", key)
            time.sleep(1)
        check(settled(game, moved), "after F11 on and off the window and GAME.CFG are as before (%s, GAME.CFG %s)" %
              (game.geometry(), stored_rect(work)))
        check(game.quit() == 0, "the game ends cleanly")

        for width, height in ((1600, 1200), (65536, 65536)):
            config = bytearray(open(os.path.join(work, "xdg", "molvo", "GAME.CFG"), "rb").read())
            struct.pack_into("<4i", config, 4, 0, 0, width, height)
            open(os.path.join(work, "xdg", "molvo", "GAME.CFG"), "wb").write(config)
            game = start()
            if game.window:
                fits_the_screen(game, "a stored %dx%d window" % (width, height))
                check(wait_until(lambda: stored_rect(work) == game.geometry()),
                      "GAME.CFG is repaired to the window that fits (%s)" % (stored_rect(work),))
            check(game.quit() == 0, "the game ends cleanly")
    except RuntimeError:
        pass  # a start without a window, already told as a failure
    finally:
        if game:
            game.kill()
        x.close()
    if not FAILURES:
        subprocess.run(["rm", "-rf", work])


def game_pointer_at(screen, colours, x, y):
    """The game's pointer (a square in CUR_0's colour, or its inverse in the
    other frame of its animation) covers frame point x, y."""
    return any(close_to(screen.at(x, y), value) for value in (colours["CUR_0"], colours["CUR_0"] ^ 0xFFFF))


def pointer_off_the_picture(game, colours):
    """Over the bar above the picture the system pointer shows alone: the
    game draws none of its own at the picture's edge; back over the picture
    it does."""
    game.move_to(320, 10)
    screen = game.wait_for(lambda s: game_pointer_at(s, colours, 320, 2))
    check(game_pointer_at(screen, colours, 320, 2), "at the picture's top edge the game's pointer shows")
    left, top, width, height = game.geometry()
    picture_top = (height - width * 3 // 4) // 2
    game.xdo("mousemove", left + width // 2, top + picture_top - 8)  # the hot spot 6 frame rows above the picture
    screen = game.wait_for(lambda s: not game_pointer_at(s, colours, 320, 2))
    check(not game_pointer_at(screen, colours, 320, 2) and close_to(screen.at(320, 2), colours["TITLE"]),
          "over the bar it goes: the picture's edge shows the title (%s)" % (screen.at(320, 2),))
    game.move_to(600, 60)


def windows_without_a_window_manager(build, content):
    """No window manager: a window taller than 4:3 letterboxes (and over its
    bars only the system pointer shows), F11 and
    Alt+Enter after a resize show the whole picture at the real size and
    come back to the resized window."""
    work = new_work_folder()
    subprocess.run([content, work], check=True)
    colours, _ = read_colours(work)
    x = XServer(1600, 1200)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull,
                XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    game = Game(os.path.join(build, "molvo"), ["-en", "--window", os.path.join(work, "data")], env, work)
    try:
        if not check(game.window is not None, "without a window manager the window appears"):
            return
        game.xdo("windowsize", game.window, 800, 900)
        check(wait_until(lambda: game.geometry()[2:] == (800, 900)), "the window is resized to 800x900")
        game.move_to(600, 60)
        def bars(screen):
            return [screen.pixel(400, 10), screen.pixel(400, 889)]

        # The screenshot may come before the game has drawn at the new size,
        # when the old picture can still match: wait for the bars as well.
        screen = game.wait_for(lambda s: whole_picture_shows(s, colours["TITLE"]) and
                               all(max(p) < 16 for p in bars(s)))
        check(whole_picture_shows(screen, colours["TITLE"]), "a window taller than 4:3 shows the whole picture")
        check(all(max(p) < 16 for p in bars(screen)), "with black bars above and below it (%s)" % bars(screen))
        pointer_off_the_picture(game, colours)

        for key, what in (("F11", "F11"), ("alt+Return", "Alt+Enter")):
            game.xdo("key", key)
            check(wait_until(lambda: game.geometry()[2:] == (1600, 1200)),
                  "%s makes the window cover the screen (%s)" % (what, game.geometry()))
            screen = game.wait_for(lambda s: whole_picture_shows(s, colours["TITLE"]))
            check(whole_picture_shows(screen, colours["TITLE"]) and screen.width == 1600,
                  "after %s the whole picture follows the window's size" % what)
            game.xdo("key", key)
            check(wait_until(lambda: game.geometry()[2:] == (800, 900)),
                  "%s again gives back the 800x900 window (%s)" % (what, game.geometry()))
            screen = game.wait_for(lambda s: whole_picture_shows(s, colours["TITLE"]))
            check(whole_picture_shows(screen, colours["TITLE"]), "and the whole picture in it")
        check(wait_until(lambda: (stored_rect(work) or (0, 0, 0, 0))[2:] == (800, 900)),
              "GAME.CFG keeps the 800x900 window, not the screen's size (%s)" % (stored_rect(work),))
        check(game.quit() == 0, "the game ends cleanly")
    finally:
        game.kill()
        x.close()
    if not FAILURES:
        subprocess.run(["rm", "-rf", work])


def damaged_archive(build, content):
    """An archive cut short: said once on standard error and in a box over
    the window, naming the file; Return closes the box and the game ends
    with exit code 1."""
    work = new_work_folder()
    subprocess.run([content, work], check=True)
    archive = os.path.join(work, "data", "GAME1.WAD")
    with open(archive, "r+b") as wad:
        wad.truncate(20000)
    x = XServer(1024, 768)
    env = x.env(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
    game = subprocess.Popen([os.path.join(build, "molvo"), "-en", "--window", os.path.join(work, "data")], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # The box carries the game's title, as the window under it does
        # (SDL shows it from a process of its own, which xdotool's search
        # does not see: the window tree does).
        deadline, windows = time.time() + 20, []
        while len(windows) < 2 and time.time() < deadline and game.poll() is None:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
            windows = [line.split()[0] for line in tree.splitlines() if '"Pellwick"' in line]
            time.sleep(0.2)
        check(len(windows) == 2 and game.poll() is None, "a box shows over the window and waits for the player")
        for window in windows:
            subprocess.run(["xdotool", "key", "--window", window, "Return"], env=env, capture_output=True)
        try:
            _, errors = game.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            game.kill()
            _, errors = game.communicate()
        check(game.returncode == 1, "the game ends with exit code 1 (%s)" % game.returncode)
        told = "molvo: The game's data is damaged or incomplete and cannot be played: %s\n" % archive
        check(errors == told, "and says once that the archive is damaged, naming it (%r)" % errors)
    finally:
        if game.poll() is None:
            game.kill()
        x.close()
    if not FAILURES:
        subprocess.run(["rm", "-rf", work])


def without_a_display(build):
    """No X server and no Wayland compositor: a message and exit code 1."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["SDL_AUDIODRIVER"] = "dummy"
    env["XDG_RUNTIME_DIR"] = new_work_folder()
    try:
        result = subprocess.run([os.path.join(build, "molvo"), os.path.join(build, "demo")], env=env,
                                capture_output=True, text=True, timeout=20)
        check(result.returncode == 1, "without a display molvo exits with 1 (%d)" % result.returncode)
        check("no display was found" in result.stderr, "and says that no display was found (%r)" % result.stderr)
    except subprocess.TimeoutExpired:
        check(False, "without a display molvo ends at once")
    subprocess.run(["rm", "-rf", env["XDG_RUNTIME_DIR"]])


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

    work = play_small_archive(build, content)
    if work and not FAILURES:
        subprocess.run(["rm", "-rf", work])
    silent_demo(build)
    windows_with_a_window_manager(build, content)
    windows_without_a_window_manager(build, content)
    damaged_archive(build, content)
    without_a_display(build)

    if FAILURES:
        print("e2e: %d checks failed" % len(FAILURES))
        return 1
    print("e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
