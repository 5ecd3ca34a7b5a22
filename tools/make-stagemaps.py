#!/usr/bin/env python3
"""Draws the demo instrument's stage maps and has LibreOffice Draw save them as placeable
Windows metafiles, as an operator would make them.

Usage: tools/make-stagemaps.py OUTDIR
Needs `soffice` (Debian: libreoffice-draw-nogui); the program itself never does. Writes
OUTDIR/<NAME>.WMF and the SVG each was drawn from, and prints the [Standards] lines for
KALVORAN.INI: the stage coordinates that the edges of each saved picture stand for.

Drawings are in millimetres of stage travel (the stage motors count micrometres). Draw saves
a picture slightly inside the page it was drawn on, so the extents are measured from the saved
file: the page's background rectangle is the first polygon in it.
"""

import os
import struct
import subprocess
import sys
import tempfile

FONT = "Arial"


def text(x, y, s, size=3.0, anchor="middle", weight="normal", extra=""):
    return (f'<text x="{x:.2f}" y="{y:.2f}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" text-anchor="{anchor}" {extra}>{s}</text>')


def page(x0, y0, w, h, body):
    """An SVG page showing stage X x0..x0+w mm and stage Y y0..y0+h mm (Y up)."""
    def sy(y):  # stage Y to page Y
        return y0 + h - y
    return (x0, y0, w, h), (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}mm" height="{h}mm" '
                f'viewBox="{x0} 0 {w} {h}">\n'
                f'<rect x="{x0}" y="0" width="{w}" height="{h}" fill="#f4f4f0"/>\n'
                + "\n".join(body(sy)) + "\n</svg>\n")


def holder9():
    def body(sy):
        out = [f'<rect x="4" y="{sy(76):.2f}" width="72" height="72" rx="6" fill="#b9bec6" '
               f'stroke="#2b2f36" stroke-width="0.6"/>',
               text(40, sy(73.2), "9-hole mount holder", 2.6, weight="bold")]
        n = 1
        for y in (62, 40, 18):
            for x in (18, 40, 62):
                out.append(f'<circle cx="{x}" cy="{sy(y):.2f}" r="6.35" fill="#fbfbf7" '
                           f'stroke="#1a1a1a" stroke-width="0.35"/>')
                out.append(f'<circle cx="{x}" cy="{sy(y):.2f}" r="0.6" fill="#c03030"/>')
                out.append(text(x + 8.6, sy(y - 7.6), str(n), 3.2, weight="bold"))
                n += 1
        # Fiducial scratch marks for the relocation of samples.
        for fx, fy in ((9, 9), (71, 9), (9, 71)):
            out.append(f'<path d="M {fx-1.5} {sy(fy):.2f} h 3 M {fx} {sy(fy)-1.5:.2f} v 3" '
                       f'stroke="#0050b0" stroke-width="0.3" fill="none"/>')
        out.append(f'<path d="M 40 {sy(8):.2f} l -1.6 -3 h 3.2 z" fill="#2b2f36"/>')
        return out
    return page(0, 0, 80, 80, body)


def standards():
    symbols = ["Si", "Al", "Fe", "Mg", "Ca",
               "Na", "K", "Ti", "Mn", "Cr",
               "Ni", "Co", "Cu", "Zn", "P",
               "S", "Cl", "F", "Ba", "Sr",
               "Zr", "Nb", "Ce", "Y", "V"]
    def body(sy):
        out = [f'<circle cx="40" cy="{sy(40):.2f}" r="37" fill="#9aa0a8" stroke="#222" '
               f'stroke-width="0.5"/>',
               f'<circle cx="40" cy="{sy(40):.2f}" r="33" fill="#d8d2c0" stroke="#555" '
               f'stroke-width="0.25" stroke-dasharray="1.5,1"/>',
               text(40, sy(72.0), "Standard block 25", 2.4, weight="bold")]
        i = 0
        for y in (64, 52, 40, 28, 16):
            for x in (16, 28, 40, 52, 64):
                if (x - 40) ** 2 + (y - 40) ** 2 < 31 ** 2:
                    out.append(f'<rect x="{x-2.5}" y="{sy(y)-2.5:.2f}" width="5" height="5" '
                               f'fill="#f6f6f6" stroke="#111" stroke-width="0.25"/>')
                    out.append(text(x, sy(y - 5.4), symbols[i], 2.4))
                i += 1
        return out
    return page(0, 0, 80, 80, body)


def thin_sections():
    def body(sy):
        out = [f'<rect x="7" y="{sy(70):.2f}" width="66" height="60" rx="2" fill="#5d636b" '
               f'stroke="#000" stroke-width="0.5"/>',
               text(4.6, sy(40), "Thin-section holder", 2.6, weight="bold",
                    extra=f'transform="rotate(-90 4.6 {sy(40):.2f})"')]
        for label, yc in (("Slide A", 54.5), ("Slide B", 25.5)):
            out.append(f'<rect x="17" y="{sy(yc+13.5):.2f}" width="46" height="27" '
                       f'fill="#e9f1f5" stroke="#203040" stroke-width="0.3"/>')
            out.append(f'<ellipse cx="40" cy="{sy(yc):.2f}" rx="16" ry="9" fill="#c9b48a" '
                       f'stroke="#7a5a2a" stroke-width="0.25"/>')
            out.append(text(19, sy(yc + 10.5), label, 2.8, anchor="start", weight="bold"))
        return out
    return page(0, 8, 80, 64, body)


MAPS = [("HOLDER9", holder9), ("STDBLOCK", standards), ("THINSECT", thin_sections)]


def records(data):
    pos = 22 + 18
    while pos + 6 <= len(data):
        size, function = struct.unpack_from("<IH", data, pos)
        if function == 0 or size < 3:
            return
        yield function, data[pos + 6:pos + size * 2]
        pos += size * 2


def extents(data, x0, y0, w, h):
    _, _, left, top, right, bottom, _ = struct.unpack_from("<IHhhhhH", data, 0)
    for function, params in records(data):
        if function == 0x0538:  # the page's background, first polygon
            count = struct.unpack_from("<H", params, 2)[0]
            pts = struct.unpack_from("<%dh" % (2 * count), params, 4)
            xs, ys = pts[0::2], pts[1::2]
            px0, px1, py0, py1 = min(xs), max(xs), min(ys), max(ys)
            break
    else:
        raise SystemExit("no page background found")
    mm_x = w / (px1 - px0)
    mm_y = h / (py1 - py0)
    xmin = (x0 + (left - px0) * mm_x) * 1000
    xmax = (x0 + (right - px0) * mm_x) * 1000
    ymax = (y0 + h - (top - py0) * mm_y) * 1000
    ymin = (y0 + h - (bottom - py0) * mm_y) * 1000
    return xmin, xmax, ymin, ymax


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    found = []
    with tempfile.TemporaryDirectory() as work:
        for name, draw in MAPS:
            (x0, y0, w, h), svg = draw()
            svg_path = os.path.join(out, name + ".svg")
            with open(svg_path, "w") as f:
                f.write(svg)
            subprocess.run(["soffice", "--headless", "--convert-to", "wmf", "--outdir", work,
                            svg_path], check=True, capture_output=True)
            with open(os.path.join(work, name + ".wmf"), "rb") as f:
                data = f.read()
            with open(os.path.join(out, name + ".WMF"), "wb") as f:
                f.write(data)
            found.append((name, extents(data, x0, y0, w, h)))
    print("StageBitMapCount=%d" % len(found))
    print("StageBitMapFile=" + ",".join(n + ".WMF" for n, _ in found))
    for i, key in enumerate(("Xmin", "Xmax", "Ymin", "Ymax")):
        print("StageBitMap%s=" % key + ",".join("%.0f" % e[i] for _, e in found))


if __name__ == "__main__":
    main()
