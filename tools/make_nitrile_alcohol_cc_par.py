#!/usr/bin/env python3
"""Writes tests/data/topology/nitrile_alcohol_cc.par, a crystal of a hydrogen-bonded nitrile alcohol
HO-CH2-C#N for the tests of the crystal of XTAL and AUTO around the molecule: Cc (a glide
X,-Y,1/2+Z and the C-centring, no centre of symmetry), four molecules a cell on general positions,
stacked along the short axis b, the molecule of the file at a mean fractional y of 0.80, so that
the glide puts its image at y = -0.80 and that image's neighbour at y = 2.2 has atoms 5.4 A from
the molecule.

The molecule is ideal (C1-O1 1.41, O1-H1 0.97, C1-H 1.09, C1-C2 1.47, C2#N1 1.15 A; O1-C1-C2 110,
C1-O1-H1 108 degrees, H1 anti to C2, the methylene hydrogens tetrahedral about the O1-C1-C2 plane).
Its orientation and mean y were found by a search (a penalty on short contacts, minimised from
random starts, its mean y held near 0.8) for an O1-H1...N1 hydrogen bond of 2.0 A (2.04, O-H...N
170 degrees) to the image x+1/2,-y+1/2,z+1/2 of a neighbour cell, with no other contact shorter
than H...O 2.67, H...C 2.80, H...H 2.81 and H...N 2.98 A, and heavy atoms 3.25 A apart or more but
across the bond (O1...N1 3.00 A); it is written here as a centre (fractional, x and z free in Cc)
and three angles. Multipoles to l = 4 on O1, C1, C2 and N1 and to l = 2 on the
hydrogens, four kappa sets apart from 1; 22 valence electrons, a neutral molecule.

Run from the repository root (needs numpy): python3 tools/make_nitrile_alcohol_cc_par.py
"""
import math
import pathlib

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "tests" / "data" / "topology" / "nitrile_alcohol_cc.par"

CELL = (10.8, 4.5, 7.6, 98.0)  # a, b, c (A), beta (degrees)
CENTRE = (0.3, 0.8, 0.4)  # of the atoms, fractional
ANGLES = (0.562724972, 2.189722651, 0.967696312)  # Rz(1) Rx(2) Rz(3), radians


def ideal():
    """The molecule with C1 at the origin, C1-C2-N1 along x and O1 in the xy plane."""
    c1 = np.zeros(3)
    c2 = np.array([1.47, 0.0, 0.0])
    n1 = np.array([1.47 + 1.15, 0.0, 0.0])
    o1 = 1.41 * np.array([math.cos(math.radians(110)), math.sin(math.radians(110)), 0.0])
    u = (c1 - o1) / np.linalg.norm(c1 - o1)
    turns = []
    for s in (1.0, -1.0):
        t = s * math.radians(108)
        r = np.array([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])
        turns.append(o1 + 0.97 * r @ u)
    h1 = max(turns, key=lambda h: np.linalg.norm(h - c2))  # anti to C2
    bisector = -(c2 / np.linalg.norm(c2) + o1 / np.linalg.norm(o1))
    bisector /= np.linalg.norm(bisector)
    half = math.radians(109.5 / 2)
    normal = np.array([0.0, 0.0, 1.0])
    h2 = 1.09 * (math.cos(half) * bisector + math.sin(half) * normal)
    h3 = 1.09 * (math.cos(half) * bisector - math.sin(half) * normal)
    return {"O1": o1, "H1": h1, "C1": c1, "H2": h2, "H3": h3, "C2": c2, "N1": n1}


def rotation(a1, a2, a3):
    def rz(t):
        return np.array([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])

    def rx(t):
        return np.array([[1.0, 0.0, 0.0], [0.0, math.cos(t), -math.sin(t)], [0.0, math.sin(t), math.cos(t)]])

    return rz(a1) @ rx(a2) @ rz(a3)


def to_orth(a, b, c, beta):
    """Fractional to Cartesian: a along x, b along y (monoclinic, unique axis b)."""
    be = math.radians(beta)
    return np.array([[a, 0.0, c * math.cos(be)], [0.0, b, 0.0], [0.0, 0.0, c * math.sin(be)]])


# name: (axes line, Pval, populations after Pval, one line per level block)
ATOMS = {
    "O1": ("XY C1 H1 HEX K1", 6.25,
           ["0.00  0.02 -0.04  0.00 -0.05  0.01  0.00  0.04 -0.02",
            " 0.01  0.02  0.00 -0.01  0.00 -0.01  0.01",
            " 0.01  0.00  0.00  0.01  0.00  0.00 -0.01  0.00  0.00"]),
    "H1": ("ZX O1 C1 QUA K4", 0.78, ["0.00  0.02  0.00  0.16  0.10  0.01  0.00  0.01  0.00"]),
    "C1": ("XY O1 C2 HEX K2", 3.95,
           ["0.01  0.03 -0.02  0.00 -0.06  0.02  0.00  0.08  0.02",
            " 0.00  0.01  0.00  0.00  0.00  0.22  0.02",
            " 0.02  0.00  0.00 -0.01  0.00  0.00  0.00  0.01  0.00"]),
    "H2": ("ZX C1 O1 QUA K4", 0.92, ["0.00  0.01  0.00  0.12  0.07  0.01  0.00  0.02  0.00"]),
    "H3": ("ZX C1 O1 QUA K4", 0.93, ["0.00  0.01  0.00  0.12  0.07  0.01  0.00  0.02  0.00"]),
    "C2": ("ZX N1 O1 HEX K2", 4.02,
           ["0.00  0.00  0.01  0.06  0.16  0.00  0.01  0.01  0.00",
            "-0.05  0.00  0.00  0.00  0.00  0.00  0.00",
            " 0.06  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00"]),
    "N1": ("ZX C2 O1 HEX K3", 5.15,
           ["0.00  0.00  0.01 -0.09  0.12  0.00  0.00  0.00  0.01",
            " 0.04  0.00  0.00  0.00  0.00  0.00  0.01",
            " 0.03  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00"]),
}
ORDER = ["O1", "H1", "C1", "H2", "H3", "C2", "N1"]


def main():
    geometry = ideal()
    centre = np.mean([geometry[n] for n in ORDER], axis=0)
    rot = rotation(*ANGLES)
    m = to_orth(*CELL)
    frac = {n: np.linalg.solve(m, rot @ (geometry[n] - centre)) + np.array(CENTRE) for n in ORDER}
    lines = [
        "! A hydrogen-bonded nitrile alcohol HO-CH2-C#N: Cc, four molecules a cell on general positions,",
        "! made by tools/make_nitrile_alcohol_cc_par.py. An ideal molecule (C1-O1 1.41, O1-H1 0.97, C1-H",
        "! 1.09, C1-C2 1.47, C2#N1 1.15 A) in chains by O1-H1...N1 2.04 A to the image x+1/2,-y+1/2,z+1/2",
        "! of a neighbour cell, stacked along b; no other contact shorter than H...O 2.67 A. The mean",
        "! fractional y of the molecule is 0.80, so the glide puts its image at y = -0.80. Multipoles",
        "! to l = 4 on O1, C1, C2 and N1, to l = 2 on the hydrogens, four kappa sets apart from 1; 22",
        "! valence electrons, a neutral molecule.",
        "SC     1  1.000000",
        "FM   0.0",
        "UO   0.0",
        "SO   0.0 0.0",
        "EX   0.0",
        "CELL %.3f %.3f %.3f 90.0 %.1f 90.0 0.71073" % (CELL[0], CELL[1], CELL[2], CELL[3]),
        "SYMM 2 C",
        " X,Y,Z",
        " X,-Y,1/2+Z",
        "KAPPA 4",
        "  0.985  0.93",
        "  0.990  0.88",
        "  0.995  0.90",
        "  1.150  1.20",
        "ATOMS %d" % len(ORDER),
    ]
    for k, n in enumerate(ORDER, start=1):
        axes, pval, populations = ATOMS[n]
        x = frac[n]
        lines.append("ATOM %2d  %-4s NIT  1  %9.6f %9.6f %9.6f  1.0  1  %s" % (k, n, x[0], x[1], x[2], n[0]))
        lines.append("  " + axes)
        lines.append("UISO %.3f" % (0.025 if n[0] == "H" else 0.015))
        lines.append("  %.2f  %s" % (pval, populations[0]))
        lines.extend("  " + p.strip() for p in populations[1:])
    TARGET.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
