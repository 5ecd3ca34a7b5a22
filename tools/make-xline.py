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

from xraylines import LINES, energy_ev

RECORD = 188
ELEMENTS = 100

def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = bytearray(RECORD * (ELEMENTS + 2))
    for z in range(1, ELEMENTS + 1):
        energies = [energy_ev(z, symbol) for symbol, _ in LINES]
        start = (z + 2 - 1) * RECORD
        data[start:start + 24] = struct.pack("<6f", *energies)
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
