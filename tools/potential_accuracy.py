#!/usr/bin/env python3
"""The electrostatic potential of a multipolar model at points, in closed form, apart from the program.

Each atom's density is the one the user guide gives (`the density of an atom`): the core and the
valence of its species from the shells of its kelpo.tab entry and the Slater orbitals of the
wave-function file, Pval kappa'^3 val(kappa' r), and the multipole terms kappa''^3 R_l(kappa'' r)
P_lm d_lm in the atom's local frame (codes XY, YZ, ZX), with the constants of the guide's table.
The potential of a spherical radial density is -(1/r) int_0^r D + int_r^inf D / t; that of a term
f(r) d_lm, d_lm a harmonic of degree l, is -4 pi / (2l + 1) d_lm [r^-(l+1) int_0^r t^(l+2) f +
r^l int_r^inf t^(1-l) f]; every integral of t^p exp(-a t) is taken with scipy's incomplete gamma
functions. No table, no interpolation: this is what the program's 0.1 A tables approximate.

Usage: potential_accuracy.py model.par kelpo.tab WAVEF points.txt
points.txt holds one point a line: x y z in Angstrom, Cartesian (x along a, y in the ab plane).
Prints per point: x y z, the distance to the nearest atom, and the potentials (e/A) of the kinds
TOT, the spherical atoms (nucleus, core, valence: TOT less every multipole term), P00 and MUL.
The model must be in P1 (the molecule of its parameters file, symmetry answer 55501), its local
frames of the codes XY, YZ, ZX. The guide's accuracy of ELEC for a molecule of several atoms
(docs/commands/electrostatics.md) is this script's potential of tests/data/electrostatics/urea_p1.par
at random points against ELEC TOT, MUL and P00 PT at the same points; the test
tests/electrostatics/molecule_accuracy_test.cpp keeps four of them.
"""
import math
import re
import sys

import numpy as np
from scipy.special import gammainc, gammaincc, gammaln

BOHR = 0.52917706  # Angstrom, as the program converts Slater exponents
LEVELS = {"MON": 1, "COR": 1, "DIP": 2, "QUA": 3, "OCT": 4, "HEX": 5, "32P": 6, "64P": 7}
SLAT_KEYS = ["MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"]
Z = {"H": 1, "He": 2, "Li": 3, "Be": 4, "B": 5, "C": 6, "N": 7, "O": 8, "F": 9, "Ne": 10, "S": 16, "P": 15}


def lower_integral(p, a, x):
    """int_0^x t^p exp(-a t) dt (p > -1)."""
    return math.exp(gammaln(p + 1) - (p + 1) * math.log(a)) * gammainc(p + 1, a * x)


def upper_integral(p, a, x):
    """int_x^inf t^p exp(-a t) dt (p > -1)."""
    return math.exp(gammaln(p + 1) - (p + 1) * math.log(a)) * gammaincc(p + 1, a * x)


def spherical_potential(terms, r):
    """Potential at r of the electrons whose radial distribution is sum C t^p exp(-a t) (its integral
    over t the electron count): negative."""
    inside = sum(c * lower_integral(p, a, r) for c, p, a in terms)
    outside = sum(c * upper_integral(p - 1, a, r) for c, p, a in terms)
    return -(inside / r + outside)


# d_lm on the unit sphere, the program's constants (the guide's table), keyed (l, index in level).
def harmonics(x, y, z):
    return {
        (0, 0): 1.0 / (4.0 * math.pi),
        (1, 0): 0.3181 * x, (1, 1): 0.3181 * y, (1, 2): 0.3181 * z,
        (2, 0): 0.206748 * (3 * z * z - 1), (2, 1): 0.75 * x * z, (2, 2): 0.75 * y * z,
        (2, 3): 0.375 * (x * x - y * y), (2, 4): 0.75 * x * y,
        (3, 0): 0.244854 * (5 * z ** 3 - 3 * z), (3, 1): 0.320333 * x * (5 * z * z - 1),
        (3, 2): 0.320333 * y * (5 * z * z - 1), (3, 3): 1.0 * z * (x * x - y * y), (3, 4): 2.0 * x * y * z,
        (3, 5): 0.424413 * (x ** 3 - 3 * x * y * y), (3, 6): -0.424413 * (3 * x * x - y * y) * y,
        (4, 0): 0.347086 * (7 * z ** 4 - 6 * z * z + 0.6), (4, 1): 0.474002 * x * z * (7 * z * z - 3),
        (4, 2): 0.474002 * y * z * (7 * z * z - 3), (4, 3): 0.330591 * (7 * z * z - 1) * (x * x - y * y),
        (4, 4): 0.661182 * (7 * z * z - 1) * x * y, (4, 5): 1.25 * x * z * (x * x - 3 * y * y),
        (4, 6): -1.25 * y * z * (3 * x * x - y * y), (4, 7): 0.46875 * (x ** 4 - 6 * x * x * y * y + y ** 4),
        (4, 8): 1.875 * x * y * (x * x - y * y),
    }


def read_tab(path):
    """Per species: core shells, valence shells (label -> electrons), Nval and the Slater (N, zeta)
    of each level."""
    species, name = {}, None
    for raw in open(path):
        line = raw[:72].split("!")[0]
        words = line.split()
        if not words:
            continue
        if words[0] == "CHEM":
            name = words[1]
            species[name] = {"core": {}, "val": {}, "slat": [None] * 7}
        elif name is None:
            continue
        elif words[0] == "CORE":
            species[name]["core"] = dict(re.findall(r"(\d[spdf])(\d+)", " ".join(words[2:])))
        elif words[0] == "VALE":
            species[name]["nval"] = float(words[1])
            species[name]["val"] = dict(re.findall(r"(\d[spdf])(\d+)", " ".join(words[3:])))
        elif words[0] in SLAT_KEYS and words[1] == "SLAT":
            species[name]["slat"][SLAT_KEYS.index(words[0])] = (int(words[2]), float(words[3]))
    return species


def read_orbitals(path, name):
    """Shell label -> list of (n, zeta in 1/A, coefficient) of the Clementi-family blocks."""
    lines = open(path).read().splitlines()
    shells = {}
    for k, line in enumerate(lines):
        words = line.split()
        if len(words) >= 4 and words[0] == "ATOM" and words[1] == name:
            labels = words[3:]
            nsto = int(lines[k + 1].split()[1])
            rows = [lines[k + 2 + i].split() for i in range(nsto)]
            for o, label in enumerate(labels):
                shells[label.lower()] = [(int(r[0]), float(r[1]) / BOHR, float(r[2 + o])) for r in rows]
    return shells


def orbital_distribution(sto):
    """phi^2 r^2 / int phi^2 r^2 as terms (C, p, a) of C t^p exp(-a t)."""
    terms = []
    for i, (n1, z1, c1) in enumerate(sto):
        for j, (n2, z2, c2) in enumerate(sto):
            norm1 = (2 * z1) ** (n1 + 0.5) / math.sqrt(math.factorial(2 * n1))
            norm2 = (2 * z2) ** (n2 + 0.5) / math.sqrt(math.factorial(2 * n2))
            terms.append((c1 * c2 * norm1 * norm2, n1 + n2, z1 + z2))
    s = sum(c * math.factorial(p) / a ** (p + 1) for c, p, a in terms)
    return [(c / s, p, a) for c, p, a in terms]


def species_terms(tab, wavef, name):
    entry = tab[name]
    shells = read_orbitals(wavef, name)
    core, val = [], []
    for label, electrons in entry["core"].items():
        if int(electrons) > 0 and label in shells:
            core += [(int(electrons) * c, p, a) for c, p, a in orbital_distribution(shells[label])]
    total = sum(int(e) for e in entry["val"].values())
    for label, electrons in entry["val"].items():
        if int(electrons) > 0 and label in shells:
            val += [(int(electrons) / total * c, p, a) for c, p, a in orbital_distribution(shells[label])]
    return core, val


def read_model(path):
    lines = [l.split("!")[0] for l in open(path).read().splitlines()]
    kappas, atoms, k = [], [], 0
    while k < len(lines):
        words = lines[k].split()
        if words and words[0] == "CELL":
            cell = [float(w) for w in words[1:7]]
        elif words and words[0] == "KAPPA":
            for i in range(int(words[1])):
                values = [float(w) for w in lines[k + 1 + i].split()]
                kappas.append((values[0], values[1:] * 7 if len(values) == 2 else values[1:]))
            k += int(words[1])
        elif words and words[0] == "ATOM":
            axis = lines[k + 1].split()
            level = LEVELS[axis[-2]]
            count = {1: 2, 2: 5}.get(level, 10 + sum(2 * l + 1 for l in range(3, level)))
            pops, j = [], k + 3
            while len(pops) < count:
                pops += [float(w) for w in lines[j].split()]
                j += 1
            atoms.append({"name": words[2], "x": np.array([float(w) for w in words[5:8]]), "q": float(words[8]),
                          "mul": float(words[9]), "chem": words[10], "axis": axis[0], "axes": axis[1:3],
                          "level": level, "kappa": int(axis[-1][1:]), "pops": pops})
            k = j - 1
        k += 1
    a, b, c, alpha, beta, gamma = cell
    ca, cb, cg = (math.cos(math.radians(t)) for t in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    v = math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    to_orth = np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, c * v / sg]])
    for atom in atoms:
        atom["r"] = to_orth @ atom["x"]
    return atoms, kappas


def local_frame(atom, by_name):
    u1 = by_name[atom["axes"][0]]["r"] - atom["r"]
    u2 = by_name[atom["axes"][1]]["r"] - atom["r"]
    u1, u2 = u1 / np.linalg.norm(u1), u2 / np.linalg.norm(u2)
    e3 = np.cross(u1, u2)
    e3 /= np.linalg.norm(e3)
    second = np.cross(e3, u1)
    axes = {}
    first_letter, second_letter = atom["axis"][0], atom["axis"][1]
    third_letter = ({"X", "Y", "Z"} - {first_letter, second_letter}).pop()
    axes[first_letter], axes[second_letter], axes[third_letter] = u1, second, e3
    return np.array([axes["X"], axes["Y"], axes["Z"]])


def multipole_radial(l, n, zeta, kappa, r):
    """4 pi / (2l+1) [r^-(l+1) int_0^r t^(l+2) f + r^l int_r^inf t^(1-l) f], f = k^3 R_l(k t)."""
    c = zeta ** (n + 3) / math.factorial(n + 2)
    x = kappa * r
    inside = c * kappa ** (-l) * lower_integral(n + l + 2, zeta, x)
    outside = c * kappa ** (l + 1) * upper_integral(n + 1 - l, zeta, x)
    return 4 * math.pi / (2 * l + 1) * (inside / r ** (l + 1) + r ** l * outside)


def main():
    par, tab_path, wavef, points_path = sys.argv[1:5]
    atoms, kappas = read_model(par)
    tab = read_tab(tab_path)
    by_name = {a["name"]: a for a in atoms}
    cache = {}
    for atom in atoms:
        if atom["chem"] not in cache:
            cache[atom["chem"]] = species_terms(tab, wavef, atom["chem"])
        atom["frame"] = local_frame(atom, by_name)
    for line in open(points_path):
        if not line.split():
            continue
        point = np.array([float(w) for w in line.split()[:3]])
        spherical = p00 = mul = 0.0
        nearest = min(np.linalg.norm(point - a["r"]) for a in atoms)
        for atom in atoms:
            d = point - atom["r"]
            r = float(np.linalg.norm(d))
            weight = atom["q"] / atom["mul"]
            core, val = cache[atom["chem"]]
            kappa1, kappa2 = kappas[atom["kappa"] - 1]
            pval = atom["pops"][0]
            spherical += weight * (Z[atom["chem"]] / r + spherical_potential(core, r)
                                   + kappa1 * pval * spherical_potential(val, kappa1 * r))
            u = atom["frame"] @ (d / r)
            h = harmonics(*u)
            slot = 1
            for l in range(atom["level"]):
                n, zeta = tab[atom["chem"]]["slat"][l]
                radial = -multipole_radial(l, n, zeta / BOHR, kappa2[l], r)
                for m in range(2 * l + 1):
                    term = weight * atom["pops"][slot] * h[(l, m)] * radial
                    if l == 0:
                        p00 += term
                    else:
                        mul += term
                    slot += 1
        total = spherical + p00 + mul
        print("%10.5f %10.5f %10.5f %8.4f %15.8e %15.8e %15.8e %15.8e" % (*point, nearest, total, spherical, p00, mul))


if __name__ == "__main__":
    main()
