#!/usr/bin/env python3
"""The built program on a private Xvfb, started with a movie on the command line, from a
preferences file that holds the settings the round trip sets through the window
(settings_roundtrip.py): the sheet is made at once, in the chosen format and size, with the
chosen grid and outline colour, and the program still ends on Ctrl+Q.

    movie_handed_over.py --program build/bin/quorvel --screenshots build/screenshots
"""

import os
import plistlib
import shutil
import sys

from desktop import (FILE_NAME_COLOR, FRAME_COLOR, PREFERENCES_NAME, SETTINGS_SET, Image, check,
                     hex_color, near, run_screenshot_test, wait_until)


def movie_handed_over(session, shots):
    with open(os.path.join(session.config, PREFERENCES_NAME), "wb") as f:
        plistlib.dump(SETTINGS_SET, f)
    movie = session.movie("clip.mov", "clip.mov")
    sheet_path = os.path.join(os.path.dirname(movie), "clip.jpeg")
    program = session.start("handed-over", [movie])
    wait_until("the sheet", lambda: os.path.exists(sheet_path) and os.path.getsize(sheet_path) > 0)
    program.wait_for_main_page()
    program.pointer_away()
    program.grab(os.path.join(shots, "main-page-movie-handed-over.png"))
    program.quit("the program ends after making the sheet")

    shutil.copy(sheet_path, os.path.join(shots, "sheet-from-handed-over-movie.jpeg"))
    with open(sheet_path, "rb") as f:
        check(f.read(3) == b"\xff\xd8\xff", "the sheet is a JPEG file")
    sheet = Image.from_file(sheet_path)
    check((sheet.width, sheet.height) == (1200, 900), "the sheet is 1200 x 900")
    # 3 x 2 cells of 340 x 255 from (50, 150), 40 and 50 apart, each framed 5 pixels wide.
    frame = hex_color(FRAME_COLOR)
    for row in range(2):
        for column in range(3):
            x, y = 50 + 380 * column, 150 + 305 * row
            left, middle = sheet.pixel(x + 2, y + 127), sheet.pixel(x + 170, y + 127)
            check(near(left, frame), "cell %d,%d has the outline colour (%s)" % (column, row, left))
            check(near(middle, (128, 128, 128)), "cell %d,%d shows the movie" % (column, row))
    caption = [sheet.pixel(x, y) for y in range(60, 115) for x in range(50, 250)]
    check(sum(near(p, hex_color(FILE_NAME_COLOR)) for p in caption) > 100,
          "the file name caption has its colour")
    stamp = [sheet.pixel(x, y) for y in range(155, 190) for x in range(55, 170)]
    check(not any(near(p, (0, 0, 0), 60) for p in stamp), "no time stamps")
    check(near(sheet.pixel(600, 800), (255, 255, 255)), "no third row")
    check(near(sheet.pixel(1180, 300), (255, 255, 255)), "no fourth column")


def main():
    return run_screenshot_test(movie_handed_over, "quorvel-e2e-movie-",
                               ("Xvfb", "xdotool", "import", "ffmpeg", "ffprobe"))


if __name__ == "__main__":
    sys.exit(main())
