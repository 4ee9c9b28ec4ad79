#!/usr/bin/env python3
"""Writes tests/data/topology/formic_pna21.par, a formic-acid-like crystal for the tests of the
crystal of AUTO and XTAL: Pna2(1) (no centre of symmetry; two of its operations are glides, which
mirror the atoms' local frames), four molecules a cell on general positions.

The molecule is planar and ideal (C=O1 1.22, C-O2 1.31, O2-H2 0.98, C-H1 1.09 A; O1=C-O2 124,
C-O2-H2 108 degrees, H2 on the side of O1). Its place and orientation in the cell were found by a
search (a penalty on short contacts, minimised from random starts) for an O2-H2...O1 hydrogen bond
of 1.70 A, O-H...O 165 degrees, to the image of the 2(1) axis along c, with no other contact
shorter than H...H 2.2, H...O 2.45, C...H 2.75, O...O 2.95 (2.66 across the bond), C...O 3.0 and
C...C 3.3 A; it is written here as a centre (fractional) and three angles. The molecule also meets
its neighbours by C-H1...O2 2.45 A. Multipoles to l = 4 on C1, O1 and O2 and to l = 2 on the
hydrogens, four kappa sets apart from 1; 18 valence electrons, a neutral molecule.

Run from the repository root (needs numpy): python3 tools/make_formic_pna21_par.py
"""
import math
import pathlib

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "tests" / "data" / "topology" / "formic_pna21.par"

CELL = (10.4, 3.9, 5.6)
CENTRE = (0.110958, 0.356652, 0.419576)  # of the atoms, fractional
ANGLES = (-0.157150254, 4.482708170, 3.130859525)  # Rz(1) Rx(2) Rz(3), radians


def ideal():
    """The molecule in its own plane (z = 0), C1 at the origin and C=O1 along x."""
    c1 = np.zeros(3)
    o1 = np.array([1.22, 0.0, 0.0])
    o2 = 1.31 * np.array([math.cos(math.radians(124)), math.sin(math.radians(124)), 0.0])
    h1 = 1.09 * np.array([math.cos(math.radians(-117)), math.sin(math.radians(-117)), 0.0])
    u = (c1 - o2) / np.linalg.norm(c1 - o2)
    turns = []
    for s in (1.0, -1.0):
        t = s * math.radians(108)
        r = np.array([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])
        turns.append(o2 + 0.98 * r @ u)
    h2 = min(turns, key=lambda h: np.linalg.norm(h - o1))
    return {"O1": o1, "O2": o2, "C1": c1, "H1": h1, "H2": h2}


def rotation(a1, a2, a3):
    def rz(t):
        return np.array([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])

    def rx(t):
        return np.array([[1.0, 0.0, 0.0], [0.0, math.cos(t), -math.sin(t)], [0.0, math.sin(t), math.cos(t)]])

    return rz(a1) @ rx(a2) @ rz(a3)


# name: (axes line, kappa set, Pval, populations after Pval, one line per level block)
ATOMS = {
    "O1": ("XY C1 O2 HEX K1", 6.25,
           ["0.00  0.02 -0.03  0.00 -0.06  0.00  0.01  0.05 -0.02",
            " 0.02  0.01  0.00 -0.01  0.00 -0.01  0.01",
            " 0.01  0.00  0.00  0.01  0.00  0.00 -0.01  0.00  0.00"]),
    "O2": ("XY C1 H2 HEX K2", 6.20,
           ["0.00 -0.03  0.04  0.00 -0.04  0.01  0.00  0.03  0.02",
            " 0.01  0.00  0.02  0.00  0.01  0.00 -0.01",
            " 0.00  0.01  0.00  0.00  0.01  0.00  0.00  0.00  0.01"]),
    "C1": ("XY O1 O2 HEX K3", 3.90,
           ["0.02  0.03 -0.02  0.00 -0.08  0.02  0.00  0.10  0.03",
            " 0.00  0.01  0.00  0.00  0.00  0.25  0.02",
            " 0.02  0.00  0.00 -0.01  0.00  0.00  0.00  0.01  0.00"]),
    "H1": ("ZX C1 O1 QUA K4", 0.85, ["0.00  0.01  0.00  0.12  0.07  0.01  0.00  0.02  0.00"]),
    "H2": ("ZX O2 C1 QUA K4", 0.80, ["0.00  0.02  0.00  0.15  0.09  0.01  0.00  0.01  0.00"]),
}
ORDER = ["O1", "O2", "C1", "H1", "H2"]


def main():
    geometry = ideal()
    centre = np.mean([geometry[n] for n in ORDER], axis=0)
    rot = rotation(*ANGLES)
    to_orth = np.diag(CELL)
    frac = {n: np.linalg.solve(to_orth, rot @ (geometry[n] - centre)) + np.array(CENTRE) for n in ORDER}
    lines = [
        "! A formic-acid-like crystal HCOOH: Pna2(1), four molecules a cell on general positions, made",
        "! by tools/make_formic_pna21_par.py. An ideal planar molecule (C=O1 1.22, C-O2 1.31, O2-H2 0.98,",
        "! C-H1 1.09 A) in chains along c by O2-H2...O1 1.70 A to the image of the 2(1) axis, and",
        "! C-H1...O2 2.45 A; no other contact shorter than H...H 2.2, H...O 2.45 or O...O 2.95 A.",
        "! Multipoles to l = 4 on C1, O1 and O2, to l = 2 on the hydrogens, four kappa sets apart from 1;",
        "! 18 valence electrons, a neutral molecule.",
        "SC     1  1.000000",
        "FM   0.0",
        "UO   0.0",
        "SO   0.0 0.0",
        "EX   0.0",
        "CELL %.3f %.3f %.3f 90.0 90.0 90.0 0.71073" % CELL,
        "SYMM 4 P",
        " X,Y,Z",
        " -X,-Y,1/2+Z",
        " 1/2+X,1/2-Y,Z",
        " 1/2-X,1/2+Y,1/2+Z",
        "KAPPA 4",
        "  0.985  0.92",
        "  0.980  0.95",
        "  0.990  0.88",
        "  1.160  1.20",
        "ATOMS %d" % len(ORDER),
    ]
    for k, n in enumerate(ORDER, start=1):
        axes, pval, populations = ATOMS[n]
        x = frac[n]
        lines.append("ATOM %2d  %-4s FOR  1  %9.6f %9.6f %9.6f  1.0  1  %s" % (k, n, x[0], x[1], x[2], n[0]))
        lines.append("  " + axes)
        lines.append("UISO %.3f" % (0.025 if n[0] == "H" else 0.015))
        lines.append("  %.2f  %s" % (pval, populations[0]))
        lines.extend("  " + p.strip() if p.startswith(" ") else p for p in populations[1:])
    TARGET.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
