"""Programs the program starts get the environment the program was started
with. The program sets variables for itself: where the session bus is
(when the user's environment does not say), the toolkit's platform (when the
user chose none). The browser that the closing window's link starts through
xdg-open sees none of them: its environment is the program's starting one."""

import os

import pytest

from driver import poll, screenshot

pytestmark = pytest.mark.desktop(sound=True)

# What the shells between the program and the browser set for themselves.
SHELL_OWN = {"PWD", "OLDPWD", "SHLVL", "_"}


def environment_of(path):
    entries = path.read_bytes().split(b"\0")
    return dict(e.decode(errors="replace").split("=", 1) for e in entries if b"=" in e)


def test_browser_gets_the_starting_environment(desktop, launch):
    # The bus where the program looks when no address is given; with none
    # given it pins this one in its own environment.
    runtime = desktop.env["XDG_RUNTIME_DIR"]
    os.symlink(desktop.env["DBUS_SESSION_BUS_ADDRESS"].split("path=", 1)[1].split(",")[0],
               os.path.join(runtime, "bus"))
    dump = desktop.tmp / "browser-environment"
    browser = desktop.tmp / "browser"
    browser.write_text(
        f"#!/bin/sh\nenv -0 >'{dump}.part'\nmv '{dump}.part' '{dump}'\n"
        f"printf '%s\\n' \"$1\" >>'{desktop.browser_log}'\n"
    )
    unset = {"DBUS_SESSION_BUS_ADDRESS": None, "QT_QPA_PLATFORM": None}
    app = launch(env=unset)
    app.wait_main()
    started = {k: v for k, v in desktop.env.items() if k not in unset}

    app.main.close()
    closing = app.wait_window("Pipscast")
    client = closing.client_geometry()
    link = poll(lambda: screenshot(desktop, client).find_colour(client, (0, 0, 255), fuzz=0.2), 5)
    assert link is not None, "the closing window shows a blue link"
    x, y = link.centre
    closing.click(x - client.x, y - client.y)
    assert poll(dump.exists, 10), "a click on the link runs the browser"

    seen = environment_of(dump)
    added = sorted(set(seen) - set(started) - SHELL_OWN)
    assert added == [], "the browser gets no variable the program set for itself"
    changed = sorted(k for k in set(seen) & set(started) - SHELL_OWN if seen[k] != started[k])
    assert changed == [], "nor one the program changed"
    closing.key("space")
    assert app.wait_exit(10) == 0
