#!/usr/bin/env python3
"""The built program on a private Xvfb with a window manager, started with a movie whose sheet
takes a few seconds. While the sheet is made the window keeps its picture (first shown before
the sheet starts, again after a minimise and restore), answers the window manager's ping, and
leaves a click waiting: the menu it opens comes only after the sheet.

    busy_window.py --program build/bin/quorvel --screenshots build/screenshots
"""

import os
import plistlib
import sys

from desktop import (CONTENT_HEIGHT, PREFERENCES_NAME, WAIT, Failure, Pinger, check,
                     run_screenshot_test, wait_until)

SHEET_SIDE = 3000
CELLS = 15


def before_sheet(what, sheet_path, predicate):
    """Waits until predicate() holds, which must happen while the sheet is still being made."""
    def done():
        if predicate():
            return "yes"
        if os.path.exists(sheet_path):
            return "too late"
        return None
    check(wait_until(what, done) == "yes", what + ", while the sheet is being made")


def busy_window(session, shots):
    session.screen.start_window_manager()
    with open(os.path.join(session.config, PREFERENCES_NAME), "wb") as f:
        plistlib.dump({"SheetWidth": SHEET_SIDE, "SheetHeight": SHEET_SIDE, "PicsWidth": CELLS,
                       "PicsHeight": CELLS, "PicType": 3, "DoOpen": False}, f)
    # Frames that take a while to decode and scale, every one of them passed on the way.
    movie = session.movie("busy.mp4", "busy.mp4")
    sheet_path = os.path.join(os.path.dirname(movie), "busy.bmp")

    program = session.start("busy", [movie])
    screen = session.screen

    def shows_about_page():
        try:
            return program.grab().blue_pixels() > 2000
        except Failure:
            return False  # not mapped again yet

    before_sheet("the window shows its About page", sheet_path, shows_about_page)

    screen.xdotool("windowminimize", "--sync", program.window)
    screen.xdotool("windowactivate", "--sync", program.window)
    before_sheet("the restored window shows its About page again", sheet_path, shows_about_page)
    program.grab(os.path.join(shots, "busy-window-restored.png"))

    pinger = Pinger(screen.display)
    try:
        stamp = pinger.send(program.window)
        before_sheet("the window answers the window manager's ping", sheet_path,
                     lambda: pinger.answered(stamp))

        # A click on the menu bar's first menu, then a ping: once the ping is answered the
        # program has looked at its events past the click, and has left the click waiting.
        shown = program.windows()
        _, _, _, height = screen.geometry(program.window)
        # Relative to the window: a window manager's frame moves it away from where the
        # window's own geometry says.
        screen.xdotool("mousemove", "--window", program.window, "30",
                       str((height - CONTENT_HEIGHT) // 2), "click", "1")
        stamp = pinger.send(program.window)
        before_sheet("a ping after the click is answered", sheet_path,
                     lambda: pinger.answered(stamp))
        if os.path.exists(sheet_path):
            raise Failure("the sheet was done too soon to tell when the click was handled")
        check(not (program.windows() - shown), "the menu does not open while the sheet is made")
    finally:
        pinger.close()

    expected = 54 + SHEET_SIDE * SHEET_SIDE * 3
    # Longer under the sanitizers; the wait ends as soon as the sheet is there.
    wait_until("the whole sheet",
               lambda: os.path.exists(sheet_path) and os.path.getsize(sheet_path) == expected,
               timeout=WAIT * 5)
    menu = wait_until("the menu, once the sheet is made", lambda: program.windows() - shown)
    check(bool(menu), "the click waiting since the sheet opens the menu")
    program.key("Escape")
    wait_until("the menu to close", lambda: not (program.windows() & menu))
    program.quit("the program ends after the sheet")


def main():
    return run_screenshot_test(busy_window, "quorvel-e2e-busy-",
                               ("Xvfb", "xdotool", "openbox", "xprop", "import", "ffmpeg"))


if __name__ == "__main__":
    sys.exit(main())
