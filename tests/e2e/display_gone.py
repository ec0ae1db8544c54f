#!/usr/bin/env python3
"""The display and the program: with no display to open, the program says so and ends with
status 1 (no abort); when the display goes away under the running program, it quits as it
would on Quit (the settings are saved) and ends without a crash, with or without a setting
changed before.

    display_gone.py --program build/bin/quorvel
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile

from desktop import WAIT, check, read_preferences, run_test


def no_display(program):
    def test(session):
        for name, changes in (("no display named", {}), ("a display that is not there",
                                                          {"DISPLAY": ":4095"})):
            env = {key: value for key, value in session.env.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(changes)
            with tempfile.TemporaryDirectory() as cores:
                result = subprocess.run([program], env=env, capture_output=True, text=True,
                                        timeout=WAIT, cwd=cores)
            check(result.returncode == 1,
                  "%s: the program ends with status 1 (%d)" % (name, result.returncode))
            check("Quorvel: no display could be opened" in result.stderr,
                  "%s: it says that no display could be opened" % name)
            check("Reinstalling" not in result.stderr, "%s: and nothing about reinstalling" % name)
    return test


def display_gone(change_setting):
    def test(session):
        program = session.start("display-gone")
        if change_setting:
            program.wait_for_main_page()
            program.toggle("DoOpen")
        else:
            program.wait_for_about_page()
        session.screen.stop_server()
        code = program.wait_exit()
        check(code == 0, "the program ends with status 0 when the display goes (%d)" % code)
        preferences = read_preferences(session.config)
        check(preferences.get("WinLeft") == 100 and preferences.get("WinTop") == 100,
              "the preferences file is written, with the window's place")
        check(preferences.get("DoOpen") is (not change_setting),
              "it holds the setting as the window left it")
    return test


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    program = os.path.abspath(parser.parse_args().program)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    failed = 0
    for test, prefix in ((no_display(program), "quorvel-e2e-no-display-"),
                         (display_gone(False), "quorvel-e2e-display-gone-"),
                         (display_gone(True), "quorvel-e2e-display-gone-changed-")):
        failed |= run_test(test, program, prefix)
    return failed


if __name__ == "__main__":
    sys.exit(main())
