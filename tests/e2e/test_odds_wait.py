"""An odds window that waits for its odds, on a real desktop: opened with
Ctrl+D from the expression window, it says it is working out the odds,
shows their progress and Cancel, and Cancel stops them and says so.

The program runs with PIPSCAST_TEST_HOLD_ODDS, which holds every odds
computation before it starts, so the window waits however fast the machine
is; only Cancel (or the window's 10 second limit) ends the wait."""

import re

import pytest

from driver import keys, poll

pytestmark = pytest.mark.desktop(sound=True)

WORKING = "Working out the odds…"
CANCELLED = "The odds are not worked out: they were cancelled."
# The chart's name once odds are shown.
SHOWN = re.compile(r"Total -?\d+: exactly .*")
KEY_NAMES = {"+": "plus", "-": "minus", ">": "greater", "=": "equal", "!": "exclam"}


@pytest.fixture
def app(launch):
    started = launch(env={"PIPSCAST_TEST_HOLD_ODDS": "1"})
    started.wait_main()
    yield started
    started.stop()


def test_cancel_stops_the_odds_and_says_so(app):
    app.main.key("ctrl+r")
    expression = app.wait_window("Roll Expression")
    poll(lambda: any("focused" in f.states
                     for f in expression.find_all(role="text", name="Expression")), 10)
    keys(app.desktop, *(KEY_NAMES.get(c, c) for c in "3d6+2"))
    keys(app.desktop, "ctrl+d")
    odds = app.wait_window("Odds: 3d6+2")

    odds.find("label", WORKING)
    cancel = odds.find("push button", "Cancel")
    odds.find("progress bar", "Progress of the odds")
    assert not odds.find_all(name=SHOWN), "odds shown while they are held"
    cancel.click()

    # The window stays, saying why it has no odds, in the chart and the note.
    odds.find("chart", CANCELLED)
    odds.find("label", CANCELLED)
    assert not odds.find_all(role="push button", name="Cancel"), "Cancel stays after the cancel"
    assert not odds.find_all(name=WORKING), "still says it is working after the cancel"
    assert odds.viewable()
    # Escape now closes it.
    odds.key("Escape")
    odds.wait_gone()
