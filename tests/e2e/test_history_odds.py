"""The roll history and the odds windows on a real desktop: Ctrl+H and Ctrl+D
from the main window and from a results window, the same items through the
context menus, one history window for the run, the odds table and the
history's lines read back from the real clipboard, and Save As refusing a
named pipe."""

import os
import re
import stat
import time

import pytest

import layout
from driver import active_window, clipboard, keys, poll, set_clipboard

pytestmark = pytest.mark.desktop(sound=True)

HISTORY = "Roll History"
ODDS_D6 = "Odds: Rolling d6"
ODDS_4D6 = "Odds: Rolling 4xd6 ignoring lowest roll"


def copy_from(window, key="ctrl+c"):
    """The clipboard once the key typed in window has changed it."""
    set_clipboard(window.desktop, "nothing yet")
    window.key(key)
    changed = poll(lambda: clipboard(window.desktop) != "nothing yet", 10)
    assert changed, f"{key} in {window!r} put nothing on the clipboard"
    return clipboard(window.desktop)


def choose_menu_item(desktop, number):
    """Chooses item number (from 1) of the context menu open under the
    pointer."""
    time.sleep(0.3)
    keys(desktop, *(["Down"] * number), "Return")


@pytest.fixture
def app(launch):
    """A program of its own for every test, on the module's desktop: each
    test opens the windows it needs (open_history, roll_four_d6)."""
    started = launch()
    started.wait_main()
    yield started
    started.stop()


def open_history(app):
    app.main.key("ctrl+h")
    history = app.wait_window(HISTORY)
    # Laid out and settled where the window manager put it before anything
    # clicks in it.
    app.wait_idle()
    return history


def roll_four_d6(app):
    """Rolls four d6 leaving out the lowest from a program just started:
    the count box, then the ignoring selector's text, where Down steps to
    the next entry. The results window."""
    app.main.activate()
    app.main.find("spin button", "Number to roll").click(fx=0.25)
    keys(app.desktop, "Up", "Up", "Up")
    app.main.find("text", "Ignoring").click()
    keys(app.desktop, "Down")
    app.main.key("Return")
    return app.wait_window("Rolling 4xd6")


# --- from the main window ---------------------------------------------------


def test_ctrl_h_in_the_main_window_opens_the_history(app):
    history = open_history(app)
    assert history.viewable()
    assert history.type == "normal", "the history is an ordinary window"


def test_ctrl_d_in_the_main_window_opens_the_odds_of_its_set_up(app):
    app.main.key("ctrl+d")
    odds = app.wait_window(ODDS_D6)
    assert odds.viewable()
    expected = "total\tprobability\n" + "".join(f"{t}\t0.166666666667\n" for t in range(1, 7))
    assert copy_from(odds).rstrip("\n") == expected.rstrip("\n"), (
        "Ctrl+C copies the odds table of one d6"
    )


def test_neither_key_rolls(app):
    open_history(app)
    app.main.key("ctrl+d")
    app.wait_window(ODDS_D6)
    app.wait_idle()
    assert app.window_count("Rolling d6") == 0


# --- from a results window ----------------------------------------------------


def test_roll_opens_the_results_window(app):
    results = roll_four_d6(app)
    assert results.viewable()


def test_ctrl_h_in_a_results_window_brings_the_history_to_the_front(app):
    history = open_history(app)
    results = roll_four_d6(app)
    results.key("ctrl+h")
    assert poll(lambda: active_window(app.desktop) == history.wid, 10), (
        "the history window is the active window"
    )
    assert app.window_count(HISTORY) == 1, "one history window"


def test_ctrl_d_in_a_results_window_opens_the_odds_of_its_roll(app):
    roll_four_d6(app).key("ctrl+d")
    odds = app.wait_window(ODDS_4D6)
    assert odds.viewable()
    table = copy_from(odds).rstrip("\n").split("\n")
    assert len(table) == 17, "a header and 16 totals"
    assert table[0] == "total\tprobability"
    assert table[1] == "3\t0.000771604938272", "3: 1 in 1296"
    assert table[11] == "13\t0.132716049383", "13: 172 in 1296"
    assert table[-1] == "18\t0.0162037037037", "18: 21 in 1296"


# --- the history's lines ------------------------------------------------------


def test_ctrl_c_copies_a_row_as_the_rolls_line(app):
    roll_four_d6(app)
    history = open_history(app)
    history.activate()
    # The top row: the newest roll, the four d6.
    history.find("table cell", re.compile(r"Rolling 4xd6 .*")).click()
    line = copy_from(history)
    assert re.fullmatch(
        r"Rolling 4xd6 ignoring lowest roll: (\[?[1-6]\]?, ){3}\[?[1-6]\]? = [0-9]+\n?", line
    ), line


# --- Save As ------------------------------------------------------------------


def test_save_as_refuses_a_named_pipe(app, desktop):
    # Save As waits for a roll to save.
    roll_four_d6(app)
    history = open_history(app)
    pipe = desktop.tmp / "rolls-pipe.csv"
    os.mkfifo(pipe)
    # A reader, so that a save that opened the pipe would neither wait nor go
    # unseen.
    reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    try:
        history.activate()
        history.find("push button", "Save As...").click()
        dialog = app.wait_window("Save Roll History")
        # The file name box has the keyboard when the dialog opens.
        dialog.key("ctrl+a")
        desktop.run(["xdotool", "type", "--delay", "20", str(pipe)], timeout=30)
        keys(desktop, "Return")
        # The dialog asks before choosing a name that exists.
        app.find("push button", re.compile(r"&?Yes")).click()
        box = poll(lambda: app.error_boxes(), 10)
        assert box, f"an error box; the program shows {app.describe_windows()}"
        expected = (f'Cannot save the roll history to "{pipe}": it is a named pipe (FIFO), '
                    "not a regular file.")
        assert app.find("label", expected, timeout=10)
        box[0].key("Return")
        assert box[0].wait_gone(), "OK closes the box"
        assert stat.S_ISFIFO(os.lstat(pipe).st_mode), "the pipe is still a pipe"
        assert os.read(reader, 1) == b"", "nothing was written into it"
        assert sorted(p.name for p in desktop.tmp.glob("*rolls-pipe*")) == ["rolls-pipe.csv"]
    finally:
        os.close(reader)
    assert app.window_count(HISTORY) == 1, "the history window stays"


# --- the context menus ----------------------------------------------------------


def test_roll_history_item_of_the_main_windows_context_menu(app):
    assert app.window_count(HISTORY) == 0, "no history window yet"
    # An empty spot of the main window, between the two panels.
    menu = app.main.menu_height(layout.MAIN_BODY_HEIGHT)
    app.main.activate()
    app.main.click(76, 240 + menu, button=3)
    choose_menu_item(app.desktop, 1)
    shown = app.wait_window(HISTORY)
    assert shown.viewable(), "Roll History... in the main window's context menu shows the history"


def test_odds_item_of_a_results_windows_context_menu(app):
    results = roll_four_d6(app)
    assert app.window_count(ODDS_4D6) == 0, "no odds window yet"
    results.activate()
    client = results.client_geometry()
    # Beside the Close button, on the window itself.
    results.click(320, client.h - 30, button=3)
    # Copy Roll, Roll History..., Odds...
    choose_menu_item(app.desktop, 3)
    shown = app.wait_window(ODDS_4D6)
    assert shown.viewable(), "Odds... in a results window's context menu shows its odds"
    assert app.running(), "the program still runs"
