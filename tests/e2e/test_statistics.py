"""The statistics window on a real desktop, by the keys alone: rolls made
with Enter, Ctrl+L from the main window and from a results window, the
figures copied with Ctrl+C as another program reads them, and Escape."""

import pytest

from driver import clipboard, poll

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
    for _ in range(4):
        app.main.key("Return")
    assert app.wait_count("Rolling d6", 4, 10), "four results windows"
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
    assert "\nluck\t" in text and "Consistent with fair dice (p = " in text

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
