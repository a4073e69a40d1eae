"""The statistics window on a real desktop, by the keys alone: rolls made
with Enter, Ctrl+L from the main window and from a results window, the
figures copied with Ctrl+C as another program reads them, and Escape."""

import re

import pytest

from driver import clipboard, keys, poll

pytestmark = pytest.mark.desktop(sound=True)

TITLE = "Statistics"


def rows(text, header):
    """The lines of the copied text from header up to the next blank or
    header line."""
    lines = text.splitlines()
    start = lines.index(header) + 1
    out = []
    for line in lines[start:]:
        if not line or line.split("\t")[0] in ("roll", "fairness", "luck", "luckiest"):
            break
        out.append(line.split("\t"))
    return out


def test_statistics_by_the_keys(app, desktop):
    # Four d6 rolled with Enter from the main window; each opens a results
    # window over it.
    # Each results window is waited for before the next Enter: one still
    # being mapped would take the main window's key for itself.
    for count in range(1, 5):
        app.main.key("Return")
        assert app.wait_count("Rolling d6", count, 10), f"{count} results windows"
    results = app.windows("Rolling d6")[-1]

    # Ctrl+L from a results window opens the one statistics window.
    results.key("ctrl+l")
    window = app.wait_window(TITLE)
    # Found by their spoken names, as a screen reader finds them.
    window.find(None, "Kinds of dice")
    window.find(None, "Percentile of every roll, oldest first")
    window.find("push button", "Copy")
    window.find(None, "d6")

    window.key("ctrl+c")
    assert poll(lambda: clipboard(desktop).startswith("die\tface\tcount\texpected\n"), 5), (
        f"the figures on the clipboard, not {clipboard(desktop)!r}"
    )
    text = clipboard(desktop)
    faces = rows(text, "die\tface\tcount\texpected")
    assert [row[:2] for row in faces] == [["d6", str(face)] for face in range(1, 7)]
    assert sum(int(row[2]) for row in faces) == 4, "every die drawn counts once"
    assert {row[3] for row in faces} == {"0.666667"}
    rolls = rows(text, "roll\ttotal\tpercentile")
    assert len(rolls) == 4, rolls
    for caption, total, percentile in rolls:
        assert caption == "Rolling d6"
        # A d6 showing t sits at (t - 1/2) / 6 of its odds.
        assert float(percentile) == pytest.approx((int(total) - 0.5) / 6 * 100, abs=1e-3)
    assert "\nfairness\td6\ttoo few dice for the test\n" in text
    # Four rolls are too few for a verdict on the luck.
    assert "\nluck\ttoo few rolls for the test\n" in text

    # Escape closes it; Ctrl+L from the main window brings it back, and a
    # roll made meanwhile is in it.
    window.key("Escape")
    assert window.wait_gone(), "Escape closes the window"
    app.main.key("Return")
    assert app.wait_count("Rolling d6", 5, 10)
    app.main.key("ctrl+l")
    window = app.wait_window(TITLE)
    assert app.window_count(TITLE) == 1
    window.key("ctrl+c")
    assert poll(lambda: len(rows(clipboard(desktop), "roll\ttotal\tpercentile")) == 5, 5), (
        clipboard(desktop)
    )


def test_odds_of_an_expressions_negative_roll_by_enter(launch):
    """On a program of its own, one roll of an expression with a negative
    total: Enter on the luckiest roll opens the expression's odds with that
    total chosen."""
    fresh = launch()
    fresh.wait_main()
    try:
        fresh.main.key("ctrl+r")
        expression = fresh.wait_window("Roll Expression")
        poll(lambda: expression.focused() is not None
             and expression.focused().name == "Expression", 10)
        keys(fresh.desktop, "1", "d", "4", "minus", "1", "0", "Return")
        keys(fresh.desktop, "ctrl+c")
        line = poll(lambda: re.fullmatch(r"1d4-10: [1-4] = (-\d+)", clipboard(fresh.desktop)), 10)
        assert line, f"a roll line of 1d4-10, not {clipboard(fresh.desktop)!r}"
        total = line.group(1)

        expression.key("ctrl+l")
        window = fresh.wait_window(TITLE)
        # From the kinds of dice past the faces' chart to the luck's list.
        window.key("Tab", "Tab")
        window.key("Return")
        odds = fresh.wait_window("Odds: 1d4-10")
        chosen = odds.find("spin button", "Chosen total")
        assert poll(lambda: odds.find("spin button", "Chosen total").value == float(total), 5), (
            f"the rolled total {total} chosen, not {chosen.value}")
    finally:
        fresh.stop()
