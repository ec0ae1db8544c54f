"""What the end-to-end tests share: a private Xvfb, the built program on it, its window's
pixels, and waits that end on an event (a window appearing or going, a control's pixels
changing, a file written, the process ending), never on a fixed time.

Input goes through xdotool. The X server hands one client its events in the order they were
sent, so input to the same window needs no pause between steps; a step waits only where a new
window must first take the input (a popup list, a dialog) or must be gone before the next
click.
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

import movies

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

PREFERENCES_NAME = "org.quorvel.Quorvel.plist"

# The settings the round trip sets through the window, as the preferences file holds them; the
# start with a movie on the command line begins from a file that holds exactly these.
FRAME_COLOR = "#336699"
FILE_NAME_COLOR = "#cc3300"
WINDOW_PLACE = (240, 170)
SETTINGS_SET = {"SheetWidth": 1200, "SheetHeight": 900, "GapSizeHorzontal": 40,
                "PicsWidth": 3, "PicsHeight": 2, "PicType": 2, "FramePicSize": 5,
                "DoOpen": False, "AddTimestamp": False, "FrameColor": "&H336699",
                "FileNameFontColor": "&HCC3300",
                "WinLeft": WINDOW_PLACE[0], "WinTop": WINDOW_PLACE[1]}


class Failure(Exception):
    pass


STARTED = time.monotonic()


def check(condition, message):
    if not condition:
        raise Failure(message)
    # The seconds since the script started, to see where a slow run spends its time.
    print("%5.1f ok:" % (time.monotonic() - STARTED), message, flush=True)


def wait_until(what, predicate, timeout=WAIT, interval=0.05):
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


def missing_tools(tools):
    return [tool for tool in tools if not shutil.which(tool)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class PixelReader:
    """Reads a window's pixels straight from the X server: a grab is polled many times while a
    test waits, and starting a program for each would cost far more than the read."""

    ALL_PLANES, Z_PIXMAP = ctypes.c_ulong(-1), 2

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that goes away between two calls is an error the caller sees, not an exit.
        self.errors = []
        self.handler = X_ERROR_HANDLER(lambda display, event: self.errors.append(event) or 0)
        self.x.XSetErrorHandler(self.handler)
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("cannot open the display " + display)

    def size(self, window):
        """The window's width and height."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.x.XGetGeometry(self.display, ctypes.c_ulong(int(window)), ctypes.byref(root),
                                   ctypes.byref(x), ctypes.byref(y), ctypes.byref(width),
                                   ctypes.byref(height), ctypes.byref(border),
                                   ctypes.byref(depth)):
            raise Failure("window %d is gone" % int(window))
        return width.value, height.value

    def read(self, window, area=None):
        """The window's pixels as (width, height, RGB bytes); only those of area (left, top,
        width, height) when given."""
        left, top, width, height = area or (0, 0, *self.size(window))
        window = ctypes.c_ulong(int(window))
        image = self.x.XGetImage(self.display, window, left, top, width, height, self.ALL_PLANES,
                                 self.Z_PIXMAP)
        if not image:
            raise Failure("cannot read the pixels of window %d" % window.value)
        try:
            ximage = image.contents
            if ximage.bits_per_pixel != 32 or ximage.byte_order != 0:
                raise Failure("unexpected pixel layout (%d bits)" % ximage.bits_per_pixel)
            w, h, stride = ximage.width, ximage.height, ximage.bytes_per_line
            data = ctypes.string_at(ximage.data, stride * h)
        finally:
            image.contents.destroy_image(image)
        # Rows of stride bytes, each pixel B, G, R, unused (least significant byte first).
        rows = b"".join(data[row * stride:row * stride + w * 4] for row in range(h))
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return w, h, bytes(rgb)

    def close(self):
        self.x.XCloseDisplay(self.display)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class Pinger:
    """Asks a window whether its program answers, as a window manager does (_NET_WM_PING): the
    program sends the message back to the root window."""

    # The answer goes to the root window for those who watch its structure.
    CLIENT_MESSAGE, STRUCTURE_NOTIFY = 33, 1 << 17

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(XEvent)]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("cannot open the display " + display)
        self.root = self.x.XDefaultRootWindow(self.display)
        self.protocols = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = self.x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        self.x.XSelectInput(self.display, self.root, self.STRUCTURE_NOTIFY)
        self.stamp = 1000

    def send(self, window):
        """Sends a ping; returns its stamp, which the answer carries."""
        self.stamp += 1
        event = XEvent()
        message = event.xclient
        message.type = self.CLIENT_MESSAGE
        message.window = int(window)
        message.message_type = self.protocols
        message.format = 32
        message.data[0], message.data[1], message.data[2] = self.ping_atom, self.stamp, int(window)
        self.x.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        return self.stamp

    def answered(self, stamp):
        """True once the answer to the ping of that stamp has come."""
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            message = event.xclient
            if (event.type == self.CLIENT_MESSAGE and message.message_type == self.protocols
                    and message.data[0] == self.ping_atom and message.data[1] == stamp):
                self.answer = True
        if getattr(self, "answer", False):
            self.answer = False
            return True
        return False

    def close(self):
        self.x.XCloseDisplay(self.display)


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
        self.pixels = PixelReader(self.display)
        self.window_manager = None

    def start_window_manager(self):
        """Openbox on this screen, once it has taken the screen over."""
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        wait_until("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
            text=True, timeout=WAIT).stdout)

    def stop_server(self):
        """Ends the X server, as when the display goes away under the programs."""
        self.server.terminate()
        self.server.wait(WAIT)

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

    def windows_named(self, name):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                                env=self.env, capture_output=True, text=True, timeout=WAIT)
        return result.stdout.split()

    def find_window(self, name):
        # Polled here rather than with `search --sync`, which looks only twice a second.
        return wait_until("the window " + name, lambda: self.windows_named(name))[0]

    def window_gone(self, window):
        result = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                capture_output=True, text=True, timeout=WAIT)
        return result.returncode != 0

    def visible_windows(self, pid):
        """The shown windows of a process, popup lists and dialogs among them."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                env=self.env, capture_output=True, text=True, timeout=WAIT)
        return set(result.stdout.split())

    def pointer(self):
        values = dict(line.partition("=")[::2]
                      for line in self.xdotool("getmouselocation", "--shell").splitlines())
        return int(values["X"]), int(values["Y"])

    def move_pointer(self, x, y):
        # Not `mousemove --sync`: it waits for a motion, and there is none when the pointer is
        # already there.
        self.xdotool("mousemove", str(x), str(y))
        wait_until("the pointer to reach %d,%d" % (x, y), lambda: self.pointer() == (x, y))

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def grab(self, window, save_as=None):
        """The window's pixels as an Image; saved as PNG too when a path is given."""
        image = Image(*self.pixels.read(window))
        if save_as:
            subprocess.run(["import", "-window", window, save_as], env=self.env,
                           capture_output=True, timeout=WAIT, check=True)
        return image

    def close(self):
        if self.window_manager and self.window_manager.poll() is None:
            self.window_manager.kill()
            self.window_manager.wait()
        if self.server.poll() is None:
            self.pixels.close()
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.log.close()


# Byte translations to 1 where a channel's value is in range, else 0 (Image.blue_pixels).
AT_MOST_80 = bytes(int(value <= 80) for value in range(256))
AT_LEAST_180 = bytes(int(value >= 180) for value in range(256))


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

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

    def control(self, name):
        return self.region(*PLACES[name])

    def blue_pixels(self):
        """Pixels of the About page's texts (#0000FF, antialiased)."""
        # Polled while a page turns: each channel becomes one byte a pixel, 1 where it is in
        # range, read as one big number; the three numbers meet with &, and no Python loop
        # visits the pixels.
        def mask(channel, table):
            return int.from_bytes(self.rgb[channel::3].translate(table), "little")
        return (mask(0, AT_MOST_80) & mask(1, AT_MOST_80) & mask(2, AT_LEAST_180)).bit_count()


# The inside of the page-size field, in content coordinates: white on the main page only.
FIELD_INSIDE = (PLACES["SheetWidth"][0] + 4, PLACES["SheetWidth"][1] + 4,
                PLACES["SheetWidth"][2] - 8, PLACES["SheetWidth"][3] - 8)


def white_field(inside):
    """Whether the RGB bytes of the field's inside are white enough for the main page's field."""
    white = sum(1 for at in range(0, len(inside), 3) if inside[at:at + 3] == b"\xff\xff\xff")
    return white > len(inside) // 6


def is_main_page(look):
    """No About text, and the page-size field's white inside where the About page has none."""
    # The field first: it is cheap, and while the About page shows it fails alone.
    return white_field(look.region(*FIELD_INSIDE)) and look.blue_pixels() == 0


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
        self.screen.move_pointer(x, y)
        self.screen.xdotool("click", "1")

    def key(self, *keys):
        self.screen.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.screen.xdotool("type", "--delay", "40", text)

    def pointer_away(self):
        self.screen.move_pointer(0, 0)

    def windows(self):
        return self.screen.visible_windows(self.process.pid)

    def wait_for_control_change(self, control, before):
        """Waits until the control no longer shows the pixels `before` held."""
        wait_until("%s to change" % control,
                   lambda: self.grab().control(control) != before.control(control))

    def toggle(self, control):
        """Clicks a check box and waits until it shows the click."""
        before = self.grab()
        self.click(control)
        self.wait_for_control_change(control, before)

    def choose(self, control, *keys):
        """Opens a popup menu, picks with keys and waits until the list is gone and the control
        shows the choice."""
        before, shown = self.grab(), self.windows()
        self.click(control)
        popup = wait_until("the list of %s" % control, lambda: self.windows() - shown)
        self.key(*keys)
        wait_until("the list of %s to close" % control,
                   lambda: not (self.windows() & popup))
        self.wait_for_control_change(control, before)

    def settled_look(self, changed=(), unsteady=(), save_as=None):
        """The content once every control in `changed` differs from the look before and two
        grabs in a row agree on every control except the `unsteady` ones (a focused field's
        blinking cursor)."""
        steady = [name for name in PLACES if name not in unsteady]
        previous = [None]

        def settled():
            look = self.grab()
            last, previous[0] = previous[0], look
            if not all(look.control(name) != before for name, before in changed):
                return None
            if last is None or any(look.control(name) != last.control(name) for name in steady):
                return None
            return look
        look = wait_until("the window to settle", settled)
        if save_as:
            self.grab(save_as)
        return look

    def wait_for_about_page(self):
        """The About page, which must come before the main page."""
        def shown():
            look = self.grab()
            if is_main_page(look):
                raise Failure("the main page showed before the About page")
            return look.blue_pixels() > 2000
        wait_until("the About page", shown)

    def shows_white_field(self):
        """Whether the page-size field's inside is white; reads those few pixels alone."""
        _, height = self.screen.pixels.size(self.window)
        left, top, width, field_height = FIELD_INSIDE
        bar = height - CONTENT_HEIGHT
        return white_field(self.screen.pixels.read(
            self.window, (left, bar + top, width, field_height))[2])

    def wait_for_main_page(self):
        """The main page, once the turn to it is over (two looks alike, a moment apart)."""
        def settled():
            # Polled through the About page's seconds: the whole window is read only once the
            # field, which the main page alone shows white, is there.
            if not self.shows_white_field():
                return None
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

    def quit(self, what):
        self.focus()
        self.key("ctrl+q")
        check(self.wait_exit() == 0, what)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def read_preferences(config):
    with open(os.path.join(config, PREFERENCES_NAME), "rb") as f:
        return plistlib.load(f)


class Session:
    """A work folder with the program's configuration and runtime folders, a private screen,
    and the programs started on it; all of it goes when the session ends."""

    def __init__(self, program, prefix, movie_cache=None):
        self.program = program
        self.movie_cache = movie_cache
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.config = os.path.join(self.work, "config")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.config)
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        self.programs = []
        self.screen = Screen(self.work)
        # No desktop session behind this screen: no session bus, Qt's own dialogs.
        self.env = dict(self.screen.env, XDG_CONFIG_HOME=self.config,
                        XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb",
                        DBUS_SESSION_BUS_ADDRESS="disabled:")

    def movie(self, recipe, name):
        """A movie of movies.RECIPES in the session's movie folder under name."""
        folder = os.path.join(self.work, "movies")
        os.makedirs(folder, exist_ok=True)
        return movies.copy(self.movie_cache, recipe, os.path.join(folder, name))

    def start(self, name, arguments=()):
        program = Program(self.program, self.screen, self.env, self.work, name, arguments)
        self.programs.append(program)
        program.wait_for_window()
        return program

    def print_logs(self):
        for program in self.programs:
            if os.path.exists(program.log_path):
                with open(program.log_path) as log:
                    text = log.read().strip()
                if text:
                    print("--- %s:\n%s" % (os.path.basename(program.log_path), text))

    def close(self):
        for program in self.programs:
            program.stop()
        self.screen.close()
        shutil.rmtree(self.work, ignore_errors=True)


def run_test(test, program, prefix, tools=("Xvfb", "xdotool"), movie_cache=None):
    """Runs test(session) in a fresh session: PASS and 0, or FAIL with what went wrong and the
    programs' output, and 1. Its movies come from movie_cache when one is given (movies.py)."""
    missing = missing_tools(tools)
    if missing:
        print("FAIL: missing %s (packages xvfb, xdotool, imagemagick, ffmpeg)"
              % ", ".join(missing))
        return 1
    # A terminated script (ctest's timeout) still cleans up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = None
    try:
        session = Session(program, prefix, movie_cache)
        test(session)
        print("PASS")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL:", failure, flush=True)
        if session:
            session.print_logs()
        return 1
    finally:
        if session:
            session.close()


def run_screenshot_test(test, prefix, tools):
    """run_test for a script whose command line names the program and the screenshot folder:
    test(session, screenshots)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--movies", help="the fixture cache the movies are made in once")
    options = parser.parse_args()
    os.makedirs(options.screenshots, exist_ok=True)
    return run_test(lambda session: test(session, options.screenshots), options.program, prefix,
                    tools=tools, movie_cache=options.movies)


def run_side_by_side(runs):
    """Runs this Python on each (name, arguments) at once, each on its own screen, and prints
    each one's output under its name once all have ended: 0 when every run passed, else 1.

    A run spends most of its time waiting for the program (the About page's seconds, the page
    turn), so runs of one script share a test rather than each holding one of the test's cores
    while it waits."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = []
    for name, arguments in runs:
        output = tempfile.TemporaryFile()
        process = subprocess.Popen([sys.executable, "-B", *arguments], stdout=output,
                                   stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        started.append((name, process, output))
    failed = []
    for name, process, output in started:
        code = process.wait()
        output.seek(0)
        print("=== %s (status %d)\n%s" % (name, code, output.read().decode(errors="replace")),
              flush=True)
        output.close()
        if code != 0:
            failed.append(name)
    print("FAIL: " + ", ".join(failed) if failed else "PASS: " + ", ".join(n for n, _ in runs))
    return 1 if failed else 0
