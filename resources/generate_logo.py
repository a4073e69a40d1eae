#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the About window's logo (logo.bmp): 400 x 100 pixels, 24 bits, on a
black background a wide green ellipse shaded from a lilac highlight at its
top centre to a plain middle green, with "Pipscast" written across it in
large white script. The ellipse is drawn here with Python's standard
library; the lettering is set by ImageMagick's convert, in a chancery
script when fonts-urw-base35 is installed, else in an italic serif.

The background must stay pure black and nothing inside the ellipse may be:
the window keys out the colour of the bottom-left pixel.

The picture it writes is the Pipscast developers' own work, under the
project's MIT licence (see LICENSE).
"""

import os
import subprocess
import tempfile

WIDTH, HEIGHT = 400, 100
CENTRE_X, CENTRE_Y = 199.5, 49.5
RADIUS_X, RADIUS_Y = 197.0, 47.0
HIGHLIGHT_X, HIGHLIGHT_Y = 199.5, 6.0
LILAC = (204, 170, 238)
GREEN = (0, 150, 40)
SCRIPT_FONTS = ["Z003-MediumItalic", "Z003-Medium-Italic", "Liberation-Serif-Bold-Italic",
                "DejaVu-Serif-Bold-Italic"]


def shade(x, y):
    """The ellipse's colour at pixel (x, y), or black outside it."""
    px, py = x + 0.5, y + 0.5
    if ((px - CENTRE_X) / RADIUS_X) ** 2 + ((py - CENTRE_Y) / RADIUS_Y) ** 2 > 1.0:
        return (0, 0, 0)
    # Distance from the highlight, flattened like the ellipse, 0 at the
    # highlight and 1 well before the rim, so most of the face is plain green.
    reach = (((px - HIGHLIGHT_X) / (RADIUS_X * 0.75)) ** 2
             + ((py - HIGHLIGHT_Y) / (RADIUS_Y * 1.5)) ** 2) ** 0.5
    t = min(reach, 1.0) ** 1.4
    return tuple(round(a + (b - a) * t) for a, b in zip(LILAC, GREEN))


def write_ppm(path):
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (WIDTH, HEIGHT))
        for y in range(HEIGHT):
            out.write(bytes(channel for x in range(WIDTH) for channel in shade(x, y)))


def script_font():
    listing = subprocess.run(["convert", "-list", "font"], capture_output=True, text=True).stdout
    names = {line.split(":", 1)[1].strip() for line in listing.splitlines()
             if line.strip().startswith("Font:")}
    return next(font for font in SCRIPT_FONTS if font in names)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "logo.bmp")
    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "ellipse.ppm")
        write_ppm(base)
        subprocess.run(["convert", base, "-font", script_font(), "-pointsize", "92",
                        "-fill", "white", "-gravity", "center", "-annotate", "+0+2", "Pipscast",
                        "-type", "TrueColor", "BMP3:" + target], check=True)
    print(target)


if __name__ == "__main__":
    main()
