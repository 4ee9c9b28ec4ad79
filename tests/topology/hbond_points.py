#!/usr/bin/env python3
"""The hydrogen-bond critical points of a multipolar crystal model around the molecule of its
parameters file, computed independently of the program, in numpy (tests/support/crystal_density.py:
the crystal is every image with an atom within 15 A of the molecule's centre, wherever the file puts
it).

For every hydrogen of the file's molecule (55501 and the EQUIV images) within the sum of the van der
Waals radii plus 0.01 A (H 1.2, N 1.55, O 1.52) of an acceptor (N, O) of another molecule, and every
acceptor of the file's molecule that close to a hydrogen of another molecule (images that coincide,
of an atom on a special position, count once), the critical point is searched by Newton's method on
the gradient (central differences) from the middle of H...acceptor.

Usage: hbond_points.py model.par kelpo.tab WAVEF
Prints one line per pair: hydrogen name, acceptor name, the code of the image of the other molecule,
d(H...A), the point (Cartesian, A: a along x, b in the ab plane), its density (e/A^3) and the three
eigenvalues of its Hessian (increasing), then the gradient norm reached.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import par_model  # noqa: E402
from crystal_density import Crystal  # noqa: E402

VDW = {"H": 1.2, "N": 1.55, "O": 1.52}


def main():
    par = sys.argv[1]
    to_orth, _, listed = par_model.read_model(par)
    centre = np.linalg.solve(to_orth, np.mean([to_orth @ a["x"] for a in listed], axis=0))
    crystal = Crystal(*sys.argv[1:4], centre, centre, 15.0)
    atoms = crystal.atoms
    species = [a["chem"] for a in atoms]
    molecule = {"55501"} | set(crystal.equiv)
    own = [im for im in crystal.images if im[1] == "55501"]
    others = [im for im in crystal.images if im[1] not in molecule]
    seen = {}
    for k, _, _, _, p in own:
        for m, code, _, _, q in others:
            pair = {species[k], species[m]}
            if "H" not in pair or pair == {"H"} or not pair <= {"H", "N", "O"}:
                continue
            d = np.linalg.norm(p - q)
            if d > VDW[species[k]] + VDW[species[m]] + 0.01:
                continue
            # Images of an atom on a special position coincide: one pair a place.
            places = seen.setdefault((k, m), [])
            if any(np.linalg.norm(q - q2) < 1e-3 for q2 in places):
                continue
            places.append(q)
            h_name, a_name = (atoms[k]["name"], atoms[m]["name"]) if species[k] == "H" else \
                (atoms[m]["name"], atoms[k]["name"])
            point, rho, eigen, grad = crystal.critical_point(0.5 * (p + q))
            print("%-5s %-5s %s %.4f %.6f %.6f %.6f %.7f %.5f %.5f %.5f %.2e"
                  % (h_name, a_name, code, d, *point, rho, *eigen, grad))


if __name__ == "__main__":
    main()
