#!/usr/bin/env python3
"""The built program on a private Xvfb, driven by real input events (xdotool).

1. First start: the About page shows first, then the main page. The settings are changed as a
   user does (typing, the format and thickness menus, a check box, the colour picker), the
   window is moved, and Ctrl+Q quits with the last number field still focused.
2. Second start: the preferences file holds what was set, the window opens where it was left
   and every control shows what was set (its pixels equal those before the quit).
3. Third start with a movie on the command line: the sheet is made at once, in the chosen
   format and size, with the chosen grid and outline colour.

Screenshots go to the screenshot folder for a person to look at; they are not compared with
stored pictures.

    settings_roundtrip.py --program build/bin/quorvel --screenshots build/screenshots
"""

import argparse
import ctypes
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CONTENT_WIDTH, CONTENT_HEIGHT = 819, 378
WAIT = 60  # seconds for anything to happen; generous for a loaded machine

# Places of the controls, in window content coordinates (left, top, width, height).
PLACES = {
    "SheetWidth": (173, 97, 65, 22),
    "SheetHeight": (265, 97, 65, 22),
    "PicsWidth": (173, 130, 65, 22),
    "PicsHeight": (265, 130, 65, 22),
    "PageBorderTop": (457, 87, 38, 22),
    "PageBorderBottom": (563, 87, 38, 22),
    "PageBorderLeft": (663, 87, 38, 22),
    "PageBorderRight": (761, 87, 38, 22),
    "GapSizeH": (497, 165, 41, 22),
    "GapSizeV": (758, 164, 41, 22),
    "TimestampSize": (565, 280, 32, 22),
    "FileNameSize": (565, 218, 32, 22),
    "PicType": (173, 163, 80, 20),
    "BorderThickness": (129, 221, 47, 20),
    "TimestampFont": (682, 283, 117, 20),
    "FileNameFont": (682, 220, 117, 20),
    "DoOpen": (265, 163, 132, 20),
    "ImageBorder": (20, 221, 109, 20),
    "AddTimestamp": (425, 282, 94, 20),
    "AddFilename": (424, 220, 94, 20),
    "UseBackground": (20, 24, 133, 20),
    "Canvas1": (369, 221, 28, 20),
    "Canvas2": (648, 220, 28, 20),
    "Canvas3": (648, 282, 28, 20),
}

# What the user types, in this order; the last field keeps the focus when the program quits.
TYPED = [("SheetWidth", "1200"), ("SheetHeight", "900"), ("GapSizeH", "40"), ("PicsWidth", "3"),
         ("PicsHeight", "2")]
FRAME_COLOR = "#336699"
FILE_NAME_COLOR = "#cc3300"
WINDOW_PLACE = (240, 170)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message, flush=True)


def wait_until(what, predicate, timeout=WAIT, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def die_with_parent():
    # Children end when this script ends, however it ends.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Screen:
    """A private Xvfb and the tools that act on it."""

    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "w")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def run(self, *args, timeout=WAIT):
        try:
            result = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %d s" % (" ".join(args), timeout))
        if result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def xdotool(self, *args, timeout=WAIT):
        return self.run("xdotool", *args, timeout=timeout)

    def find_window(self, name):
        # --sync waits for the window; timeout bounds the wait.
        out = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % name)
        return out.split()[0]

    def window_gone(self, window):
        result = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                capture_output=True, text=True, timeout=WAIT)
        return result.returncode != 0

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def grab(self, window, save_as=None):
        """The window's pixels as an Image; saved as PNG too when a path is given."""
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, timeout=WAIT, check=True).stdout
        image = Image.from_ppm(data)
        if save_as:
            subprocess.run(["import", "-window", window, save_as], env=self.env,
                           capture_output=True, timeout=WAIT, check=True)
        return image

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.log.close()


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields, position = [], 0
        while len(fields) < 4:  # P6, width, height, maximum
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position) + 1
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected picture format from import")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[position + 1:position + 1 + width * height * 3])

    @staticmethod
    def from_file(path):
        """Any picture file, decoded by ffmpeg."""
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
             "stream=width,height", "-of", "csv=p=0", path],
            capture_output=True, text=True, timeout=WAIT, check=True).stdout.strip()
        width, height = (int(v) for v in probe.split(","))
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-"],
                             capture_output=True, timeout=WAIT, check=True).stdout
        return Image(width, height, raw)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def region(self, left, top, width, height):
        rows = []
        for y in range(top, top + height):
            at = (y * self.width + left) * 3
            rows.append(self.rgb[at:at + width * 3])
        return b"".join(rows)

    def blue_pixels(self):
        """Pixels of the About page's texts (#0000FF, antialiased)."""
        count = 0
        for at in range(0, len(self.rgb), 3):
            r, g, b = self.rgb[at], self.rgb[at + 1], self.rgb[at + 2]
            if b >= 180 and r <= 80 and g <= 80:
                count += 1
        return count


def is_main_page(look):
    """No About text, and the page-size field's white inside where the About page has none."""
    left, top, width, height = PLACES["SheetWidth"]
    inside = look.region(left + 4, top + 4, width - 8, height - 8)
    white = sum(1 for at in range(0, len(inside), 3) if inside[at:at + 3] == b"\xff\xff\xff")
    return look.blue_pixels() == 0 and white > len(inside) // 6


def near(color, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(color, expected))


def hex_color(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


class Program:
    def __init__(self, program, screen, env, work, name, arguments=()):
        self.screen = screen
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([program, *arguments], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.window = None

    def wait_for_window(self):
        self.window = self.screen.find_window("Quorvel")
        _, _, width, height = self.screen.geometry(self.window)
        check(width == CONTENT_WIDTH and height > CONTENT_HEIGHT,
              "the window is %dx%d with its menu bar above the content" % (width, height))

    def origin(self):
        """Screen position of the content's top left corner."""
        x, y, _, height = self.screen.geometry(self.window)
        return x, y + height - CONTENT_HEIGHT

    def content(self, image):
        """The window image cropped to the content, as an Image."""
        bar = image.height - CONTENT_HEIGHT
        return Image(CONTENT_WIDTH, CONTENT_HEIGHT,
                     image.region(0, bar, CONTENT_WIDTH, CONTENT_HEIGHT))

    def grab(self, save_as=None):
        return self.content(self.screen.grab(self.window, save_as))

    def focus(self):
        self.screen.xdotool("windowfocus", "--sync", self.window)

    def click(self, control, dx=None, dy=None):
        left, top, width, height = PLACES[control]
        ox, oy = self.origin()
        x = ox + left + (width // 2 if dx is None else dx)
        y = oy + top + (height // 2 if dy is None else dy)
        self.screen.xdotool("mousemove", "--sync", str(x), str(y))
        self.screen.xdotool("click", "1")
        time.sleep(0.3)

    def key(self, *keys):
        self.screen.xdotool("key", "--delay", "60", *keys)
        time.sleep(0.2)

    def type(self, text):
        self.screen.xdotool("type", "--delay", "40", text)
        time.sleep(0.2)

    def pointer_away(self):
        self.screen.xdotool("mousemove", "--sync", "0", "0")
        time.sleep(0.3)

    def wait_for_about_page(self):
        """The About page, which must come before the main page."""
        def shown():
            look = self.grab()
            if is_main_page(look):
                raise Failure("the main page showed before the About page")
            return look.blue_pixels() > 2000
        wait_until("the About page", shown)

    def wait_for_main_page(self):
        """The main page, once the turn to it is over (two looks alike)."""
        def settled():
            look = self.grab()
            if not is_main_page(look):
                return None
            time.sleep(0.3)
            return look.rgb == self.grab().rgb
        wait_until("the main page", settled)

    def wait_exit(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def read_preferences(config):
    path = os.path.join(config, "org.quorvel.Quorvel.plist")
    with open(path, "rb") as f:
        return plistlib.load(f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshots", required=True)
    options = parser.parse_args()
    tools = ("Xvfb", "xdotool", "import", "ffmpeg", "ffprobe")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print("FAIL: missing %s (packages xvfb, xdotool, imagemagick, ffmpeg)"
              % ", ".join(missing))
        return 1
    os.makedirs(options.screenshots, exist_ok=True)
    shots = options.screenshots

    work = tempfile.mkdtemp(prefix="quorvel-e2e-")
    screen, programs = None, []
    # A terminated script (ctest's timeout) still cleans up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "runtime")
        movies = os.path.join(work, "movies")
        for folder in (config, runtime, movies):
            os.makedirs(folder)
        os.chmod(runtime, 0o700)
        movie = os.path.join(movies, "clip.mov")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "color=c=0x808080:s=160x120:r=10", "-frames:v", "30", "-c:v", "png",
                        movie], check=True, timeout=WAIT)

        screen = Screen(work)
        # No desktop session behind this screen: no session bus, Qt's own dialogs.
        env = dict(screen.env, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")

        def start(name, arguments=()):
            program = Program(options.program, screen, env, work, name, arguments)
            programs.append(program)
            program.wait_for_window()
            return program

        # 1. First start: the settings as a user sets them.
        first = start("first")
        started = time.monotonic()
        first.wait_for_about_page()
        first.grab(os.path.join(shots, "about-page.png"))
        print("ok: the About page shows first", flush=True)
        first.wait_for_main_page()
        print("the main page came %.1f s after the window showed" % (time.monotonic() - started))
        first.pointer_away()
        defaults = first.grab(os.path.join(shots, "main-page-first-start.png"))

        screen.xdotool("windowmove", "--sync", first.window, *map(str, WINDOW_PLACE))
        wait_until("the window to move", lambda: screen.geometry(first.window)[:2] == WINDOW_PLACE)
        first.focus()

        for swatch, color in (("Canvas1", FRAME_COLOR), ("Canvas2", FILE_NAME_COLOR)):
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

        first.click("PicType")
        first.key("j", "Return")
        first.click("BorderThickness")
        first.key("5", "Return")
        first.click("DoOpen")
        first.click("AddTimestamp")
        for field, text in TYPED:
            first.click(field)
            first.key("ctrl+a")
            first.type(text)
        first.pointer_away()
        entered = first.grab(os.path.join(shots, "main-page-settings-entered.png"))

        first.focus()
        first.key("ctrl+q")
        check(first.wait_exit() == 0, "Ctrl+Q ends the program")
        prefs = read_preferences(config)
        expected = {"SheetWidth": 1200, "SheetHeight": 900, "GapSizeHorzontal": 40,
                    "PicsWidth": 3, "PicsHeight": 2, "PicType": 2, "FramePicSize": 5,
                    "DoOpen": False, "AddTimestamp": False, "FrameColor": "&H336699",
                    "FileNameFontColor": "&HCC3300",
                    "WinLeft": WINDOW_PLACE[0], "WinTop": WINDOW_PLACE[1]}
        stored = {key: prefs.get(key) for key in expected}
        check(stored == expected, "the preferences file holds what was set: %s" % stored)

        # 2. Second start: everything comes back.
        second = start("second")
        check(screen.geometry(second.window)[:2] == WINDOW_PLACE,
              "the window opens where it was left")
        second.wait_for_about_page()
        print("ok: the About page shows first again", flush=True)
        second.wait_for_main_page()
        second.focus()
        second.pointer_away()
        restored = second.grab(os.path.join(shots, "main-page-second-start.png"))
        last_typed = TYPED[-1][0]  # focused before the quit: its look differs by the focus
        for control, place in PLACES.items():
            if control == last_typed:
                continue
            check(restored.region(*place) == entered.region(*place),
                  "%s shows what was set" % control)
        changed = ("SheetWidth", "PicType", "BorderThickness", "DoOpen", "Canvas1", "Canvas2")
        for control in changed:
            check(restored.region(*PLACES[control]) != defaults.region(*PLACES[control]),
                  "%s no longer shows its default" % control)
        second.focus()
        second.key("ctrl+q")
        check(second.wait_exit() == 0, "the second start ends")

        # 3. A movie handed over on the command line: its sheet follows the settings.
        sheet_path = os.path.join(movies, "clip.jpeg")
        third = start("third", [movie])
        wait_until("the sheet",
                   lambda: os.path.exists(sheet_path) and os.path.getsize(sheet_path) > 0)
        third.wait_for_main_page()
        third.pointer_away()
        third.grab(os.path.join(shots, "main-page-movie-handed-over.png"))
        third.focus()
        third.key("ctrl+q")
        check(third.wait_exit() == 0, "the third start ends")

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
                check(near(left, frame),
                      "cell %d,%d has the outline colour (%s)" % (column, row, left))
                check(near(middle, (128, 128, 128)), "cell %d,%d shows the movie" % (column, row))
        caption = [sheet.pixel(x, y) for y in range(60, 115) for x in range(50, 250)]
        check(sum(near(p, hex_color(FILE_NAME_COLOR)) for p in caption) > 100,
              "the file name caption has its colour")
        stamp = [sheet.pixel(x, y) for y in range(155, 190) for x in range(55, 170)]
        check(not any(near(p, (0, 0, 0), 60) for p in stamp), "no time stamps")
        check(near(sheet.pixel(600, 800), (255, 255, 255)), "no third row")
        check(near(sheet.pixel(1180, 300), (255, 255, 255)), "no fourth column")
        print("PASS")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL:", failure, flush=True)
        for program in programs:
            if os.path.exists(program.log_path):
                with open(program.log_path) as log:
                    text = log.read().strip()
                if text:
                    print("--- %s:\n%s" % (os.path.basename(program.log_path), text))
        return 1
    finally:
        for program in programs:
            program.stop()
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
