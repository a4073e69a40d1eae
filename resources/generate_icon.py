#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program icon: a green die face with six white pips in two
columns of three.

pipscast.png: 32 x 32 pixels in 16 colours, a 4-bit palette PNG, drawn pixel
by pixel; it is the window icon.
pipscast.svg: the same design as a scalable picture, on the same 32-unit grid.
pipscast-64.png, pipscast-128.png, pipscast-256.png: the scalable design
rendered with smooth edges (RGBA) for launchers and software centres.
pipscast-64.png and pipscast-96.png are also the window icon on screens
scaled by 2 and 3 (pipscast@2x.png and pipscast@3x.png in the resources).

Python's standard library only.

The pictures it writes are the Pipscast developers' own work, under the
project's MIT licence (see LICENSE)."""

import os
import struct
import zlib

SIZE = 32

# The classic 16-colour palette; fuchsia, which the picture never uses, is
# the transparent colour around the rounded corners.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, SILVER, LIME, CLEAR, WHITE = 0, 2, 7, 10, 13, 15

FACE_LEFT, FACE_RIGHT = 1, 30  # inclusive pixel bounds of the face
CORNER = 4  # radius of the rounded corners
PIP_RADIUS = 3.0
PIP_COLUMNS = (10.0, 22.0)
PIP_ROWS = (8.0, 16.0, 24.0)


def inside_face(x, y, inset=0):
    """Whether pixel (x, y) lies on the rounded square shrunk by inset."""
    low, high = FACE_LEFT + inset, FACE_RIGHT - inset
    if not (low <= x <= high and low <= y <= high):
        return False
    radius = CORNER - inset
    cx = min(max(x, low + radius), high - radius)
    cy = min(max(y, low + radius), high - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 + 0.5


def pip_distance(x, y):
    px, py = x + 0.5, y + 0.5
    return min(((px - cx) ** 2 + (py - cy) ** 2) ** 0.5 for cx in PIP_COLUMNS for cy in PIP_ROWS)


def pixel(x, y):
    if not inside_face(x, y):
        return CLEAR
    if not inside_face(x, y, 1):
        return BLACK  # outline
    distance = pip_distance(x, y)
    if distance <= PIP_RADIUS - 0.6:
        return WHITE
    if distance <= PIP_RADIUS + 0.2:
        return SILVER  # softens the pip's rim
    if not inside_face(x - 1, y - 1, 1):
        return LIME  # light from the top left
    return GREEN


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(0, SIZE, 2):
            rows.append(pixel(x, y) << 4 | pixel(x + 1, y))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)
    palette = b"".join(bytes(colour) for colour in PALETTE)
    alpha = bytes(0 if index == CLEAR else 255 for index in range(len(PALETTE)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette)
            + chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


# --- the scalable design -------------------------------------------------------
# The pixel picture above in continuous coordinates: pixel column x covers
# x to x + 1, so the face spans 1 to 31, and the pips' centres and radii are
# those that the pixel rules measure against.

OUTLINE = (0, 0, 0)
HIGHLIGHT = PALETTE[LIME]
FACE = PALETTE[GREEN]
RIM = PALETTE[SILVER]
PIP = PALETTE[WHITE]
PIP_CORE = PIP_RADIUS - 0.6
PIP_RIM = PIP_RADIUS + 0.2


# Rounded rectangles as (left, top, right, bottom, corner radius), painted in
# this order, each over the last: the outline, the highlight along the top
# and left inner edge, the face; then the pips' rims and their cores.
OUTER = (FACE_LEFT, FACE_LEFT, FACE_RIGHT + 1, FACE_RIGHT + 1, CORNER)
INNER = (FACE_LEFT + 1, FACE_LEFT + 1, FACE_RIGHT, FACE_RIGHT, CORNER - 1)
BODY = (FACE_LEFT + 2, FACE_LEFT + 2, FACE_RIGHT, FACE_RIGHT, CORNER - 1)
PIPS = [(cx, cy) for cy in PIP_ROWS for cx in PIP_COLUMNS]


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def svg_rect(shape, colour):
    left, top, right, bottom, radius = shape
    return ('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>\n'
            % (left, top, right - left, bottom - top, radius, hex_colour(colour)))


def svg_text():
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n',
             '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
             % (SIZE, SIZE, SIZE, SIZE),
             "  <title>Pipscast</title>\n",
             svg_rect(OUTER, OUTLINE), svg_rect(INNER, HIGHLIGHT), svg_rect(BODY, FACE)]
    for radius, colour in ((PIP_RIM, RIM), (PIP_CORE, PIP)):
        for cx, cy in PIPS:
            parts.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>\n'
                         % (cx, cy, radius, hex_colour(colour)))
    parts.append("</svg>\n")
    return "".join(parts)


def in_rounded(shape, x, y):
    left, top, right, bottom, radius = shape
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The design's colour at point (x, y) of the 32-unit grid, or None."""
    for cx, cy in PIPS:
        distance = (x - cx) ** 2 + (y - cy) ** 2
        if distance <= PIP_CORE ** 2:
            return PIP
        if distance <= PIP_RIM ** 2:
            return RIM
    for shape, colour in ((BODY, FACE), (INNER, HIGHLIGHT), (OUTER, OUTLINE)):
        if in_rounded(shape, x, y):
            return colour
    return None


SAMPLES = 4  # per pixel and direction: 16 samples smooth the edges


def render(size):
    """RGBA rows of the design at size x size pixels."""
    scale = SIZE / size
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = covered = 0
            for oy in offsets:
                for ox in offsets:
                    colour = colour_at((px + ox) * scale, (py + oy) * scale)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered:
                row += bytes((round(red / covered), round(green / covered), round(blue / covered),
                              round(255 * covered / SAMPLES ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def rgba_png_bytes(size):
    data = b"".join(b"\x00" + row for row in render(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def write(directory, name, data):
    target = os.path.join(directory, name)
    with open(target, "wb") as out:
        out.write(data)
    print(target)


def main():
    directory = os.path.dirname(os.path.abspath(__file__))
    write(directory, "pipscast.png", png_bytes())
    write(directory, "pipscast.svg", svg_text().encode("utf-8"))
    for size in (64, 96, 128, 256):
        write(directory, "pipscast-%d.png" % size, rgba_png_bytes(size))


if __name__ == "__main__":
    main()
