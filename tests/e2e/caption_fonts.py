#!/usr/bin/env python3
"""The main page's captions under a desktop font of the given size (Qt's GTK platform theme,
as on GNOME or Xfce): every caption shows whole in its place, none cut at an edge.

    caption_fonts.py --program build/bin/quorvel --points 9 10 11 12
"""

import argparse
import os
import sys

from desktop import check, run_side_by_side, run_test

# Captions of the main page: (name, left, top, width, height, kind), in content coordinates.
# A label's text may sit against either edge; a check box's text runs from its box to the right.
CAPTIONS = [
    ("Image Border", 20, 221, 109, 20, "check"),
    ("Pixels (border)", 183, 221, 45, 20, "label"),
    ("Color: (border)", 324, 221, 45, 20, "label"),
    ("Timestamp", 425, 282, 94, 20, "check"),
    ("Size: (timestamp)", 527, 282, 35, 20, "label"),
    ("Color: (timestamp)", 603, 282, 42, 20, "label"),
    ("Filename", 424, 220, 94, 20, "check"),
    ("Size: (file name)", 527, 220, 35, 20, "label"),
    ("Color: (file name)", 603, 220, 42, 20, "label"),
    ("Horizontal:", 422, 167, 73, 20, "label"),
    ("Picture Gap", 422, 144, 377, 20, "label"),
    ("Vertical:", 695, 166, 59, 20, "label"),
    ("Page Border", 422, 66, 377, 20, "label"),
    ("Top:", 425, 89, 32, 20, "label"),
    ("Bottom:", 513, 89, 50, 20, "label"),
    ("Left:", 613, 89, 50, 20, "label"),
    ("Right:", 711, 89, 50, 20, "label"),
    ("Size of Page:", 20, 98, 147, 20, "label"),
    ("Pixels (page)", 337, 99, 46, 20, "label"),
    ("Number of Pictures:", 20, 131, 147, 20, "label"),
    ("Width", 173, 74, 65, 20, "label"),
    ("Height", 265, 74, 65, 20, "label"),
    ("Save as:", 20, 164, 147, 20, "label"),
    ("Open When Done", 265, 163, 132, 20, "check"),
    ("Use Background", 20, 24, 133, 20, "check"),
    ("Background File:", 173, 25, 112, 20, "label"),
]


def ink(pixel):
    return max(pixel) < 150


def caption_fonts(points):
    def test(session):
        gtk = os.path.join(session.config, "gtk-3.0")
        os.makedirs(gtk)
        with open(os.path.join(gtk, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-font-name=DejaVu Sans %d\n" % points)
        session.env["QT_QPA_PLATFORMTHEME"] = "gtk3"
        program = session.start("captions-%d" % points)
        program.wait_for_main_page()
        program.pointer_away()
        look = program.grab()
        blank, cut = [], []
        for name, left, top, width, height, kind in CAPTIONS:
            def inked(x):
                return any(ink(look.pixel(x, y)) for y in range(top, top + height))
            if sum(map(inked, range(left, left + width))) < 3:
                blank.append(name)
            edges = [left + width - 1] if kind == "check" else [left, left + width - 1]
            if any(map(inked, edges)):
                cut.append(name)
        check(not blank, "every caption is drawn %s" % (blank or ""))
        check(not cut, "every caption is whole at %d pt %s" % (points, cut or ""))
    return test


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--points", type=int, nargs="+", required=True,
                        help="the font sizes; several run side by side, each on its own screen")
    options = parser.parse_args()
    if len(options.points) > 1:
        return run_side_by_side(
            [("%d pt" % points, [os.path.abspath(__file__), "--program", options.program,
                                 "--points", str(points)]) for points in options.points])
    points = options.points[0]
    return run_test(caption_fonts(points), options.program, "quorvel-e2e-captions-%d-" % points)


if __name__ == "__main__":
    sys.exit(main())
