"""The program as a whole on a real desktop: the main window at start-up, its
keys, the About window, the restore message over the session bus, two copies
side by side, and both ways out through the closing window."""

import re
import time
from pathlib import Path

import pytest

import layout
from driver import RESTORE_OK, Rect, active_window, poll, screen_windows, screenshot

pytestmark = pytest.mark.desktop(sound=True)

SOURCE = Path(__file__).resolve().parents[2]


def popups_above(desktop, count, timeout=5):
    """True once more windows than count are shown on the screen: an open
    menu or a tooltip is a window of its own that bypasses the window
    manager."""
    return bool(poll(lambda: len(screen_windows(desktop)) > count, timeout))


def open_file_menu(app, desktop):
    quiet = len(screen_windows(desktop))
    app.main.find("menu item", "File").click()
    return popups_above(desktop, quiet)


def odd_answer(answer):
    return answer == RESTORE_OK or "Error" in answer


# --- start-up ---------------------------------------------------------------


def test_only_the_main_window_at_start(app):
    assert app.describe_windows() == ["normal 'Pipscast'"]
    assert app.main.title == "Pipscast"


def test_main_window_place_and_size(app):
    assert app.main.frame_geometry().pos == layout.MAIN_FRAME_POS
    client = app.main.client_geometry()
    assert client.w == layout.MAIN_WIDTH
    # The client area holds the menu bar above the set-up area; whatever the
    # menu bar's height, every position below is offset by it.
    menu = app.main.menu_height(layout.MAIN_BODY_HEIGHT)
    assert 12 <= menu <= 40, f"a menu bar of plausible height above the set-up, not {menu}"


def test_main_window_cannot_be_resized_or_maximised(app):
    client = app.main.client_geometry()
    hints = app.main.normal_hints()
    assert hints["min"] == client.size
    assert hints["max"] == client.size
    actions = app.main.allowed_actions()
    assert "MINIMIZE" in actions
    assert "CLOSE" in actions
    assert "MAXIMIZE" not in actions and "MAXIMIZE_HORZ" not in actions


def test_main_window_icon(app):
    assert (32, 32) in app.main.icon_sizes()


def test_restore_answered_at_start(app):
    assert app.restore_call() == RESTORE_OK


def test_tooltip_over_roll(app, desktop):
    quiet = len(screen_windows(desktop))
    app.main.find("push button", "Roll d6").hover()
    assert popups_above(desktop, quiet), "a tooltip shows over the Roll button"
    desktop.run(["xdotool", "mousemove", 1200, 1000])
    poll(lambda: len(screen_windows(desktop)) <= quiet, 5)


# --- keys -------------------------------------------------------------------


def test_ctrl_f_and_ctrl_o_open_nothing(app, desktop):
    before = sorted(screen_windows(desktop))
    app.main.key("ctrl+f")
    time.sleep(0.5)
    app.main.key("ctrl+o")
    time.sleep(0.5)
    assert sorted(screen_windows(desktop)) == before


def test_click_on_file_opens_its_menu(app, desktop):
    # The same comparison as above does see a menu that opens.
    quiet = len(screen_windows(desktop))
    assert open_file_menu(app, desktop)
    app.main.key("Escape")
    assert poll(lambda: len(screen_windows(desktop)) <= quiet, 5), "Esc closes it"


# --- About ------------------------------------------------------------------


@pytest.fixture(scope="module")
def about_shot(app, desktop):
    """The About window, opened from the File menu: Up goes to its last
    item, About. Its client area and a screenshot."""
    assert open_file_menu(app, desktop)
    app.main.key("Up", "Return")
    about = app.wait_window("Pipscast")
    app.wait_idle()  # painted
    return about, about.client_geometry(), screenshot(desktop)


def test_about_window_place_and_size(app, about_shot):
    about, client, _ = about_shot
    assert about.frame_geometry().pos == layout.ABOUT_FRAME_POS
    assert client.size == layout.ABOUT_CLIENT_SIZE
    assert app.restore_call() == RESTORE_OK, "the restore message is answered while About is up"


def test_about_logo(about_shot):
    _, client, shot = about_shot
    background = shot.pixel(client.x + 5, client.y + 232)
    assert background != (0, 0, 0), "the About window's background is not black"
    for x, y in ((1, 1), (398, 1), (1, 98), (398, 98)):
        assert shot.pixel(client.x + x, client.y + y) == background, (
            f"the logo's corner at {x},{y} shows the background"
        )
    assert shot.pixel(client.x + 200, client.y + 50) != background, "the logo's middle is drawn"


def test_about_again_the_same(app, desktop, about_shot):
    about, client, shot = about_shot
    about.key("Return")
    assert about.wait_gone(), "OK, which has the focus, closes the About window"

    assert open_file_menu(app, desktop)
    app.main.key("Up", "Return")
    again = app.wait_window("Pipscast")
    app.wait_idle()
    assert again.frame_geometry().pos == layout.ABOUT_FRAME_POS
    again_client = again.client_geometry()
    changed = screenshot(desktop, again_client).differences(shot.crop(client))
    assert changed == 0, "About shows the same content, pixel for pixel"
    again.key("space")
    assert again.wait_gone(), "the space bar presses OK"


# --- Enter rolls ------------------------------------------------------------


def test_enter_in_the_count_box_rolls(app):
    assert app.describe_windows() == ["normal 'Pipscast'"], "after About only the main window"
    # The box's text field, left of its arrows, takes the click without
    # changing the value.
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    app.main.key("Return")
    results = app.wait_window("Rolling d6")
    assert app.window_count("Rolling d6") == 1
    results.close()
    results.wait_gone()


# --- the restore message ----------------------------------------------------


def test_restore_shows_a_minimised_window(app, desktop):
    app.main.minimize()
    # The window manager marks the state after the window is hidden.
    assert poll(lambda: "HIDDEN" in app.main.state, 5), "the main window is minimised"
    assert app.restore_call() == RESTORE_OK
    assert poll(app.main.viewable, 5), "the main window is shown again"
    assert poll(lambda: active_window(desktop) == app.main.wid, 5), (
        "the main window is the active window"
    )
    assert poll(lambda: "HIDDEN" not in app.main.state, 5), (
        "the main window is no longer minimised"
    )


@pytest.mark.parametrize(
    "args",
    [("42",), ("'text'", "7"), ("@as []",)],
    ids=["a number", "a text and a number", "an empty list"],
)
def test_restore_with_odd_arguments(app, args):
    answer = app.restore_call(*args).splitlines()[-1]
    assert odd_answer(answer), f"0 or a bus error, not {answer!r}"


def test_unknown_method_and_running_on(app):
    assert "Error" in app.bus_call("NoSuchMethod")
    assert app.running(), "the program runs on after odd calls"
    assert app.restore_call() == RESTORE_OK


# --- a second copy ----------------------------------------------------------


@pytest.fixture(scope="module")
def second(launch):
    copy = launch()
    copy.wait_main()
    return copy


def test_second_copy_beside_the_first(app, second, desktop):
    assert app.running(), "the first copy runs on beside the second"
    assert app.main != second.main, "the copies have windows of their own"
    names = desktop.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"]
    ).stdout
    assert f"'{app.bus_name}'" in names
    assert f"'{second.bus_name}'" in names


def test_restore_brings_the_first_copy_to_the_front(app, second, desktop):
    # The second copy's window lies over the first: the restore message
    # brings the first to the front without it having been minimised.
    assert app.restore_call() == RESTORE_OK
    assert poll(lambda: active_window(desktop) == app.main.wid, 5), "and the first comes to the front"


# --- leaving ----------------------------------------------------------------


def test_exit_button_through_the_closing_window(app, second):
    second.main.activate()
    second.main.find("push button", "Exit").click()
    closing = second.wait_window("Pipscast")
    assert closing.frame_geometry() == Rect(*layout.CLOSING_FRAME)
    closing.key("space")
    assert second.wait_exit(10) == 0, "the program ends after the closing window's Exit"
    assert app.running(), "the first copy runs on"


def test_title_bar_close_and_the_makers_link(app, desktop):
    app.main.close()
    closing = app.wait_window("Pipscast")
    assert app.window_count() == 2, "the closing window is the only other window"
    assert closing.frame_geometry() == Rect(*layout.CLOSING_FRAME)
    assert app.restore_call() == RESTORE_OK, "the restore message is answered while it is up"

    client = closing.client_geometry()
    # A window just mapped may not be painted yet.
    link = poll(lambda: screenshot(desktop, client).find_colour(client, (0, 0, 255), fuzz=0.2), 5)
    assert link is not None, "the closing window shows a blue link"
    x, y = link.centre
    closing.click(x - client.x, y - client.y)
    assert poll(lambda: desktop.browser_log.exists() and desktop.browser_log.read_text(), 10), (
        "a click on the link runs the browser"
    )
    address = desktop.browser_log.read_text().splitlines()[0]
    assert re.fullmatch(r"https?://\S+", address)
    known = set()
    for source in (p for p in (SOURCE / "src/app").rglob("*") if p.is_file()):
        known |= set(re.findall(r'"(https?://[^"]+)"', source.read_text(errors="replace")))
    if known:
        assert address in known, "the maker's address from the program's source"
    # Past the double-click interval, so that this is a click of its own.
    time.sleep(1)
    closing.click(x - client.x, y - client.y)
    assert poll(lambda: len(desktop.browser_log.read_text().splitlines()) == 2, 10), (
        "a second click opens it again"
    )
    assert closing.viewable(), "the closing window stays open"
    closing.key("space")
    assert app.wait_exit(10) == 0, "the program ends after the closing window's Exit"
