"""The static density of a multipolar crystal model, computed independently of the program, in numpy.

The density of an atom is the one the user guide gives (the density of an atom), read and built by
tools/potential_accuracy.py: core(r) + Pval k'^3 val(k' r) + sum over l of k''^3 R_l(k'' r) sum over
m of P_lm d_lm in the atom's local frame (codes XY, YZ, ZX; levels up to HEX), times Q/MUL. An image
under an operation x -> R x + t of the crystal is the atom's density carried by that operation:
rho_image(p) = rho_atom(op^-1 p), so its frame turns (and, for an improper operation, mirrors) with
it.

The crystal is every operation of the model (SYMM, CENT and the centring vectors of its lattice
letter) under every lattice translation that brings an atom within `reach` Angstrom of a region, a
box of fractional coordinates: the images are chosen by their distance alone, wherever the
parameters file puts its molecule.
"""
import math
import os
import sys
from itertools import product

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "tools"))
import par_model  # noqa: E402
from potential_accuracy import BOHR, harmonics, local_frame, read_model, read_tab, species_terms  # noqa: E402


def radial_density(terms, r):
    """The density of the radial distribution sum C t^p exp(-a t) (its integral the electrons)."""
    return sum(c * r ** p * np.exp(-a * r) for c, p, a in terms) / (4.0 * math.pi * r * r)


def image_code(shift, number):
    """The ORTEP code of an operation under a lattice translation: digits 5 + t where they fit."""
    if all(-5 <= s <= 4 for s in shift):
        return "".join(str(s + 5) for s in shift) + "%02d" % number
    return "_".join(str(s) for s in shift) + "_%02d" % number


class Crystal:
    def __init__(self, par, tab_path, wavef, low, high, reach):
        self.to_orth, ops, _ = par_model.read_model(par)
        ops = par_model.centred_operations(par, ops)
        self.atoms, kappas = read_model(par)
        self.equiv = [w for line in open(par) if line.split()[:1] == ["EQUIV"] for w in line.split()[1:]]
        tab = read_tab(tab_path)
        for a in self.atoms:
            a["frame"] = local_frame(a, self.atoms)
            a["core"], a["val"] = species_terms(tab, wavef, a["chem"])
            a["slat"] = [(n, zeta / BOHR) for n, zeta in tab[a["chem"]]["slat"][:a["level"]]]
            a["kappas"] = kappas[a["kappa"] - 1]
        # Every image within reach of the box [low, high]: (atom index, code, inverse Cartesian
        # rotation, Cartesian translation, nucleus).
        inv = np.linalg.inv(self.to_orth)
        frac = np.array([inv @ a["r"] for a in self.atoms])
        low, high = np.array(low, float), np.array(high, float)
        lengths = np.linalg.norm(self.to_orth, axis=0)
        margin = np.ceil(reach / lengths).astype(int) + 1
        self.images = []
        for number, (rot, trans) in enumerate(ops, start=1):
            moved = frac @ rot.T + trans
            first = np.floor(low - moved.max(axis=0)).astype(int) - margin
            last = np.ceil(high - moved.min(axis=0)).astype(int) + margin
            rc = self.to_orth @ rot @ inv
            back = np.linalg.inv(rc)
            for shift in product(*(range(f, l + 1) for f, l in zip(first, last))):
                tc = self.to_orth @ (trans + np.array(shift))
                nuclei = (moved + np.array(shift)) @ self.to_orth.T
                # The nearest point of the box to each nucleus, in fractions, then its distance.
                nearest = np.clip(moved + np.array(shift), low, high) @ self.to_orth.T
                if np.linalg.norm(nuclei - nearest, axis=1).min() > reach:
                    continue
                for k in range(len(self.atoms)):
                    self.images.append((k, image_code(shift, number), back, tc, nuclei[k]))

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

    def near(self, centre, radius):
        """The images whose nucleus lies within radius of centre, by atom: the inverse Cartesian
        rotations and the translations of its images."""
        found = {}
        for k, _, back, tc, nucleus in self.images:
            if np.linalg.norm(nucleus - centre) < radius:
                found.setdefault(k, ([], []))
                found[k][0].append(back)
                found[k][1].append(tc)
        return {k: (np.array(r), np.array(t)) for k, (r, t) in found.items()}

    def density(self, points, near):
        """The crystal density at points (n x 3) from the images `near` (see near())."""
        total = np.zeros(len(points))
        for k, (back_rot, trans) in near.items():
            back = np.einsum("mij,mpj->mpi", back_rot, points[None, :, :] - trans[:, None, :])  # op^-1 p
            d = back.reshape(-1, 3) - self.atoms[k]["r"]
            total += self.atom_density(self.atoms[k], d).reshape(len(trans), -1).sum(axis=0)
        return total

    def critical_point(self, start):
        """Newton's method on the gradient (central differences) from start, over the images within
        9 A of it (beyond, a density below 1e-12): the point, its density and the eigenvalues of its
        Hessian (increasing), and the gradient norm reached."""
        near = self.near(start, 9.0)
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
