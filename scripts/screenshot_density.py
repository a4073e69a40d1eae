#!/usr/bin/env python3
"""Takes the README's screenshot of the main window and a results window of
five d20 leaving out the highest and the lowest roll, on a private desktop
of the given density (Xft.dpi), cropped to the windows.

usage: screenshot_density.py EXE DPI OUTPUT.png
e.g.   screenshot_density.py build/default/games/pipscast 192 docs/screenshot-200.png
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from desktop import Desktop  # noqa: E402
from driver import App, Rect, keys, screenshot  # noqa: E402


def main():
    exe, dpi, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    factor = max(1, dpi // 96)
    desktop = Desktop(dpi=dpi, sound=True)
    try:
        app = App(desktop, exe)
        main_window = app.wait_main()
        # Places in the main window's 96-dpi design, below its menu bar: the
        # d20 button, the count box and the ignoring box.
        menu = main_window.menu_height(304 * factor)

        def click(x, y):
            main_window.click(x * factor, menu + y * factor)

        click(36, 231)
        click(110, 45)
        keys(desktop, "Up", repeat=4)
        click(120, 167)
        keys(desktop, "Down", repeat=3)
        click(110, 45)
        keys(desktop, "Return")
        results = app.wait_window("Rolling 5xd20")
        app.wait_idle(10)
        # What both windows cover, with the 96-dpi picture's margins.
        frames = [main_window.frame_geometry(), results.frame_geometry()]
        right = max(f.x + f.w for f in frames) + 10 * factor
        bottom = max(f.y + f.h for f in frames) + 10 * factor
        top = min(f.y for f in frames) - 20 * factor
        shot = screenshot(desktop, Rect(0, top, right, bottom - top))
        shot.save(output)
        print(output, results.frame_geometry())
        app.stop()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
