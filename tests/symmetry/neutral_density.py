#!/usr/bin/env python3
"""The static density of a model of neutral spherical atoms at a point, computed independently of the
program: each atom's density from the Roothaan-Hartree-Fock orbitals of the wave-function file
(Slater functions and the ground-state configuration of its comment block), summed over the images
of the atoms that a set of ORTEP codes places, in numpy.

Usage: neutral_density.py model.par WAVEF fx fy fz SET
SET is one of
  codes:C1,C2,...  the images of every atom under these codes, each weighted Q/MUL, as the program
                   sums them (coincident images all count);
  molecule:C1,...  the distinct places these codes give each atom, each atom once with weight Q (the
                   whole molecule when the codes are 55501 and the molecule's own operations);
  crystal          every operation under every lattice translation -2..+2, weighted Q/MUL;
  surroundings     the crystal less the images of the codes after a colon ("surroundings:55501").
Prints the density in e/A^3.
"""
import math
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from par_model import read_model  # noqa: E402

BOHR = 0.52917721  # Angstrom


def read_orbitals(path, species):
    """Occupation and Slater expansion of every orbital of the species' neutral ground state."""
    text = open(path).read().splitlines()
    config = None
    for line in text:
        m = re.match(r"^!\s+(\S+)\s+(\S*\(\d+\).*)$", line)
        if m and m.group(1) == species:
            config = dict((o.lower(), int(n)) for o, n in re.findall(r"(\d[SPDF])\((\d+)\)", m.group(2)))
            break
    orbitals = []
    k = 0
    while k < len(text):
        words = text[k].split()
        if words[:2] == ["ATOM", species]:
            names = words[3:]
            nsto = int(text[k + 1].split()[1])
            rows = [[float(w) for w in text[k + 2 + i].split()] for i in range(nsto)]
            for o, name in enumerate(names):
                terms = [(int(r[0]), r[1], r[2 + o]) for r in rows]
                orbitals.append((config.get(name, 0), terms))
            k += 1 + nsto
        k += 1
    return orbitals


def atom_density(orbitals, r_angstrom):
    r = np.asarray(r_angstrom) / BOHR
    rho = np.zeros_like(r)
    for occupation, terms in orbitals:
        radial = np.zeros_like(r)
        for n, zeta, c in terms:
            norm = (2 * zeta) ** n * math.sqrt(2 * zeta / math.factorial(2 * n))
            radial += c * norm * r ** (n - 1) * np.exp(-zeta * r)
        rho += occupation * radial ** 2 / (4 * math.pi)
    return rho / BOHR ** 3


def decode(code, ops):
    t = np.array([int(code[i]) - 5 for i in range(3)], dtype=float)
    number = int(code[3:5])
    sign = 1.0
    if number > 50:
        number, sign = number - 50, -1.0
    rot, trans = ops[number - 1]
    return sign * rot, trans + t


def main():
    par, wavef, fx, fy, fz, which = sys.argv[1:7]
    to_orth, ops, atoms = read_model(par)
    point = to_orth @ np.array([float(fx), float(fy), float(fz)])
    kind, _, listed = which.partition(":")
    codes = [c for c in listed.split(",") if c]
    if kind in ("crystal", "surroundings"):
        left_out = {tuple(np.round(np.hstack([r.ravel(), t]), 6)) for r, t in (decode(c, ops) for c in codes)}
        images = []
        for rot, trans in ops:
            for shift in np.ndindex(5, 5, 5):
                t = trans + np.array(shift) - 2
                if tuple(np.round(np.hstack([rot.ravel(), t]), 6)) not in left_out:
                    images.append((rot, t))
    else:
        images = [decode(c, ops) for c in codes]
    cache = {}
    total = 0.0
    for atom in atoms:
        chem = atom["chem"]
        if chem not in cache:
            cache[chem] = read_orbitals(wavef, chem)
        places = [to_orth @ (rot @ atom["x"] + t) for rot, t in images]
        if kind == "molecule":
            distinct = []
            for p in places:
                if all(np.linalg.norm(p - q) > 0.01 for q in distinct):
                    distinct.append(p)
            places, weight = distinct, atom["q"]
        else:
            weight = atom["q"] / atom["mul"]
        d = np.array([np.linalg.norm(point - p) for p in places])
        total += weight * atom_density(cache[chem], d).sum()
    print("%.10e" % total)


if __name__ == "__main__":
    main()
