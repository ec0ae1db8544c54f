#!/usr/bin/env python3
"""Makes the movies of the frame-layer comparison and their reference frames.

For every movie NAME the folder gets NAME (the movie), NAME.bgra (every frame FFmpeg's plain
decode presents, in presentation order with edit lists honoured, as BGRA at the movie's display
size) and a line "NAME WIDTH HEIGHT FRAMES" in movies.txt. The folder is written afresh; the
tests' fixture cache (tests/support/MovieFixtures.h) runs this once per build and again when this
file changes.

Usage: make_movies.py FOLDER [--soak]
"""

import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def ffmpeg(*args):
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args]
    # Once more on failure: on a machine that is short of threads or memory for a moment, an
    # encoder can fail to start.
    if subprocess.run(command).returncode != 0:
        subprocess.run(command, check=True)


def source(size, rate, frames):
    return ["-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}", "-frames:v", str(frames)]


X264 = ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", "12"]


def add_empty_edit(path, seconds):
    """Puts an empty edit of that many seconds before the first edit of the movie's only
    track (a file whose chunks come after its movie box would need their offsets moved; the
    ffmpeg command writes the movie box last)."""
    data = bytearray(open(path, "rb").read())

    def boxes(start, end):
        at = start
        while at + 8 <= end:
            size, kind = struct.unpack(">I4s", data[at:at + 8])
            yield at, size, kind
            at += size

    def find(start, end, path_kinds):
        chain = []
        for kind in path_kinds:
            for at, size, k in boxes(start, end):
                if k == kind:
                    chain.append((at, size))
                    start, end = at + 8, at + size
                    break
            else:
                raise RuntimeError(f"no {kind} box")
        return chain

    moov, = find(0, len(data), [b"moov"])
    mdat, = find(0, len(data), [b"mdat"])
    if mdat[0] > moov[0]:
        raise RuntimeError("the movie box comes first")
    mvhd = find(moov[0] + 8, moov[0] + moov[1], [b"mvhd"])[0]
    timescale = struct.unpack(">I", data[mvhd[0] + 20:mvhd[0] + 24])[0]
    chain = find(moov[0] + 8, moov[0] + moov[1], [b"trak", b"edts", b"elst"])
    elst_at, elst_size = chain[-1]
    if data[elst_at + 8] != 0:
        raise RuntimeError("a version 1 edit list")
    count = struct.unpack(">I", data[elst_at + 12:elst_at + 16])[0]
    empty = struct.pack(">IiHH", round(seconds * timescale), -1, 1, 0)
    data[elst_at + 12:elst_at + 16] = struct.pack(">I", count + 1)
    data[elst_at + 16:elst_at + 16] = empty
    for at, _ in [moov] + chain:
        size = struct.unpack(">I", data[at:at + 4])[0]
        data[at:at + 4] = struct.pack(">I", size + len(empty))
    open(path, "wb").write(data)


def keep_key_times_only(path):
    """Leaves presentation and decoding times only on the PES packets of an MPEG-2 program
    stream whose first picture is an I picture, as some DVD authoring does: the other frames
    are then known only by their order. The times become stuffing bytes, so no length changes."""
    data = bytearray(open(path, "rb").read())
    at = 0
    stripped = 0
    while at + 6 <= len(data):
        if data[at:at + 3] != b"\0\0\1":
            raise RuntimeError(f"lost the packet structure at {at}")
        code = data[at + 3]
        if code == 0xBA:  # pack header, MPEG-2 form
            at += 14 + (data[at + 13] & 7)
            continue
        if code == 0xB9:  # end code
            break
        length = struct.unpack(">H", data[at + 4:at + 6])[0]
        end = at + 6 + length
        if code == 0xE0 and data[at + 7] & 0xC0 and not data[at + 7] & 0x3F:
            header = data[at + 8]
            payload = data[at + 9 + header:end]
            picture = payload.find(b"\0\0\1\0")
            if picture >= 0 and picture + 5 < len(payload):
                kind = (payload[picture + 5] >> 3) & 7
                if kind != 1:
                    data[at + 7] &= 0x3F
                    data[at + 9:at + 9 + header] = b"\xff" * header
                    stripped += 1
        at = end
    if stripped == 0:
        raise RuntimeError("no times were left out")
    open(path, "wb").write(data)


def trimmed(folder, name, start, extra=()):
    whole = os.path.join(folder, name + ".whole.mp4")
    ffmpeg(*source("128x96", 25, 160), *X264, "-bf", "3", "-g", "50", whole)
    ffmpeg("-ss", str(start), "-i", whole, "-c", "copy", *extra, os.path.join(folder, name))
    os.remove(whole)


def trimmed_with_gap(folder, name, start, gap):
    trimmed(folder, name, start)
    add_empty_edit(os.path.join(folder, name), gap)


def cut_in_group(folder, name, start):
    whole = os.path.join(folder, name + ".whole.ts")
    ffmpeg(*source("128x96", 25, 150), "-c:v", "mpeg2video", "-q:v", "2", "-bf", "2", "-g", "15",
           whole)
    ffmpeg("-ss", str(start), "-i", whole, "-c", "copy", os.path.join(folder, name))
    os.remove(whole)


def key_times_only(folder, name, *args):
    ffmpeg(*args, os.path.join(folder, name))
    keep_key_times_only(os.path.join(folder, name))


def cut_at_second_key(whole, cut):
    """Leaves out every packet before the stream's second key frame, with no edit list: the
    frames coded after that key frame but shown before it are in the file and refer to pictures
    it does not have."""
    flags = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags",
         "-of", "csv=p=0", whole], check=True, capture_output=True, text=True).stdout.split()
    keys = [n for n, f in enumerate(flags) if f.startswith("K")]
    ffmpeg("-i", whole, "-c", "copy", "-bsf:v", f"noise=drop=lt(n\\,{keys[1]})",
           "-use_editlist", "0", "-tag:v", "hvc1", cut)


def hevc_open_and_cut(folder):
    whole = os.path.join(folder, "hevc-open.mp4")
    ffmpeg(*source("128x96", 25, 100), "-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt",
           "yuv420p", "-x265-params",
           "log-level=error:keyint=24:min-keyint=24:open-gop=1:bframes=4:b-pyramid=1:crf=14",
           "-tag:v", "hvc1", whole)
    cut_at_second_key(whole, os.path.join(folder, "hevc-cut-at-key.mp4"))


def cover_then_movie(folder, name):
    """A one-frame JPEG cover as the first video track, an ordinary track marked default like
    the movie after it, not an attached picture."""
    cover = os.path.join(folder, name + ".cover.jpg")
    movie = os.path.join(folder, name + ".movie.mp4")
    ffmpeg(*source("96x96", 25, 1), "-c:v", "mjpeg", "-q:v", "2", cover)
    ffmpeg(*source("128x96", 25, 60), *X264, "-bf", "3", "-g", "24", movie)
    ffmpeg("-i", cover, "-i", movie, "-map", "0:v", "-map", "1:v", "-c", "copy",
           "-disposition:v:0", "default", "-disposition:v:1", "default", os.path.join(folder, name))
    os.remove(cover)
    os.remove(movie)


def damaged_mjpeg(folder, name):
    """Motion JPEG in AVI with four pictures the decoder refuses: one zeroed, one of random
    bytes, two whose start marker alone survives."""
    path = os.path.join(folder, name)
    ffmpeg(*source("128x96", 25, 120), "-c:v", "mjpeg", "-q:v", "3", path)
    data = bytearray(open(path, "rb").read())
    pictures = []
    at = data.find(b"movi")
    while (at := data.find(b"00dc", at + 1)) >= 0:
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        if data[at + 8:at + 10] == b"\xff\xd8":
            pictures.append((at + 8, size))
    noise = random.Random(120)
    for kind, n in (("zero", 17), ("noise", 18), ("half", 61), ("half", 95)):
        at, size = pictures[n]
        if kind == "zero":
            data[at:at + size] = bytes(size)
        elif kind == "noise":
            data[at:at + size] = bytes(noise.randrange(256) for _ in range(size))
        else:
            data[at + 2:at + size // 2] = bytes(noise.randrange(256) for _ in range(size // 2 - 2))
    open(path, "wb").write(data)


def joined(folder, name, *codec):
    """Two recordings joined end to end, as captures often are: the second starts its times
    again where the first began, and its pictures are the negative of the first's."""
    parts = [os.path.join(folder, f"{name}.{n}.ts") for n in (1, 2)]
    ffmpeg(*source("128x96", 25, 40), *codec, parts[0])
    ffmpeg(*source("128x96", 25, 40), "-vf", "negate", *codec, parts[1])
    with open(os.path.join(folder, name), "wb") as whole:
        for part in parts:
            with open(part, "rb") as data:
                shutil.copyfileobj(data, whole)
            os.remove(part)


def _unescape(data):
    out, zeros = bytearray(), 0
    for byte in data:
        if zeros >= 2 and byte == 3:
            zeros = 0
            continue
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return out


def _escape(data):
    out, zeros = bytearray(), 0
    for byte in data:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return out


class _Bits:
    def __init__(self, data):
        self.data, self.at = data, 0

    def u(self, n):
        value = 0
        for _ in range(n):
            value = (value << 1) | ((self.data[self.at >> 3] >> (7 - (self.at & 7))) & 1)
            self.at += 1
        return value

    def ue(self):
        zeros = 0
        while self.u(1) == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.u(zeros)


def _without_bitstream_restriction(sps):
    """The H.264 sequence parameter set with its VUI's bitstream_restriction_flag cleared (and
    what it governs left out), padded with zero bytes to its length. Knows the sets x264 writes."""
    rbsp = _unescape(sps[1:])
    r = _Bits(rbsp)
    profile = r.u(8)
    r.u(16)
    r.ue()
    if profile in (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135):
        if r.ue() == 3:
            r.u(1)
        r.ue(), r.ue(), r.u(1)
        if r.u(1):
            raise RuntimeError("scaling matrices")
    r.ue()
    if r.ue() != 0:
        raise RuntimeError("a picture order count type other than 0")
    r.ue(), r.ue(), r.u(1), r.ue(), r.ue()
    if r.u(1) == 0:
        r.u(1)
    r.u(1)
    if r.u(1):
        r.ue(), r.ue(), r.ue(), r.ue()
    if not r.u(1):
        raise RuntimeError("no VUI")
    if r.u(1) and r.u(8) == 255:
        r.u(32)
    if r.u(1):
        r.u(1)
    if r.u(1):
        r.u(4)
        if r.u(1):
            r.u(24)
    if r.u(1):
        r.ue(), r.ue()
    if r.u(1):
        r.u(65)
    if r.u(1) or r.u(1):
        raise RuntimeError("HRD parameters")
    r.u(1)
    flag = r.at
    if not r.u(1):
        raise RuntimeError("no bitstream restriction")
    bits = "".join(str((rbsp[i >> 3] >> (7 - (i & 7))) & 1) for i in range(flag)) + "01"
    bits += "0" * (-len(bits) % 8)
    new = sps[:1] + _escape(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)))
    return new + bytes(len(sps) - len(new))


def unstated_reorder(folder, name):
    """H.264 with B-pyramids whose sequence parameter set does not state how many frames the
    decoder must hold back for reordering, in a container that does not tell either (Matroska,
    or AVI, which times frames in decoding order only): a decoder learns the depth only from
    the pictures' order."""
    mp4 = os.path.join(folder, name + ".mp4")
    ffmpeg(*source("128x96", 25, 120), *X264, "-bf", "6", "-g", "40",
           "-x264-params", "b-pyramid=2:b-adapt=0", mp4)
    data = bytearray(open(mp4, "rb").read())
    at = data.find(b"avcC") + 4 + 5
    for _ in range(data[at] & 31):
        size = struct.unpack(">H", data[at + 1:at + 3])[0]
        data[at + 3:at + 3 + size] = _without_bitstream_restriction(bytes(data[at + 3:at + 3 + size]))
        at += 2 + size
    open(mp4, "wb").write(data)
    annex_b = ["-bsf:v", "h264_mp4toannexb"] if name.endswith(".avi") else []
    ffmpeg("-i", mp4, "-c", "copy", *annex_b, os.path.join(folder, name))
    os.remove(mp4)


# Each set is a list of steps that make one movie or two; the steps share nothing, so they run
# side by side.
def quick(folder):
    def make(name, *args):
        return lambda: ffmpeg(*args, os.path.join(folder, name))

    return [
        make("h264-closed.mp4", *source("128x96", 25, 120), *X264, "-bf", "3", "-g", "24",
             "-x264-params", "b-pyramid=2"),
        make("h264-open-pyramid.mp4", *source("128x96", 25, 200), *X264, "-bf", "4", "-g", "48",
             "-x264-params", "open-gop=1:b-pyramid=2"),
        make("h264-sar43.mkv", *source("120x96", 25, 120), *X264, "-bf", "3", "-g", "40",
             "-vf", "setsar=4/3"),
        lambda: trimmed(folder, "trim.mp4", 0.5),
        lambda: trimmed(folder, "trim.mov", 0.7),
        lambda: trimmed_with_gap(folder, "trim-gap.mov", 0.5, 0.4),
        lambda: hevc_open_and_cut(folder),
        lambda: cut_in_group(folder, "mpeg2-midgop.ts", 0.5),
        make("mpeg2-open.mpg", *source("128x96", 25, 150), "-c:v", "mpeg2video", "-q:v", "2",
             "-bf", "2", "-g", "15", "-f", "vob"),
        lambda: key_times_only(folder, "mpeg2-keytimes.vob", *source("128x96", 25, 150),
                               "-c:v", "mpeg2video", "-q:v", "2", "-bf", "2", "-g", "12",
                               "-f", "vob"),
        make("vp9.webm", *source("128x96", 25, 80), "-c:v", "libvpx-vp9", "-deadline", "realtime",
             "-cpu-used", "8", "-g", "30", "-crf", "20", "-b:v", "0", "-auto-alt-ref", "1",
             "-lag-in-frames", "10"),
        make("vfr.mp4", *source("128x96", 25, 60), "-vf", "setpts='(N+floor(N*N/8))/(10*TB)'",
             "-fps_mode", "vfr", *X264, "-bf", "3", "-g", "20"),
        lambda: joined(folder, "joined-h264.ts", *X264, "-bf", "3", "-g", "12"),
        lambda: joined(folder, "joined-mpeg2.ts", "-c:v", "mpeg2video", "-q:v", "2", "-bf", "2",
                       "-g", "12"),
        lambda: joined(folder, "joined-hevc.ts", "-c:v", "libx265", "-preset", "ultrafast",
                       "-pix_fmt", "yuv420p", "-x265-params",
                       "log-level=error:keyint=12:bframes=3:crf=14"),
        lambda: damaged_mjpeg(folder, "mjpeg-damaged.avi"),
        lambda: cover_then_movie(folder, "cover-first.mp4"),
        lambda: cover_then_movie(folder, "cover-first.mkv"),
        lambda: unstated_reorder(folder, "h264-unstated-reorder.mkv"),
        # AVI times frames in decoding order only: with B-frames, which frame is shown when
        # is known only from decoding.
        make("h264-bframes.avi", *source("160x120", 25, 120), *X264, "-bf", "3", "-g", "24",
             "-x264-params", "b-pyramid=normal"),
        make("h264-bframes-flat.avi", *source("160x120", 25, 90), *X264, "-bf", "2", "-g", "30",
             "-x264-params", "b-pyramid=none"),
        lambda: unstated_reorder(folder, "h264-unstated-reorder.avi"),
        make("mpeg4-bframes.avi", *source("128x96", 25, 100), "-c:v", "mpeg4", "-q:v", "3",
             "-bf", "2", "-g", "30"),
        make("h264-no-bframes.avi", *source("128x96", 25, 60), *X264, "-bf", "0", "-g", "20"),
        # Widths that are no multiple of 16: the scaler writes whole groups of pixels.
        make("h264-426x240.mp4", *source("426x240", 25, 36), *X264, "-bf", "3", "-g", "12"),
        make("h264-444-odd.mp4", *source("218x122", 25, 40), "-vf", "scale=109:61",
             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv444p", "-crf", "12",
             "-bf", "2", "-g", "16"),
        make("ffv1-odd.mkv", *source("90x66", 25, 20), "-vf", "scale=45:33", "-c:v", "ffv1",
             "-pix_fmt", "yuv420p"),
        make("one.mp4", *source("128x96", 25, 1), *X264),
        make("two.mov", *source("128x96", 25, 2), *X264, "-bf", "1"),
        make("three.mkv", *source("128x96", 25, 3), *X264, "-bf", "2"),
    ]


def soak(folder):
    def make(name, *args):
        return lambda: ffmpeg(*args, os.path.join(folder, name))

    return quick(folder) + [
        make("h264-long-open.mp4", *source("160x120", 30, 900), *X264, "-bf", "5", "-g", "120",
             "-x264-params", "open-gop=1:b-pyramid=2:keyint=120:min-keyint=10"),
        make("h264-long-closed.mov", *source("160x120", 30, 900), *X264, "-bf", "3", "-g", "250"),
        make("h264-intra-refresh.mp4", *source("160x120", 25, 300), *X264, "-bf", "0",
             "-x264-params", "intra-refresh=1:keyint=50"),
        lambda: trimmed(folder, "trim-late.mov", 3.3),
        lambda: trimmed_with_gap(folder, "trim-late-gap.mov", 2.1, 1.5),
        make("hevc-long.mkv", *source("160x120", 25, 400), "-c:v", "libx265", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-x265-params",
             "log-level=error:keyint=50:open-gop=1:bframes=6:b-pyramid=1:rc-lookahead=10"),
        make("mpeg2-long.mpg", *source("160x120", 30000 / 1001, 900), "-c:v", "mpeg2video",
             "-q:v", "3", "-bf", "2", "-g", "18", "-f", "vob"),
        lambda: key_times_only(folder, "mpeg2-long-keytimes.vob", *source("160x120", 25, 900),
                               "-c:v", "mpeg2video", "-q:v", "3", "-bf", "2", "-g", "15",
                               "-f", "vob"),
        make("mpeg1.mpg", *source("160x120", 25, 300), "-c:v", "mpeg1video", "-q:v", "3",
             "-bf", "2", "-g", "12"),
        make("mpeg4.avi", *source("160x120", 25, 300), "-c:v", "mpeg4", "-q:v", "3", "-bf", "2",
             "-g", "30"),
        make("vp9-long.webm", *source("160x120", 25, 300), "-c:v", "libvpx-vp9", "-deadline",
             "realtime", "-cpu-used", "8", "-g", "60", "-crf", "24", "-b:v", "0"),
        make("vp8.webm", *source("160x120", 25, 200), "-c:v", "libvpx", "-g", "40", "-crf", "10",
             "-b:v", "1M"),
        make("mjpeg.avi", *source("160x120", 25, 100), "-c:v", "mjpeg", "-q:v", "3"),
    ]


def chosen_stream(movie):
    """The index of the video stream the ffmpeg command decodes when told nothing."""
    out = subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-i", movie, "-an", "-sn", "-dn", "-frames:v", "1",
         "-f", "null", "-"], capture_output=True, text=True).stderr
    mapping = out[out.index("Stream mapping:"):]
    return int(re.search(r"Stream #0:(\d+)", mapping).group(1))


def display_size(movie):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", str(chosen_stream(movie)), "-show_entries",
         "stream=width,height,sample_aspect_ratio", "-of", "default=nw=1", movie],
        check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    width, height = int(values["width"]), int(values["height"])
    sar = values.get("sample_aspect_ratio", "1:1")
    num, den = (int(v) for v in sar.split(":")) if ":" in sar else (1, 1)
    if num > 0 and den > 0 and num != den:
        width = int(width * num / den + 0.5)
    return width, height


def reference(folder, name):
    movie = os.path.join(folder, name)
    width, height = display_size(movie)
    frames = os.path.join(folder, name + ".bgra")
    # The plain decode: every frame, no seeking, timestamps passed through unchanged.
    ffmpeg("-i", movie, "-an", "-sn", "-dn", "-fps_mode", "passthrough", "-vf",
           f"scale={width}:{height}:flags=bicubic", "-pix_fmt", "bgra", "-f", "rawvideo", frames)
    count = os.path.getsize(frames) // (width * height * 4)
    return f"{name} {width} {height} {count}\n"


def main():
    folder = os.path.abspath(sys.argv[1])
    # A folder of its own for each run, so that two builds at once do not mix their files.
    partial = tempfile.mkdtemp(prefix=os.path.basename(folder) + ".", dir=os.path.dirname(folder))
    try:
        steps = (soak if "--soak" in sys.argv[2:] else quick)(partial)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
            for _ in pool.map(lambda step: step(), steps):
                pass
            names = sorted(name for name in os.listdir(partial) if not name.endswith(".bgra"))
            listing = "".join(pool.map(lambda name: reference(partial, name), names))
        open(os.path.join(partial, "movies.txt"), "w").write(listing)
    except BaseException:
        shutil.rmtree(partial, ignore_errors=True)
        raise
    shutil.rmtree(folder, ignore_errors=True)
    os.replace(partial, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
