#!/usr/bin/env python3
"""The electrostatic potential (TOT) of a multipolar crystal model at points, computed independently
of the program, in numpy: each atom's potential in closed form (tools/potential_accuracy.py: no
table, no interpolation), carried by every operation of the crystal (SYMM, CENT and the centring
vectors of the lattice letter) under every lattice translation, the image's potential at p being its
atom's at op^-1 p. The images are chosen by distance alone, wherever the parameters file puts its
molecule: every image whose nearest atom lies within 34.5 A of the point counts whole, one from 34.5
to 35 A with a half cosine of that distance, as the guide says of ELEC's images. With "block" only
the images that AUTO keeps around the cell count among them: every image of the molecule whose mean
of fractional coordinates lies from 2 cells below to 2 cells above the unit cell along each axis
(the lattice sum of a polar crystal depends on the shape of the block summed).

Usage: crystal_potential.py model.par kelpo.tab WAVEF [block] x y z [x y z ...]   (fractional)
Prints one line per point: its potential (e/A) and the distance of its nearest nucleus (A).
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
from potential_accuracy import (BOHR, Z, harmonics, local_frame, multipole_radial, read_model, read_tab,  # noqa: E402
                                species_terms, spherical_potential)

REACH, FADE_FROM = 35.0, 34.5


def atom_potential(atom, d):
    """Potential (e/A) of one atom (weighted Q/MUL) at the displacements d (n x 3) from its nucleus."""
    r = np.linalg.norm(d, axis=1)
    kappa1, kappa2 = atom["kappas"]
    core, val = atom["core"], atom["val"]
    v = Z[atom["chem"]] / r
    if core:
        v = v + spherical_potential(core, r)
    if val:
        v = v + kappa1 * atom["pops"][0] * spherical_potential(val, kappa1 * r)
    u = (d @ atom["frame"].T) / r[:, None]
    h = harmonics(u[:, 0], u[:, 1], u[:, 2])
    slot = 1
    for l, (n, zeta) in enumerate(atom["slat"]):
        radial = -multipole_radial(l, n, zeta, kappa2[l], r)
        for m in range(2 * l + 1):
            if atom["pops"][slot] != 0.0:
                v = v + atom["pops"][slot] * h[(l, m)] * radial
            slot += 1
    return atom["q"] / atom["mul"] * v


def main():
    par, tab_path, wavef = sys.argv[1:4]
    rest = sys.argv[4:]
    block = rest[:1] == ["block"]
    points = np.array([float(v) for v in (rest[1:] if block else rest)]).reshape(-1, 3)
    to_orth, ops, _ = par_model.read_model(par)
    ops = par_model.centred_operations(par, ops)
    atoms, kappas = read_model(par)
    tab = read_tab(tab_path)
    for a in atoms:
        a["frame"] = local_frame(a, atoms)
        a["core"], a["val"] = species_terms(tab, wavef, a["chem"])
        a["slat"] = [(n, zeta / BOHR) for n, zeta in tab[a["chem"]]["slat"][:a["level"]]]
        a["kappas"] = kappas[a["kappa"] - 1]
    inv = np.linalg.inv(to_orth)
    frac = np.array([a["x"] for a in atoms])
    lengths = np.linalg.norm(to_orth, axis=0)
    for f in points:
        p = to_orth @ f
        # Per atom: the inverse Cartesian rotations and translations of its images, and their weights.
        back_rot = [[] for _ in atoms]
        trans = [[] for _ in atoms]
        weight = [[] for _ in atoms]
        nearest = math.inf
        margin = np.ceil(REACH / lengths).astype(int) + 2
        for rot, t in ops:
            moved = frac @ rot.T + t
            centre = np.floor(f - moved.mean(axis=0)).astype(int)
            rc = to_orth @ rot @ inv
            back = np.linalg.inv(rc)
            for shift in product(*(range(c - m, c + m + 2) for c, m in zip(centre, margin))):
                mean = moved.mean(axis=0) + np.array(shift)
                if block and not np.all((mean >= -2.001) & (mean < 2.999)):
                    continue
                nuclei = (moved + np.array(shift)) @ to_orth.T
                d = np.linalg.norm(nuclei - p, axis=1).min()
                if d >= REACH:
                    continue
                nearest = min(nearest, d)
                w = 1.0 if d <= FADE_FROM else 0.5 * (1.0 + math.cos(math.pi * (d - FADE_FROM) / (REACH - FADE_FROM)))
                tc = to_orth @ (t + np.array(shift))
                for k in range(len(atoms)):
                    back_rot[k].append(back)
                    trans[k].append(tc)
                    weight[k].append(w)
        total = 0.0
        for k, atom in enumerate(atoms):
            if not trans[k]:
                continue
            q = np.einsum("mij,mj->mi", np.array(back_rot[k]), p - np.array(trans[k]))  # op^-1 p
            total += float(np.dot(np.array(weight[k]), atom_potential(atom, q - atom["r"])))
        print("%.9e %.4f" % (total, nearest))


if __name__ == "__main__":
    main()
