"""Fixtures of the end-to-end tests: the real program on a private desktop.

Run:  /usr/bin/python3 -m pytest tests/e2e --pipscast build/default/games/pipscast
      (or PIPSCAST_EXE=...; the default is build/default/games/pipscast)

A test module asks for its desktop with a marker; every keyword is optional:

    pytestmark = pytest.mark.desktop(sound=True, dpi=(96, 120), weston=False,
                                     accessibility=True)

and every test in it that uses `desktop` (or a fixture built on it) runs once
per density in dpi, on one desktop per module and density (see desktop.py:
Xvfb on a free display and openbox, or weston with XWayland; a session bus;
PulseAudio with a null sink when sound=True; the AT-SPI bus). The tests of a
module run in the order written and share that desktop, and through `app`
one running program, for speed; but every test sets up what it needs (the
die, the set-up, the windows, a server stopped) and passes alone:
pytest tests/e2e/test_x.py::test_y. A module whose tests need a program of
their own each overrides `app` with a function-scoped fixture
(test_history_odds.py).

Fixtures
  pipscast_exe   Path of the executable
  dpi            the density this run of the module has
  desktop        the module's Desktop (desktop.env, desktop.tmp,
                 desktop.browser_log: the addresses the program opened)
  launch         launch(args=(), cwd=None, env=None) -> driver.App, started
                 on the module's desktop (its main window not waited for);
                 env adds to desktop.env, a value of None removes the name
  app            one App per module, its main window shown (app.main)

A test:

    def test_exit_through_the_closing_window(app):
        app.main.find("push button", "Exit").click()
        closing = app.wait_window("Pipscast")
        closing.key("space")
        assert app.wait_exit(10) == 0

The driver (driver.py) finds windows by title and controls by their
accessible names; layout.py holds the sizes and places that tests share. A
failed test's report carries the tails of the desktop's logs.
"""

import os
from pathlib import Path

import pytest

# The driver's own checks say what they expected and what they saw too.
pytest.register_assert_rewrite("driver", "desktop")

from desktop import Desktop  # noqa: E402
from driver import App  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


def pytest_addoption(parser):
    parser.addoption(
        "--pipscast",
        default=os.environ.get("PIPSCAST_EXE", str(ROOT / "build/default/games/pipscast")),
        help="the pipscast executable to test (default: $PIPSCAST_EXE or the default build)",
    )


def pytest_configure(config):
    config.pluginmanager.register(_NoteWrittenOrder(), "pipscast-written-order")
    config.addinivalue_line(
        "markers",
        "desktop(sound=False, dpi=(96,), weston=False, accessibility=True): "
        "the private desktop the module's tests run on",
    )


def _desktop_options(node):
    marker = node.get_closest_marker("desktop")
    return dict(marker.kwargs) if marker else {}


def pytest_generate_tests(metafunc):
    if "dpi" in metafunc.fixturenames:
        dpis = _desktop_options(metafunc.definition).get("dpi", (96,))
        if isinstance(dpis, int):
            dpis = (dpis,)
        metafunc.parametrize("dpi", list(dpis), scope="module", ids=lambda d: f"{d}dpi")


# pytest regroups the tests of a module around its parameters (the dpi and
# any parametrize), which would run a module's story out of order: a test
# parametrised over set-ups could run after the one that closes the program.
# The order as written is noted before that regrouping and put back after it,
# keeping each density's tests together.
_WRITTEN = pytest.StashKey()


class _NoteWrittenOrder:
    @pytest.hookimpl(tryfirst=True)
    def pytest_collection_modifyitems(self, items):
        for index, item in enumerate(items):
            item.stash[_WRITTEN] = index


@pytest.hookimpl(trylast=True)
def pytest_collection_modifyitems(items):
    first = {}
    for item in sorted(items, key=lambda i: i.stash.get(_WRITTEN, 0)):
        group = (item.module.__name__, _dpi_of(item))
        first.setdefault(item.module.__name__, item.stash.get(_WRITTEN, 0))
        first.setdefault(group, item.stash.get(_WRITTEN, 0))

    def key(item):
        return (first[item.module.__name__], first[(item.module.__name__, _dpi_of(item))],
                item.stash.get(_WRITTEN, 0))

    items.sort(key=key)


def _dpi_of(item):
    callspec = getattr(item, "callspec", None)
    return callspec.params.get("dpi") if callspec else None


@pytest.fixture(scope="session")
def pipscast_exe(request):
    exe = Path(request.config.getoption("--pipscast")).resolve()
    if not os.access(exe, os.X_OK):
        pytest.fail(f"no executable at {exe} (build it, or pass --pipscast)")
    return exe


@pytest.fixture(scope="module")
def desktop(request, dpi):
    options = _desktop_options(request.node)
    options.pop("dpi", None)
    made = Desktop(dpi=dpi, **options)
    yield made
    made.close()


@pytest.fixture(scope="module")
def launch(desktop, pipscast_exe):
    started = []

    def start(args=(), cwd=None, env=None):
        app = App(desktop, pipscast_exe, args=args, cwd=cwd, env=env)
        started.append(app)
        return app

    yield start
    for app in reversed(started):
        app.stop()


@pytest.fixture(scope="module")
def app(launch):
    started = launch()
    started.wait_main()
    return started


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed and call.when == "call":
        made = item.funcargs.get("desktop")
        if made is not None:
            report.sections.append(("desktop logs", made.log_tails()))
