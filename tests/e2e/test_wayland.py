"""The program in a Wayland session: a headless weston whose XWayland
offers an X display too. Left to itself the program runs on XWayland, where
the main window's frame lands at its designed place, 43,63, and the restore
message is answered; with no X display, or one that nothing serves, it runs
natively on Wayland rather than give up; and a platform that the user chose
is used as it is."""

import os
import time

import pytest

import layout
from driver import RESTORE_OK, poll

pytestmark = pytest.mark.desktop(weston=True, sound=True)

# weston draws a shadow around every frame it decorates: the window that
# its window manager puts around a client reaches this far beyond the frame
# on each side.
WESTON_SHADOW = 32


def x_windows_of(desktop, pid):
    return desktop.run(["xdotool", "search", "--pid", str(pid)]).stdout.split()


def restore_answers(app):
    return poll(lambda: app.restore_call() == RESTORE_OK, 20)


def test_both_displays_offered(desktop):
    assert desktop.env.get("DISPLAY") and desktop.env.get("WAYLAND_DISPLAY")


def test_on_xwayland_at_its_place(launch):
    app = launch()
    main = app.wait_main()
    # The window manager may map the window before it moves it.
    expected = layout.MAIN_FRAME_POS
    poll(lambda: (main.parent().client_geometry().x + WESTON_SHADOW,
                  main.parent().client_geometry().y + WESTON_SHADOW) == expected, 15)
    client = main.client_geometry()
    wm_frame = main.parent().client_geometry()
    left = client.x - wm_frame.x
    right = wm_frame.x + wm_frame.w - client.x - client.w
    bottom = wm_frame.y + wm_frame.h - client.y - client.h
    assert left == right == bottom and left > WESTON_SHADOW, (
        f"the decoration is as wide on the left, right and bottom ({left} {right} {bottom})"
    )
    assert (wm_frame.x + WESTON_SHADOW, wm_frame.y + WESTON_SHADOW) == layout.MAIN_FRAME_POS
    assert client.w == layout.MAIN_WIDTH
    assert app.restore_call() == RESTORE_OK
    app.stop()


def test_without_an_x_display_natively_on_wayland(desktop, launch):
    app = launch(env={"DISPLAY": None})
    assert restore_answers(app), f"it runs and answers the restore message\n{app.stderr()}"
    time.sleep(1)
    assert app.running(), "it keeps running"
    assert x_windows_of(desktop, app.pid) == [], "it has no X window"
    app.stop()


def test_with_a_display_nothing_serves_on_wayland(desktop, launch):
    stale = 4242
    while os.path.exists(f"/tmp/.X11-unix/X{stale}"):
        stale += 1
    app = launch(env={"DISPLAY": f":{stale}"})
    assert restore_answers(app), f"it runs on Wayland all the same\n{app.stderr()}"
    app.stop()


def test_the_users_choice_wins(desktop, launch):
    app = launch(env={"QT_QPA_PLATFORM": "wayland"})
    assert restore_answers(app), f"asked for wayland, it runs\n{app.stderr()}"
    assert x_windows_of(desktop, app.pid) == [], "it opens no X window though X is there"
    app.stop()
