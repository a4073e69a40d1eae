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

logo@2x.bmp (800 x 200) and logo@3x.bmp (1200 x 300) are the same design
drawn at twice and three times the resolution, for screens that the
program scales by 2 or 3.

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


def shade(x, y, scale=1):
    """The ellipse's colour at pixel (x, y) of the picture drawn at scale
    times the resolution, or black outside it."""
    px, py = (x + 0.5) / scale, (y + 0.5) / scale
    if ((px - CENTRE_X) / RADIUS_X) ** 2 + ((py - CENTRE_Y) / RADIUS_Y) ** 2 > 1.0:
        return (0, 0, 0)
    # Distance from the highlight, flattened like the ellipse, 0 at the
    # highlight and 1 well before the rim, so most of the face is plain green.
    reach = (((px - HIGHLIGHT_X) / (RADIUS_X * 0.75)) ** 2
             + ((py - HIGHLIGHT_Y) / (RADIUS_Y * 1.5)) ** 2) ** 0.5
    t = min(reach, 1.0) ** 1.4
    return tuple(round(a + (b - a) * t) for a, b in zip(LILAC, GREEN))


def write_ppm(path, scale=1):
    width, height = WIDTH * scale, HEIGHT * scale
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (width, height))
        for y in range(height):
            out.write(bytes(channel for x in range(width) for channel in shade(x, y, scale)))


def script_font():
    listing = subprocess.run(["convert", "-list", "font"], capture_output=True, text=True).stdout
    names = {line.split(":", 1)[1].strip() for line in listing.splitlines()
             if line.strip().startswith("Font:")}
    return next(font for font in SCRIPT_FONTS if font in names)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    font = script_font()
    with tempfile.TemporaryDirectory() as work:
        for scale, name in ((1, "logo.bmp"), (2, "logo@2x.bmp"), (3, "logo@3x.bmp")):
            target = os.path.join(here, name)
            base = os.path.join(work, "ellipse.ppm")
            write_ppm(base, scale)
            subprocess.run(["convert", base, "-font", font, "-pointsize", str(92 * scale),
                            "-fill", "white", "-gravity", "center",
                            "-annotate", "+0+%d" % (2 * scale), "Pipscast",
                            "-type", "TrueColor", "BMP3:" + target], check=True)
            print(target)


if __name__ == "__main__":
    main()
