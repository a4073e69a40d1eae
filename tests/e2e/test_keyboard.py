"""The keyboard and a screen reader's actions on a real desktop, through the
real AT-SPI bus: a die chosen by the Toggle action rolls on Enter, Shift+F10
and the Menu key open the focused control's context menu where it is and
Escape closes only that menu, and the history and odds windows are walked
with Tab, answer Enter and close on Escape."""

import re
import time

import pytest

from driver import Window, clipboard, keys, poll, screen_windows, set_clipboard

pytestmark = pytest.mark.desktop(sound=True)

MENU_KEYS = ["shift+F10", "Menu"]


def stop_of(window):
    """What a Tab stop is called: a table's cell counts as its table."""
    node = window.focused()
    if node is None:
        return None
    if node.role in ("table cell", "table", "column header"):
        return "table"
    return node.name


def wait_stop(window, expected, timeout=5):
    poll(lambda: stop_of(window) == expected, timeout)
    return stop_of(window)


def popups(desktop):
    return len(screen_windows(desktop))


def open_menu(app, window, key, quiet):
    """Types key into window; the box on the screen of the menu that came
    up. A popup is no child of the application on the accessibility bus,
    so the menu is found as the X window it is."""
    before = set(screen_windows(app.desktop))
    window.key(key)
    assert poll(lambda: popups(app.desktop) > quiet, 5), f"{key} brought up a menu"
    new = [w for w in screen_windows(app.desktop) if w not in before]
    assert new, f"{key}: a menu window"
    return Window(app.desktop, new[0], app).client_geometry()


def close_menu(app, window, quiet):
    keys(app.desktop, "Escape")
    assert poll(lambda: popups(app.desktop) <= quiet, 5), "Escape closed the menu"


def near(box, control, slack=12):
    """True when box's corner lies on control (an Accessible's extents)."""
    return (control.x - slack <= box.x <= control.x + control.w + slack
            and control.y - slack <= box.y <= control.y + control.h + slack)


# --- a die chosen by a screen reader ------------------------------------------


def test_die_buttons_offer_press_and_toggle(app):
    for sides in (4, 6, 8, 10, 12, 20, 100):
        die = app.main.find("radio button", f"d{sides}")
        assert "Toggle" in die.actions and "Press" in die.actions, f"d{sides}: {die.actions}"


def test_toggle_on_d20_then_enter_rolls_d20(app):
    app.main.find("radio button", "d20").do("Toggle")
    assert app.main.find("push button", "Roll d20"), "the Roll button follows the die"
    checked = [n.name for n in app.main.find_all("radio button") if "checked" in n.states]
    assert checked == ["d20"], "the d20 button alone shows down"
    app.main.key("Return")
    window = app.wait_window("Rolling d20")
    window.close()
    assert window.wait_gone()


def test_press_on_d4_then_enter_rolls_d4(app):
    app.main.find("radio button", "d4").do("Press")
    checked = poll(lambda: [n.name for n in app.main.find_all("radio button")
                            if "checked" in n.states] == ["d4"], 5)
    assert checked, "the d4 button alone shows down"
    app.main.key("Return")
    window = app.wait_window("Rolling d4")
    window.close()
    assert window.wait_gone()


# --- a die chosen from the keyboard alone --------------------------------------------


DIGITS = {"d4": 1, "d6": 2, "d8": 3, "d10": 4, "d12": 5, "d20": 6, "d100": 7}


def checked_dice(app):
    return [n.name for n in app.main.find_all("radio button") if "checked" in n.states]


@pytest.fixture
def same_die(app):
    """The die chosen before the test is chosen again after it, by its key."""
    before = checked_dice(app)
    yield
    app.main.key(f"ctrl+{DIGITS[before[0]]}")
    assert poll(lambda: checked_dice(app) == before, 5)


def test_ctrl_digits_choose_the_dice(app, same_die):
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    for digit, sides in ((6, 20), (1, 4), (7, 100), (5, 12)):
        app.main.key(f"ctrl+{digit}")
        assert poll(lambda: checked_dice(app) == [f"d{sides}"], 5), (
            f"Ctrl+{digit}: d{sides} alone down, not {checked_dice(app)}")
        assert app.main.find("push button", f"Roll d{sides}")
    app.main.key("Return")
    window = app.wait_window("Rolling d12")
    window.close()
    assert window.wait_gone()


def test_die_submenu_of_the_context_menu(app, desktop, same_die):
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    quiet = popups(desktop)
    # The Die submenu is the menu's last item; d10 is its fourth.
    open_menu(app, app.main, "Menu", quiet)
    keys(desktop, "Up", "Right", "Down", "Down", "Down", "Return")
    assert poll(lambda: popups(desktop) <= quiet, 5), "the menus closed"
    assert poll(lambda: checked_dice(app) == ["d10"], 5), checked_dice(app)
    assert app.main.find("push button", "Roll d10")


# --- context menus by keyboard ----------------------------------------------------


@pytest.mark.parametrize("key", MENU_KEYS)
def test_menu_keys_in_the_main_window(app, desktop, key):
    count = app.main.find("spin button", "Number to roll")
    count.click(fx=0.25)
    quiet = popups(desktop)
    box = open_menu(app, app.main, key, quiet)
    assert near(box, count.extents), f"the menu opens at the count box ({box} by {count.extents})"
    close_menu(app, app.main, quiet)
    time.sleep(0.3)
    assert app.windows() == [app.main], "Escape closed the menu and nothing else"
    assert stop_of(app.main) == "Number to roll"


def test_the_main_windows_menu_by_key_holds_roll_history(app, desktop):
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    quiet = popups(desktop)
    open_menu(app, app.main, "Menu", quiet)
    keys(desktop, "Down", "Return")
    history = app.wait_window("Roll History")
    history.key("Escape")
    assert history.wait_gone()


@pytest.mark.parametrize("key", MENU_KEYS)
def test_menu_keys_on_the_selector_open_its_edit_menu(app, desktop, key):
    # Two dice let the selector take the keyboard.
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    keys(desktop, "Up")
    field = app.main.find("text", "Ignoring")
    field.click(fx=0.25)
    quiet = popups(desktop)
    box = open_menu(app, app.main, key, quiet)
    assert near(box, field.extents, slack=30), f"the menu opens at the field ({box})"
    # The edit menu: its last item, Select All, chosen by Up, selects the
    # field's text; the window's menu has no such item.
    keys(desktop, "Up", "Return")
    assert poll(lambda: popups(desktop) <= quiet, 5)
    assert app.windows() == [app.main]
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    keys(desktop, "Down")


@pytest.mark.parametrize("key", MENU_KEYS)
def test_menu_keys_in_a_results_window(app, desktop, key):
    # A chosen die stays chosen when pressed again.
    app.main.find("radio button", "d4").do("Press")
    assert app.main.find("push button", "Roll d4"), "the Roll button follows the die"
    app.main.key("Return")
    window = app.wait_window("Rolling d4")
    close = window.find("push button", "Close")
    assert "focused" in close.states, "Close has the keyboard at opening"
    quiet = popups(desktop)
    box = open_menu(app, window, key, quiet)
    assert near(box, close.extents)
    close_menu(app, window, quiet)
    assert window.viewable(), "Escape closed the menu, not the window"
    assert app.window_count("Rolling d4") == 1
    # Its first item is Copy Roll.
    set_clipboard(desktop, "not copied yet")
    open_menu(app, window, key, quiet)
    keys(desktop, "Down", "Return")
    assert poll(lambda: clipboard(desktop).startswith("Rolling d4: "), 5), "Copy Roll by keys"
    window.close()
    assert window.wait_gone()


def test_escape_in_the_main_window_does_nothing(app):
    app.main.key("Escape")
    time.sleep(0.5)
    assert app.windows() == [app.main]
    assert app.running()


# --- the history window -------------------------------------------------------------


@pytest.fixture(scope="module")
def history(app):
    """Two rolls (d4 then three d6 plus 2), then the history by Ctrl+H."""
    app.main.find("radio button", "d6").click()
    count = app.main.find("spin button", "Number to roll")
    count.click(fx=0.25)
    keys(app.desktop, "Up", "Up")
    app.main.find("spin button", "Adjust total by").click(fx=0.25)
    keys(app.desktop, "Up", "Up")
    app.main.key("Return")
    rolled = app.wait_window("Rolling 3xd6+2")
    rolled.close()
    assert rolled.wait_gone()
    app.main.key("ctrl+h")
    return app.wait_window("Roll History")


def test_history_opens_on_its_newest_row(app, history):
    assert wait_stop(history, "table") == "table"
    history.key("Return")
    again = app.wait_window("Rolling 3xd6+2")
    again.close()
    assert again.wait_gone()


@pytest.mark.parametrize("key, stops", [
    ("Tab", ["Roll Again", "Save As...", "Statistics...", "Close", "table"]),
    ("shift+Tab", ["Close", "Statistics...", "Save As...", "Roll Again", "table"]),
    ("ctrl+Tab", ["Roll Again", "Save As...", "Statistics...", "Close", "table"]),
])
def test_tab_walks_the_history(app, history, key, stops):
    history.activate()
    assert wait_stop(history, "table") == "table"
    seen = []
    for expected in stops:
        history.key(key)
        seen.append(wait_stop(history, expected))
    assert seen == stops


def test_menu_keys_in_the_history(app, desktop, history):
    for key in MENU_KEYS:
        quiet = popups(desktop)
        open_menu(app, history, key, quiet)
        close_menu(app, history, quiet)
        assert history.viewable(), f"{key}, Escape: the menu closed, not the window"
    # Its first item is Copy: the chosen row, the newest.
    set_clipboard(desktop, "not copied yet")
    open_menu(app, history, "shift+F10", popups(desktop))
    keys(desktop, "Down", "Return")
    assert poll(lambda: clipboard(desktop).startswith("Rolling 3xd6+2: "), 5), "Copy by keys"


def test_enter_on_a_history_button_presses_it(app, history):
    history.activate()
    history.key("Tab")
    assert wait_stop(history, "Roll Again") == "Roll Again"
    history.key("Return")
    again = app.wait_window("Rolling 3xd6+2")
    again.close()
    assert again.wait_gone()


def test_escape_closes_the_history(app, history):
    history.key("Escape")
    assert history.wait_gone(), "Escape closes the history window"
    assert app.main.viewable()


# --- the odds window ----------------------------------------------------------------


@pytest.fixture(scope="module")
def odds(app, history):
    # The set-up the history's rolls left in the main window.
    app.main.key("ctrl+d")
    return app.wait_window("Odds: Rolling 3xd6+2")


def test_odds_chart_speaks_the_chosen_total(app, odds):
    chart = odds.find("chart", re.compile(r"Total \d+: exactly .*, at least .*, at most .*"))
    assert "focused" in chart.states, "the chart has the keyboard at opening"
    total = int(re.match(r"Total (\d+)", chart.name).group(1))
    odds.key("Right")
    moved = poll(lambda: odds.find("chart", None).name.startswith(f"Total {total + 1}:"), 5)
    assert moved, "the chart's name follows the chosen total"


def test_tab_walks_the_odds(app, odds):
    stops = ["Chosen total", "Copy Table", "Close"]
    seen = []
    for expected in stops:
        odds.key("Tab")
        seen.append(wait_stop(odds, expected))
    assert seen == stops
    odds.key("Tab")
    assert poll(lambda: (stop_of(odds) or "").startswith("Total "), 5), "back to the chart"


def test_menu_keys_in_the_odds(app, desktop, odds):
    chart = odds.find("chart", None)
    for key in MENU_KEYS:
        odds.activate()
        quiet = popups(desktop)
        box = open_menu(app, odds, key, quiet)
        assert near(box, chart.extents), f"the menu opens on the chart ({box})"
        close_menu(app, odds, quiet)
        assert odds.viewable(), f"{key}, Escape: the menu closed, not the window"
    set_clipboard(desktop, "not copied yet")
    open_menu(app, odds, "Menu", popups(desktop))
    keys(desktop, "Down", "Return")
    assert poll(lambda: clipboard(desktop).startswith("total\tprobability"), 5), "Copy Table"


def test_escape_closes_the_odds(app, odds):
    odds.key("Escape")
    assert odds.wait_gone(), "Escape closes the odds window"
    assert app.main.viewable()
    assert app.running()
