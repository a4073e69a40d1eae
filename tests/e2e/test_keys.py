"""The places where a key or a click could catch the user out, on a real
desktop: a command line that changes nothing, Enter after the set-up rules
disabled the focused control, the menu bar's own Enter after Alt and F10,
and a double click on the closing window's link."""

import time

import pytest

import layout
from driver import Rect, keys, poll, screen_windows, screenshot

pytestmark = pytest.mark.desktop(sound=True)

OPTIONS = ["-qwindowtitle", "Other", "-reverse", "-style", "windows",
           "-qwindowgeometry", "500x400+300+300", "-title", "Other"]
BLUE = (0, 0, 255)


def popups(desktop):
    return len(screen_windows(desktop))


def client_picture(app, window):
    """The client area as shown while the window is active."""
    window.activate()
    time.sleep(0.5)
    app.wait_idle()
    return screenshot(app.desktop, window.client_geometry())


def differences_outside(a, b, hole):
    """Pixels that differ between two pictures of one size, leaving out the
    box hole (client coordinates): the count box, whose text cursor blinks."""
    assert (a.width, a.height) == (b.width, b.height), "the pictures' sizes differ"
    count = 0
    for y in range(a.height):
        for x in range(a.width):
            if hole.x <= x < hole.x + hole.w and hole.y <= y < hole.y + hole.h:
                continue
            if a.pixel(a.origin[0] + x, a.origin[1] + y) != b.pixel(b.origin[0] + x,
                                                                      b.origin[1] + y):
                count += 1
    return count


def others(app):
    return [w for w in app.windows() if w != app.main]


# --- a command line changes nothing ---------------------------------------------


def test_a_command_line_changes_nothing(app, launch):
    menu = app.main.menu_height(layout.MAIN_BODY_HEIGHT)
    hole = Rect(90, menu + 32, 73, 26)
    plain = client_picture(app, app.main)

    other = launch(args=OPTIONS)
    known = {app.main.wid}
    second = poll(lambda: [w for w in other.windows() if w.wid not in known], 20)
    assert second, f"with options the main window appears; it shows {other.describe_windows()}"
    window = second[0]
    try:
        assert window.title == "Pipscast", "with options the title bar still reads Pipscast"
        assert window.wait_frame_at(*layout.MAIN_FRAME_POS) == layout.MAIN_FRAME_POS
        assert window.client_geometry().size == app.main.client_geometry().size
        assert differences_outside(plain, client_picture(other, window), hole) == 0, (
            "the window looks exactly as without options")
        assert other.window_count("Other") == 0, "no window is titled Other"
    finally:
        other.stop()


# --- Enter after the set-up rules disabled the focused control --------------------


def enter_rolls(app, title):
    app.main.key("Return")
    window = app.wait_window(title)
    window.close()
    assert window.wait_gone()
    assert app.running(), "the program still runs"
    assert others(app) == [], "and shows no other window"


def test_enter_after_d100_disabled_the_adjustment(app):
    app.main.activate()
    app.main.find("spin button", "Adjust total by").click(fx=0.25)
    app.main.find("radio button", "d100").click()
    enter_rolls(app, "Rolling d100")


def test_enter_after_d8_disabled_the_selector(app):
    # Count 2 by the count box's up arrow, into the ignoring selector, then d8.
    app.main.activate()
    app.main.find("spin button", "Number to roll").click(fx=0.92, fy=0.25)
    app.main.find("text", "Ignoring").click(fx=0.25)
    app.main.find("radio button", "d8").click()
    enter_rolls(app, "Rolling d8")


# --- the menu bar keeps its Enter ----------------------------------------------------


def test_after_alt_enter_opens_the_menu(app, desktop):
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    quiet = popups(desktop)
    app.main.key("alt")
    time.sleep(0.5)
    assert popups(desktop) <= quiet, "Alt opens no menu by itself"
    app.main.key("Return")
    assert poll(lambda: popups(desktop) > quiet, 5), "after Alt, Enter opens the menu"
    time.sleep(0.5)
    assert others(app) == [], "and rolls nothing"
    keys(desktop, "Escape", "Escape")
    assert poll(lambda: popups(desktop) <= quiet, 5), "Esc closes it"


def test_f10_opens_the_first_menu(app, desktop):
    quiet = popups(desktop)
    app.main.key("F10")
    assert poll(lambda: popups(desktop) > quiet, 5), "F10 opens the first menu"
    keys(desktop, "Escape")
    assert poll(lambda: popups(desktop) <= quiet, 5), "Esc closes it"
    keys(desktop, "Return")
    assert poll(lambda: popups(desktop) > quiet, 5), (
        "the menu bar kept the keyboard: Enter opens the menu again")
    time.sleep(0.5)
    assert others(app) == [], "and rolls nothing"
    keys(desktop, "Escape", "Escape")
    poll(lambda: popups(desktop) <= quiet, 5)


def test_back_in_the_count_box_enter_rolls(app):
    # A die of its own, whatever an earlier test chose.
    app.main.activate()
    app.main.find("radio button", "d10").click()
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    enter_rolls(app, "Rolling d10")


# --- one double click on the link opens the address once ---------------------------


def test_double_click_on_the_link_opens_it_once(app, desktop):
    app.main.close()
    # The one window titled Pipscast besides the main window.
    closing = [app.wait_window("Pipscast")]
    window = closing[0]
    app.wait_idle()
    client = window.client_geometry()
    link = screenshot(desktop).find_colour(client, BLUE, fuzz=0.2)
    assert link, "the closing window shows a blue link"
    window.hover(link.x - client.x + link.w // 2, link.y - client.y + link.h // 2)
    desktop.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], timeout=10)

    def lines():
        try:
            return [l for l in desktop.browser_log.read_text().splitlines() if l.strip()]
        except FileNotFoundError:
            return []

    assert poll(lambda: len(lines()) >= 1, 10), "a double click on the link runs the browser"
    time.sleep(2)
    assert len(lines()) == 1, "once"
    # Past the double-click interval, a click of its own.
    time.sleep(1)
    desktop.run(["xdotool", "click", "1"], timeout=10)
    assert poll(lambda: len(lines()) == 2, 10), "a single click after it opens it again"
    assert window.viewable(), "the closing window stays open"
    window.key("space")
    assert app.wait_exit(10) == 0, "the program ends with exit code 0"
