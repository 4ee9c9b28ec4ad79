#!/usr/bin/env python3
"""Finds the critical points of a multipolar crystal model independently of the program, in numpy
(tests/support/crystal_density.py), one of each orbit: Newton's method on the gradient (central
differences, steps of at most 0.25 A) from the midpoint of every pair of an atom of the molecule
and an atom of the crystal within 5 A of it, and from the nodes of a grid over a box of fractional
coordinates (an asymmetric unit), each point kept once by its orbit under the space group's
operations and the lattice. It made the table of the nitrile alcohol in Cc of crit_crystal_test.cpp
(box 0 0 0 0.5 1 0.5, nodes 0.45 A apart; some minutes).

Usage: crystal_cp_check.py model.par kelpo.tab WAVEF x0 y0 z0 x1 y1 z1 spacing
Prints the counts by signature and n - b + r - c over the orbits, then one line per orbit: the
signature of its Hessian (-1, +1, +3), its density and its fractional coordinates.
"""
import itertools
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import par_model  # noqa: E402
from crystal_density import Crystal  # noqa: E402

H, HH = 1e-4, 1e-3
CENTRES = [np.zeros(3)] + [s * HH * e for e in np.eye(3) for s in (1, -1)]
STEPS = [s * H * e for e in np.eye(3) for s in (1, -1)]


def newton(crystal, start):
    """The critical point Newton's method reaches from start within 2 A, or None."""
    near = crystal.near(start, 9.0)
    p = start.copy()
    for _ in range(50):
        f = crystal.density(np.array([p + c + d for c in CENTRES for d in STEPS]), near)
        g = (f.reshape(len(CENTRES), 3, 2)[:, :, 0] - f.reshape(len(CENTRES), 3, 2)[:, :, 1]) / (2 * H)
        hessian = np.array([(g[1 + 2 * i] - g[2 + 2 * i]) / (2 * HH) for i in range(3)])
        hessian = 0.5 * (hessian + hessian.T)
        if np.linalg.norm(g[0]) < 1e-7:
            break
        step = np.linalg.solve(hessian, g[0])
        length = np.linalg.norm(step)
        if length > 0.25:
            step *= 0.25 / length
        p = p - step
        if np.linalg.norm(p - start) > 2.0:
            return None
    rho = crystal.density(p[None, :], near)[0]
    if np.linalg.norm(g[0]) > 1e-5 or rho < 1e-4:
        return None
    return p, rho, int(sum(1 if e > 0 else -1 for e in np.linalg.eigvalsh(hessian)))


def main():
    par, tab, wavef = sys.argv[1:4]
    low, high = np.array(sys.argv[4:7], float), np.array(sys.argv[7:10], float)
    spacing = float(sys.argv[10])
    to_orth, ops, _ = par_model.read_model(par)
    ops = par_model.centred_operations(par, ops)
    to_frac = np.linalg.inv(to_orth)
    crystal = Crystal(par, tab, wavef, np.minimum(low, 0) - 0.5, np.maximum(high, 1) + 0.5, 9.0)
    molecule = np.array([a["r"] for a in crystal.atoms])
    nuclei = np.unique(np.round(np.array([image[4] for image in crystal.images]), 6), axis=0)
    seeds = [(a + b) / 2 for a in molecule for b in nuclei if 0.5 < np.linalg.norm(a - b) < 5.0]
    edges = to_orth @ np.diag(high - low)
    counts = [max(1, int(round(np.linalg.norm(edges[:, j]) / spacing))) for j in range(3)]
    for node in itertools.product(*(range(n) for n in counts)):
        x = to_orth @ (low + (np.array(node) + 0.5) / counts * (high - low))
        if np.min(np.linalg.norm(nuclei - x, axis=1)) > 0.4:
            seeds.append(x)

    def orbit_distance(p, q):
        fp, fq = to_frac @ p, to_frac @ q
        best = 1e9
        for rot, t in ops:
            d = fp - (rot @ fq + t)
            best = min(best, np.linalg.norm(to_orth @ (d - np.round(d))))
        return best

    found = []
    for seed in seeds:
        point = newton(crystal, seed)
        if point is not None and not any(
            s == point[2] and orbit_distance(point[0], p) < 0.02 for p, _, s in found
        ):
            found.append(point)
    kinds = {s: sum(1 for f in found if f[2] == s) for s in (-1, 1, 3)}
    print(kinds, len(molecule) - kinds[-1] + kinds[1] - kinds[3])
    for p, rho, s in sorted(found, key=lambda f: (f[2], -f[1])):
        print("%2d %.5f %8.4f %8.4f %8.4f" % ((s, rho) + tuple(to_frac @ p)))


if __name__ == "__main__":
    main()
