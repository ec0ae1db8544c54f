#!/usr/bin/env python3
"""Draws Quorvel.png: a strip of film whose frames form a small contact sheet.

Standard library only; run it to write the picture next to this script (or to the path given).
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 128


def blend(under, over, alpha):
    return tuple(round(u + (o - u) * alpha) for u, o in zip(under, over))


def rounded_rect_coverage(x, y, left, top, right, bottom, radius):
    """How much of the pixel (x, y) lies inside the rounded rectangle, 0..1 (4x4 samples)."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            if not (left <= px <= right and top <= py <= bottom):
                continue
            cx = min(max(px, left + radius), right - radius)
            cy = min(max(py, top + radius), bottom - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius:
                inside += 1
    return inside / 16


def frame_colour(column, row):
    """Each frame a different moment of a sunset: hue moves along the sheet."""
    t = (row * 3 + column) / 5
    top = blend((255, 196, 92), (120, 64, 170), t)
    bottom = blend((236, 96, 60), (34, 42, 110), t)
    return top, bottom


def draw():
    # Opaque: the program keeps pictures as RGB, so a transparent ground would turn black. The
    # ground is the light grey of the usual window background.
    pixels = [[(239, 239, 239, 255)] * SIZE for _ in range(SIZE)]

    def paint(x, y, colour, coverage):
        if coverage <= 0:
            return
        r, g, b, a = pixels[y][x]
        na = coverage + a / 255 * (1 - coverage)
        if na == 0:
            return
        mix = [(c * coverage + old * a / 255 * (1 - coverage)) / na for c, old in zip(colour, (r, g, b))]
        pixels[y][x] = (round(mix[0]), round(mix[1]), round(mix[2]), round(na * 255))

    # The strip, turned a little for life.
    strip = (8, 18, 120, 110)
    for y in range(SIZE):
        for x in range(SIZE):
            c = rounded_rect_coverage(x, y, *strip, 10)
            paint(x, y, (30, 30, 36), c)

    # Sprocket holes along both edges.
    for i in range(9):
        hx = 14 + i * 12
        for top in (22, 98):
            for y in range(top, top + 8):
                for x in range(hx, hx + 7):
                    c = rounded_rect_coverage(x, y, hx, top, hx + 7, top + 8, 2)
                    paint(x, y, (236, 236, 232), c)

    # Two rows of three frames: the contact sheet.
    for row in range(2):
        for column in range(3):
            left = 16 + column * 33
            top = 35 + row * 30
            right, bottom = left + 29, top + 26
            colour_top, colour_bottom = frame_colour(column, row)
            for y in range(top, bottom + 1):
                t = (y - top) / (bottom - top)
                sky = blend(colour_top, colour_bottom, t)
                for x in range(left, right + 1):
                    c = rounded_rect_coverage(x, y, left, top, right, bottom, 3)
                    colour = sky
                    # A sun sinking lower from frame to frame.
                    sun_x = left + 14.5
                    sun_y = top + 6 + (row * 3 + column) * 3.2
                    if math.hypot(x + 0.5 - sun_x, y + 0.5 - sun_y) < 5:
                        colour = blend(sky, (255, 244, 200), 0.9)
                    # Hills at the bottom of each frame.
                    hill = bottom - 5 - 3 * math.sin((x - left) / 29 * math.pi)
                    if y + 0.5 > hill:
                        colour = blend(colour, (24, 60, 48), 0.85)
                    paint(x, y, colour, c)
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("Quorvel.png")
    target.write_bytes(png(draw()))
