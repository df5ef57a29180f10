"""The painted pictures of the demo, drawn with ImageMagick.

Every picture is one `convert` command: gradients for sky, sea and walls,
shapes for the things in the scene, plasma and noise textures blended in
soft light, and an oil-paint pass that turns the flat shapes into brush
strokes. Seeds are fixed, so the pictures come out the same on every build.
Texts are drawn in the language of the picture; the scene coordinates here
are view coordinates (0,0 is the view's top-left corner on screen at 33,32).
"""

import math
import random

SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
MONO_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"

TEXTS = {
    "title": ("Тихий маяк", "The Quiet Lighthouse"),
    "subtitle": ("Маленькое приключение", "A little adventure"),
    "click": ("Щёлкните, чтобы начать", "Click to begin"),
    "todo": ("Здесь пока ничего нет", "Nothing here yet"),
    "continue": ("Продолжить", "Continue"),
    "save": ("Сохранить", "Save"),
    "load": ("Загрузить", "Load"),
    "quit": ("Выход", "Quit"),
    "options": ("Настройки", "Options"),
    "music": ("Музыка", "Music"),
    "sound": ("Звук", "Sound"),
    "end": ("Конец", "The End"),
    "end_game": ("«Тихий маяк»", "The Quiet Lighthouse"),
    "end_what": ("маленькое приключение для движка Molvo", "a little adventure for the Molvo engine"),
    "end_who": ("сделали разработчики Molvo", "made by the Molvo developers"),
    "end_click": ("Щёлкните, чтобы вернуться к началу", "Click to go back to the title"),
}


def text(key, language):
    return TEXTS[key][language]


def layer(*args):
    return ["("] + list(args) + [")"]


def texture(width, height, seed, blur="0x2", kind="plasma", low="32%", high="68%"):
    """A grey texture to blend in soft light."""
    if kind == "plasma":
        return layer("-size", "%dx%d" % (width, height), "-seed", str(seed), "plasma:gray50-gray50",
                     "-colorspace", "gray", "-blur", blur, "-contrast-stretch", "2%x2%", "+level", low + "," + high)
    return layer("-size", "%dx%d" % (width, height), "xc:gray50", "-seed", str(seed), "+noise", kind,
                 "-colorspace", "gray", "-blur", blur)


def softlight():
    return ["-compose", "softlight", "-composite", "-compose", "over"]


def grade(width, height, seed, paint=2):
    """The common finish: a coarse plasma wash, fine canvas grain, brush strokes."""
    return (texture(width, height, seed, "0x6") + ["-compose", "softlight", "-composite"] +
            texture(width, height, seed + 1, "0x0.7", "gaussian") + softlight() +
            ["-paint", str(paint), "-compose", "over"])


def draw(*commands):
    return ["-draw", " ".join(commands)]


def vignette(width, height, strength=0.45):
    return (layer("-size", "%dx%d" % (width, height), "radial-gradient:white-gray%d" % int(100 - strength * 100),
                  "-resize", "%dx%d!" % (width, height)) + ["-compose", "multiply", "-composite", "-compose", "over"])


def png(kind, out_png):
    """Writes the picture as kind (PNG24 opaque, PNG32 with the alpha that
    becomes the colour key), quickly compressed: the importer reads it once,
    and the pixels are the same at any compression level."""
    return ["-define", "png:compression-level=1", kind + ":" + out_png]


def finish(out_png):
    return ["+repage", "-alpha", "off", "-depth", "8"] + png("PNG24", out_png)


def keep(out_miff):
    """Writes the picture so far as it is (16 bits a channel, as ImageMagick
    holds it), for a later command to go on from exactly there."""
    return ["-depth", "16", "MIFF:" + out_miff]


# ---------------------------------------------------------------- scenes


def shore(out_png, night=False):
    """Scene 0: the shore at dusk; with night=True the lit lighthouse at night."""
    return shore_picture(night) + finish(out_png)


def shore_picture(night):
    w, h = 576, 324
    if night:
        sky = "gradient:#070b1c-#1d2b52"
        sea = "gradient:#14244a-#050a18"
        sand = "gradient:#2c2a38-#17151f"
    else:
        sky = "gradient:#233060-#f3a65a"
        sea = "gradient:#3d5d7a-#10263a"
        sand = "gradient:#c99c62-#8a6238"
    cmd = ["convert", "-size", "%dx%d" % (w, 152), sky,
           "-size", "%dx%d" % (w, 172), sea, "-append"]
    # the sun or the moon with its glow
    if night:
        cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#fff6d8", *draw("circle 90,50 90,62"),
                     "-blur", "0x1")
        cmd += ["-composite"]
        stars = []
        rng = random.Random(7)
        for _ in range(70):
            x, y = rng.randrange(w), rng.randrange(140)
            stars.append("point %d,%d" % (x, y))
        cmd += ["-fill", "#e8ecff"] + draw(*stars)
    else:
        cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#ffe9a0",
                     *draw("circle 250,152 250,124"), "-blur", "0x14") + ["-composite"]
        cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#fff2c0",
                     *draw("circle 250,152 250,130")) + ["-composite"]
        cmd += ["-fill", "#f7c27a"] + draw("fill-opacity 0.5 ellipse 250,160 90,5 0,360")
    # waves: light strokes on the sea
    waves = []
    rng = random.Random(3 if not night else 4)
    for _ in range(60):
        x = rng.randrange(-20, w)
        y = rng.randrange(156, 236)
        length = rng.randrange(12, 40 + (y - 150))
        waves.append("line %d,%d %d,%d" % (x, y, x + length, y + rng.choice((-1, 0, 1))))
    cmd += ["-stroke", "#9cc0d0" if not night else "#40609a", "-strokewidth", "1.5", "-fill", "none"]
    cmd += draw(*waves) + ["-stroke", "none"]
    # the distant ship
    ship = "#1c1a26" if not night else "#0a0a12"
    cmd += ["-fill", ship] + draw("polygon 102,146 150,146 144,152 108,152",
                                  "rectangle 122,120 124,146", "polygon 125,122 140,142 125,142",
                                  "polygon 121,124 108,142 121,142")
    if night:
        cmd += ["-fill", "#ffd870"] + draw("circle 123,119 123,121", "circle 145,147 145,148")
    # the beach
    cmd += layer("-size", "%dx%d" % (w, 110), sand, "(", "-size", "%dx%d" % (w, 110), "xc:black", "-fill",
                 "white", *draw("path 'M 0,30 C 120,0 260,20 420,8 L 576,0 L 576,110 L 0,110 Z'"), ")",
                 "-alpha", "off", "-compose", "copy_opacity", "-composite", "-alpha", "on") + ["-geometry", "+0+214", "-compose", "over",
                                                              "-composite"]
    # the cliff and the lighthouse
    rock = "#5a4b44" if not night else "#1e1a22"
    rock_dark = "#3b302c" if not night else "#121016"
    cmd += ["-fill", rock] + draw("path 'M 400,324 L 410,230 430,190 452,176 468,160 540,150 576,140 576,324 Z'")
    cmd += ["-fill", rock_dark] + draw("path 'M 430,324 L 450,250 470,210 500,190 520,230 540,324 Z'",
                                       "path 'M 545,324 L 556,240 576,210 576,324 Z'")
    # the path up to the door
    dirt, dirt_edge = ("#b08a5e", "#7a5a3a") if not night else ("#3a3440", "#241e28")
    cmd += ["-fill", dirt_edge] + draw("path 'M 372,324 C 410,296 430,266 440,240 C 452,206 470,186 482,172 "
                                       "L 498,172 C 484,192 468,214 460,244 C 448,280 430,304 414,324 Z'")
    cmd += ["-fill", dirt] + draw("path 'M 380,324 C 416,296 436,266 446,240 C 456,208 474,188 486,174 "
                                  "L 494,174 C 480,194 464,216 456,244 C 444,280 426,304 406,324 Z'")
    # tufts of grass on the cliff
    rng = random.Random(13 if not night else 14)
    tufts = []
    for _ in range(26):
        x, y = rng.randrange(420, 576), rng.randrange(150, 300)
        if y < 150 + (576 - x) * 0.05:
            continue
        for k in range(3):
            tufts.append("line %d,%d %d,%d" % (x, y, x + rng.randrange(-4, 5), y - rng.randrange(4, 10)))
    cmd += ["-stroke", "#5a6a34" if not night else "#1e2a22", "-strokewidth", "1.5", "-fill", "none"]
    cmd += draw(*tufts) + ["-stroke", "none"]
    tower = [("#f1ece0", "#f1ece0"), ("#b2322a", "#b2322a")] if not night else [("#8d8aa0", "#8d8aa0"),
                                                                                 ("#5a2430", "#5a2430")]
    for i in range(5):
        colour = tower[i % 2][0]
        top = 150 - i * 22
        x_low = 472 + i * 2.2
        x_high = 508 - i * 2.2
        cmd += ["-fill", colour] + draw("polygon %.1f,%d %.1f,%d %.1f,%d %.1f,%d" % (
            x_low, top, x_high, top, x_high - 2.2, top - 22, x_low + 2.2, top - 22))
    # gallery, lantern room and roof
    cmd += ["-fill", "#2a2a30"] + draw("rectangle 476,38 504,42", "rectangle 480,20 500,38")
    cmd += ["-fill", "#3a3a44"] + draw("polygon 478,20 502,20 490,8")
    lamp = "#3d4250" if not night else "#fff4c0"
    cmd += ["-fill", lamp] + draw("rectangle 483,24 497,36")
    cmd += ["-fill", "#2a2226"] + draw("rectangle 484,152 496,172")
    if night:
        cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#fff0b0",
                     *draw("fill-opacity 0.55 polygon 490,30 40,0 0,0 0,70",
                           "fill-opacity 0.9 circle 490,30 490,40"), "-blur", "0x6") + ["-composite"]
        cmd += ["-fill", "#ffe890"] + draw("fill-opacity 0.45 ellipse 490,210 60,5 0,360")
    # pebbles and shells on the sand
    pebbles = []
    for _ in range(40):
        x, y = rng.randrange(0, 400), rng.randrange(236, 322)
        r = rng.randrange(1, 4)
        tone = rng.randrange(70, 140) if not night else rng.randrange(20, 50)
        pebbles.append("fill rgb(%d,%d,%d) ellipse %d,%d %d,%d 0,360" % (tone, tone - 10, tone - 20, x, y, r + 1, r))
    cmd += draw(*pebbles)
    # gulls
    if not night:
        cmd += ["-stroke", "#2a2430", "-strokewidth", "1.5", "-fill", "none"] + draw(
            "path 'M 330,60 q 5,-5 10,0 q 5,-5 10,0'", "path 'M 370,80 q 4,-4 8,0 q 4,-4 8,0'") + ["-stroke", "none"]
    # the boat on the sand, with a coil of rope
    boat, boat_dark = ("#6b4527", "#4a2e18") if not night else ("#2a1e1c", "#1a1212")
    cmd += ["-fill", "#000000"] + draw("fill-opacity 0.3 ellipse 124,290 90,8 0,360")
    cmd += ["-fill", boat] + draw("path 'M 30,238 C 50,292 170,298 212,236 C 150,246 90,246 30,238 Z'")
    cmd += ["-fill", boat_dark] + draw("path 'M 40,241 C 90,250 150,250 202,240 C 150,236 90,234 40,241 Z'")
    cmd += ["-stroke", "#3a2414", "-strokewidth", "2", "-fill", "none"] + draw(
        "path 'M 40,256 C 90,268 160,268 204,250'", "path 'M 52,272 C 100,282 160,280 196,262'")
    cmd += ["-stroke", "none"]
    if not night:
        cmd += ["-fill", "none", "-stroke", "#c8a46a", "-strokewidth", "3"] + draw(
            "ellipse 120,246 18,5 0,360", "ellipse 120,243 14,4 0,360") + ["-stroke", "none"]
    # the tide pool and the crab
    pool = "#466b82" if not night else "#18284a"
    cmd += ["-fill", "#7a6a58" if not night else "#242028"] + draw("ellipse 300,286 58,20 0,360")
    cmd += ["-fill", pool] + draw("ellipse 300,286 50,15 0,360")
    cmd += ["-fill", "#9fc4d4" if not night else "#3a5a8a"] + draw("fill-opacity 0.6 ellipse 288,281 22,4 0,360")
    if not night:
        cmd += ["-fill", "#c8452c"] + draw("ellipse 330,276 10,6 0,360", "circle 318,270 321,270",
                                           "circle 342,270 345,270")
        cmd += ["-stroke", "#c8452c", "-strokewidth", "1.5"] + draw(
            "line 322,279 314,284", "line 326,281 320,287", "line 334,281 340,287", "line 338,279 346,284")
        cmd += ["-stroke", "none", "-fill", "#101010"] + draw("point 327,271", "point 333,271")
    cmd += grade(w, h, 40 if not night else 41, 2)
    cmd += vignette(w, h, 0.3)
    return cmd


def the_end(out_miff):
    """The closing picture without its texts (the_end_text): the lit
    lighthouse at night, dimmed under the words."""
    return shore_picture(night=True) + ["-fill", "#04060e", "-colorize", "55%"] + keep(out_miff)


def the_end_text(base_miff, language, out_png):
    cmd = ["convert", base_miff, "-gravity", "north", "-font", SERIF_BOLD, "-pointsize", "54",
           "-fill", "#0a0604", "-annotate", "+3+63", text("end", language),
           "-fill", "#f6e2b4", "-annotate", "+0+60", text("end", language),
           "-font", SERIF, "-pointsize", "22", "-fill", "#f0d8a8", "-annotate", "+0+150", text("end_game", language),
           "-pointsize", "17", "-annotate", "+0+184", text("end_what", language),
           "-annotate", "+0+208", text("end_who", language),
           "-font", SANS_BOLD, "-pointsize", "15", "-fill", "#c8c0b0", "-annotate", "+0+290",
           text("end_click", language), "-gravity", "northwest"]
    return cmd + finish(out_png)


def room(out_png):
    """Scene 1: the keeper's room at the foot of the tower."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, 236), "gradient:#6a5040-#3a2a20",
           "-size", "%dx%d" % (w, 88), "gradient:#5a3a22-#2e1c10", "-append"]
    # stone blocks of the curved wall
    blocks = []
    rng = random.Random(21)
    for row in range(9):
        y = row * 26
        offset = (row % 2) * 30
        for col in range(-1, 11):
            x = col * 60 + offset
            shade = rng.randrange(-14, 14)
            blocks.append("fill rgb(%d,%d,%d) rectangle %d,%d %d,%d" % (
                104 + shade, 82 + shade, 66 + shade, x + 2, y + 2, x + 57, y + 23))
    cmd += draw(*blocks)
    # floor boards
    boards = ["stroke #2a180c stroke-width 2"]
    for i in range(-10, 20):
        boards.append("line %d,236 %d,324" % (288 + i * 40, 288 + i * 75))
    boards.append("line 0,236 576,236")
    cmd += draw(*boards) + ["-stroke", "none"]
    # the round window with the dusk sky
    cmd += ["-fill", "#3a2c22"] + draw("circle 288,95 288,137")
    cmd += layer("-size", "76x76", "gradient:#2d3d70-#f0a060", "(", "-size", "76x76", "xc:black", "-fill",
                 "white", *draw("circle 38,38 38,2"), ")", "-alpha", "off", "-compose", "copy_opacity", "-composite", "-alpha", "on") + [
        "-geometry", "+250+57", "-compose", "over", "-composite"]
    cmd += ["-stroke", "#2a2018", "-strokewidth", "4", "-fill", "none"] + draw(
        "circle 288,95 288,133", "line 250,95 326,95", "line 288,57 288,133") + ["-stroke", "none"]
    # the door to the shore
    cmd += ["-fill", "#2a1a10"] + draw("roundrectangle 18,66 98,254 30,30")
    cmd += ["-fill", "#7a4e2a"] + draw("roundrectangle 24,72 92,250 26,26")
    cmd += ["-stroke", "#4e301a", "-strokewidth", "2"] + draw("line 46,80 46,248", "line 70,80 70,248")
    cmd += ["-stroke", "none", "-fill", "#c8a050"] + draw("circle 82,165 86,165")
    # the spiral stairs going up on the right
    for i in range(8):
        y = 290 - i * 36
        cmd += ["-fill", "#2a1a10"] + draw("polygon 506,%d 576,%d 576,%d 520,%d" % (y + 14, y + 6, y + 16, y + 22))
        cmd += ["-fill", "#8a6446" if i % 2 else "#9c7452"] + draw(
            "polygon 506,%d 576,%d 576,%d 520,%d" % (y, y - 8, y + 8, y + 14))
    cmd += ["-fill", "#3a2a20"] + draw("rectangle 500,0 510,300")
    cmd += ["-stroke", "#c8a060", "-strokewidth", "2", "-fill", "none"] + draw(
        "line 530,300 576,26", *["line %d,%d %d,%d" % (530 + k * 6, 300 - k * 36, 530 + k * 6, 280 - k * 36)
                                 for k in range(8)]) + ["-stroke", "none"]
    # the desk with its drawer
    cmd += ["-fill", "#5e3a1e"] + draw("rectangle 346,172 496,186")
    cmd += ["-fill", "#4a2c16"] + draw("rectangle 352,186 366,246", "rectangle 476,186 490,246",
                                       "rectangle 366,188 476,218")
    cmd += ["-fill", "#6e4626"] + draw("rectangle 374,192 468,214")
    cmd += ["-fill", "#c8a050"] + draw("circle 421,203 424,203")
    # an old logbook and a cold oil lamp on the desk
    cmd += ["-fill", "#7a2a20"] + draw("polygon 370,172 420,170 424,164 374,166")
    cmd += ["-fill", "#8a9098"] + draw("ellipse 460,166 10,5 0,360", "rectangle 455,140 465,166")
    cmd += ["-fill", "#c0c8d0"] + draw("fill-opacity 0.6 ellipse 460,140 8,14 0,360")
    # the sea chest
    cmd += ["-fill", "#000000"] + draw("fill-opacity 0.35 ellipse 176,294 66,8 0,360")
    cmd += ["-fill", "#6a3c1e"] + draw("roundrectangle 118,226 232,292 6,6")
    cmd += ["-fill", "#8a5430"] + draw("roundrectangle 114,212 236,236 8,8")
    cmd += ["-stroke", "#b07a48", "-strokewidth", "2"] + draw("line 120,216 230,216") + ["-stroke", "none"]
    cmd += ["-stroke", "#3e2210", "-strokewidth", "1.5"] + draw("line 120,250 230,250", "line 120,270 230,270")
    cmd += ["-stroke", "none", "-fill", "#c09a4a"] + draw("rectangle 140,226 148,292", "rectangle 202,226 210,292",
                                                         "rectangle 170,230 180,246")
    cmd += ["-fill", "#2a1a0a"] + draw("rectangle 174,238 176,243")
    # the trapdoor in the floor, with an iron ring
    cmd += ["-fill", "#2a1a0e"] + draw("polygon 258,262 346,262 356,306 248,306")
    cmd += ["-fill", "#5a3820"] + draw("polygon 262,265 342,265 351,302 253,302")
    cmd += ["-stroke", "#2a1a0e", "-strokewidth", "2"] + draw("line 283,265 280,302", "line 321,265 324,302")
    cmd += ["-stroke", "#8a8a90", "-strokewidth", "3", "-fill", "none"] + draw("ellipse 302,284 9,5 0,360")
    cmd += ["-stroke", "none"]
    # warm light from the window on the floor
    cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#ffc080",
                 *draw("fill-opacity 0.35 polygon 260,130 316,130 420,320 170,320"), "-blur", "0x12") + [
        "-compose", "screen", "-composite", "-compose", "over"]
    cmd += grade(w, h, 50, 2)
    cmd += vignette(w, h, 0.5)
    return cmd + finish(out_png)


# The cellar's barrel as (centre x, centre y, scale, colour of the water over
# its bottom): floating in the far corner, or pulled to the edge of the water
# in front, where the water is darker.
BARREL_FAR = (420, 196, 1.0, "#1a3040")
BARREL_NEAR = (390, 260, 1.55, "#0d1b24")


def floating_barrel(x, y, scale, water):
    """A barrel on the water, its bottom under the surface."""
    def s(value):
        return round(value * scale)
    cmd = ["-fill", "#4a2e18"] + draw("ellipse %d,%d %d,%d 0,360" % (x, y + s(4), s(44), s(34)))
    cmd += ["-fill", "#6a4424"] + draw("ellipse %d,%d %d,%d 0,360" % (x, y, s(40), s(30)))
    cmd += ["-stroke", "#2a2a2e", "-strokewidth", str(s(4)), "-fill", "none"] + draw(
        "ellipse %d,%d %d,%d 180,360" % (x, y, s(40), s(30)),
        "line %d,%d %d,%d" % (x - s(28), y - s(20), x - s(28), y + s(22)),
        "line %d,%d %d,%d" % (x + s(28), y - s(20), x + s(28), y + s(22))) + ["-stroke", "none"]
    cmd += ["-fill", "#8a6a3a"] + draw("ellipse %d,%d %d,%d 0,360" % (x, y - s(24), s(30), s(8)))
    cmd += ["-fill", "#101014"] + draw("circle %d,%d %d,%d" % (x, y - s(24), x + s(4), y - s(24)))
    cmd += ["-fill", water] + draw("fill-opacity 0.7 rectangle %d,%d %d,%d" % (
        x - s(50), y + s(18), x + s(50), y + s(44)))
    return cmd


def cellar(out_png, barrel_near=False):
    """Scene 3: the flooded cellar, lit by the torch, with the barrel far off
    or (barrel_near) pulled close."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#2a2a30-#141418"]
    # the vault: arches of stone
    arches = []
    for i, x in enumerate((150, 330, 510)):
        arches.append("fill #3a3638 path 'M %d,200 L %d,70 C %d,10 %d,10 %d,70 L %d,200 Z'" % (
            x - 80, x - 80, x - 60, x + 60, x + 80, x + 80))
        arches.append("fill #1a1a20 path 'M %d,200 L %d,80 C %d,30 %d,30 %d,80 L %d,200 Z'" % (
            x - 62, x - 62, x - 46, x + 46, x + 62, x + 62))
    cmd += draw(*arches)
    # the water
    cmd += layer("-size", "%dx%d" % (w, 124), "gradient:#1a3040-#081218") + ["-geometry", "+0+200",
                                                                            "-composite"]
    ripples = []
    rng = random.Random(31)
    for _ in range(40):
        x, y = rng.randrange(100, w), rng.randrange(206, 320)
        ripples.append("line %d,%d %d,%d" % (x, y, x + rng.randrange(10, 40), y))
    cmd += ["-stroke", "#3a6070", "-strokewidth", "1.2", "-fill", "none"] + draw(*ripples) + ["-stroke", "none"]
    cmd += floating_barrel(*(BARREL_NEAR if barrel_near else BARREL_FAR))
    # the ladder up on the left
    cmd += ["-fill", "#6a4a2a"] + draw("rectangle 44,0 54,300", "rectangle 92,0 102,300")
    rungs = ["rectangle 54,%d 92,%d" % (y, y + 6) for y in range(20, 290, 36)]
    cmd += ["-fill", "#7a5632"] + draw(*rungs)
    # the light of the torch
    cmd += layer("-size", "%dx%d" % (w, h), "xc:black", "-fill", "#7a4418",
                 *draw("circle 110,150 110,420"), "-blur", "0x60") + [
        "-compose", "screen", "-composite", "-compose", "over"]
    cmd += grade(w, h, 60, 2)
    cmd += vignette(w, h, 0.55)
    return cmd + finish(out_png)


def lamp_room(out_png):
    """Scene 2: the lamp room at the top of the tower."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, 200), "gradient:#2a3668-#e69a5c",
           "-size", "%dx%d" % (w, 124), "gradient:#3a2c2a-#1e1614", "-append"]
    # the sea far below, seen through the windows
    cmd += layer("-size", "%dx%d" % (w, 60), "gradient:#4a6a88-#20384e") + ["-geometry", "+0+140", "-composite"]
    # window frames
    frames = ["fill #2a2a32"]
    for x in range(0, w + 1, 96):
        frames.append("rectangle %d,0 %d,200" % (x - 5, x + 5))
    frames.append("rectangle 0,0 576,10")
    frames.append("rectangle 0,196 576,208")
    cmd += draw(*frames)
    # the railing of the gallery outside
    cmd += ["-stroke", "#1a1a20", "-strokewidth", "3"] + draw(
        "line 0,150 576,150", *["line %d,150 %d,196" % (x, x) for x in range(20, 576, 40)]) + ["-stroke", "none"]
    # the great lamp: a brass base and a lens of glass rings
    cmd += ["-fill", "#6a5028"] + draw("polygon 236,300 340,300 326,236 250,236")
    cmd += ["-fill", "#8a6a30"] + draw("rectangle 244,226 332,240")
    # the lens: a glass drum, darker at its edges, with prism ribs
    cmd += layer("-size", "160x52", "gradient:#b4d2cc-#34504e", "-rotate", "90", "(", "+clone", "-flop", ")",
                 "+append") + ["-geometry", "+236+66", "-compose", "over", "-composite"]
    ribs = []
    for i in range(1, 8):
        y = 66 + i * 20
        ribs.append("ellipse 288,%d 52,6 0,180" % y)
    cmd += ["-stroke", "#d8eae6", "-strokewidth", "1.5", "-fill", "none"] + draw(*ribs)
    cmd += ["-stroke", "#2a3a3a", "-strokewidth", "1"] + draw(*[r.replace(" 0,180", " 180,360") for r in ribs])
    cmd += ["-stroke", "#6a5028", "-strokewidth", "3"] + draw("line 236,66 236,226", "line 340,66 340,226")
    cmd += ["-stroke", "none"]
    cmd += ["-fill", "#3a3030"] + draw("ellipse 288,68 56,10 0,360", "polygon 240,66 336,66 288,40")
    cmd += ["-fill", "#1a1a1e"] + draw("ellipse 288,160 12,18 0,360")
    # the hatch to the stairs down
    cmd += ["-fill", "#120c0a"] + draw("polygon 50,250 170,250 190,324 30,324")
    cmd += ["-fill", "#4a3424"] + draw(*["polygon %d,%d %d,%d %d,%d %d,%d" % (
        60 - i * 4, 262 + i * 18, 160 + i * 4, 262 + i * 18, 162 + i * 4, 270 + i * 18, 58 - i * 4, 270 + i * 18)
        for i in range(4)])
    cmd += grade(w, h, 70, 2)
    cmd += vignette(w, h, 0.35)
    return cmd + finish(out_png)


def drawer(out_png, hook=True):
    """A close look into the desk drawer, with the hook inside until it is taken."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#4a2e18-#24140a"]
    cmd += ["-fill", "#6a4424"] + draw("polygon 60,40 516,40 560,300 16,300")
    cmd += ["-fill", "#3a2212"] + draw("polygon 90,62 486,62 520,280 56,280")
    cmd += ["-fill", "#d8ccb0"] + draw("polygon 120,190 250,170 270,250 130,270")
    cmd += ["-stroke", "#8a7a60", "-strokewidth", "1"] + draw(*["line %d,%d %d,%d" % (
        128, 196 + i * 14, 256, 178 + i * 14) for i in range(5)]) + ["-stroke", "none"]
    if hook:
        cmd += ["-stroke", "#34343c", "-strokewidth", "10", "-fill", "none"] + draw(
            "path 'M 360,90 L 360,190 C 360,250 440,250 440,190 L 440,170'")
        cmd += ["-strokewidth", "6"] + draw("circle 360,78 360,92")
        cmd += ["-stroke", "#6a6a74", "-strokewidth", "3"] + draw(
            "path 'M 356,92 L 356,190 C 356,240 430,244 436,196'") + ["-stroke", "none"]
        cmd += ["-fill", "#5a5a64"] + draw("polygon 434,176 446,176 440,150")
    cmd += ["-fill", "#b89a5a"] + draw("ellipse 200,110 30,10 0,360", "ellipse 480,240 14,6 0,360")
    cmd += grade(w, h, 80, 2)
    cmd += vignette(w, h, 0.5)
    return cmd + finish(out_png)


def barrel(out_png):
    """The barrel pulled to the edge of the cellar water."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, 170), "gradient:#2a2a30-#1a1a1e",
           "-size", "%dx%d" % (w, 154), "gradient:#1e3848-#0a141a", "-append"]
    cmd += ["-fill", "#3a3432"] + draw("polygon 0,200 576,190 576,324 0,324")
    cmd += ["-fill", "#4a2e18"] + draw("ellipse 300,190 130,110 0,360")
    cmd += ["-fill", "#6e4626"] + draw("ellipse 300,182 120,100 0,360")
    cmd += ["-stroke", "#2a2a2e", "-strokewidth", "10", "-fill", "none"] + draw(
        "line 210,100 210,270", "line 390,100 390,270", "ellipse 300,182 120,100 180,360") + ["-stroke", "none"]
    cmd += ["-fill", "#9a7a44"] + draw("ellipse 300,96 90,22 0,360")
    cmd += ["-fill", "#101010"] + draw("circle 300,96 310,96")
    cmd += ["-fill", "#d8a030"] + draw("fill-opacity 0.8 ellipse 300,200 40,10 0,360")
    cmd += ["-stroke", "#34343c", "-strokewidth", "6", "-fill", "none"] + draw(
        "path 'M 470,0 C 470,80 430,110 392,120'") + ["-stroke", "none"]
    cmd += layer("-size", "%dx%d" % (w, h), "xc:black", "-fill", "#7a4418",
                 *draw("circle 60,60 60,380"), "-blur", "0x60") + [
        "-compose", "screen", "-composite", "-compose", "over"]
    cmd += grade(w, h, 90, 2)
    cmd += vignette(w, h, 0.5)
    return cmd + finish(out_png)


def todo(out_miff):
    """The picture of a scene that has not been made: an empty canvas on an
    easel, without its text (todo_text)."""
    w, h = 576, 324
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#5a5048-#2a2420"]
    cmd += ["-fill", "#5a3a20"] + draw("polygon 180,232 196,232 150,320 134,320",
                                       "polygon 380,232 396,232 442,320 426,320",
                                       "rectangle 280,20 296,300", "rectangle 120,228 456,240")
    cmd += ["-fill", "#e8dcc0"] + draw("rectangle 138,52 438,226")
    cmd += ["-fill", "#c8b89a"] + draw("polygon 200,190 260,120 310,170 350,130 410,200")
    cmd += grade(w, h, 95, 1)
    return cmd + keep(out_miff)


def todo_text(base_miff, language, out_png):
    cmd = ["convert", base_miff, "-font", SERIF_BOLD, "-pointsize", "24", "-fill", "#f0e0c0", "-gravity", "north",
           "-annotate", "+0+276", text("todo", language), "-gravity", "northwest"]
    return cmd + finish(out_png)


# ---------------------------------------------------------------- fixed pictures


def title(out_miff):
    """The title screen without its texts (title_text)."""
    w, h = 640, 480
    cmd = ["convert", "-size", "%dx%d" % (w, 300), "gradient:#141c3c-#e8905a",
           "-size", "%dx%d" % (w, 180), "gradient:#284660-#0a1420", "-append"]
    cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#ffe0a0", *draw("circle 200,300 200,250"),
                 "-blur", "0x30") + ["-composite"]
    cmd += ["-fill", "#ffeec0"] + draw("circle 200,300 200,262")
    cmd += ["-fill", "#0e1420"] + draw("rectangle 0,300 640,480")
    cmd += layer("-size", "%dx%d" % (w, 180), "gradient:#2a4660-#060a14") + ["-geometry", "+0+300",
                                                                            "-composite"]
    waves = []
    rng = random.Random(5)
    for _ in range(80):
        x, y = rng.randrange(-20, w), rng.randrange(304, 470)
        waves.append("line %d,%d %d,%d" % (x, y, x + rng.randrange(14, 30 + (y - 300) // 2), y))
    cmd += ["-stroke", "#e0a870", "-strokewidth", "1.5", "-fill", "none"] + draw(*waves) + ["-stroke", "none"]
    # the cliff and the dark lighthouse
    cmd += ["-fill", "#1a1418"] + draw("path 'M 420,480 L 440,350 470,310 520,290 600,280 640,270 640,480 Z'")
    cmd += ["-fill", "#241c20"] + draw("polygon 520,292 556,292 550,150 526,150")
    cmd += ["-fill", "#181418"] + draw("rectangle 518,140 558,150", "rectangle 524,110 552,140",
                                       "polygon 520,110 556,110 538,92")
    cmd += ["-fill", "#3a3a4a"] + draw("rectangle 529,116 547,136")
    cmd += grade(w, h, 10, 2)
    cmd += vignette(w, h, 0.35)
    return cmd + keep(out_miff)


def title_text(base_miff, language, out_png):
    size = "52" if len(text("title", language)) <= 12 else "42"
    cmd = ["convert", base_miff, "-gravity", "north", "-font", SERIF_BOLD, "-pointsize", size,
            "-fill", "#1a0e08", "-annotate", "+3+63", text("title", language),
            "-fill", "#f6e2b4", "-annotate", "+0+60", text("title", language),
            "-font", SERIF, "-pointsize", "22", "-fill", "#f0d8a8", "-annotate", "+0+130",
            text("subtitle", language),
            "-font", SANS_BOLD, "-pointsize", "18", "-fill", "#e8e0d0", "-annotate", "+0+440",
            text("click", language), "-gravity", "northwest"]
    return cmd + finish(out_png)


# The game screen's places: the view, the inventory bar, the item circle and
# the four game buttons (their normal look comes from the button sheet).
VIEW = (33, 32, 576, 324)
BAR = (173, 388, 360, 60)
CIRCLE = (20, 378, 86, 86)
GAME_BUTTONS = [((0, 0), (135, 383), (34, 70)), ((34, 0), (537, 383), (34, 70)),
                ((68, 0), (582, 383), (32, 33)), ((68, 37), (582, 420), (32, 33))]
OPTION_BUTTONS = [((100, 0), (188, 117), "continue"), ((100, 37), (188, 154), "save"),
                  ((278, 0), (188, 191), "load"), ((278, 37), (188, 228), "quit")]


def frame(out_png, buttons_png):
    """The picture around the view: carved wood, brass fittings, the inventory
    bar, the item circle and the game buttons in their normal look."""
    w, h = 640, 480
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#5a3a22-#2e1c10"]
    cmd += texture(w, h, 1, "0x1", "gaussian") + softlight()
    grain = []
    rng = random.Random(2)
    for _ in range(140):
        y = rng.randrange(h)
        grain.append("line 0,%d 640,%d" % (y, y + rng.randrange(-6, 7)))
    cmd += ["-stroke", "#24160c", "-strokewidth", "1", "-fill", "none"] + draw(*grain) + ["-stroke", "none"]
    cmd += ["-motion-blur", "0x6+0"]
    # bevelled border of the view
    vx, vy, vw, vh = VIEW
    cmd += ["-fill", "#8a6a3a"] + draw("roundrectangle %d,%d %d,%d 6,6" % (vx - 10, vy - 10, vx + vw + 9,
                                                                            vy + vh + 9))
    cmd += ["-fill", "#3a2412"] + draw("rectangle %d,%d %d,%d" % (vx - 4, vy - 4, vx + vw + 3, vy + vh + 3))
    cmd += ["-fill", "black"] + draw("rectangle %d,%d %d,%d" % (vx, vy, vx + vw - 1, vy + vh - 1))
    # rivets
    rivets = []
    for x in range(40, 620, 40):
        rivets.append("circle %d,12 %d,15" % (x, x))
        rivets.append("circle %d,370 %d,373" % (x, x))
    cmd += ["-fill", "#c8a060"] + draw(*rivets)
    # the inventory bar
    bx, by, bw, bh = BAR
    cmd += ["-fill", "#8a6a3a"] + draw("roundrectangle %d,%d %d,%d 6,6" % (bx - 8, by - 8, bx + bw + 7,
                                                                            by + bh + 7))
    cmd += ["-fill", "#2a180a"] + draw("rectangle %d,%d %d,%d" % (bx - 3, by - 3, bx + bw + 2, by + bh + 2))
    cmd += ["-fill", "black"] + draw("rectangle %d,%d %d,%d" % (bx, by, bx + bw - 1, by + bh - 1))
    # the item circle: a brass ring around dark glass
    cx, cy, cw, ch = CIRCLE
    mx, my, r = cx + cw // 2, cy + ch // 2, cw // 2
    cmd += ["-fill", "#6a4a20"] + draw("circle %d,%d %d,%d" % (mx, my, mx, my - r - 6))
    cmd += ["-fill", "#d0a860"] + draw("circle %d,%d %d,%d" % (mx, my, mx, my - r - 2))
    cmd += layer("-size", "%dx%d" % (cw, ch), "radial-gradient:#3a4a66-#080c14", "(", "-size", "%dx%d" % (cw, ch),
                 "xc:black", "-fill", "white", *draw("circle %d,%d %d,1" % (cw // 2, ch // 2, cw // 2)), ")",
                 "-alpha", "off", "-compose", "copy_opacity", "-composite", "-alpha", "on") + ["-geometry", "+%d+%d" % (cx, cy), "-compose",
                                                              "over", "-composite"]
    cmd += ["-fill", "#ffffff"] + draw("fill-opacity 0.25 ellipse %d,%d 22,10 0,360" % (mx - 10, my - 22))
    # the game buttons, normal look
    for (sx, sy), (dx, dy), (bw2, bh2) in GAME_BUTTONS:
        cmd += layer(buttons_png, "-crop", "%dx%d+%d+%d" % (bw2, bh2, sx, sy), "+repage") + [
            "-geometry", "+%d+%d" % (dx, dy), "-composite"]
    return cmd + finish(out_png)


def buttons(out_png, language):
    """The button sheet: rows 0-69 normal, rows 70-139 highlighted; the slider
    knob at (456, 0)."""
    w, h = 470, 140
    cmd = ["convert", "-size", "%dx%d" % (w, h), "xc:none"]

    def face(x, y, bw, bh, lit, shape):
        top, bottom = ("#e8c070", "#8a5a20") if lit else ("#b08040", "#5a3414")
        parts = layer("-size", "%dx%d" % (bw, bh), "gradient:%s-%s" % (top, bottom),
                      "-fill", "none", "-stroke", "#2a1808", "-strokewidth", "2",
                      *draw("roundrectangle 1,1 %d,%d 5,5" % (bw - 2, bh - 2)),
                      "-stroke", "#f8e0a0" if lit else "#d0a060", "-strokewidth", "1",
                      *draw("line 4,3 %d,3" % (bw - 5)), "-stroke", "none", *shape)
        return parts + ["-geometry", "+%d+%d" % (x, y + (70 if lit else 0)), "-composite"]

    ink = "#2a1606"
    for lit in (0, 1):
        glyph = "#fff0c0" if lit else ink
        cmd += face(0, 0, 34, 70, lit, ["-fill", glyph, *draw("polygon 24,20 10,35 24,50")])
        cmd += face(34, 0, 34, 70, lit, ["-fill", glyph, *draw("polygon 10,20 24,35 10,50")])
        gear = ["circle 16,16 16,7"] + ["rectangle %d,%d %d,%d" % (15 + dx, 16 + dy, 17 + dx, 18 + dy)
                                         for dx, dy in ((0, -12), (0, 10), (-12, 0), (10, 0))]
        cmd += face(68, 0, 32, 33, lit, ["-fill", glyph, *draw(*gear), "-fill", "#8a5a20" if not lit else "#c89040",
                                         *draw("circle 16,16 16,12")])
        cmd += face(68, 37, 32, 33, lit, ["-fill", glyph, *draw("polygon 16,6 20,16 16,27 12,16"),
                                          *draw("circle 16,16 18,16")])
        for (sx, sy), _, key in OPTION_BUTTONS:
            label = text(key, language)
            cmd += face(sx, sy, 178, 33, lit, ["-font", SERIF_BOLD, "-pointsize", "17", "-fill", glyph,
                                               "-gravity", "center", "-annotate", "+0+1", label,
                                               "-gravity", "northwest"])
    # the slider knob: a brass bead on a keyed background
    cmd += layer("-size", "14x12", "xc:none", "-fill", "#3a2008", *draw("roundrectangle 0,0 13,11 4,4"),
                 "-fill", "#e8c070", *draw("roundrectangle 1,1 12,10 3,3"),
                 "-fill", "#fff4d0", *draw("rectangle 3,3 10,4")) + ["-geometry", "+456+0", "-composite"]
    return cmd + ["+repage", "-channel", "A", "-threshold", "50%", "+channel", "-depth", "8"] + png("PNG32", out_png)


def options(out_png, language):
    """The options panel drawn at (179, 108): room for the four option buttons
    on the left and two slider grooves (knobs at x 390 and 433, y 122 to 256)."""
    w, h = 282, 176
    ox, oy = 179, 108
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#6a4a2a-#3a2412"]
    cmd += texture(w, h, 3, "0x0.8", "gaussian") + softlight()
    cmd += ["-fill", "none", "-stroke", "#d0a060", "-strokewidth", "3"] + draw("roundrectangle 2,2 %d,%d 10,10" % (
        w - 3, h - 3)) + ["-stroke", "none"]
    # the places of the option buttons (covered by the buttons when they change)
    for _, (bx, by), key in OPTION_BUTTONS:
        cmd += ["-fill", "#2a1808"] + draw("roundrectangle %d,%d %d,%d 5,5" % (bx - ox - 1, by - oy - 1,
                                                                              bx - ox + 178, by - oy + 33))
    # slider grooves and scale marks
    for kx, key in ((390, "music"), (433, "sound")):
        gx = kx - ox + 7
        cmd += ["-fill", "#1a0e04"] + draw("roundrectangle %d,%d %d,%d 3,3" % (gx - 3, 122 - oy, gx + 3, 256 - oy))
        marks = ["line %d,%d %d,%d" % (gx - 9, y - oy, gx - 5, y - oy) for y in range(128, 252, 12)]
        cmd += ["-stroke", "#c89050", "-strokewidth", "1"] + draw(*marks) + ["-stroke", "none"]
        cmd += ["-font", SANS_BOLD, "-pointsize", "9", "-fill", "#f0d8a8", "-gravity", "north",
                "-annotate", "%+d+%d" % (gx - w // 2, 259 - oy), text(key, language), "-gravity", "northwest"]
    cmd += ["-font", SERIF_BOLD, "-pointsize", "11", "-fill", "#f0d8a8", "-annotate", "+12+%d" % (160 + 0),
            text("options", language)]
    # draw the option buttons' normal faces so that the panel looks whole
    return cmd + finish(out_png)


def options_with_buttons(out_png, base_png, buttons_png):
    cmd = ["convert", base_png]
    for (sx, sy), (bx, by), _ in OPTION_BUTTONS:
        cmd += layer(buttons_png, "-crop", "178x33+%d+%d" % (sx, sy), "+repage") + [
            "-geometry", "+%d+%d" % (bx - 179, by - 108), "-composite"]
    return cmd + finish(out_png)


def preview_frame(out_png):
    """The 152x152 frame of the item preview, drawn at (244, 113); the views
    are drawn inside it at (256, 125)."""
    w = 152
    cmd = ["convert", "-size", "%dx%d" % (w, w), "gradient:#d8b070-#7a5020"]
    cmd += ["-fill", "#3a2410"] + draw("roundrectangle 4,4 147,147 8,8")
    cmd += ["-fill", "#e8c880"] + draw("circle 6,6 8,8", "circle 145,6 147,6", "circle 6,145 8,145",
                                       "circle 145,145 147,145")
    cmd += ["-fill", "#0b0f18"] + draw("rectangle 11,11 140,140")
    return cmd + finish(out_png)


def installer_background(out_png):
    """The Windows installer's background: the lighthouse at dusk with the title in both languages."""
    w, h = 640, 480
    cmd = ["convert", "-size", "%dx%d" % (w, 320), "gradient:#1a2450-#f0a060",
           "-size", "%dx%d" % (w, 160), "gradient:#2a4a66-#0a1420", "-append"]
    cmd += ["-fill", "#1a1418"] + draw("path 'M 380,480 L 400,360 450,320 520,300 640,290 640,480 Z'")
    cmd += ["-fill", "#efe6d8"] + draw("polygon 500,302 540,302 534,150 506,150")
    cmd += ["-fill", "#b2322a"] + draw("polygon 502,260 538,260 537,230 503,230", "polygon 504,200 536,200 535,175 505,175")
    cmd += ["-fill", "#202028"] + draw("rectangle 498,140 542,150", "rectangle 506,112 534,140",
                                       "polygon 502,112 538,112 520,94")
    cmd += ["-fill", "#fff0b0"] + draw("rectangle 511,118 529,136")
    cmd += layer("-size", "%dx%d" % (w, h), "xc:none", "-fill", "#fff0b0",
                 *draw("fill-opacity 0.5 polygon 520,126 0,60 0,200"), "-blur", "0x8") + ["-composite"]
    cmd += grade(w, h, 20, 2)
    cmd += ["-gravity", "north", "-font", SERIF_BOLD, "-pointsize", "40", "-fill", "#f6e2b4",
            "-annotate", "+0+40", text("title", 0), "-pointsize", "26", "-annotate", "+0+96", text("title", 1),
            "-gravity", "northwest"]
    return cmd + finish(out_png)


def dos_background(out_png):
    """The DOS installer's background, with the dark panel at (200, 208) 240x64
    on which the installer writes."""
    w, h = 640, 480
    cmd = ["convert", "-size", "%dx%d" % (w, h), "gradient:#10183a-#3a5a80"]
    cmd += ["-fill", "#0a0e1c"] + draw("path 'M 0,480 L 0,400 C 200,380 400,420 640,390 L 640,480 Z'")
    cmd += ["-fill", "#d8d0c0"] + draw("polygon 80,400 110,400 105,250 85,250")
    cmd += ["-fill", "#303040"] + draw("rectangle 78,240 112,250", "rectangle 84,218 106,240")
    cmd += ["-fill", "#fff0b0"] + draw("rectangle 88,222 102,236")
    cmd += grade(w, h, 30, 1)
    cmd += ["-fill", "#c8a060"] + draw("roundrectangle 192,200 447,279 6,6")
    cmd += ["-fill", "#101828"] + draw("rectangle 200,208 439,271")
    cmd += ["-gravity", "north", "-font", SERIF_BOLD, "-pointsize", "34", "-fill", "#f0e0b0",
            "-annotate", "+0+90", text("title", 1), "-gravity", "northwest"]
    return cmd + finish(out_png)


def font_sheet(out_png):
    """An 8x16 glyph sheet of the PC character set, 16 glyphs across and 16
    down: printable ASCII from a monospaced face, the shade and block
    characters 176-178 and 219-223 drawn as cells; the rest transparent."""
    cells = []
    for code in range(32, 127):
        ch = chr(code)
        if ch in "\\@":
            ch = "\\" + ch
        cells.append((code, ch))
    cmd = ["convert", "-size", "128x256", "xc:none", "-font", MONO_BOLD, "-pointsize", "13", "-fill", "#f0f0f0",
           "+antialias"]
    for code, ch in cells:
        x, y = (code % 16) * 8, (code // 16) * 16
        if ch == "%":
            ch = "%%"
        cmd += ["-annotate", "+%d+%d" % (x, y + 12), ch]
    blocks = []
    for code, (x0, y0, x1, y1) in {219: (0, 0, 7, 15), 220: (0, 8, 7, 15), 221: (0, 0, 3, 15),
                                   222: (4, 0, 7, 15), 223: (0, 0, 7, 7)}.items():
        x, y = (code % 16) * 8, (code // 16) * 16
        blocks.append("rectangle %d,%d %d,%d" % (x + x0, y + y0, x + x1, y + y1))
    # the shades: a quarter, a half and three quarters of the cell lit
    shades = {176: lambda px, py: px % 2 == 0 and py % 2 == 0,
              177: lambda px, py: (px + py) % 2 == 0,
              178: lambda px, py: not (px % 2 == 1 and py % 2 == 1)}
    for code, lit in shades.items():
        x, y = (code % 16) * 8, (code // 16) * 16
        blocks.extend("point %d,%d" % (x + px, y + py) for py in range(16) for px in range(8) if lit(px, py))
    cmd += ["-fill", "#f0f0f0"] + draw(*blocks)
    return cmd + ["+repage", "-channel", "A", "-threshold", "50%", "+channel", "-depth", "8"] + png("PNG32", out_png)


# ---------------------------------------------------------------- pointers

POINTER_SIZE = 40


def _pointer_frame(kind, k, count):
    """MVG of one 40x40 frame of pointer kind `kind`; the hot spot is the
    centre (20, 20) of the frame."""
    c = POINTER_SIZE // 2
    out = ["stroke-linejoin round"]
    if kind == 0:                                   # the plain pointer: an arrow with its tip at the centre
        glint = ["#fff8e0", "#ffe8b0", "#f0d090", "#ffe8b0"][k % 4]
        out.append("fill #1a1008 stroke #1a1008 stroke-width 3 polygon 20,20 20,37 24,33 28,40 31,38 27,31 33,31")
        out.append("fill %s stroke none polygon 21,23 21,34 24,31 28,38 29,37 25,30 30,30" % glint)
    elif kind == 1:                                 # looking: an eye that blinks
        lid = [1.0, 1.0, 0.5, 0.08, 0.5][k % 5]
        out.append("fill #1a1008 stroke none ellipse %d,%d 16,%.1f 0,360" % (c, c, 2 + 10 * lid))
        out.append("fill #f4ecd8 ellipse %d,%d 14,%.1f 0,360" % (c, c, 1 + 8 * lid))
        if lid > 0.3:
            out.append("fill #3a6aa0 circle %d,%d %d,%d" % (c, c, c + 5, c))
            out.append("fill #0a0a0a circle %d,%d %d,%d" % (c, c, c + 2, c))
            out.append("fill #ffffff circle %d,%d %d,%d" % (c - 2, c - 2, c - 1, c - 2))
    elif kind == 2:                                 # using or taking: a hand that closes and opens
        bend = [0, 2, 4, 2][k % 4]
        out.append("fill #1a1008 stroke #1a1008 stroke-width 3")
        fingers = []
        for i, x in enumerate((12, 17, 22, 27)):
            top = 6 + abs(i - 1.5) * 2 + bend
            fingers.append("roundrectangle %d,%.1f %d,24 2,2" % (x - 2, top, x + 2))
        out.extend(fingers)
        out.append("roundrectangle 10,18 30,33 5,5 polygon 10,24 4,16 7,14 13,21")
        out.append("fill #f0c8a0 stroke none")
        out.extend(fingers)
        out.append("roundrectangle 10,18 30,33 5,5 polygon 10,24 4,16 7,14 13,21")
    elif kind == 3:                                 # going: chevrons that run forward
        for i in range(3):
            shift = (k + i) % count
            colour = ["#fff0b0", "#e8c070", "#b08040", "#705020"][shift % 4]
            y = 30 - i * 8
            out.append("fill none stroke #1a1008 stroke-width 5 polyline 10,%d 20,%d 30,%d" % (y, y - 8, y))
            out.append("fill none stroke %s stroke-width 3 polyline 10,%d 20,%d 30,%d" % (colour, y, y - 8, y))
    elif kind == 4:                                 # nothing to do here: a crossed circle that pulses
        r = [13, 14, 15, 14][k % 4]
        out.append("fill none stroke #1a0808 stroke-width 6 circle %d,%d %d,%d" % (c, c, c + r, c))
        out.append("fill none stroke #d03020 stroke-width 4 circle %d,%d %d,%d" % (c, c, c + r, c))
        d = r * 0.7
        out.append("stroke #1a0808 stroke-width 6 line %.1f,%.1f %.1f,%.1f" % (c - d, c - d, c + d, c + d))
        out.append("stroke #d03020 stroke-width 4 line %.1f,%.1f %.1f,%.1f" % (c - d, c - d, c + d, c + d))
    elif kind == 5:                                 # busy: an hourglass that turns
        angle = 180.0 * k / (count - 1) if k >= count - 3 else 0.0
        sand = min(1.0, k / (count - 3)) if count > 3 else 0.5
        out.append("push graphic-context translate %d,%d rotate %.1f" % (c, c, angle if k >= count - 3 else 0))
        out.append("fill #1a1008 stroke #1a1008 stroke-width 3 polygon -10,-16 10,-16 1,0 10,16 -10,16 -1,0")
        out.append("fill #d8e4f0 stroke none polygon -8,-14 8,-14 1,0 8,14 -8,14 -1,0")
        top = 14 * (1 - sand)
        out.append("fill #d8a040 polygon %.1f,%.1f %.1f,%.1f 0,0" % (-8 * (1 - sand), -top, 8 * (1 - sand), -top))
        out.append("fill #d8a040 polygon -8,14 8,14 %.1f,%.1f %.1f,%.1f" % (8 * (1 - 0.5 * sand), 14 - 12 * sand,
                                                                            -8 * (1 - 0.5 * sand), 14 - 12 * sand))
        out.append("fill #6a4a20 rectangle -12,-18 12,-15 rectangle -12,15 12,18")
        out.append("pop graphic-context")
    return " ".join(out)


POINTER_FRAMES = [4, 5, 4, 4, 4, 8]


def pointer(out_png, kind):
    """Pointer image CUR_<kind>: square frames stacked top to bottom."""
    count = POINTER_FRAMES[kind]
    size = POINTER_SIZE
    cmd = ["convert"]
    for k in range(count):
        cmd += ["(", "-size", "%dx%d" % (size, size), "xc:none", "-draw", _pointer_frame(kind, k, count), ")"]
    return cmd + ["-append", "+repage", "-channel", "A", "-threshold", "50%", "+channel", "-depth", "8"] + png("PNG32", out_png)
