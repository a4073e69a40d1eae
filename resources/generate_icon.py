#!/usr/bin/env python3
"""Draws the program icon: a green die face with six white pips in two
columns of three, 32 x 32 pixels in 16 colours, written as a 4-bit palette
PNG (pipscast.png). Python's standard library only."""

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


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pipscast.png")
    with open(target, "wb") as out:
        out.write(png_bytes())
    print(target)


if __name__ == "__main__":
    main()
