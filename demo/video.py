"""Frames of the demo's videos (576x324, 15 frames a second).

INTRO pans along a painted panorama of the coast to the lighthouse, whose
beam flickers and dies. V5 and V7 show a combination: the two items fly
together, turning, and become the third (rendered with the item models).
LIGHT is the great lamp catching fire. CELLARV and CELLARN are the cellar's
idle loops, with the barrel far off and pulled close. Each frame is one PNG;
the caller joins them with their soundtrack.
"""

import math
import random

import items
import paint
import render3d as r3

W, H = 576, 324
FPS = 15


def ease(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------- intro

INTRO_FRAMES = 78
PANORAMA_WIDTH = 960


def panorama(out_png):
    """The coast at dusk, wider than the view, for the intro's pan."""
    w, h = PANORAMA_WIDTH, H
    cmd = ["convert", "-size", "%dx%d" % (w, 160), "gradient:#1c2654-#f0a25a",
           "-size", "%dx%d" % (w, 164), "gradient:#36587a-#0c1e30", "-append"]
    cmd += paint.layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#ffe0a0",
                       *paint.draw("circle 260,160 260,126"), "-blur", "0x18") + ["-composite"]
    cmd += ["-fill", "#fff0c0"] + paint.draw("circle 260,160 260,136")
    rng = random.Random(9)
    waves = []
    for _ in range(110):
        x, y = rng.randrange(-20, w), rng.randrange(164, 320)
        waves.append("line %d,%d %d,%d" % (x, y, x + rng.randrange(12, 30 + (y - 160) // 3), y))
    cmd += ["-stroke", "#a8c4d0", "-strokewidth", "1.5", "-fill", "none"] + paint.draw(*waves) + ["-stroke", "none"]
    # gulls far away
    cmd += ["-stroke", "#2a2430", "-strokewidth", "1.5", "-fill", "none"] + paint.draw(
        "path 'M 120,80 q 6,-6 12,0 q 6,-6 12,0'", "path 'M 180,100 q 5,-5 10,0 q 5,-5 10,0'",
        "path 'M 420,70 q 6,-6 12,0 q 6,-6 12,0'") + ["-stroke", "none"]
    # the cliff and the lighthouse at the right end
    cmd += ["-fill", "#3a302c"] + paint.draw("path 'M 640,324 L 660,240 700,200 760,180 880,170 960,160 960,324 Z'")
    cmd += ["-fill", "#2a2220"] + paint.draw("path 'M 700,324 L 730,250 770,220 800,260 820,324 Z'")
    for i in range(5):
        colour = "#e8e2d6" if i % 2 == 0 else "#a83028"
        top = 178 - i * 26
        cmd += ["-fill", colour] + paint.draw("polygon %.1f,%d %.1f,%d %.1f,%d %.1f,%d" % (
            820 + i * 2.4, top, 860 - i * 2.4, top, 860 - i * 2.4 - 2.4, top - 26, 820 + i * 2.4 + 2.4, top - 26))
    cmd += ["-fill", "#26262c"] + paint.draw("rectangle 824,46 856,50", "rectangle 828,24 852,46",
                                             "polygon 826,24 854,24 840,10")
    cmd += paint.grade(w, h, 200, 2)
    return cmd + paint.finish(out_png)


def intro_frame(panorama_png, index, out_png):
    t = index / (INTRO_FRAMES - 1)
    x = int((PANORAMA_WIDTH - W) * ease(t / 0.8))
    # the beam sweeps, flickers and goes out
    lamp_x, lamp_y = 840 - x, 35
    if t < 0.62:
        light = 1.0
    elif t < 0.8:
        light = [1.0, 0.2, 0.8, 0.0, 0.6, 0.0, 0.3, 0.0][int((t - 0.62) / 0.18 * 8) % 8]
    else:
        light = 0.0
    angle = 2 * math.pi * index / 36.0
    spread = 0.12
    far = 700
    a1, a2 = angle - spread, angle + spread
    beam = "polygon %d,%d %d,%d %d,%d" % (lamp_x, lamp_y, lamp_x + far * math.cos(a1), lamp_y + 0.35 * far * math.sin(a1),
                                          lamp_x + far * math.cos(a2), lamp_y + 0.35 * far * math.sin(a2))
    dusk = 1.0 - 0.45 * ease((t - 0.7) / 0.3)
    cmd = ["convert", panorama_png, "-crop", "%dx%d+%d+0" % (W, H, x), "+repage"]
    if light > 0:
        cmd += ["(", "-size", "%dx%d" % (W, H), "xc:none", "-fill", "#fff2c0",
                "-draw", "fill-opacity %.2f %s" % (0.55 * light * abs(math.cos(angle)) ** 0.5, beam),
                "-draw", "fill-opacity %.2f circle %d,%d %d,%d" % (0.95 * light, lamp_x, lamp_y, lamp_x + 9, lamp_y),
                "-blur", "0x5", ")", "-compose", "screen", "-composite", "-compose", "over"]
    else:
        cmd += ["-fill", "#3a3e4a", "-draw", "rectangle %d,%d %d,%d" % (lamp_x - 8, lamp_y - 8, lamp_x + 8, lamp_y + 8)]
    if dusk < 1.0:
        cmd += ["-modulate", "%d,%d" % (int(100 * dusk), int(100 - 30 * (1 - dusk)))]
    return cmd + ["-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png)


# ---------------------------------------------------------------- combinations

COMBINE_FRAMES = 36


def combine_background(result, out_png):
    """The dark velvet behind a combination video, made once for all its frames."""
    return ["convert", "-size", "%dx%d" % (W, H), "radial-gradient:#3a4c66-#07090f",
            "(", "-size", "%dx%d" % (W, H), "xc:gray50", "-seed", str(300 + result), "+noise", "gaussian",
            "-blur", "0x0.8", "-colorspace", "gray", ")", "-compose", "softlight", "-composite", "-compose", "over",
            "-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png)


def glow_layer(x, y, radius, blur, colour, gain):
    """A soft glow, drawn and blurred at a quarter of the size (much quicker) and scaled up."""
    q = 4
    return ["(", "-size", "%dx%d" % (W // q, H // q), "xc:black", "-fill", colour,
            "-draw", "circle %.1f,%.1f %.1f,%.1f" % (x / q, y / q, (x + radius) / q, y / q),
            "-blur", "0x%.1f" % (blur / q), "-evaluate", "multiply", "%.3f" % gain,
            "-resize", "%dx%d!" % (W, H), ")", "-compose", "screen", "-composite", "-compose", "over"]


def combine_frame(result, index, background_png, out_png):
    """One frame of a combination video: the two items meet and become the result."""
    first, second = {5: (3, 4), 7: (1, 6)}[result]
    t = index / (COMBINE_FRAMES - 1)
    meet = 0.55
    polygons = []
    if t < meet:
        k = ease(t / meet)
        for number, side in ((first, -1), (second, 1)):
            build, pitch, scale = items.MODELS[number]
            x = W / 2 + side * (170 * (1 - k) + 10)
            y = H / 2 - 40 * math.sin(math.pi * k) + 10
            yaw = side * 4.0 * k + (0.5 if side < 0 else -0.5)
            polygons += r3.project_mesh(build(index), yaw, pitch, (x, y), scale * 1.6 * (1 - 0.25 * k))
        mvg = r3.mvg(polygons)
        flash = max(0.0, (t - meet + 0.12) / 0.12)
    else:
        k = ease((t - meet) / (1 - meet))
        build, pitch, scale = items.MODELS[result]
        mesh = build(index)
        polygons = r3.project_mesh(mesh, 2.5 * k + 0.3, pitch, (W / 2, H / 2 + 8), scale * (1.3 + 0.6 * k))
        mvg = r3.mvg(polygons)
        flash = max(0.0, 1.0 - (t - meet) / 0.25)
    if result == 7 and 0.25 < t < meet:
        # a spark jumps from the match box to the torch head
        s = (t - 0.25) / (meet - 0.25)
        sx, sy = W / 2 - 60 + 120 * s, H / 2 - 30 - 40 * math.sin(math.pi * s)
        mvg += "fill #fff0a0 fill-opacity 0.9 circle %.1f,%.1f %.1f,%.1f\n" % (sx, sy, sx + 4, sy)
    mvg_path = out_png + ".mvg"
    with open(mvg_path, "w") as f:
        f.write("viewbox 0 0 %d %d\n" % (W, H))
        f.write(mvg)
    cmd = ["convert", background_png, "(", "-background", "none", "mvg:" + mvg_path, ")", "-composite"]
    if flash > 0:
        cmd += glow_layer(W / 2, H / 2, 60 + 140 * flash, 40, "#ffe8b0", min(1.0, flash))
    return cmd + ["-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png)


# ---------------------------------------------------------------- the lamp lights up

LIGHT_FRAMES = 30


def light_frame(lamp_png, index, out_png):
    t = index / (LIGHT_FRAMES - 1)
    glow = ease(t / 0.7)
    q = 4
    small_rays = []
    for k in range(12):
        a = 2 * math.pi * k / 12 + t * 0.8
        small_rays.append("polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f" % (
            288 / q, 150 / q, (288 + 600 * math.cos(a - 0.05)) / q, (150 + 600 * math.sin(a - 0.05)) / q,
            (288 + 600 * math.cos(a + 0.05)) / q, (150 + 600 * math.sin(a + 0.05)) / q))
    cmd = ["convert", lamp_png,
           "(", "-size", "%dx%d" % (W // q, H // q), "xc:black", "-fill", "#fff0b8",
           "-draw", "circle %.1f,%.1f %.1f,%.1f" % (288 / q, 150 / q, (288 + 10 + 120 * glow) / q, 150 / q),
           "-draw", "fill-opacity %.2f %s" % (0.5 * glow, " ".join(small_rays)),
           "-blur", "0x%.1f" % ((8 + 20 * glow) / q), "-evaluate", "multiply", "%.2f" % (0.3 + 0.7 * glow),
           "-resize", "%dx%d!" % (W, H), ")",
           "-compose", "screen", "-composite", "-compose", "over"]
    return cmd + ["-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png)


# ---------------------------------------------------------------- the cellar, looping

CELLAR_FRAMES = 20
# Where rings of ripples spread, clear of the barrel: far off, or pulled close.
RIPPLES_FAR = ((250, 260), (470, 290), (330, 300))
RIPPLES_NEAR = ((230, 262), (530, 296), (250, 306))


def cellar_frame(cellar_png, index, out_png, ripples=RIPPLES_FAR):
    """One frame of the cellar's idle loop: the torch light flickers and
    rings of ripples spread on the water; frame CELLAR_FRAMES would be frame 0
    again, so the loop has no seam."""
    phase = 2 * math.pi * index / CELLAR_FRAMES
    flicker = 0.4 + 0.25 * math.sin(phase) + 0.1 * math.sin(3 * phase + 1.0)
    rings = []
    for k, (cx, cy) in enumerate(ripples):
        t = ((index / CELLAR_FRAMES) + k / 3.0) % 1.0
        rx, ry = 6 + 46 * t, 2 + 9 * t
        rings.append("stroke-opacity %.2f ellipse %d,%d %.1f,%.1f 0,360" % (0.7 * (1 - t), cx, cy, rx, ry))
    return ["convert", cellar_png] + glow_layer(110, 150, 180, 50, "#6a3812", flicker) + [
            "-fill", "none", "-stroke", "#5a8a9a", "-strokewidth", "1.2", "-draw", " ".join(rings),
            "-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png)
