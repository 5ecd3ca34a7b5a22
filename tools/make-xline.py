#!/usr/bin/python3
"""Writes XLINE.DAT, the binary x-ray line table, from the xraylib database.

Usage: /usr/bin/python3 tools/make-xline.py demo/XLINE.DAT
Needs Debian's python3-xraylib (apt-get install python3-xraylib).

Layout: fixed records of 188 bytes; the element with atomic number Z is record Z + 2
(records counted from 1). A record starts with six little-endian single-precision line
energies in electronvolts, in the order ka, kb, la, lb, ma, mb; 0 means no data. The rest of
each record, and records 1 and 2, are zero.
"""

import struct
import sys

import xraylib

RECORD = 188
ELEMENTS = 100

# Lines in file order, each with the xraylib lines to try in turn: Ka is the weighted
# Ka1/Ka2 line, Kb the Kb1 line, La La1, Lb Lb1, Ma Ma1, Mb Mb.
LINES = [
    ("ka", ["KA_LINE"]),
    ("kb", ["KB1_LINE", "KB_LINE"]),
    ("la", ["LA1_LINE", "LA_LINE"]),
    ("lb", ["LB1_LINE"]),
    ("ma", ["MA1_LINE"]),
    ("mb", ["MB_LINE"]),
]

# Lines the database lacks but a microprobe measures: Be Ka (commonly tabulated 108.5 eV).
SUPPLEMENT = {(4, "ka"): 108.5}


def energy_ev(z, symbol, names):
    for name in names:
        try:
            kev = xraylib.LineEnergy(z, getattr(xraylib, name))
        except ValueError:
            kev = 0.0
        if kev > 0.0:
            return kev * 1000.0
    return SUPPLEMENT.get((z, symbol), 0.0)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = bytearray(RECORD * (ELEMENTS + 2))
    for z in range(1, ELEMENTS + 1):
        energies = [energy_ev(z, symbol, names) for symbol, names in LINES]
        start = (z + 2 - 1) * RECORD
        data[start:start + 24] = struct.pack("<6f", *energies)
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
