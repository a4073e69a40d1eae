#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the two die-face pictures of the results window.

d4.bmp: 30 x 30, 8 bits per pixel, a green triangle on grey; its colour
table is the 216-colour cube followed by 40 blacks.
d6.bmp: 30 x 30, 4 bits per pixel, a green rounded square on grey; its
colour table holds the 16 standard colours.

Both faces must keep their colour tables: the values drawn on them are
reduced to the nearest table colour, which is what turns the grey of a
left-out value into the transparent background.

d4@2x.bmp, d6@2x.bmp (60 x 60) and d4@3x.bmp, d6@3x.bmp (90 x 90): the same
shapes drawn at twice and three times the resolution, in the same formats
and colour tables, for screens that the program scales by 2 or 3. They are
drawn from the shapes' outlines, not enlarged from the small pictures.

Usage: generate_faces.py [output directory, default: this script's directory]

The pictures it writes are the Pipscast developers' own work, under the
project's MIT licence (see LICENSE).
"""

import struct
import sys
from pathlib import Path

SIZE = 30

CUBE_LEVELS = (0, 51, 102, 153, 204, 255)
D4_TABLE = [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS] + [(0, 0, 0)] * 40
D4_BACKGROUND = (153, 153, 153)
D4_GREEN = (0, 153, 0)

# First and last green column of the triangle, row by row from the top;
# None for a row of background only.
D4_ROWS = (
    [None]
    + [(14, 15)] * 2
    + [(13, 16)]
    + [(12, 17)] * 2
    + [(11, 18)] * 2
    + [(10, 19)] * 2
    + [(9, 20)] * 3
    + [(8, 21)] * 2
    + [(7, 22)] * 2
    + [(6, 23)] * 3
    + [(5, 24)] * 2
    + [(4, 25)] * 2
    + [(3, 26)] * 2
    + [(2, 27)] * 2
    + [None] * 2
)

D6_TABLE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
D6_BACKGROUND = (128, 128, 128)
D6_GREEN = (0, 128, 0)

D6_ROWS = [None] * 2 + [(3, 25)] + [(2, 26)] * 24 + [(3, 25)] + [None] * 2


def face_pixels(rows, table, background, green):
    """Colour indices, top row first."""
    back = table.index(background)
    fill = table.index(green)
    pixels = []
    for span in rows:
        row = [back] * SIZE
        if span is not None:
            first, last = span
            row[first:last + 1] = [fill] * (last - first + 1)
        pixels.append(row)
    return pixels


# The outlines behind the rows above, in the small picture's units: pixel
# column x covers x to x + 1, and a pixel is green when its centre lies
# inside. The triangle stands on row 27 with its apex in row 1, widening by
# 0.452 a side per row: the straight sides that come closest to the rows
# above (4 of the 900 pixels differ). The square covers columns 2 to 26 and
# rows 2 to 27, its corners rounded by a radius of 2, which cuts one pixel
# from each corner at this size as the rows above do.
def in_triangle(x, y):
    if not 1.0 <= y <= 28.0:
        return False
    return abs(x - 15.0) <= 0.66 + 0.452 * y


def in_square(x, y):
    left, top, right, bottom, radius = 2.0, 2.0, 27.0, 28.0, 2.0
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def scaled_face_pixels(inside, scale, table, background, green):
    """The outline drawn at scale times the resolution, a pixel green when
    its centre lies inside."""
    back = table.index(background)
    fill = table.index(green)
    size = SIZE * scale
    return [[fill if inside((x + 0.5) / scale, (y + 0.5) / scale) else back for x in range(size)]
            for y in range(size)]


def bmp_bytes(pixels, table, bits):
    """An uncompressed Windows bitmap with a BITMAPINFOHEADER."""
    width, height = len(pixels[0]), len(pixels)
    row_bytes = (width * bits + 31) // 32 * 4
    data = bytearray()
    for row in reversed(pixels):  # bitmaps are stored bottom-up
        packed = bytearray()
        if bits == 8:
            packed.extend(row)
        elif bits == 4:
            for i in range(0, width, 2):
                high = row[i]
                low = row[i + 1] if i + 1 < width else 0
                packed.append(high << 4 | low)
        else:
            raise ValueError(f"unsupported depth {bits}")
        packed.extend(b"\0" * (row_bytes - len(packed)))
        data.extend(packed)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data),
                              0, 0, len(table), 0)
    return file_header + info_header + palette + bytes(data)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    assert len(D4_ROWS) == SIZE and len(D6_ROWS) == SIZE and len(D4_TABLE) == 256
    d4 = face_pixels(D4_ROWS, D4_TABLE, D4_BACKGROUND, D4_GREEN)
    d6 = face_pixels(D6_ROWS, D6_TABLE, D6_BACKGROUND, D6_GREEN)
    (out / "d4.bmp").write_bytes(bmp_bytes(d4, D4_TABLE, 8))
    (out / "d6.bmp").write_bytes(bmp_bytes(d6, D6_TABLE, 4))
    for scale in (2, 3):
        d4 = scaled_face_pixels(in_triangle, scale, D4_TABLE, D4_BACKGROUND, D4_GREEN)
        d6 = scaled_face_pixels(in_square, scale, D6_TABLE, D6_BACKGROUND, D6_GREEN)
        (out / f"d4@{scale}x.bmp").write_bytes(bmp_bytes(d4, D4_TABLE, 8))
        (out / f"d6@{scale}x.bmp").write_bytes(bmp_bytes(d6, D6_TABLE, 4))


if __name__ == "__main__":
    main()
