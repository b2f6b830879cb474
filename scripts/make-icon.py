#!/usr/bin/env python3
"""Draws the application icon (a ring on a rounded tile).

make-icon.py FILE.ico             an .ico with ten sizes (the Windows executable's resource)
make-icon.py --hicolor DIR N...   DIR/NxN/apps/quorvia.png for each size N (the Linux package's icon theme)
"""
import math
import os
import struct
import sys
import zlib

SIZES = [16, 20, 24, 30, 32, 36, 40, 48, 64, 256]
TILE = (0x3B, 0x5B, 0xA9)
RING = (0xFF, 0xFF, 0xFF)


def coverage(inside, x, y, samples=4):
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def pixels(size):
    s = float(size)
    radius = s * 0.22

    def tile(px, py):
        cx = min(max(px, radius), s - radius)
        cy = min(max(py, radius), s - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius

    def ring(px, py):
        d = math.hypot(px - s * 0.48, py - s * 0.48)
        tail = abs((px - s * 0.66) - (py - s * 0.66)) < s * 0.07 and s * 0.58 < px < s * 0.80
        return s * 0.19 <= d <= s * 0.30 or tail

    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            a = coverage(tile, x, y)
            r = coverage(ring, x, y)
            color = [round(TILE[k] * (1 - r) + RING[k] * r) for k in range(3)]
            row += bytes(color + [round(255 * a)])
        rows.append(bytes(row))
    return rows


def png(size):
    raw = b"".join(b"\x00" + row for row in pixels(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_ico(path):
    images = [png(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def write_hicolor(folder, sizes):
    for size in sizes:
        apps = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "quorvia.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--hicolor":
        write_hicolor(sys.argv[2], [int(size) for size in sys.argv[3:]])
    else:
        write_ico(sys.argv[1])
