#!/usr/bin/env python3
"""The built program with preferences files that must neither stop nor hang it.

Each case puts something at the preferences path, starts the program on a private Xvfb, waits
for its window, ends it with SIGTERM and looks at what is left (the cases named on the command
line, or all):

- every integer setting at -2147483648, -1, 0 and 2147483647 (the sanitizer build must not
  abort); the other settings come back as they were stored;
- a FIFO and a link to /dev/zero: the window appears, and the path is left as it was;
- a binary file whose objects share children (billions of objects once expanded): the window
  appears, the file is kept aside unchanged and a readable one takes its place;
- files in the forms XML allows beyond the program's own layout (preferences_files.FORMS, named
  "form-" and the form): every key keeps its value and type as plistlib reads them;
- files that are no XML or hold no dict of settings (preferences_files.REFUSED, named
  "refused-" and the form): the file is kept aside byte for byte, a line on stderr says why,
  and a readable one takes its place.

    settings_file_cases.py --program build/bin/quorvel [CASE...]
"""

import argparse
import os
import plistlib
import signal
import struct
import subprocess
import sys

from desktop import PREFERENCES_NAME as NAME, WAIT, Failure, check, die_with_parent, run_test

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "settings"))
import preferences_files  # noqa: E402  (the tables of files, shared with the settings tests)

INTEGERS = ["GapSizeVertical", "GapSizeHorzontal", "PicsHeight", "PicsWidth", "SheetHeight",
            "SheetWidth", "PicType", "FramePicSize", "PageBorderBottom", "PageBorderLeft",
            "PageBorderRight", "PageBorderTop", "FileNameSize", "TimestampSize", "WinTop", "WinLeft"]


def shared_nodes(levels=40):
    """Each level an array that refers to the next level twice."""
    objects = [bytes([0xA2]) + struct.pack(">H", i + 1) * 2 for i in range(levels)] + [b"\x51x"]
    body, offsets = b"bplist00", []
    for o in objects:
        offsets.append(len(body))
        body += o
    table = len(body)
    body += b"".join(struct.pack(">I", o) for o in offsets)
    return body + b"\0" * 6 + bytes([4, 2]) + struct.pack(">QQQ", len(objects), 0, table)


def run_once(session, name):
    """Starts the program, waits for its window, ends it with SIGTERM; gives the exit status."""
    log_path = os.path.join(session.work,
                            "".join(c if c.isalnum() else "-" for c in name) + ".log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([session.program], env=session.env, stdout=log,
                                   stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        try:
            session.screen.find_window("Quorvel")
            print("ok: %s: the window appears" % name, flush=True)
            process.send_signal(signal.SIGTERM)
            status = process.wait(WAIT)
        except (Failure, subprocess.TimeoutExpired) as failure:
            process.kill()
            process.wait()
            with open(log_path) as f:
                raise Failure("%s: %s\n%s" % (name, failure, f.read()))
    with open(log_path) as f:
        output = f.read()
    check(status == 0, "%s: SIGTERM ends the program cleanly (status %d)%s" %
          (name, status, "" if status == 0 else "\n" + output))
    return output


def clear(config):
    for entry in os.listdir(config):
        os.remove(os.path.join(config, entry))


def every_integer_at(value):
    def case(session):
        path = os.path.join(session.config, NAME)
        clear(session.config)
        stored = {key: value for key in INTEGERS}
        stored["Mine"] = "kept"
        with open(path, "wb") as f:
            plistlib.dump(stored, f)
        run_once(session, "every integer at %d" % value)
        with open(path, "rb") as f:
            saved = plistlib.load(f)
        # The window's place is where the window ended up, within what the screen allows.
        changed = {key: saved.get(key) for key in stored
                   if saved.get(key) != stored[key] and key not in ("WinTop", "WinLeft")}
        check(not changed, "every integer at %d: the other settings are kept %s" % (value, changed))
    return case


def fifo(session):
    path = os.path.join(session.config, NAME)
    clear(session.config)
    os.mkfifo(path)
    run_once(session, "a FIFO")
    check(os.path.exists(path) and os.stat(path).st_mode & 0o170000 == 0o010000 and
          os.listdir(session.config) == [NAME], "a FIFO: the path is left as it was")


def link_to_dev_zero(session):
    path = os.path.join(session.config, NAME)
    clear(session.config)
    os.symlink("/dev/zero", path)
    run_once(session, "a link to /dev/zero")
    check(os.readlink(path) == "/dev/zero" and os.listdir(session.config) == [NAME],
          "a link to /dev/zero: the link is left as it was")


def shared_nodes_file(session):
    path = os.path.join(session.config, NAME)
    clear(session.config)
    bomb = shared_nodes()
    with open(path, "wb") as f:
        f.write(bomb)
    run_once(session, "shared nodes")
    with open(path + ".unreadable", "rb") as f:
        check(f.read() == bomb, "shared nodes: the file is kept aside unchanged")
    with open(path, "rb") as f:
        saved = plistlib.load(f)
    check(saved.get("SheetWidth") == 1536, "shared nodes: a readable file takes its place")


def start_with_file(session, data, label):
    """The program started once on a settings folder holding only this preferences file."""
    path = os.path.join(session.config, NAME)
    clear(session.config)
    with open(path, "wb") as f:
        f.write(data)
    return path, run_once(session, label)


def form(name):
    def case(session):
        data = preferences_files.CASES[name]()
        path, output = start_with_file(session, data, "form " + name)
        with open(path, "rb") as f:
            saved = plistlib.load(f)
        found = preferences_files.differences(plistlib.loads(data), saved, "plistlib")
        check(not found, "form %s: every key keeps its value and type %s" % (name, found))
        # A binary file leaves its converted copy beside it (" temp"); nothing else is left.
        read = set(os.listdir(session.config)) <= {NAME, NAME + " temp"} and "not read" not in output
        check(read, "form %s: the file was read, not kept aside%s" % (name, "" if read else "\n" + output))
    return case


def refused(name):
    def case(session):
        data = preferences_files.REFUSED[name]()
        path, output = start_with_file(session, data, "refused " + name)
        with open(path + ".unreadable", "rb") as f:
            check(f.read() == data, "refused %s: the file is kept aside byte for byte" % name)
        said = ("Quorvel: the preferences file %s was not read (" % path in output and
                "kept as %s.unreadable" % path in output)
        check(said, "refused %s: stderr says so%s" % (name, "" if said else "\n" + output))
        with open(path, "rb") as f:
            saved = plistlib.load(f)
        check(saved.get("SheetWidth") == 1536, "refused %s: a readable file takes its place" % name)
    return case


CASES = {
    "int-min": every_integer_at(-2 ** 31),
    "int-minus-one": every_integer_at(-1),
    "int-zero": every_integer_at(0),
    "int-max": every_integer_at(2 ** 31 - 1),
    "fifo": fifo,
    "dev-zero": link_to_dev_zero,
    "shared-nodes": shared_nodes_file,
}
CASES.update(("form-" + name, form(name)) for name in preferences_files.FORMS)
CASES.update(("refused-" + name, refused(name)) for name in preferences_files.REFUSED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("cases", nargs="*", metavar="CASE",
                        help="the cases to run, one after another on one screen (all when none): "
                        + ", ".join(CASES))
    options = parser.parse_args()
    unknown = [name for name in options.cases if name not in CASES]
    if unknown:
        parser.error("no such case: " + ", ".join(unknown))
    names = options.cases or list(CASES)

    def run_cases(session):
        for name in names:
            CASES[name](session)
    return run_test(run_cases, options.program, "quorvel-e2e-file-")


if __name__ == "__main__":
    sys.exit(main())
