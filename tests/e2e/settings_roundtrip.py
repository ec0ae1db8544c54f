#!/usr/bin/env python3
"""The built program on a private Xvfb, driven by real input events (xdotool).

1. First start: the About page shows first, then the main page. The settings are changed as a
   user does (typing, the format and thickness menus, a check box, the colour picker), the
   window is moved, and Ctrl+Q quits with the last number field still focused.
2. Second start: the preferences file holds what was set, the window opens where it was left
   and every control shows what was set (its pixels equal those before the quit).

What the settings do to a sheet is movie_handed_over.py's part, from a file holding the same
settings. Screenshots go to the screenshot folder for a person to look at; they are not compared
with stored pictures.

    settings_roundtrip.py --program build/bin/quorvel --screenshots build/screenshots
"""

import os
import sys
import time

from desktop import (FILE_NAME_COLOR, FRAME_COLOR, PLACES, SETTINGS_SET, WINDOW_PLACE, check,
                     read_preferences, run_screenshot_test, wait_until)

# What the user types, in this order; the last field keeps the focus when the program quits.
TYPED = [("SheetWidth", "1200"), ("SheetHeight", "900"), ("GapSizeH", "40"), ("PicsWidth", "3"),
         ("PicsHeight", "2")]


def round_trip(session, shots):
    screen = session.screen

    # 1. First start: the settings as a user sets them.
    first = session.start("first")
    started = time.monotonic()
    first.wait_for_about_page()
    first.grab(os.path.join(shots, "about-page.png"))
    print("ok: the About page shows first", flush=True)
    first.wait_for_main_page()
    print("the main page came %.1f s after the window showed" % (time.monotonic() - started))
    first.pointer_away()
    defaults = first.settled_look(save_as=os.path.join(shots, "main-page-first-start.png"))

    screen.xdotool("windowmove", "--sync", first.window, *map(str, WINDOW_PLACE))
    wait_until("the window to move", lambda: screen.geometry(first.window)[:2] == WINDOW_PLACE)
    first.focus()

    for swatch, color in (("Canvas1", FRAME_COLOR), ("Canvas2", FILE_NAME_COLOR)):
        before = first.grab()
        first.click(swatch)
        picker = screen.find_window("Select a Color")
        if swatch == "Canvas1":
            screen.grab(picker, os.path.join(shots, "colour-picker.png"))
        screen.xdotool("windowfocus", "--sync", picker)
        first.key("alt+h", "ctrl+a")
        first.type(color)
        first.key("Return")
        wait_until("the colour picker to close", lambda: screen.window_gone(picker))
        first.focus()
        first.wait_for_control_change(swatch, before)

    first.choose("PicType", "j", "Return")
    first.choose("BorderThickness", "5", "Return")
    first.toggle("DoOpen")
    first.toggle("AddTimestamp")
    for field, text in TYPED:
        first.click(field)
        first.key("ctrl+a")
        first.type(text)
    first.pointer_away()
    last_typed = TYPED[-1][0]  # focused: its look differs by the focus and the blinking cursor
    entered = first.settled_look(
        changed=[(field, defaults.control(field)) for field, _ in TYPED if field != last_typed],
        unsteady=[last_typed], save_as=os.path.join(shots, "main-page-settings-entered.png"))

    first.quit("Ctrl+Q ends the program")
    prefs = read_preferences(session.config)
    stored = {key: prefs.get(key) for key in SETTINGS_SET}
    check(stored == SETTINGS_SET, "the preferences file holds what was set: %s" % stored)

    # 2. Second start: everything comes back.
    second = session.start("second")
    check(screen.geometry(second.window)[:2] == WINDOW_PLACE,
          "the window opens where it was left")
    second.wait_for_about_page()
    print("ok: the About page shows first again", flush=True)
    second.wait_for_main_page()
    second.focus()
    second.pointer_away()
    restored = second.settled_look(save_as=os.path.join(shots, "main-page-second-start.png"))
    for control in PLACES:
        if control == last_typed:
            continue
        check(restored.control(control) == entered.control(control),
              "%s shows what was set" % control)
    changed = ("SheetWidth", "PicType", "BorderThickness", "DoOpen", "Canvas1", "Canvas2")
    for control in changed:
        check(restored.control(control) != defaults.control(control),
              "%s no longer shows its default" % control)
    second.quit("the second start ends")


def main():
    return run_screenshot_test(round_trip, "quorvel-e2e-", ("Xvfb", "xdotool", "import"))


if __name__ == "__main__":
    sys.exit(main())
