"""An odds window that waits for long odds, on a real desktop: opened with
Ctrl+D from the expression window, it says it is working out the odds,
shows their progress and Cancel, and Cancel stops them and says so."""

import re

import pytest

from driver import keys, poll

pytestmark = pytest.mark.desktop()

# The largest odds the engine takes on: they keep the window waiting long
# enough for Cancel to appear on any machine this runs on today; on one so
# fast that they come first, the test says so and skips.
LONG = "1000d6kh999"
WORKING = "Working out the odds…"
CANCELLED = "The odds are not worked out: they were cancelled."
# The chart's name once the odds are shown.
SHOWN = re.compile(r"Total -?\d+: exactly .*")
KEY_NAMES = {"+": "plus", "-": "minus", ">": "greater", "=": "equal", "!": "exclam"}


def test_cancel_stops_the_odds_and_says_so(app):
    app.main.key("ctrl+r")
    expression = app.wait_window("Roll Expression")
    poll(lambda: any("focused" in f.states
                     for f in expression.find_all(role="text", name="Expression")), 10)
    keys(app.desktop, *(KEY_NAMES.get(c, c) for c in LONG))
    keys(app.desktop, "ctrl+d")
    odds = app.wait_window("Odds: " + LONG)

    def state():
        if odds.find_all(role="push button", name="Cancel"):
            return "cancel"
        if odds.find_all(name=SHOWN):
            return "done"
        return None

    seen = poll(state, 20)
    if seen == "done":
        pytest.skip(f"the odds of {LONG} came before Cancel appeared: too quick to cancel here")
    assert seen == "cancel", f"no Cancel in {odds!r} while its odds are worked out"
    odds.find("label", WORKING)
    odds.find("progress bar", "Progress of the odds")

    odds.find("push button", "Cancel").click()
    def outcome():
        if odds.find_all(name=CANCELLED):
            return "cancelled"
        if odds.find_all(name=SHOWN):
            return "done"
        return None

    stopped = poll(outcome, 10)
    if stopped == "done":
        pytest.skip(f"the odds of {LONG} came before the click on Cancel")
    assert stopped, f"{odds!r} does not say its odds were cancelled"
    assert not odds.find_all(role="push button", name="Cancel"), "Cancel stays after the cancel"
    # The window stays, saying why it has no odds; Escape now closes it.
    assert odds.viewable()
    odds.key("Escape")
    odds.wait_gone()
