#!/usr/bin/env python3
"""Second starts of the built program on a private Xvfb with a window manager (openbox):

- a second start brings back the running program's window when it was minimised;
- a movie handed over while the running program quits (a quit signal came while it was busy)
  still gets its sheet, made by the second start once the first has gone.

    second_start.py --program build/bin/quorvel
"""

import argparse
import ctypes
import os
import plistlib
import signal
import subprocess
import sys

from desktop import WAIT, Failure, check, die_with_parent, run_test, wait_until

SETTINGS = {"SheetWidth": 200, "SheetHeight": 150, "PicsWidth": 2, "PicsHeight": 1, "PicType": 0,
            "DoOpen": False, "AddTimestamp": False, "AddFilename": False,
            "PageBorderTop": 10, "PageBorderBottom": 10, "PageBorderLeft": 10,
            "PageBorderRight": 10}


def xprop(session, window, name):
    result = subprocess.run(["xprop", "-id", window, name], env=session.screen.env,
                            capture_output=True, text=True, timeout=WAIT)
    return result.stdout.strip()


def minimised(session, window):
    return "Iconic" in xprop(session, window, "WM_STATE") or \
        "_NET_WM_STATE_HIDDEN" in xprop(session, window, "_NET_WM_STATE")


def shown(session, window):
    return "Normal" in xprop(session, window, "WM_STATE") and \
        "_NET_WM_STATE_HIDDEN" not in xprop(session, window, "_NET_WM_STATE")


def start_window_manager(session):
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=session.screen.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=die_with_parent)
    root = lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                  env=session.screen.env, capture_output=True, text=True,
                                  timeout=WAIT).stdout
    wait_until("the window manager", lambda: "window id" in root())
    return manager


def second_start(session, name, arguments):
    log = open(os.path.join(session.work, name + ".log"), "w")
    return subprocess.Popen([session.program, *arguments], env=session.env, stdout=log,
                            stderr=subprocess.STDOUT, preexec_fn=die_with_parent)


def pending_connections(folder):
    """The connections waiting to be taken by the sockets that listen inside folder; ss names
    each by the name it was bound to, which Qt picks in a hidden folder there."""
    listing = subprocess.run(["ss", "-xlH"], capture_output=True, text=True, timeout=WAIT).stdout
    return sum(int(fields[2]) for fields in map(str.split, listing.splitlines())
               if len(fields) >= 5 and fields[4].startswith(folder + "/"))


def minimised_window_comes_back(session):
    program = session.start("first")
    window = program.window
    session.screen.xdotool("windowminimize", "--sync", window)
    wait_until("the window to be minimised", lambda: minimised(session, window))
    second = second_start(session, "second", [])
    check(second.wait(WAIT) == 0, "the second start ends")
    wait_until("the window to come back", lambda: shown(session, window))
    check(shown(session, window), "the minimised window is restored by a second start")
    program.process.send_signal(signal.SIGTERM)
    check(program.wait_exit() == 0, "the program ends on SIGTERM")


def quit_signal_to_main_thread(process):
    """SIGTERM for the process's main thread, which runs its handler before anything else once
    the process goes on. A signal for the whole process may be taken by any of its threads: one
    resumed along with the main thread can run the handler only after the main thread has taken
    a connection, and the program then rightly takes the movie before it quits."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.tgkill(process.pid, process.pid, signal.SIGTERM) != 0:
        raise OSError(ctypes.get_errno(), "tgkill")


def movie_handed_to_a_quitting_program(session):
    with open(os.path.join(session.config, "org.quorvel.Quorvel.plist"), "wb") as f:
        plistlib.dump(SETTINGS, f)
    first_movie = session.movie("small.mov", "first.mov")
    late_movie = session.movie("small.mov", "late.mov")
    movies = os.path.dirname(first_movie)
    program = session.start("quitting", [first_movie])
    wait_until("the first sheet", lambda: os.path.exists(os.path.join(movies, "first.png")))
    # Held still, the program is as busy as with a long sheet: the quit signal and the second
    # start's movie both wait for it, and the quit signal is handled first.
    program.process.send_signal(signal.SIGSTOP)
    quit_signal_to_main_thread(program.process)
    second = second_start(session, "late", [late_movie])
    wait_until("the second start to connect", lambda: pending_connections(session.runtime) == 1)
    program.process.send_signal(signal.SIGCONT)
    check(program.wait_exit() == 0, "the first program quits")
    sheet = os.path.join(movies, "late.png")
    wait_until("the late movie's sheet", lambda: os.path.exists(sheet) and os.path.getsize(sheet) > 0)
    check(True, "the movie handed over while the program quit has its sheet")
    check(second.poll() is None, "the second start became the running program")
    second.send_signal(signal.SIGTERM)
    check(second.wait(WAIT) == 0, "the second start ends on SIGTERM")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--movies", help="the fixture cache the movies are made in once")
    parser.add_argument("cases", nargs="*", default=["minimised", "quitting"])
    options = parser.parse_args()
    cases = {"minimised": minimised_window_comes_back,
             "quitting": movie_handed_to_a_quitting_program}
    tools = ("Xvfb", "xdotool", "xprop", "openbox", "ss", "ffmpeg")

    def with_window_manager(case):
        def test(session):
            manager = start_window_manager(session)
            try:
                case(session)
            finally:
                manager.terminate()
                manager.wait(WAIT)
        return test

    failed = 0
    for name in options.cases:
        print("---", name, flush=True)
        failed += run_test(with_window_manager(cases[name]), options.program,
                           "quorvel-e2e-second-", tools=tools, movie_cache=options.movies)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
