#!/usr/bin/env python3
"""Compares two screenshots pixel by pixel (8-bit RGB or RGBA PNGs, as the game writes them).

    bench/side_by_side/shotdiff.py BEFORE.png AFTER.png [--diff DIFF.png] [--tolerance N]

Prints how many pixels differ by more than the tolerance (default 0) in any channel, the
largest difference, and the bounding box of the differing pixels; --diff writes a picture
with the differing pixels in red over a faded copy of BEFORE. Exit status 1 when they differ.
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("shotdiff: '%s' is not a PNG" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise SystemExit("shotdiff: '%s': only 8-bit RGB or RGBA, not interlaced" % path)
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = [[tuple(row[x * channels:x * channels + 3]) for x in range(width)] for row in rows]
    return width, height, pixels


def write_png(path, width, height, pixels):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--diff")
    parser.add_argument("--tolerance", type=int, default=0)
    args = parser.parse_args()
    w1, h1, a = read_png(args.before)
    w2, h2, b = read_png(args.after)
    if (w1, h1) != (w2, h2):
        print("sizes differ: %dx%d against %dx%d" % (w1, h1, w2, h2))
        return 1
    count, largest, box = 0, 0, None
    out = []
    for y in range(h1):
        row = []
        for x in range(w1):
            d = max(abs(p - q) for p, q in zip(a[y][x], b[y][x]))
            largest = max(largest, d)
            if d > args.tolerance:
                count += 1
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
                row.append((255, 0, 0))
            else:
                row.append(tuple(128 + v // 2 for v in a[y][x]))
        out.append(row)
    share = 100.0 * count / (w1 * h1)
    where = " in x %d..%d, y %d..%d (from the top)" % (box[0], box[2], box[1], box[3]) if box else ""
    print("%s: %d of %d pixels differ by more than %d (%.2f %%), largest difference %d%s" %
          (args.after, count, w1 * h1, args.tolerance, share, largest, where))
    if args.diff:
        write_png(args.diff, w1, h1, out)
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
