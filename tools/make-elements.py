#!/usr/bin/python3
"""Writes ELEMENTS.DAT and CHARGES.DAT for the demo instrument.

Usage: /usr/bin/python3 tools/make-elements.py demo
Needs Debian's python3-xraylib and python3-periodictable (apt-get install python3-xraylib
python3-periodictable) and the directory's CRYSTALS.DAT.

ELEMENTS.DAT: one line per element 1..100: atomic number, symbol, display symbol, default
x-ray line, default crystal, atomic weight, cations and oxygens of the usual oxide.
The atomic weights are the standard ones of the periodictable package; for the
short-lived elements they are the mass numbers of a long-lived isotope, and fermium, whose
isotope of longest life (257) lies above the largest weight the file admits (254), gets the
older tabulated 253.
The default line is ka up to gallium, la from germanium to hafnium's neighbours and ma from
hafnium on (where the database has it); the default crystal is the one of CRYSTALS.DAT with the
smallest 2d that diffracts the line at a sine of theta of 0.80 or less (and 0.20 or more).

CHARGES.DAT: the oxide charge 2 x oxygens / cations rounded (halves to even), -1 without an
oxide, 0 for the noble gases and -2 for oxygen -- what the program itself writes when the file
is missing.
"""

import os
import sys

import periodictable
import xraylib
from xraylines import energy_ev

# Cations and oxygens of the oxide each element is usually reported as (0 oxygens: not as an
# oxide).
OXIDES = {
    "H": (2, 1), "He": (1, 0), "Li": (2, 1), "Be": (1, 1), "B": (2, 3), "C": (1, 2),
    "N": (2, 5), "O": (1, 0), "F": (1, 0), "Ne": (1, 0), "Na": (2, 1), "Mg": (1, 1),
    "Al": (2, 3), "Si": (1, 2), "P": (2, 5), "S": (1, 3), "Cl": (1, 0), "Ar": (1, 0),
    "K": (2, 1), "Ca": (1, 1), "Sc": (2, 3), "Ti": (1, 2), "V": (2, 3), "Cr": (2, 3),
    "Mn": (1, 1), "Fe": (1, 1), "Co": (1, 1), "Ni": (1, 1), "Cu": (1, 1), "Zn": (1, 1),
    "Ga": (2, 3), "Ge": (1, 2), "As": (2, 3), "Se": (1, 2), "Br": (1, 0), "Kr": (1, 0),
    "Rb": (2, 1), "Sr": (1, 1), "Y": (2, 3), "Zr": (1, 2), "Nb": (2, 5), "Mo": (1, 3),
    "Tc": (2, 7), "Ru": (1, 2), "Rh": (2, 3), "Pd": (1, 1), "Ag": (2, 1), "Cd": (1, 1),
    "In": (2, 3), "Sn": (1, 2), "Sb": (2, 3), "Te": (1, 2), "I": (1, 0), "Xe": (1, 0),
    "Cs": (2, 1), "Ba": (1, 1), "La": (2, 3), "Ce": (2, 3), "Pr": (2, 3), "Nd": (2, 3),
    "Pm": (2, 3), "Sm": (2, 3), "Eu": (2, 3), "Gd": (2, 3), "Tb": (2, 3), "Dy": (2, 3),
    "Ho": (2, 3), "Er": (2, 3), "Tm": (2, 3), "Yb": (2, 3), "Lu": (2, 3), "Hf": (1, 2),
    "Ta": (2, 5), "W": (1, 3), "Re": (1, 2), "Os": (1, 2), "Ir": (1, 2), "Pt": (1, 2),
    "Au": (2, 3), "Hg": (1, 1), "Tl": (2, 1), "Pb": (1, 1), "Bi": (2, 3), "Po": (1, 2),
    "At": (1, 0), "Rn": (1, 0), "Fr": (2, 1), "Ra": (1, 1), "Ac": (2, 3), "Th": (1, 2),
    "Pa": (2, 5), "U": (1, 2), "Np": (1, 2), "Pu": (1, 2), "Am": (2, 3), "Cm": (2, 3),
    "Bk": (2, 3), "Cf": (2, 3), "Es": (2, 3), "Fm": (2, 3),
}

HC = 12398.54  # eV x angstrom


def read_crystals(path):
    crystals = []
    with open(path, newline="") as f:
        for row in f:
            fields = [v.strip().strip('"') for v in row.split(",")]
            if len(fields) >= 3 and fields[0]:
                crystals.append((fields[0], float(fields[1]), float(fields[2])))
    return crystals


def default_line(z):
    preferred = "ka" if z <= 31 else ("la" if z <= 71 else "ma")
    for line in [preferred, "la", "ka"]:
        if energy_ev(z, line) > 0.0:
            return line
    return "ka"


def default_crystal(z, line, crystals):
    energy = energy_ev(z, line)
    if energy <= 0.0:
        return max(crystals, key=lambda c: c[1])[0]
    wavelength = HC / energy
    # Large-area crystals are offered on the spectrometers, not as element defaults.
    for name, two_d, k in sorted(crystals, key=lambda c: c[1]):
        if name.endswith("H") and name[:-1] in [c[0] for c in crystals]:
            continue
        sine = wavelength / (two_d * (1.0 - k))
        if 0.20 <= sine <= 0.80:
            return name
    return max(crystals, key=lambda c: c[1])[0]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    crystals = read_crystals(os.path.join(directory, "CRYSTALS.DAT"))
    elements, charges = [], []
    for z in range(1, 101):
        symbol = xraylib.AtomicNumberToSymbol(z)
        cations, oxygens = OXIDES[symbol]
        line = default_line(z)
        crystal = default_crystal(z, line, crystals)
        weight = float(periodictable.elements[z].mass)
        if weight > 254.0:
            weight = 253.0
        elements.append('%3d, "%s", "%s", "%s", "%s", %.4f, %d, %d'
                        % (z, symbol.lower(), symbol, line, crystal, weight, cations, oxygens))
        charge = round(2 * oxygens / cations) if oxygens else -1
        if z in (2, 10, 18, 36, 54, 86):
            charge = 0
        if z == 8:
            charge = -2
        charges.append('%3d  %4s  %3d' % (z, '"' + symbol + '"', charge))
    for name, lines in (("ELEMENTS.DAT", elements), ("CHARGES.DAT", charges)):
        with open(os.path.join(directory, name), "w", newline="") as out:
            out.write("".join(line + "\r\n" for line in lines))


if __name__ == "__main__":
    main()
