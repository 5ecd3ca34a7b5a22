#!/usr/bin/python3
"""Visits a 3 x 3 grid of stage points around the stage's present position and prints the
positions read at each point. Tavrin must run with --automation; the operator can pause or
cancel every move from Tavrin's status window, which ends this script.

    python3 tools/grid_example.py [STEP]

STEP is the grid spacing in stage units (default 1000).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tavrin_client import Tavrin, TavrinError  # noqa: E402


def main():
    step = float(sys.argv[1]) if len(sys.argv) > 1 else 1000.0
    tavrin = Tavrin()
    start = tavrin.positions()
    x0, y0 = start["X"], start["Y"]
    try:
        for row in (-1, 0, 1):
            for column in (-1, 0, 1):
                target = {"X": x0 + column * step, "Y": y0 + row * step}
                tavrin.move_and_wait(target, timeout_seconds=300)
                here = tavrin.positions()
                print(
                    "point (%+d, %+d): X %.1f  Y %.1f" % (column, row, here["X"], here["Y"]),
                    flush=True,
                )
    except TavrinError as error:
        print("stopped: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
