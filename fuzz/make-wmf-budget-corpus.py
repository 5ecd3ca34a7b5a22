#!/usr/bin/env python3
"""Writes the metafiles of fuzz/corpus/wmf/ that exceed one budget of the stage-map player each.

They are small files that would cost gigabytes or minutes if played without budgets; the fuzzer
replays them on every run and scripts/bench-maps times them. Run from anywhere:
    fuzz/make-wmf-budget-corpus.py
"""
import os
import struct


def record(function, payload=b""):
    if len(payload) % 2:
        payload += b"\0"
    return struct.pack("<IH", 3 + len(payload) // 2, function) + payload


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


def metafile(body, objects=8, right=100, bottom=100):
    # Placeable header (with its checksum), then the standard header, the records, the end.
    head = [0xCDD7, 0x9AC6, 0, 0, 0, right, bottom, 1440, 0, 0]
    checksum = 0
    for h in head:
        checksum ^= h
    out = struct.pack("<10HH", *head, checksum)
    total = 9 + len(body) // 2 + 3
    out += struct.pack("<HHHIHIH", 1, 9, 0x0300, total, objects, 0, 0)
    return out + body + record(0)


def rle8_dib(width, height, rows=True):
    bits = b""
    if rows:
        row = b""
        left = width
        while left > 0:
            row += bytes([min(left, 255), 1])
            left -= 255
        bits = (row + b"\0\0") * height
    bits += b"\0\1"  # end of bitmap
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(bits), 0, 0, 2, 0)
    colours = struct.pack("<II", 0x000000, 0xFF0000)
    return header + colours + bits


def stretch_dib(dib, width, height):
    # StretchDIBits of the whole bitmap onto 10 x 10 units.
    return record(0x0F43, words(0x0020, 0x00CC, 0, height, width, 0, 0, 10, 10, 60, 0) + dib)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "wmf")
    files = {
        # A 1 KB file whose pattern brush decodes to 16 million pixels.
        "budget-pattern-brush-4096.wmf": record(0x0142, words(5, 0) + rle8_dib(4096, 4096, False)),
        # 200 draws of a compressed 1024 x 1024 bitmap: minutes of decoding without a budget.
        "budget-200-bitmap-draws.wmf": b"".join(
            stretch_dib(rle8_dib(1024, 1024, False), 1024, 1024) for _ in range(200)),
        # Objects made and never deleted.
        "budget-pens-never-deleted.wmf": b"".join(
            record(0x02FA, words(0, 1, 0, 0, 0)) for _ in range(5000)),
        # More records than a map has.
        "budget-records.wmf": b"".join(record(0x0102, words(1)) for _ in range(60000)),
    }
    for name, body in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(metafile(body, objects=8 if "pens" not in name else 6000))


if __name__ == "__main__":
    main()
