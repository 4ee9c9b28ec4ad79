#!/usr/bin/env python3
"""Checks critical points of a multipolar crystal model independently of the program, in numpy
(tests/support/crystal_density.py: the images within 9 A of each point, chosen by distance alone):
Newton's method on the gradient (central differences) from each given point, and the point's orbit
under the space group's operations folded into the unit cell.

Usage: crystal_cp_check.py model.par kelpo.tab WAVEF x y z [x y z ...]   (fractional)
Prints one line per point: the distance (A) from the given point to the critical point Newton finds,
the gradient norm there, the density, the signature of its Hessian (-3, -1, +1, +3), and the number
of places of its orbit in the unit cell (its images under the operations, folded into the cell,
those within 0.03 A of one another counted once).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import par_model  # noqa: E402
from crystal_density import Crystal  # noqa: E402


def main():
    par, tab, wavef = sys.argv[1:4]
    points = np.array([float(v) for v in sys.argv[4:]]).reshape(-1, 3)
    to_orth, ops, _ = par_model.read_model(par)
    ops = par_model.centred_operations(par, ops)
    crystal = Crystal(par, tab, wavef, points.min(axis=0), points.max(axis=0), 9.0)
    for f in points:
        start = to_orth @ f
        p, rho, eigen, grad = crystal.critical_point(start)
        signature = int(sum(1 if e > 0 else -1 for e in eigen))
        places = []
        q = np.linalg.solve(to_orth, p)
        for rot, t in ops:
            y = rot @ q + t
            y -= np.floor(y)
            close = False
            for z in places:
                d = y - z
                d -= np.round(d)
                close = close or np.linalg.norm(to_orth @ d) < 0.03
            if not close:
                places.append(y)
        print("%.6f %.3e %.7e %d %d" % (np.linalg.norm(p - start), grad, rho, signature, len(places)))


if __name__ == "__main__":
    main()
