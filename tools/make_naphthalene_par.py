#!/usr/bin/env python3
"""Writes tests/data/topology/naphthalene.par, a naphthalene-like crystal for the critical-point
tests: P2(1)/a, two molecules a cell, each on an inversion centre, so the parameters file holds half
a molecule (C1 to C5, H1, H2, H4, H5) and its other half is the inversion image.

The molecule is an ideal D2h naphthalene (C-C 1.40 A, C-H 1.08 A, hexagonal angles) turned by a
least-squares fit onto the carbon positions of a room-temperature naphthalene structure, in that
structure's cell. The atoms are neutral spherical atoms (monopoles only), the cheapest density
whose topology is that of a molecular crystal.

Atom names follow one chain of the half molecule: C3 is a bridge atom, bonded to C2, C4 and its
own image C3'; C1 is bonded to C2 and to C5' (the image of C5).

Run from the repository root (needs numpy): python3 tools/make_naphthalene_par.py
"""
import math
import pathlib

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "tests" / "data" / "topology" / "naphthalene.par"

CELL = (8.235, 6.003, 8.658, 90.0, 122.92, 90.0)
# The carbon atoms of the half molecule in the room-temperature structure (fractional), used only
# to orient the ideal molecule in the cell.
ORIENTATION = {
    "C1": (0.0858, 0.0167, 0.3276),
    "C2": (0.1137, 0.1632, 0.2200),
    "C3": (0.0479, 0.1039, 0.0364),
    "C4": (0.0756, 0.2504, -0.0714),
    "C5": (0.0105, 0.1874, -0.2489),
}
CC, CH = 1.40, 1.08


def frac_to_orth():
    a, b, c, _, beta, _ = CELL
    beta = math.radians(beta)
    return np.array([[a, 0.0, c * math.cos(beta)], [0.0, b, 0.0], [0.0, 0.0, c * math.sin(beta)]])


def ideal_half():
    """The half molecule in its own frame: long axis x, short axis y, centre at the origin."""
    h = CC * math.sqrt(3.0) / 2.0  # ring centre to the shared bond
    centre = np.array([h, 0.0, 0.0])
    atoms = {
        "C1": np.array([2.0 * h, -CC / 2.0, 0.0]),
        "C2": np.array([h, -CC, 0.0]),
        "C3": np.array([0.0, -CC / 2.0, 0.0]),
        "C4": np.array([-h, -CC, 0.0]),
        "C5": np.array([-2.0 * h, -CC / 2.0, 0.0]),
    }
    for c, ring in (("1", centre), ("2", centre), ("4", -centre), ("5", -centre)):
        out = atoms["C" + c] - ring
        atoms["H" + c] = atoms["C" + c] + CH * out / np.linalg.norm(out)
    return atoms


def orientation(ideal, target):
    """The rotation that carries the ideal carbons onto the target ones (Kabsch, both centred on
    the inversion centre at the origin, with the inversion images included)."""
    names = list(target)
    p = np.array([ideal[n] for n in names] + [-ideal[n] for n in names])
    q = np.array([target[n] for n in names] + [-target[n] for n in names])
    u, _, vt = np.linalg.svd(p.T @ q)
    d = np.sign(np.linalg.det(u @ vt))
    return (u @ np.diag([1.0, 1.0, d]) @ vt).T


def main():
    m = frac_to_orth()
    target = {n: m @ np.array(x) for n, x in ORIENTATION.items()}
    ideal = ideal_half()
    rot = orientation(ideal, target)
    frac = {n: np.linalg.solve(m, rot @ x) for n, x in ideal.items()}
    axes = {
        "C1": "XY C2 C3",
        "C2": "XY C1 C3",
        "C3": "XY C2 C4",
        "C4": "XY C5 C3",
        "C5": "XY C4 C3",
        "H1": "XY C1 C2",
        "H2": "XY C2 C1",
        "H4": "XY C4 C5",
        "H5": "XY C5 C4",
    }
    order = ["C1", "C2", "C3", "C4", "C5", "H1", "H2", "H4", "H5"]
    lines = [
        "! A naphthalene-like crystal: P2(1)/a, two molecules a cell, each on an inversion centre. The",
        "! file holds half a molecule (C3 the bridge atom); the other half is its inversion image 55503.",
        "! Ideal geometry (C-C 1.40, C-H 1.08 A), neutral spherical atoms. Made by",
        "! tools/make_naphthalene_par.py",
        "SC     1  1.000000",
        "FM   0.0",
        "UO   0.0",
        "SO   0.0 0.0",
        "EX   0.0",
        "CELL %.3f %.3f %.3f %.2f %.2f %.2f 0.71073" % CELL,
        "SYMM 2 P CENT",
        " X,Y,Z",
        " 1/2-X,1/2+Y,-Z",
        "KAPPA 1",
        "  1.00  1.00",
        "ATOMS %d" % len(order),
    ]
    for k, n in enumerate(order, start=1):
        x = frac[n]
        chem = n[0]
        pval = 4.0 if chem == "C" else 1.0
        lines.append("ATOM %2d  %-4s MOL  1  %9.6f %9.6f %9.6f  1.0  1  %s" % (k, n, x[0], x[1], x[2], chem))
        lines.append("  %s MON K1" % axes[n])
        lines.append("UISO 0.020")
        lines.append("  %.2f  0.00" % pval)
    TARGET.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
