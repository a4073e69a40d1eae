"""Runs a benchmark script on a private desktop of the end-to-end tests'
making (tests/e2e/desktop.py): an X server on a free display with openbox, a
session bus and, with --sound, PulseAudio with a null sink. The command runs
in the desktop's environment, with BENCH_TMP naming a scratch directory that
goes with the desktop; once it ends, whatever it left running (its process
group) is stopped, then the desktop. Exits with the command's status.

usage: on_desktop.py [--sound] -- COMMAND [ARG...]
"""

import os
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from desktop import Desktop, poll, process_running, processes_where  # noqa: E402


def main(argv):
    if "--" not in argv:
        sys.exit(__doc__.strip().splitlines()[-1])
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    if not command or set(options) - {"--sound"}:
        sys.exit(__doc__.strip().splitlines()[-1])
    desktop = Desktop(sound="--sound" in options, accessibility=False)
    # An interrupt ends the command, and then everything else, in order.
    signal.signal(signal.SIGTERM, interrupted)
    status = 1
    proc = None
    try:
        env = dict(desktop.env, BENCH_TMP=str(desktop.tmp))
        proc = subprocess.Popen(command, env=env, start_new_session=True)
        status = proc.wait()
    except KeyboardInterrupt:
        status = 130
    finally:
        if proc is not None:
            stop_group(proc)
        desktop.close()
    return status


def interrupted(*_):
    raise KeyboardInterrupt()


def stop_group(proc):
    """The command's process group: it, and the programs it started in the
    background and left running."""
    group = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            break
        if poll(lambda: not group_alive(group), 3):
            break
    if proc.poll() is None:
        proc.wait(timeout=5)


def group_alive(group):
    return any(process_running(pid) for pid in processes_where(2, group))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
