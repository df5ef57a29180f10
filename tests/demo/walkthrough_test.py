#!/usr/bin/env python3
"""Plays the demo adventure from the title to its end with molvo-headless and
checks the states it passes through.

    walkthrough_test.py HEADLESS DATA WALKTHROUGH WORK [--lang ru|en]

The headless host runs on a virtual clock, so the walkthrough is played once:
the state summary is taken right after each checkpoint's frame and at the
end, with the screenshots, in the same run. Screenshots of the scenes are
checked for being painted pictures (many colours, different from one another),
and for showing what has been done: the hook gone from the drawer once taken,
the barrel at the edge of the water once pulled close.
"""

import json
import os
import subprocess
import sys

TICKS_PER_FRAME = "4"

START = [1, 2]
ROPE = [1, 2, 3, 129]
HOOK = ROPE + [4, 130]
TORCH = HOOK + [6, 131]
GRAPPLE = [1, 2, 129, 130, 6, 131, 5]
FIRE = [2, 129, 130, 131, 5, 7]
PULLED = FIRE + [132]
FILLED = [129, 130, 131, 5, 7, 132, 8]
POURED = [129, 130, 131, 5, 7, 132, 133]

# The crab's first line, as its caption shows it in each language.
CRAB_CAPTION = {"ru": "Краб сердито щёлкает клешнями.", "en": "The crab clicks its claws at me."}

# frame: (what should have happened, expected fields; a field given per
# language as {"ru": ..., "en": ...})
CHECKPOINTS = [
    (60, "the intro plays after the click on the title", {"screen_state": 1}),
    (140, "the intro has ended in a new game on the shore",
     {"screen_state": 4, "scene": 0, "items": START, "music": "MUS1", "selected_item": 0}),
    (160, "the crab's line shows its caption", {"caption": CRAB_CAPTION}),
    (290, "the caption has gone with the line", {"caption": ""}),
    (452, "the ship has no script", {"script_running": False, "items": START}),
    (602, "the boat's script runs while the boat creaks", {"script_running": True, "items": START}),
    (800, "the boat gave the rope", {"items": ROPE, "script_running": False}),
    (905, "the rope is held", {"selected_item": 3}),
    (955, "the item circle opened the preview and dropped the rope", {"screen_state": 3, "selected_item": 0}),
    (1005, "a right click closed the preview", {"screen_state": 4}),
    (1200, "the path led into the lighthouse", {"scene": 1, "items": ROPE}),
    (1400, "the drawer gave the hook", {"items": HOOK, "script_running": False}),
    (1600, "the chest gave the torch", {"items": TORCH}),
    (1700, "the drawer, shut again, gave nothing more", {"items": TORCH, "script_running": False}),
    (1763, "rope and hook became the grappling hook; its video plays",
     {"items": GRAPPLE, "script_running": True, "selected_item": 0}),
    (1900, "the combination video has ended", {"script_running": False}),
    (1962, "a failed combination drops the can and changes nothing", {"items": GRAPPLE, "selected_item": 0}),
    (2400, "matches and torch became the burning torch", {"items": FIRE, "script_running": False}),
    (2550, "the hatch led down into the cellar with the cellar music", {"scene": 3, "music": "MUS2"}),
    (3000, "the grappling hook pulled the barrel close and is still held",
     {"scene": 4, "items": PULLED, "selected_item": 5, "script_running": False}),
    (3250, "the can was filled with oil", {"items": FILLED, "selected_item": 0}),
    (3400, "the ladder led back up, with the sea music", {"scene": 1, "music": "MUS1"}),
    (3415, "the hatch leads down to the barrel where it was left", {"scene": 4, "music": "MUS2"}),
    (3600, "the stairs led to the lamp room", {"scene": 2}),
    (3960, "the torch alone does not light a dry lamp", {"items": FILLED, "selected_item": 0}),
    (4200, "the oil is in the lamp", {"items": POURED, "script_running": False}),
    (4300, "the torch lights the lamp: the ending runs", {"scene": 2, "script_running": True}),
    (4440, "the ending closes with its picture", {"screen_state": 4, "scene": 2, "script_running": True}),
    (4462, "a click on the closing picture returned to the title", {"screen_state": 0, "script_running": False}),
    (None, "the walkthrough quits on the title", {"screen_state": 0, "quit": True}),
]

SHOTS = {140: "shore", 955: "preview", 1200: "room", 1300: "drawer", 2550: "cellar", 2557: "cellar a moment later",
         3040: "cellar with the barrel near", 3600: "lamp", 4278: "lamp lighting", 4380: "night", 4440: "the end", 4750: "title"}


def state_path(work, language, frame):
    return os.path.join(work, "state-%s-%s.json" % (language, frame or "end"))


def shot_path(work, language, name):
    return os.path.join(work, "%s-%s.bmp" % (language, name.replace(" ", "-")))


def play(headless, data, walkthrough, work, language, checkpoint_frames, shots):
    """Plays the whole walkthrough once; returns the summaries by frame (None: the end)."""
    command = [headless, "--lang", language, "--ticks-per-frame", TICKS_PER_FRAME, "--input", walkthrough,
               "--state", state_path(work, language, None)]
    for frame in checkpoint_frames:
        command += ["--state-at", "%d:%s" % (frame, state_path(work, language, frame))]
    for frame, name in shots.items():
        command += ["--shot", "%d:%s" % (frame, shot_path(work, language, name))]
    command.append(data)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if result.returncode != 0:
        raise AssertionError("%s exited with %d: %s" % (" ".join(command), result.returncode,
                                                        result.stderr.decode(errors="replace")))
    states = {}
    for frame in list(checkpoint_frames) + [None]:
        with open(state_path(work, language, frame)) as f:
            states[frame] = json.load(f)
    return states


def same(expected, actual):
    if isinstance(expected, bool):
        return bool(actual) == expected
    if isinstance(expected, str):
        return isinstance(actual, str) and actual.rstrip("\0") == expected
    return actual == expected


def bmp_pixels(path):
    """(width, height, rows of (r, g, b)) of a 24-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    bits = int.from_bytes(data[28:30], "little")
    assert bits == 24, "%s: %d bits per pixel" % (path, bits)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for r in range(abs(height)):
        row = data[offset + r * stride: offset + r * stride + width * 3]
        rows.append([tuple(row[i + 2 - k] for k in range(3)) for i in range(0, width * 3, 3)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def view_colours(path):
    """The distinct colours of the view (576x324 at 33,32), sampled."""
    width, height, rows = bmp_pixels(path)
    assert (width, height) == (640, 480), "%s is %dx%d" % (path, width, height)
    colours = set()
    for y in range(32, 356, 3):
        for x in range(33, 609, 3):
            colours.add(rows[y][x])
    return colours


def red_near(path, x, y, reach=20):
    """The number of strongly red pixels within reach of (x, y): the crossed
    circle of the "nothing to do here" pointer."""
    _, _, rows = bmp_pixels(path)
    count = 0
    for py in range(max(0, y - reach), min(480, y + reach)):
        for px in range(max(0, x - reach), min(640, x + reach)):
            r, g, b = rows[py][px]
            if r > 170 and g < 90 and b < 80:
                count += 1
    return count


# frame: (name of the shot, pointer position, whether the unusable pointer shows there)
POINTER_SHOTS = {1232: ("hatch without fire", (335, 316), True), 2442: ("hatch with fire", (335, 316), False)}


def share(path, box, test):
    """The share of the pixels in box (left, top, right, bottom, screen
    coordinates) that pass test."""
    _, _, rows = bmp_pixels(path)
    left, top, right, bottom = box
    passed = sum(1 for y in range(top, bottom) for x in range(left, right) if test(rows[y][x]))
    return passed / ((right - left) * (bottom - top))


def bluish(rgb):
    """The iron of the hook, on the brown wood of the drawer."""
    return rgb[2] >= rgb[0]


def warm(rgb):
    """The wood of the barrel, on the dark blue water."""
    return rgb[0] > rgb[2] + 30


# Things a picture shows or not: (what, region of the screen clear of the
# pointer, test of a pixel, the share of the region that passes the test when
# the thing is there; without it, almost no pixel does).
HOOK = ("the hook", (373, 92, 418, 197), bluish, 0.05)
BARREL_NEAR = ("the barrel at the edge of the water", (383, 272, 463, 317), warm, 0.5)

# frame: (name of the shot, the thing, whether it shows)
THINGS_SHOWN = {
    1300: ("drawer", HOOK, True),
    1320: ("drawer after taking the hook", HOOK, False),
    2320: ("drawer opened again", HOOK, False),
    2550: ("cellar", BARREL_NEAR, False),
    3040: ("cellar with the barrel near", BARREL_NEAR, True),
    3415: ("cellar entered again", BARREL_NEAR, True),
}


def main():
    headless, data, walkthrough, work = sys.argv[1:5]
    language = "en" if "--lang" in sys.argv and sys.argv[sys.argv.index("--lang") + 1] == "en" else "ru"
    os.makedirs(work, exist_ok=True)
    failures = []
    shots = {**SHOTS, **{frame: name for frame, (name, _, _) in POINTER_SHOTS.items()},
             **{frame: name for frame, (name, _, _) in THINGS_SHOWN.items()}}
    states = play(headless, data, walkthrough, work, language,
                  [frames for frames, _, _ in CHECKPOINTS if frames is not None], shots)
    for frames, what, expected in CHECKPOINTS:
        state = states[frames]
        expected = {key: value[language] if isinstance(value, dict) else value for key, value in expected.items()}
        wrong = ["%s is %r, not %r" % (key, state.get(key), value) for key, value in expected.items()
                 if not same(value, state.get(key))]
        where = "frame %d" % frames if frames else "the end"
        if wrong:
            failures.append("%s (%s): %s" % (where, what, "; ".join(wrong)))
        else:
            print("ok   %s: %s" % (where, what))
    # every scene on the way is a painted picture, and each differs from the others
    # (the two of the cellar too: its idle video loops)
    seen = {}
    for name in SHOTS.values():
        path = shot_path(work, language, name)
        if not os.path.exists(path):
            failures.append("no screenshot of the %s" % name)
            continue
        colours = view_colours(path)
        if len(colours) < 100:
            failures.append("the %s shows only %d colours in the view" % (name, len(colours)))
            continue
        for other, other_colours in seen.items():
            if colours == other_colours:
                failures.append("the %s looks the same as the %s" % (name, other))
        seen[name] = colours
    # the trapdoor's script asks for the burning torch first, so the pointer says
    # whether it can be used
    for name, (x, y), unusable in POINTER_SHOTS.values():
        path = shot_path(work, language, name)
        if not os.path.exists(path):
            failures.append("no screenshot of the %s" % name)
            continue
        red = red_near(path, x, y)
        if unusable and red < 20:
            failures.append("the %s does not show the unusable pointer (%d red pixels)" % (name, red))
        if not unusable and red >= 20:
            failures.append("the %s still shows the unusable pointer (%d red pixels)" % (name, red))
    # the pictures remember what was done
    for name, (thing, box, test, when_there), shown in THINGS_SHOWN.values():
        path = shot_path(work, language, name)
        if not os.path.exists(path):
            failures.append("no screenshot of the %s" % name)
            continue
        part = share(path, box, test)
        if shown and part < when_there:
            failures.append("the %s does not show %s (%.0f%% of its place)" % (name, thing, 100 * part))
        if not shown and part >= when_there / 2:
            failures.append("the %s still shows %s (%.0f%% of its place)" % (name, thing, 100 * part))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
