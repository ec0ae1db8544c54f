"""The movies the end-to-end tests hand to the program, made with the ffmpeg command once per
build into the tests' fixture cache (a folder named after a digest of this file, so that a
changed recipe makes them anew), or by each run without a cache. A test copies a movie into its
own folder: the program writes the sheet beside it.

    movies.py CACHE    makes them into CACHE before the tests start (their CTest fixture)
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# Name: the ffmpeg arguments after the input options and before the output file.
RECIPES = {
    # Flat grey, the window's sheet from the settings it was handed.
    "clip.mov": ["-f", "lavfi", "-i", "color=c=0x808080:s=160x120:r=10", "-frames:v", "30",
                 "-c:v", "png"],
    # Frames that take a while to decode and scale, every one of them passed on the way.
    "busy.mp4": ["-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25", "-frames:v", "250",
                 "-c:v", "libx264", "-preset", "ultrafast", "-g", "250"],
    # A small sheet made at once.
    "small.mov": ["-f", "lavfi", "-i", "color=c=0x808080:s=64x48:r=10", "-frames:v", "20",
                  "-c:v", "png"],
}


def make(folder):
    for name in RECIPES:
        copy(None, name, os.path.join(folder, name))


def made(cache):
    """The folder holding every movie of RECIPES, made first when it is not there yet. Several
    processes may ask at once: each makes a draft, and the first one renamed stays."""
    with open(os.path.abspath(__file__), "rb") as source:
        digest = hashlib.sha256(source.read()).hexdigest()[:16]
    folder = os.path.join(cache, digest + "-e2e-movies")
    if os.path.isdir(folder):
        return folder
    os.makedirs(cache, exist_ok=True)
    draft = tempfile.mkdtemp(prefix="draft-e2e-movies-", dir=cache)
    try:
        make(draft)
        os.rename(draft, folder)
    except OSError:
        if not os.path.isdir(folder):
            raise
    finally:
        shutil.rmtree(draft, ignore_errors=True)
    return folder


def copy(cache, name, path):
    """The movie of that recipe at path: copied from the cache, or made there without one."""
    if cache is None:
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *RECIPES[name], path],
                       check=True, timeout=600)
    else:
        shutil.copyfile(os.path.join(made(cache), name), path)
    return path


if __name__ == "__main__":
    made(sys.argv[1])
