#!/usr/bin/env python3
"""Writes the FDEF file of the example crystal examples/crystal.par (three nitrogen atoms in a P2_1
cell of 4 Angstrom): the deformation structure factors that ELEC reads for the crystal potential
(kind CRY), shipped as examples/crystal.fdef.

The deformation density is a set of normalised Gaussians exp(-alpha r^2) (alpha/pi)^(3/2) of
exponent alpha = 3 per Angstrom^2, neutral in the cell: +0.15 electron at the middle of the bonds
N1-N2 and N2-N3 and -0.10 electron on each atom, with their images by the screw axis
(-x, y + 1/2, -z). Its structure factor is the analytic transform
    F(H) = sum_g n_g exp(-pi^2 |H|^2 / alpha) exp(2 pi i H.x_g),   |H| = |(h, k, l)| / 4 Angstrom,
so the file comes from this formula, not from the program. Every reflection with |h|, |k|, |l| <= 8
is listed once per class of P2_1 equivalents (Friedel mates included); F000 is left out, as the
crystal potential expects.

The file is written where its one argument says, and nowhere else:
    python3 tools/make_crystal_fdef.py my.fdef
    python3 tools/make_crystal_fdef.py examples/crystal.fdef     (the shipped file, written again)
For another crystal, copy the script and change its cell, its Gaussians with their images by the
operations of the space group, and its test of equivalent reflections.
"""
import argparse
import cmath
import math
import pathlib

CELL = 4.0
ALPHA = 3.0
TOP = 8
ATOMS = {"N1": (0.10, 0.20, 0.30), "N2": (0.35, 0.05, 0.60), "N3": (0.20, 0.50, 0.10)}


def middle(a, b):
    return tuple(0.5 * (p + q) for p, q in zip(ATOMS[a], ATOMS[b]))


UNIT = [(middle("N1", "N2"), 0.15), (middle("N2", "N3"), 0.15)] + [(x, -0.10) for x in ATOMS.values()]
GAUSSIANS = UNIT + [((-x[0], x[1] + 0.5, -x[2]), n) for x, n in UNIT]


def structure_factor(h, k, l):
    h2 = (h * h + k * k + l * l) / CELL**2
    damping = math.exp(-math.pi**2 * h2 / ALPHA)
    return sum(n * damping * cmath.exp(2j * math.pi * (h * x[0] + k * x[1] + l * x[2])) for x, n in GAUSSIANS)


def main():
    parser = argparse.ArgumentParser(description="Writes the FDEF file of examples/crystal.par.")
    parser.add_argument("output", type=pathlib.Path, help="the FDEF file to write (replaced when it exists)")
    target = parser.parse_args().output
    lines = ["! deformation structure factors of examples/crystal.par (tools/make_crystal_fdef.py)",
             "   0   0   0  0.0  1.0  0.0  1.0  0.0  1.0  0.0"]
    for h in range(-TOP, TOP + 1):
        for k in range(-TOP, TOP + 1):
            for l in range(-TOP, TOP + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                equivalents = [(h, k, l), (-h, k, -l), (-h, -k, -l), (h, -k, l)]
                if max(equivalents) != (h, k, l):
                    continue
                f = structure_factor(h, k, l)
                s = 0.5 * math.sqrt(h * h + k * k + l * l) / CELL
                lines.append("%4d%4d%4d %8.5f %4.1f %5.1f %11.5e %8.3f %3.1f %3.1f"
                             % (h, k, l, s, 0.0, 0.0, abs(f), math.degrees(cmath.phase(f)), 1.0, 0.0))
    target.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
