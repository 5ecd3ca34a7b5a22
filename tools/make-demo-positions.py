#!/usr/bin/python3
"""Writes the demo's position database and its run database.

Usage: python3 tools/make-demo-positions.py demo
       python3 tools/make-demo-positions.py --bench FILE   (the benchmark's large file)

POSITION.MDB: an SQLite file with the tables Sample (primary index "Sample Rows"), Position,
Digitize, Fiducial, Multiple and File (type "POSITION", version 6.09), laid out exactly as the
program creates them. The demo stage (MOTORS.DAT) travels X and Y 5000..75000 and Z 100..900
micrometres; every coordinate lies well inside. It holds a mount of six standards with several
positions each, three unknowns (one with multiple setups and a file setup), a wavescan, two
fiducial sets and digitized points.

SETUPSAMP.MDB: a run database of the suite (File type "PROBE") with the table SamSetup
(SetupRowOrder, SetupRowDescription), which the sample editor's Browse reads.

Single fields hold values rounded to single precision, as the program stores them.
"""

import os
import random
import sqlite3
import struct
import sys

I, S = "INTEGER", "REAL"


def text(size):
    return ("TEXT", size)


SAMPLE = [("RowOrder", I), ("Numbers", I), ("Types", I), ("FiducialSets", I),
          ("SetupNumbers", I), ("TakeOffs", S), ("KiloVolts", S), ("BeamCurrents", S),
          ("BeamSizes", S), ("Names", text(64)), ("Descriptions", text(255)),
          ("FileSetupNames", text(128)), ("ColumnConditionStrings", text(64)),
          ("Magnification", S), ("BeamCenterX", S), ("BeamCenterY", S), ("BeamCenterZ", S),
          ("BeamCenterW", S), ("FileSetupNumbers", I), ("ColumnConditionMethods", I)]
POSITION = [("PosToRow", I), ("PosOrder", I), ("StageX", S), ("StageY", S), ("StageZ", S),
            ("StageW", S), ("GrainNumber", I), ("AutoFocus", I)]
DIGITIZE = [("DigitizeToRow", I), ("DigitizeOrder", I), ("StageX", S), ("StageY", S),
            ("StageZ", S), ("StageW", S)]
FIDUCIAL = [("FidSetNumber", I), ("FidPointNumber", I), ("FidXPosition", S),
            ("FidYPosition", S), ("FidZPosition", S), ("FidWPosition", S),
            ("FidDescription", text(64))]
MULTIPLE = [("MulToRow", I), ("MulOrder", I), ("MultipleSetupNumbers", I)]
FILE = [("Type", text(8)), ("Version", S), ("Title", text(64)), ("User", text(64)),
        ("Description", text(255)), ("Custom1", text(64)), ("Custom2", text(64)),
        ("Custom3", text(64))]


def single(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def column(name, kind):
    q = '"%s"' % name
    if isinstance(kind, tuple):
        return '%s TEXT CHECK (length(%s) <= %d)' % (q, q, kind[1])
    return "%s %s" % (q, kind)


def create(db, name, fields):
    db.execute('CREATE TABLE "%s" (%s)' % (name, ", ".join(column(*f) for f in fields)))


def insert(db, name, fields, rows):
    singles = [kind == S for _, kind in fields]
    cols = ", ".join('"%s"' % f for f, _ in fields)
    marks = ", ".join("?" for _ in fields)
    db.executemany('INSERT INTO "%s" (%s) VALUES (%s)' % (name, cols, marks),
                   ([single(v) if s and v is not None else v for v, s in zip(r, singles)]
                    for r in rows))


def new_file(path, type_word, title):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    create(db, "File", FILE)
    insert(db, "File", FILE, [(type_word, 6.09, title, "Demo Operator",
                               "Demo instrument of the Kalvoran suite", "", "", "")])
    return db


def position_file(path):
    db = new_file(path, "POSITION", "Demo mount positions")
    for name, fields in (("Sample", SAMPLE), ("Position", POSITION), ("Digitize", DIGITIZE),
                         ("Fiducial", FIDUCIAL), ("Multiple", MULTIPLE)):
        create(db, name, fields)
        if name == "Sample":
            db.execute('CREATE UNIQUE INDEX "Sample Rows" ON "Sample" ("RowOrder")')
    return db


def sample(row, number, kind, fid, setup, name, desc, center, kv=15.0, cur=20.0, size=0.0,
           file_setup=("", 0), ccm=(0, "")):
    return (row, number, kind, fid, setup, 40.0, kv, cur, size, name, desc, file_setup[0], ccm[1],
            400.0, center[0], center[1], center[2], 0.0, file_setup[1], ccm[0])


def demo(directory):
    rng = random.Random(609)
    db = position_file(os.path.join(directory, "POSITION.MDB"))
    samples, positions, digitized = [], [], []

    def spots(row, cx, cy, cz, count, spread=120.0):
        for k in range(1, count + 1):
            positions.append((row, k, round(cx + rng.uniform(-spread, spread), 1),
                              round(cy + rng.uniform(-spread, spread), 1),
                              round(cz + rng.uniform(-4, 4), 2), 0.0, k if k % 3 else 0,
                              1 if k == 1 else 0))

    standards = [(1, 12, "Albite", "Amelia albite, NaAlSi3O8"),
                 (2, 14, "Diopside", "Diopside, CaMgSi2O6"),
                 (3, 28, "Forsterite", "San Carlos olivine, Fo90"),
                 (4, 56, "Hematite", "Hematite, Fe2O3"),
                 (5, 160, "Orthoclase", "Orthoclase, KAlSi3O8"),
                 (6, 396, "Rutile", "Synthetic rutile, TiO2")]
    for i, (row, number, name, desc) in enumerate(standards):
        cx, cy, cz = 12000.0 + 3000.0 * (i % 3), 12000.0 + 3500.0 * (i // 3), 420.0 + 2.5 * i
        samples.append(sample(row, number, 1, 1, 1, name, desc, (cx, cy, cz)))
        spots(row, cx, cy, cz, 3 + i % 3)
    samples.append(sample(7, 1, 2, 2, 2, "Basalt glass BG-1", "Glass shard mount, spot 1-6",
                          (40000.0, 30000.0, 455.0)))
    spots(7, 40000.0, 30000.0, 455.0, 6, 400.0)
    samples.append(sample(8, 5, 2, 2, 4, "Garnet core", "Zoned garnet, core traverse",
                          (45500.0, 33000.0, 461.0), kv=20.0, cur=30.0, size=1.0))
    spots(8, 45500.0, 33000.0, 461.0, 8, 60.0)
    samples.append(sample(9, 12, 2, 0, 5, "Pyroxene rim", "",
                          (52000.0, 36000.0, 470.0), ccm=(1, "15 kV 20 nA focused")))
    spots(9, 52000.0, 36000.0, 470.0, 4)
    for k in range(1, 6):
        digitized.append((7, k, 39800.0 + 100.0 * k, 29800.0 + 80.0 * k, 455.0, 0.0))
    samples.append(sample(10, 1, 3, 0, 1, "Fe Ka wavescan on hematite", "LIF scan",
                          (21000.0, 15500.0, 427.5)))
    spots(10, 21000.0, 15500.0, 427.5, 1, 10.0)

    insert(db, "Sample", SAMPLE, samples)
    insert(db, "Position", POSITION, positions)
    insert(db, "Digitize", DIGITIZE, digitized)
    insert(db, "Fiducial", FIDUCIAL,
           [(1, k, x, y, 420.0, 0.0, "Standard block, three corner marks")
            for k, (x, y) in enumerate([(10000.0, 10000.0), (20000.0, 10000.0),
                                        (10000.0, 20000.0)], 1)] +
           [(2, k, x, y, 455.0, 0.0, "Unknown mount, scratch marks")
            for k, (x, y) in enumerate([(38000.0, 28000.0), (55000.0, 28000.0),
                                        (38000.0, 40000.0)], 1)])
    insert(db, "Multiple", MULTIPLE, [(7, 1, 2), (7, 2, 3), (7, 3, 4)])
    db.commit()
    db.close()

    run = new_file(os.path.join(directory, "SETUPSAMP.MDB"), "PROBE", "Demo run setups")
    run.execute('CREATE TABLE "SamSetup" ("SetupRowOrder" INTEGER, '
                '"SetupRowDescription" TEXT CHECK (length("SetupRowDescription") <= 255))')
    run.executemany('INSERT INTO "SamSetup" VALUES (?, ?)',
                    [(1, "Silicates, 15 kV 20 nA"), (2, "Glass, 15 kV 10 nA 10 um"),
                     (3, "Glass trace elements, 15 kV 100 nA"), (4, "Garnet, 20 kV 30 nA"),
                     (5, "Pyroxene, 15 kV 20 nA")])
    run.commit()
    run.close()


def bench(path):
    """10 000 samples; sample 1 has 100 000 positions (numbered 1..30 000 over and over, as the
    Integer field allows), sample 2 has 1 000."""
    rng = random.Random(1)
    db = position_file(path)
    insert(db, "Sample", SAMPLE,
           (sample(r, r, 1 + r % 3, 0, 1, "Sample %05d" % r, "", (30000.0, 30000.0, 500.0))
            for r in range(1, 10001)))
    counts = {1: 100000, 2: 1000}
    insert(db, "Position", POSITION,
           ((row, (k - 1) % 30000 + 1, rng.uniform(6000, 74000), rng.uniform(6000, 74000), rng.uniform(200, 800),
             0.0, 0, 0) for row, n in counts.items() for k in range(1, n + 1)))
    db.commit()
    db.close()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        bench(sys.argv[2])
    elif len(sys.argv) == 2:
        demo(sys.argv[1])
    else:
        sys.exit(__doc__)
