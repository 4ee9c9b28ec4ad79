#!/usr/bin/env python3
"""The static density (TOT) of a multipolar crystal model at points, computed independently of the
program, in numpy (tests/support/crystal_density.py: every image whose nucleus lies within 9 A of
the point, chosen by distance alone, wherever the parameters file puts its molecule; beyond, a
density below 1e-10 e/A^3). With "xtal" the images of the code 55501, the molecule of the file,
are left out: the crystal around the molecule, without it.

Usage: crystal_points.py model.par kelpo.tab WAVEF [xtal] x y z [x y z ...]   (fractional)
Prints one line per point: its density (e/A^3).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from crystal_density import Crystal  # noqa: E402

REACH = 9.0


def main():
    par, tab, wavef = sys.argv[1:4]
    rest = sys.argv[4:]
    xtal = rest[:1] == ["xtal"]
    points = np.array([float(v) for v in (rest[1:] if xtal else rest)]).reshape(-1, 3)
    crystal = Crystal(par, tab, wavef, points.min(axis=0), points.max(axis=0), REACH)
    for frac in points:
        p = crystal.to_orth @ frac
        near = {}
        for k, code, back, tc, nucleus in crystal.images:
            if (xtal and code == "55501") or np.linalg.norm(nucleus - p) >= REACH:
                continue
            near.setdefault(k, ([], []))
            near[k][0].append(back)
            near[k][1].append(tc)
        near = {k: (np.array(r), np.array(t)) for k, (r, t) in near.items()}
        print("%.9e" % crystal.density(p[None, :], near)[0])


if __name__ == "__main__":
    main()
