"""The items of the demo as 3-D models, and their pictures: the turning
preview sheet (24 views of 128x128, 8 across and 3 down) and the inventory
icon (60x120: the normal look above, the highlighted look below)."""

import math
import random

import paint
import render3d as r3
from render3d import Material, Mesh, lathe, box, sphere, tube, circle_path

# ---------------------------------------------------------------- materials

WOOD = Material((0.55, 0.34, 0.18), specular=0.08, shininess=8)
WOOD_DARK = Material((0.36, 0.21, 0.11), specular=0.06, shininess=8)
TIN = Material((0.52, 0.60, 0.58), specular=0.7, shininess=30)
TIN_DARK = Material((0.30, 0.36, 0.36), specular=0.5, shininess=25)
BRASS = Material((0.78, 0.58, 0.22), specular=0.9, shininess=35)
COPPER = Material((0.72, 0.36, 0.20), specular=0.8, shininess=30)
IRON = Material((0.30, 0.30, 0.33), specular=0.55, shininess=18)
IRON_LIGHT = Material((0.42, 0.42, 0.46), specular=0.6, shininess=18)
ROPE_A = Material((0.74, 0.60, 0.38), specular=0.05, shininess=6)
ROPE_B = Material((0.58, 0.45, 0.27), specular=0.05, shininess=6)
CLOTH = Material((0.28, 0.22, 0.17), specular=0.04, shininess=5)
CLOTH_BAND = Material((0.45, 0.30, 0.14), specular=0.04, shininess=5)
LABEL_RED = Material((0.70, 0.12, 0.10), specular=0.15, shininess=10)
LABEL_YELLOW = Material((0.92, 0.76, 0.22), specular=0.15, shininess=10)
STRIKE = Material((0.22, 0.16, 0.14), specular=0.02, shininess=4)
CARD = Material((0.80, 0.70, 0.52), specular=0.05, shininess=6)
MATCH_HEAD = Material((0.75, 0.10, 0.08), specular=0.3, shininess=20)
MATCH_WOOD = Material((0.86, 0.72, 0.5), specular=0.05, shininess=6)
CORK = Material((0.66, 0.48, 0.30), specular=0.05, shininess=6)
OIL_BAND = Material((0.85, 0.62, 0.12), specular=0.3, shininess=15)
FLAME_OUT = Material((1.0, 0.45, 0.08), emissive=1.0, opacity=0.75)
FLAME_MID = Material((1.0, 0.72, 0.18), emissive=1.0, opacity=0.85)
FLAME_IN = Material((1.0, 0.95, 0.65), emissive=1.0, opacity=0.95)


# ---------------------------------------------------------------- models


def matchbox():
    """A half-open box of matches."""
    shell_materials = [STRIKE, STRIKE, CARD, LABEL_RED, CARD, CARD]
    shell = box(1.5, 0.42, 0.95, CARD, shell_materials).moved((-0.15, 0.0, 0.0))
    tray = box(0.9, 0.34, 0.88, CARD).moved((0.85, -0.02, 0.0))
    label = box(0.7, 0.02, 0.5, LABEL_YELLOW).moved((-0.15, 0.22, 0.0))
    mesh = Mesh().extend(shell).extend(tray).extend(label)
    rng = random.Random(11)
    for i in range(5):
        z = -0.3 + 0.15 * i
        length = 1.0 + rng.uniform(-0.05, 0.05)
        stick = box(length, 0.06, 0.06, MATCH_WOOD).moved((0.75 + length / 2 - 0.5, 0.2, z))
        head = sphere(0.07, MATCH_HEAD, 8, 4).moved((0.75 + length - 0.5, 0.2, z))
        mesh.extend(stick).extend(head)
    return mesh.moved((-0.2, 0.0, 0.0))


def oil_can(full=False):
    """An oil can: a round body with a shoulder, a long spout and a handle."""
    body_material = COPPER if full else TIN
    bands = [TIN_DARK, body_material, body_material, body_material, body_material, TIN_DARK, body_material,
             body_material, body_material]
    if full:
        bands = [BRASS, body_material, OIL_BAND, OIL_BAND, body_material, BRASS, body_material,
                 body_material, body_material]
    profile = [(0.62, -0.85), (0.66, -0.8), (0.66, -0.55), (0.66, -0.1), (0.66, 0.15), (0.64, 0.22),
               (0.5, 0.42), (0.22, 0.55), (0.16, 0.7), (0.16, 0.72)]
    body = lathe(profile, body_material, 22, materials=bands + [body_material])
    spout_path = [(0.45, 0.35, 0.0), (0.7, 0.55, 0.0), (0.95, 0.78, 0.0), (1.15, 0.98, 0.0)]
    spout = tube(spout_path, 0.07, body_material, 8, radii=[0.11, 0.09, 0.07, 0.05])
    handle_path = [(-0.62 - 0.25 * math.sin(math.pi * t / 10), -0.35 + 0.75 * t / 10, 0.0) for t in range(11)]
    handle = tube(handle_path, 0.06, TIN_DARK if not full else BRASS, 8)
    mesh = Mesh().extend(body).extend(spout).extend(handle)
    if full:
        cork = lathe([(0.13, 0.7), (0.15, 0.85), (0.12, 0.9)], CORK, 12)
        mesh.extend(cork)
    return mesh.moved((-0.1, 0.0, 0.0))


def rope_coil(turns=3.2, radius=0.62, thickness=0.11, height=0.55):
    """A coil of twisted rope: a helix whose segments alternate two strands."""
    steps = int(turns * 26)
    path = []
    for i in range(steps + 1):
        a = 2 * math.pi * turns * i / steps
        r = radius * (1.0 - 0.06 * math.sin(i * 0.7))
        path.append((r * math.cos(a), -height / 2 + height * i / steps, r * math.sin(a)))
    # the loose end hangs out of the coil
    last = path[-1]
    for k in range(1, 8):
        path.append((last[0] + 0.08 * k, last[1] - 0.05 * k * k * 0.2, last[2] + 0.06 * k))
    return tube(path, thickness, ROPE_A, 8, materials=lambda i: ROPE_A if (i // 2) % 2 == 0 else ROPE_B)


def j_hook_path(scale=1.0):
    path = [(0.0, 0.9, 0.0), (0.0, 0.5, 0.0), (0.0, 0.1, 0.0), (0.0, -0.25, 0.0)]
    for k in range(1, 12):
        a = math.pi * k / 11
        path.append((0.32 - 0.32 * math.cos(a), -0.25 - 0.32 * math.sin(a), 0.0))
    path.append((0.66, 0.05, 0.0))
    return [r3.mul(p, scale) for p in path]


def hook():
    """An iron hook with an eye at the top."""
    shaft = tube(j_hook_path(), 0.075, IRON, 8, radii=None)
    eye = tube(circle_path(0.16, 16), 0.05, IRON_LIGHT, 7, closed=True).turned_x(math.pi / 2).moved((0.0, 1.05, 0.0))
    tip = lathe([(0.075, 0.0), (0.0, 0.16)], IRON_LIGHT, 8).moved((0.66, 0.05, 0.0))
    return Mesh().extend(shaft).extend(eye).extend(tip).moved((-0.3, -0.1, 0.0))


def grapple():
    """A grappling hook: three prongs on a shaft, with a rope tied to its ring."""
    mesh = Mesh()
    shaft = lathe([(0.08, -0.35), (0.09, 0.0), (0.08, 0.6)], IRON, 10)
    mesh.extend(shaft)
    for k in range(3):
        path = []
        for i in range(10):
            a = math.pi * 0.8 * i / 9
            path.append((0.42 * math.sin(a), -0.35 + 0.42 * (1 - math.cos(a)) * 0.9, 0.0))
        prong = tube(path, 0.06, IRON, 7, radii=[0.07 - 0.004 * i for i in range(10)])
        mesh.extend(prong.turned_y(2 * math.pi * k / 3))
    ring = tube(circle_path(0.14, 14), 0.045, IRON_LIGHT, 7, closed=True).turned_x(math.pi / 2).moved((0.0, 0.72, 0.0))
    mesh.extend(ring)
    coil = rope_coil(turns=1.6, radius=0.38, thickness=0.08, height=0.25).moved((0.0, 0.95, 0.0))
    mesh.extend(coil)
    return mesh.moved((0.0, -0.3, 0.0)).scaled(1.05)


def torch(view=0, lit=False):
    """A wooden torch with a cloth-wrapped head; lit, a flame burns on it."""
    handle = lathe([(0.07, -1.1), (0.1, -0.2), (0.12, 0.3)], WOOD, 12)
    head_profile = [(0.12, 0.25), (0.2, 0.32), (0.24, 0.45), (0.25, 0.6), (0.22, 0.75), (0.14, 0.82), (0.05, 0.85)]
    head = lathe(head_profile, CLOTH, 14, materials=[CLOTH, CLOTH_BAND, CLOTH, CLOTH_BAND, CLOTH, CLOTH])
    band = lathe([(0.13, 0.12), (0.135, 0.22)], IRON, 12)
    mesh = Mesh().extend(handle).extend(head).extend(band)
    if lit:
        mesh.extend(flame(view).moved((0.0, 0.8, 0.0)))
    return mesh.turned_z(-0.35).moved((0.05, 0.1, 0.0))


def flame(phase):
    """Three nested flame cones that waver with the phase."""
    mesh = Mesh()
    for layer, (material, size) in enumerate(((FLAME_OUT, 1.0), (FLAME_MID, 0.72), (FLAME_IN, 0.42))):
        profile = []
        for i in range(9):
            t = i / 8
            r = size * 0.3 * math.sin(math.pi * min(1.0, t * 1.25)) * (1 - t) ** 0.3
            r *= 1.0 + 0.12 * math.sin(phase * 1.7 + i * 1.3 + layer)
            profile.append((max(r, 0.0), size * 0.95 * t))
        profile[-1] = (0.0, profile[-1][1])
        cone = lathe(profile, material, 10, layer=1 + layer)
        sway = 0.06 * math.sin(phase * 0.9 + layer)
        mesh.extend(cone.transformed(lambda p, s=sway: (p[0] + s * p[1], p[1], p[2])))
    return mesh


# number: (model builder taking the view index, pitch of the camera, scale)
MODELS = {
    1: (lambda v: matchbox(), 0.45, 45),
    2: (lambda v: oil_can(False), 0.35, 42),
    3: (lambda v: rope_coil(), 0.55, 48),
    4: (lambda v: hook(), 0.25, 44),
    5: (lambda v: grapple(), 0.35, 50),
    6: (lambda v: torch(v, False).moved((0.0, 0.12, 0.0)), 0.3, 44),
    7: (lambda v: torch(v, True).moved((0.0, -0.3, 0.0)), 0.3, 36),
    8: (lambda v: oil_can(True), 0.35, 42),
}

ICON_ANGLE = 0.6
ICON_SCALE = {1: 0.85, 8: 0.95, 2: 0.95}


def preview_mvg(number):
    """Drawing primitives of the 24 views on a 1024x384 sheet."""
    build, pitch, scale = MODELS[number]
    out = []
    for view in range(24):
        column, row = view % 8, view // 8
        cx, cy = 128 * column + 64, 128 * row + 68
        out.append("fill #000000 fill-opacity 0.35 stroke none ellipse %d,%d 40,9 0,360\n" % (cx, 128 * row + 112))
        yaw = 2 * math.pi * view / 24
        polygons = r3.project_mesh(build(view), yaw, pitch, (cx, cy), scale)
        out.append(r3.mvg(polygons))
    return "".join(out)


def icon_mvg(number, size=60):
    build, pitch, scale = MODELS[number]
    zoom = ICON_SCALE.get(number, 1.0) * 1.15
    polygons = r3.project_mesh(build(3), ICON_ANGLE, pitch, (size / 2, size / 2 + 2), scale * size / 128 * zoom)
    return r3.mvg(polygons)


def draw_preview(number, out_png):
    """The command that paints the 1024x384 preview sheet of an item (its
    views are projected here, into a drawing beside out_png)."""
    mvg_path = out_png + ".mvg"
    with open(mvg_path, "w") as f:
        f.write("viewbox 0 0 1024 384\n")
        f.write(preview_mvg(number))
    return (["convert", "-size", "128x128", "radial-gradient:#34465f-#0b0f18", "-write", "mpr:tile", "+delete",
         "-size", "1024x384", "tile:mpr:tile", "(", "-background", "none", "mvg:" + mvg_path, ")",
         "-compose", "over", "-composite",
         "(", "-size", "1024x384", "xc:gray50", "-seed", str(100 + number), "+noise", "gaussian",
         "-blur", "0x0.6", "-colorspace", "gray", ")", "-compose", "softlight", "-composite",
         "+repage", "-alpha", "off", "-depth", "8"] + paint.png("PNG24", out_png))


def draw_icon(number, out_png):
    """The command that paints the 60x120 icon: normal look above,
    highlighted below (a warm glow)."""
    mvg_path = out_png + ".mvg"
    with open(mvg_path, "w") as f:
        f.write("viewbox 0 0 60 60\n")
        f.write(icon_mvg(number))
    return (["convert", "-background", "none", "mvg:" + mvg_path, "-write", "mpr:icon", "+delete",
         "(", "mpr:icon", ")",
         "(", "mpr:icon", "(", "+clone", "-alpha", "extract", "-blur", "0x1.6",
         "-level", "0,35%", ")", "-compose", "copy_opacity", "-composite", "-fill", "#ffd860", "-colorize", "100",
         "(", "mpr:icon", "-modulate", "125,115", ")", "-compose", "over", "-composite", ")",
         "-append", "+repage", "-channel", "A", "-threshold", "50%", "+channel", "-depth", "8"] +
            paint.png("PNG32", out_png))
