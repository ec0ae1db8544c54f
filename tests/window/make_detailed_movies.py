#!/usr/bin/env python3
"""Makes the kept-frames test's movies: a moving test card, so that every pixel has detail and
any change in the scaling shows on a sheet, in the shapes and codecs a sheet meets.

The tests' fixture cache (tests/support/MovieFixtures.h) runs this once per build and again when
this file changes; the test copies a movie beside its sheet.

Usage: make_detailed_movies.py FOLDER
"""

import os
import subprocess
import sys

CARD = "testsrc2=size=320x240:rate=10:duration=3"

# File name, the encoding pass's arguments after the card, and a copying pass's arguments
# (metadata an encoder drops), or None.
MOVIES = [
    ("card.avi", ["-c:v", "ffv1"], None),
    ("odd.avi", ["-vf", "scale=301:97,setsar=1", "-c:v", "ffv1"], None),
    ("wide.mp4", ["-vf", "scale=160:120,setsar=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                  "-bf", "2", "-g", "12"], None),
    ("turned.mov", ["-vf", "scale=480:320,setsar=1", "-c:v", "png"],
     ["-metadata:s:v:0", "rotate=90"]),
]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", *args],
                   check=True)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, encoding, remux in MOVIES:
        path = os.path.join(folder, name)
        encoded = path if remux is None else os.path.join(folder, "encoded-" + name)
        ffmpeg("-f", "lavfi", "-i", CARD, *encoding, encoded)
        if remux is not None:
            ffmpeg("-i", encoded, "-c", "copy", *remux, path)
            os.remove(encoded)


if __name__ == "__main__":
    main()
