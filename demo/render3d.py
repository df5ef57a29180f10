"""A small flat-shaded 3-D renderer for the demo's items.

Meshes are lists of faces in object space. A view turns the object about its
vertical axis, tilts it towards the camera, lights every face (ambient, a
key light, a rim light and a specular highlight) and sorts the faces back to
front. The result is a list of shaded polygons in pixel coordinates, written
as ImageMagick drawing primitives (MVG), so that ImageMagick rasterises them
with antialiasing.
"""

import math

# ---------------------------------------------------------------- vectors


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    length = math.sqrt(dot(a, a))
    if length < 1e-12:
        return (0.0, 0.0, 1.0)
    return (a[0] / length, a[1] / length, a[2] / length)


def rot_x(p, angle):
    c, s = math.cos(angle), math.sin(angle)
    return (p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c)


def rot_y(p, angle):
    c, s = math.cos(angle), math.sin(angle)
    return (p[0] * c + p[2] * s, p[1], -p[0] * s + p[2] * c)


def rot_z(p, angle):
    c, s = math.cos(angle), math.sin(angle)
    return (p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2])


# ---------------------------------------------------------------- materials


class Material:
    def __init__(self, colour, specular=0.3, shininess=20.0, emissive=0.0, opacity=1.0):
        self.colour = colour          # (r, g, b), 0..1
        self.specular = specular
        self.shininess = shininess
        self.emissive = emissive      # 1.0: not lit, shows its own colour
        self.opacity = opacity


class Face:
    __slots__ = ("points", "material", "double_sided", "layer")

    def __init__(self, points, material, double_sided=False, layer=0):
        self.points = points
        self.material = material
        self.double_sided = double_sided
        self.layer = layer            # higher layers are drawn after lower ones


class Mesh:
    def __init__(self, faces=None):
        self.faces = faces or []

    def extend(self, other):
        self.faces.extend(other.faces)
        return self

    def transformed(self, function):
        return Mesh([Face([function(p) for p in f.points], f.material, f.double_sided, f.layer)
                     for f in self.faces])

    def moved(self, offset):
        return self.transformed(lambda p: add(p, offset))

    def scaled(self, s):
        return self.transformed(lambda p: mul(p, s))

    def turned_x(self, angle):
        return self.transformed(lambda p: rot_x(p, angle))

    def turned_y(self, angle):
        return self.transformed(lambda p: rot_y(p, angle))

    def turned_z(self, angle):
        return self.transformed(lambda p: rot_z(p, angle))


# ---------------------------------------------------------------- primitives


def lathe(profile, material, segments=20, double_sided=False, materials=None, layer=0):
    """Surface of revolution about the y axis. profile: [(radius, y), ...] from
    bottom to top. materials, when given, picks a material per profile band."""
    faces = []
    rings = []
    for radius, y in profile:
        ring = []
        for k in range(segments):
            a = 2 * math.pi * k / segments
            ring.append((radius * math.cos(a), y, radius * math.sin(a)))
        rings.append(ring)
    for i in range(len(rings) - 1):
        m = materials[i] if materials else material
        low, high = rings[i], rings[i + 1]
        for k in range(segments):
            k2 = (k + 1) % segments
            quad = [low[k], high[k], high[k2], low[k2]]
            if profile[i][0] < 1e-9:
                quad = [low[k], high[k], high[k2]]
            elif profile[i + 1][0] < 1e-9:
                quad = [low[k], high[k], low[k2]]
            faces.append(Face(quad, m, double_sided, layer))
    if profile[0][0] > 1e-9 and not double_sided:
        faces.append(Face(list(rings[0]), material, False, layer))
    if profile[-1][0] > 1e-9 and not double_sided:
        faces.append(Face(list(reversed(rings[-1])), materials[-1] if materials else material, False, layer))
    return Mesh(faces)


def box(sx, sy, sz, material, materials=None):
    """Axis-aligned box centred on the origin; materials: six materials for
    the faces -x, +x, -y, +y, -z, +z."""
    x, y, z = sx / 2, sy / 2, sz / 2
    quads = [
        [(-x, -y, -z), (-x, -y, z), (-x, y, z), (-x, y, -z)],
        [(x, -y, z), (x, -y, -z), (x, y, -z), (x, y, z)],
        [(-x, -y, -z), (x, -y, -z), (x, -y, z), (-x, -y, z)],
        [(-x, y, z), (x, y, z), (x, y, -z), (-x, y, -z)],
        [(x, -y, -z), (-x, -y, -z), (-x, y, -z), (x, y, -z)],
        [(-x, -y, z), (x, -y, z), (x, y, z), (-x, y, z)],
    ]
    return Mesh([Face(q, materials[i] if materials else material) for i, q in enumerate(quads)])


def sphere(radius, material, segments=16, rings=8):
    profile = []
    for i in range(rings + 1):
        a = math.pi * i / rings - math.pi / 2
        profile.append((radius * math.cos(a), radius * math.sin(a)))
    return lathe(profile, material, segments)


def tube(path, radius, material, sides=10, closed=False, materials=None, radii=None):
    """A tube swept along a polyline with parallel-transported frames.
    materials, when given, is a function of the segment index."""
    n = len(path)
    tangents = []
    for i in range(n):
        if closed:
            t = sub(path[(i + 1) % n], path[(i - 1) % n])
        else:
            t = sub(path[min(i + 1, n - 1)], path[max(i - 1, 0)])
        tangents.append(norm(t))
    helper = (0.0, 1.0, 0.0) if abs(tangents[0][1]) < 0.9 else (1.0, 0.0, 0.0)
    normal = norm(cross(tangents[0], helper))
    rings = []
    for i in range(n):
        t = tangents[i]
        normal = norm(sub(normal, mul(t, dot(normal, t))))
        binormal = cross(t, normal)
        r = radii[i] if radii else radius
        ring = []
        for k in range(sides):
            a = 2 * math.pi * k / sides
            offset = add(mul(normal, r * math.cos(a)), mul(binormal, r * math.sin(a)))
            ring.append(add(path[i], offset))
        rings.append(ring)
    faces = []
    count = n if closed else n - 1
    for i in range(count):
        a, b = rings[i], rings[(i + 1) % n]
        m = materials(i) if materials else material
        for k in range(sides):
            k2 = (k + 1) % sides
            faces.append(Face([a[k], a[k2], b[k2], b[k]], m))
    if not closed:
        faces.append(Face(list(reversed(rings[0])), material))
        faces.append(Face(list(rings[-1]), material))
    return Mesh(faces)


def circle_path(radius, steps=28, y=0.0):
    return [(radius * math.cos(2 * math.pi * i / steps), y, radius * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


# ---------------------------------------------------------------- shading

LIGHT = norm((-0.55, 0.75, 0.8))
RIM = norm((0.8, 0.2, -0.6))
EYE = (0.0, 0.0, 1.0)


def shade(material, normal, light_gain=1.0):
    r, g, b = material.colour
    if material.emissive >= 1.0:
        return (r, g, b)
    diffuse = max(0.0, dot(normal, LIGHT))
    rim = max(0.0, dot(normal, RIM)) ** 2 * 0.35
    sky = 0.12 * (normal[1] * 0.5 + 0.5)
    half = norm(add(LIGHT, EYE))
    specular_light = material.specular * max(0.0, dot(normal, half)) ** material.shininess
    level = (0.22 + 0.78 * diffuse) * light_gain
    out = []
    for c, tint in zip((r, g, b), (0.55, 0.65, 0.9)):
        value = c * level + rim * (0.4 + 0.6 * c) + sky * tint * c + specular_light
        value = value * (1 - material.emissive) + c * material.emissive
        out.append(min(1.0, max(0.0, value)))
    return tuple(out)


def colour_text(rgb):
    return "#%02x%02x%02x" % tuple(int(round(v * 255)) for v in rgb)


def project_mesh(mesh, yaw, pitch, centre, scale, distance=7.0, light_gain=1.0, roll=0.0):
    """Shaded polygons of a mesh, back to front: [(depth, layer, colour, opacity, points)]."""
    polygons = []
    cx, cy = centre
    for face in mesh.faces:
        points = []
        for p in face.points:
            q = rot_y(p, yaw)
            if roll:
                q = rot_z(q, roll)
            q = rot_x(q, pitch)
            points.append(q)
        if len(points) < 3:
            continue
        normal = norm(cross(sub(points[1], points[0]), sub(points[2], points[0])))
        if len(points) > 3:
            normal = norm(add(normal, cross(sub(points[2], points[0]), sub(points[3], points[0]))))
        centre3 = mul(points[0], 0.0)
        for q in points:
            centre3 = add(centre3, q)
        centre3 = mul(centre3, 1.0 / len(points))
        view = norm(sub((0.0, 0.0, distance), centre3))
        facing = dot(normal, view)
        if facing <= 0:
            if not face.double_sided:
                continue
            normal = mul(normal, -1.0)
        screen = []
        for q in points:
            f = scale * distance / (distance - q[2])
            screen.append((cx + q[0] * f, cy - q[1] * f))
        colour = shade(face.material, normal, light_gain)
        polygons.append((centre3[2], face.layer, colour, face.material.opacity, screen))
    polygons.sort(key=lambda item: (item[1], item[0]))
    return polygons


def mvg(polygons, outline=True):
    """ImageMagick drawing primitives for shaded polygons."""
    lines = []
    for _, _, colour, opacity, screen in polygons:
        text = colour_text(colour)
        coords = " ".join("%.2f,%.2f" % p for p in screen)
        if opacity < 1.0:
            lines.append("fill %s fill-opacity %.2f stroke none polygon %s" % (text, opacity, coords))
        elif outline:
            lines.append("fill %s fill-opacity 1 stroke %s stroke-width 0.7 polygon %s" % (text, text, coords))
        else:
            lines.append("fill %s fill-opacity 1 stroke none polygon %s" % (text, coords))
    return "\n".join(lines) + "\n"
