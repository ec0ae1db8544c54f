#!/usr/bin/env python3
"""Installing and registering Quorvel: `cmake --install` puts the program, its conversion tool,
its resources, its desktop entry (with its icon and the movie types it opens) and the icon in
the standard places under the prefix; the run script's registration makes the desktop of the
user who runs it offer Quorvel for movies, starting the program of the build.

    install_test.py --build build --source .
"""

import argparse
import configparser
import os
import shutil
import subprocess
import sys
import tempfile

MOVIE_TYPES = ["video/mp4", "video/x-matroska", "video/webm", "video/quicktime", "video/x-msvideo",
               "video/mpeg", "video/x-m4v", "video/mp2t"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message, flush=True)


def entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def exec_program(value):
    """The program an Exec value starts: its first argument, unquoted as the entry format says."""
    value = value.replace("\\\\", "\\")  # the entry's string escaping
    if not value.startswith('"'):
        return value.split()[0]
    program, i = "", 1
    while value[i] != '"':
        if value[i] == "\\":
            i += 1
        program += value[i]
        i += 1
    return program


def installed(build, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True, timeout=120)
    for path in ("bin/quorvel", "bin/plutil"):
        check(os.access(os.path.join(prefix, path), os.X_OK), path + " is installed")
    for path in ("share/quorvel/Quorvel.png", "share/icons/hicolor/128x128/apps/quorvel.png",
                 "share/applications/quorvel.desktop"):
        check(os.path.isfile(os.path.join(prefix, path)), path + " is installed")
    desktop = os.path.join(prefix, "share/applications/quorvel.desktop")
    values = entry(desktop)
    check(values.get("Icon") == "quorvel", "the entry names the installed icon")
    check(values.get("Exec") == "quorvel %F", "the entry starts the program with the files")
    types = values.get("MimeType", "").split(";")
    check(all(t in types for t in MOVIE_TYPES), "the entry opens the movie types people have")
    if shutil.which("desktop-file-validate"):
        result = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        check(result.returncode == 0 and "error" not in result.stdout,
              "the entry is valid " + result.stdout.strip())


def registered(build, source, work):
    # A build folder with characters the entry format must escape.
    odd_build = os.path.join(work, 'a build "with" $odd\\ name')
    os.makedirs(os.path.join(odd_build, "bin"))
    data = os.path.join(work, "data")
    env = dict(os.environ, XDG_DATA_HOME=data, HOME=work)
    subprocess.run(["bash", "-c", 'source "$0/scripts/lib.sh" && quorvel_register_desktop "$1"',
                    source, odd_build], check=True, env=env, timeout=120)
    desktop = os.path.join(data, "applications", "quorvel.desktop")
    values = entry(desktop)
    check(exec_program(values.get("Exec", "")) == os.path.join(odd_build, "bin", "quorvel"),
          "the registered entry starts the program of the build")
    check(values.get("Exec", "").endswith(" %F"), "with the files opened")
    check(os.path.isfile(os.path.join(data, "icons/hicolor/128x128/apps/quorvel.png")),
          "the icon it names is there")
    cache = os.path.join(data, "applications", "mimeinfo.cache")
    with open(cache) as f:
        offers = {line.partition("=")[0]: line.partition("=")[2].split(";")
                  for line in f.read().splitlines() if "=" in line}
    check(all("quorvel.desktop" in offers.get(t, []) for t in MOVIE_TYPES),
          "the desktop offers Quorvel for movies")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quorvel-install-")
    try:
        installed(options.build, work)
        registered(options.build, options.source, work)
        print("PASS")
        return 0
    except (Failure, subprocess.SubprocessError, OSError, KeyError) as failure:
        print("FAIL:", failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
