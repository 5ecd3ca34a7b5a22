"""The x-ray line energies of the suite's six lines, from Debian's python3-xraylib.

Shared by the generators of XLINE.DAT and ELEMENTS.DAT, so both files agree on every energy.
"""

import xraylib

# Lines in XLINE.DAT order, each with the xraylib lines to try in turn: Ka is the weighted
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


def energy_ev(z, symbol):
    """Energy in eV of line symbol ("ka" ... "mb") of element z; 0 when there is no data."""
    for name in dict(LINES)[symbol]:
        try:
            kev = xraylib.LineEnergy(z, getattr(xraylib, name))
        except ValueError:
            kev = 0.0
        if kev > 0.0:
            return kev * 1000.0
    return SUPPLEMENT.get((z, symbol), 0.0)
