#!/usr/bin/env python3
"""The hydrogen-bond critical points of a multipolar crystal model around the molecule of its
parameters file, computed independently of the program, in numpy.

The density of an atom is the one the user guide gives (the density of an atom), read and built by
tools/potential_accuracy.py: core(r) + Pval k'^3 val(k' r) + sum over l of k''^3 R_l(k'' r) sum over
m of P_lm d_lm in the atom's local frame (codes XY, YZ, ZX; levels up to HEX), times Q/MUL. An image
under an operation x -> R x + t of the crystal is the atom's density carried by that operation:
rho_image(p) = rho_atom(op^-1 p), so its frame turns (and, for an improper operation, mirrors) with
it. The crystal is every operation of the model (SYMM, CENT) under every lattice translation -2..+2.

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
import math
import os
import sys
from itertools import product

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "..", "tools"))
import par_model  # noqa: E402
from potential_accuracy import BOHR, harmonics, local_frame, read_model, read_tab, species_terms  # noqa: E402

VDW = {"H": 1.2, "N": 1.55, "O": 1.52}


def radial_density(terms, r):
    """The density of the radial distribution sum C t^p exp(-a t) (its integral the electrons)."""
    return sum(c * r ** p * np.exp(-a * r) for c, p, a in terms) / (4.0 * math.pi * r * r)


class Crystal:
    def __init__(self, par, tab_path, wavef):
        to_orth, ops, _ = par_model.read_model(par)
        self.atoms, kappas = read_model(par)
        self.equiv = [w for line in open(par) if line.split()[:1] == ["EQUIV"] for w in line.split()[1:]]
        tab = read_tab(tab_path)
        for a in self.atoms:
            a["frame"] = local_frame(a, self.atoms)
            a["core"], a["val"] = species_terms(tab, wavef, a["chem"])
            a["slat"] = [(n, zeta / BOHR) for n, zeta in tab[a["chem"]]["slat"][:a["level"]]]
            a["kappas"] = kappas[a["kappa"] - 1]
        # Every image: (atom index, code, inverse Cartesian rotation, Cartesian translation, nucleus).
        inv = np.linalg.inv(to_orth)
        self.images = []
        for number, (rot, trans) in enumerate(ops, start=1):
            for shift in product(range(-2, 3), repeat=3):
                code = "".join(str(s + 5) for s in shift) + "%02d" % number
                rc = to_orth @ rot @ inv
                tc = to_orth @ (trans + np.array(shift))
                back = np.linalg.inv(rc)
                for k, a in enumerate(self.atoms):
                    self.images.append((k, code, back, tc, rc @ a["r"] + tc))

    @staticmethod
    def atom_density(a, d):
        """Density of atom a at the displacements d (n x 3, Cartesian, from its own place)."""
        r = np.maximum(np.linalg.norm(d, axis=1), 1e-12)
        k1, k2 = a["kappas"]
        pops = a["pops"]
        rho = radial_density(a["core"], r) + pops[0] * k1 ** 3 * radial_density(a["val"], k1 * r)
        u = (d @ a["frame"].T) / r[:, None]
        h = harmonics(u[:, 0], u[:, 1], u[:, 2])
        slot = 1
        for l, (n, zeta) in enumerate(a["slat"]):
            x = k2[l] * r
            radial = k2[l] ** 3 * zeta ** (n + 3) / math.factorial(n + 2) * x ** n * np.exp(-zeta * x)
            for m in range(2 * l + 1):
                rho = rho + pops[slot] * radial * h[(l, m)]
                slot += 1
        return a["q"] / a["mul"] * rho

    def density(self, points, near):
        """The crystal density at points (n x 3) from the images `near` (by atom: the inverse
        Cartesian rotations and the translations of its images; beyond 9 A of the start nothing
        counts, a density below 1e-12)."""
        total = np.zeros(len(points))
        for k, (back_rot, trans) in near.items():
            back = np.einsum("mij,mpj->mpi", back_rot, points[None, :, :] - trans[:, None, :])  # op^-1 p
            d = back.reshape(-1, 3) - self.atoms[k]["r"]
            total += self.atom_density(self.atoms[k], d).reshape(len(trans), -1).sum(axis=0)
        return total

    def critical_point(self, start):
        near = {}
        for k, _, back, tc, nucleus in self.images:
            if np.linalg.norm(nucleus - start) < 9.0:
                near.setdefault(k, ([], []))
                near[k][0].append(back)
                near[k][1].append(tc)
        near = {k: (np.array(r), np.array(t)) for k, (r, t) in near.items()}
        h, hh = 1e-4, 1e-3
        # The gradient by central differences at p and at p +- hh along each axis, from one batch.
        centres = [np.zeros(3)] + [s * hh * e for e in np.eye(3) for s in (1, -1)]
        steps = [s * h * e for e in np.eye(3) for s in (1, -1)]

        def gradients(p):
            points = np.array([p + c + d for c in centres for d in steps])
            f = self.density(points, near).reshape(len(centres), 3, 2)
            return (f[:, :, 0] - f[:, :, 1]) / (2 * h)

        def hessian(g):
            m = np.array([(g[1 + 2 * i] - g[2 + 2 * i]) / (2 * hh) for i in range(3)])
            return 0.5 * (m + m.T)

        p = start.copy()
        for _ in range(60):
            g = gradients(p)
            step = np.linalg.solve(hessian(g), g[0])
            p = p - step
            if np.linalg.norm(step) < 1e-9:
                break
        g = gradients(p)
        return p, self.density(p[None, :], near)[0], np.linalg.eigvalsh(hessian(g)), np.linalg.norm(g[0])


def main():
    crystal = Crystal(*sys.argv[1:4])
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
