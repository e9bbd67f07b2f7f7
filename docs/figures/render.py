#!/usr/bin/env python3
"""Draws meshes side by side into one PNG, with nothing but the standard library.

    render.py OUT.png [--width W] [--height H] [--view AZIMUTH,ELEVATION] PANEL.obj...

Each panel is an OBJ file drawn with flat shading from the same direction (degrees about +z, then up from the xy
plane), scaled to fit its cell. Triangles take the colour of their material (the `usemtl` line before them): plane,
cylinder, cone, sphere, freeform; others are grey. Where two groups (`g` lines) meet on screen a dark line is drawn,
so the faces of a body show their borders; a mesh without groups shows none.
"""

import math
import struct
import sys
import zlib

COLOURS = {
    "plane": (120, 160, 220),
    "cylinder": (230, 160, 70),
    "cone": (170, 110, 200),
    "sphere": (220, 90, 90),
    "freeform": (110, 190, 120),
}
GREY = (185, 185, 185)
BACKGROUND = (255, 255, 255)
BORDER = (40, 40, 40)


def read_obj(path):
    """Points, and triangles as (i, j, k, colour, group); polygons are fanned."""
    points, triangles = [], []
    colour, group = GREY, 0
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                points.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "usemtl":
                colour = COLOURS.get(words[1] if len(words) > 1 else "", GREY)
            elif words[0] == "g":
                group += 1
            elif words[0] == "f":
                corners = [int(w.split("/")[0]) for w in words[1:]]
                corners = [c - 1 if c > 0 else len(points) + c for c in corners]
                for n in range(1, len(corners) - 1):
                    triangles.append((corners[0], corners[n], corners[n + 1], colour, group))
    return points, triangles


def view_frame(azimuth, elevation):
    a, e = math.radians(azimuth), math.radians(elevation)
    towards = (math.cos(e) * math.cos(a), math.cos(e) * math.sin(a), math.sin(e))  # from the part to the eye
    right = (-math.sin(a), math.cos(a), 0.0)
    up = (
        towards[1] * right[2] - towards[2] * right[1],
        towards[2] * right[0] - towards[0] * right[2],
        towards[0] * right[1] - towards[1] * right[0],
    )
    return right, up, towards


def dot(p, q):
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]


def draw(image, depth, ids, width, offset, cell_width, height, points, triangles, frame, light):
    right, up, towards = frame
    screen = [(dot(p, right), dot(p, up), dot(p, towards)) for p in points]
    xs = [s[0] for s in screen]
    ys = [s[1] for s in screen]
    margin = 0.06
    scale = (1 - 2 * margin) * min(cell_width / (max(xs) - min(xs)), height / (max(ys) - min(ys)))
    cx, cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
    pixels = [(offset + cell_width / 2 + (s[0] - cx) * scale, height / 2 - (s[1] - cy) * scale, s[2]) for s in screen]
    for i, j, k, colour, group in triangles:
        a, b, c = points[i], points[j], points[k]
        u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
        v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(dot(n, n))
        if length == 0:
            continue
        shade = 0.35 + 0.65 * abs(dot(n, light)) / length
        rgb = bytes(min(255, int(channel * shade)) for channel in colour)
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = pixels[i], pixels[j], pixels[k]
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0:
            continue
        left = max(offset, int(math.floor(min(x0, x1, x2))))
        right_end = min(offset + cell_width - 1, int(math.ceil(max(x0, x1, x2))))
        top = max(0, int(math.floor(min(y0, y1, y2))))
        bottom = min(height - 1, int(math.ceil(max(y0, y1, y2))))
        for y in range(top, bottom + 1):
            py = y + 0.5
            for x in range(left, right_end + 1):
                px = x + 0.5
                w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
                w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * z0 + w1 * z1 + w2 * z2
                at = y * width + x
                if z > depth[at]:
                    depth[at] = z
                    ids[at] = group
                    image[3 * at : 3 * at + 3] = rgb


def outline(image, depth, ids, width, height):
    """Darkens pixels where the group changes, and where the part meets the background."""
    marks = []
    for y in range(height - 1):
        for x in range(width - 1):
            at = y * width + x
            here = ids[at]
            for other in (at + 1, at + width):
                if ids[other] != here and (here > 0 or ids[other] > 0):
                    if depth[at] != -math.inf and depth[other] != -math.inf or (here > 0) != (ids[other] > 0):
                        marks.append(at if depth[at] >= depth[other] else other)
    for at in marks:
        image[3 * at : 3 * at + 3] = bytes(BORDER)


def write_png(path, image, width, height):
    rows = b"".join(b"\x00" + bytes(image[3 * y * width : 3 * (y + 1) * width]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def main(arguments):
    cell_width, height, view = 420, 360, (-60.0, 30.0)
    panels, out = [], None
    words = iter(arguments)
    for word in words:
        if word == "--width":
            cell_width = int(next(words))
        elif word == "--height":
            height = int(next(words))
        elif word == "--view":
            view = tuple(float(w) for w in next(words).split(","))
        elif out is None:
            out = word
        else:
            panels.append(word)
    if out is None or not panels:
        sys.stderr.write(__doc__)
        return 2
    width = cell_width * len(panels)
    image = bytearray(bytes(BACKGROUND) * (width * height))
    depth = [-math.inf] * (width * height)
    ids = [0] * (width * height)
    frame = view_frame(*view)
    light = tuple(0.6 * t + 0.3 * r + 0.5 * u for t, r, u in zip(frame[2], frame[0], frame[1]))
    norm = math.sqrt(dot(light, light))
    light = tuple(c / norm for c in light)
    next_group = 1
    for number, path in enumerate(panels):
        points, triangles = read_obj(path)
        # Groups of different panels must differ, or their shared border would vanish; a file without groups is one.
        triangles = [(i, j, k, c, next_group + g) for i, j, k, c, g in triangles]
        next_group += 1 + max((t[4] - next_group for t in triangles), default=0)
        draw(image, depth, ids, width, number * cell_width, cell_width, height, points, triangles, frame, light)
    outline(image, depth, ids, width, height)
    write_png(out, image, width, height)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
