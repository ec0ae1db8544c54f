#!/usr/bin/env python3
"""The display and the program: with no display to open, the program says so and ends with
status 1 (no abort); when the display goes away under the running program, it quits as it
would on Quit (the settings are saved) and ends without a crash, with or without a setting
changed before.

    display_gone.py --program build/bin/quorvel [CASE...]
"""

import argparse
import os
import subprocess
import sys
import tempfile

from desktop import WAIT, check, read_preferences, run_side_by_side, run_test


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


CASES = {
    "no-display": (no_display, "quorvel-e2e-no-display-"),
    "gone-on-the-about-page": (lambda program: display_gone(False), "quorvel-e2e-display-gone-"),
    "gone-after-a-change": (lambda program: display_gone(True),
                            "quorvel-e2e-display-gone-changed-"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("cases", nargs="*", metavar="CASE",
                        help="the cases to run (all when none; several run side by side, each "
                        "on its own screen): " + ", ".join(CASES))
    options = parser.parse_args()
    unknown = [name for name in options.cases if name not in CASES]
    if unknown:
        parser.error("no such case: " + ", ".join(unknown))
    names = options.cases or list(CASES)
    program = os.path.abspath(options.program)
    if len(names) > 1:
        return run_side_by_side([(name, [os.path.abspath(__file__), "--program", program, name])
                                 for name in names])
    test, prefix = CASES[names[0]]
    return run_test(test(program), program, prefix)


if __name__ == "__main__":
    sys.exit(main())
