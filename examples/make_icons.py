#!/usr/bin/env python3
"""Draws the 48x48 icons of the example bundles (hello.apx, hello.cap) and writes them as
PNG files with nothing but zlib. Run once; the PNG files are kept in the repository."""

import os
import struct
import zlib

SIZE = 48
HERE = os.path.dirname(os.path.abspath(__file__))


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def canvas(background, corner=7):
    clear = (0, 0, 0, 0)
    pixels = [[background] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            # Rounded corners: outside the quarter circles stays transparent.
            cx = corner if x < corner else SIZE - 1 - corner if x > SIZE - 1 - corner else x
            cy = corner if y < corner else SIZE - 1 - corner if y > SIZE - 1 - corner else y
            if (x - cx) ** 2 + (y - cy) ** 2 > corner ** 2:
                pixels[y][x] = clear
    return pixels


def fill(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixels[y][x] = colour


def graphical_icon():
    pixels = canvas((40, 110, 200, 255))
    white = (255, 255, 255, 255)
    fill(pixels, 6, 8, 42, 14, (230, 236, 245, 255))  # a window's title bar
    fill(pixels, 14, 19, 19, 40, white)                 # H
    fill(pixels, 29, 19, 34, 40, white)
    fill(pixels, 19, 27, 29, 32, white)
    return pixels


def console_icon():
    pixels = canvas((30, 30, 30, 255))
    green = (80, 220, 100, 255)
    for i in range(8):                                   # ">" prompt
        fill(pixels, 9 + i, 14 + i, 12 + i, 16 + i, green)
        fill(pixels, 9 + i, 32 - i, 12 + i, 34 - i, green)
    fill(pixels, 22, 31, 38, 35, green)                  # "_" cursor
    return pixels


for folder, draw in (("hello.apx", graphical_icon), ("hello.cap", console_icon)):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, "icon.png"), "wb") as f:
        f.write(png(draw()))
