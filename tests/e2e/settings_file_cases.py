#!/usr/bin/env python3
"""The built program with preferences files that must neither stop nor hang it.

Each case puts something at the preferences path, starts the program on a private Xvfb, waits
for its window, ends it with SIGTERM and looks at what is left:

- every integer setting at -2147483648, -1, 0 and 2147483647 (the sanitizer build must not
  abort); the other settings come back as they were stored;
- a FIFO and a link to /dev/zero: the window appears, and the path is left as it was;
- a binary file whose objects share children (billions of objects once expanded): the window
  appears, the file is kept aside unchanged and a readable one takes its place.

    settings_file_cases.py --program build/bin/quorvel
"""

import argparse
import os
import plistlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

from settings_roundtrip import Failure, Screen, check, die_with_parent

WAIT = 60
NAME = "org.quorvel.Quorvel.plist"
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


def run_once(program, screen, env, work, name):
    """Starts the program, waits for its window, ends it with SIGTERM; gives the exit status."""
    log_path = os.path.join(work, "".join(c if c.isalnum() else "-" for c in name) + ".log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT,
                                   preexec_fn=die_with_parent)
        try:
            screen.xdotool("search", "--sync", "--onlyvisible", "--name", "^Quorvel$", timeout=WAIT)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options = parser.parse_args()
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    if missing:
        print("FAIL: missing %s (packages xvfb, xdotool)" % ", ".join(missing))
        return 1
    work = tempfile.mkdtemp(prefix="quorvel-e2e-file-")
    screen = None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        path = os.path.join(config, NAME)
        screen = Screen(work)
        env = dict(screen.env, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")

        def clear():
            for entry in os.listdir(config):
                os.remove(os.path.join(config, entry))

        for value in (-2 ** 31, -1, 0, 2 ** 31 - 1):
            clear()
            stored = {key: value for key in INTEGERS}
            stored["Mine"] = "kept"
            with open(path, "wb") as f:
                plistlib.dump(stored, f)
            run_once(options.program, screen, env, work, "every integer at %d" % value)
            with open(path, "rb") as f:
                saved = plistlib.load(f)
            # The window's place is where the window ended up, within what the screen allows.
            changed = {key: saved.get(key) for key in stored
                       if saved.get(key) != stored[key] and key not in ("WinTop", "WinLeft")}
            check(not changed, "every integer at %d: the other settings are kept %s" % (value, changed))

        clear()
        os.mkfifo(path)
        run_once(options.program, screen, env, work, "a FIFO")
        check(os.path.exists(path) and os.stat(path).st_mode & 0o170000 == 0o010000 and
              os.listdir(config) == [NAME], "a FIFO: the path is left as it was")

        clear()
        os.symlink("/dev/zero", path)
        run_once(options.program, screen, env, work, "a link to /dev/zero")
        check(os.readlink(path) == "/dev/zero" and os.listdir(config) == [NAME],
              "a link to /dev/zero: the link is left as it was")

        clear()
        bomb = shared_nodes()
        with open(path, "wb") as f:
            f.write(bomb)
        run_once(options.program, screen, env, work, "shared nodes")
        with open(path + ".unreadable", "rb") as f:
            check(f.read() == bomb, "shared nodes: the file is kept aside unchanged")
        with open(path, "rb") as f:
            saved = plistlib.load(f)
        check(saved.get("SheetWidth") == 1536, "shared nodes: a readable file takes its place")
        print("PASS")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL:", failure, flush=True)
        return 1
    finally:
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
