#!/usr/bin/env python3
"""The electrostatic potential of a multipolar model at points, in closed form, apart from the program.

Each atom's density is the one the user guide gives (`the density of an atom`): the core and the
valence of its species from the shells of its kelpo.tab entry and the Slater orbitals of the
wave-function file, Pval kappa'^3 val(kappa' r), and the multipole terms kappa''^3 R_l(kappa'' r)
P_lm d_lm in the atom's local frame, with the constants of the guide's table.
The potential of a spherical radial density is -(1/r) int_0^r D + int_r^inf D / t; that of a term
f(r) d_lm, d_lm a harmonic of degree l, is -4 pi / (2l + 1) d_lm [r^-(l+1) int_0^r t^(l+2) f +
r^l int_r^inf t^(1-l) f]; every integral of t^p exp(-a t) is taken with scipy's incomplete gamma
functions. No table, no interpolation: this is what the program's 0.1 A tables approximate.

Usage: potential_accuracy.py model.par kelpo.tab WAVEF points.txt
points.txt holds one point a line: x y z in Angstrom, Cartesian (x along a, y in the ab plane).
Prints per point: x y z, the distance to the nearest atom, the potentials (e/A) of the kinds TOT,
the spherical atoms (nucleus, core, valence: TOT less every multipole term), P00 and MUL, and the
guide's bounds of the program's error there (e/A): how much too positive and how much too negative
its TOT may be (per atom at distance d, weighted Q/MUL: the spherical atom's
SPHERICAL_ABOVE (or _BELOW) (Ncore + Pval / kappa'^3) / d^4, and each multipole level's
MULTIPOLE_RELATIVE C(l+3, 3) / (kappa'' d)^3 of its own term, summed over the atoms; "inf" where an
atom is nearer than the 1 A from which the bounds hold).
The model is the molecule of its parameters file (symmetry answer 55501: each atom once, weighted
Q/MUL), with local frames of the two-atom codes (plain and bisector, with their prefixes) or 3ZX, its
axis atoms named in their residue or as NRES_NAME / NAME_NRES.

Usage: potential_accuracy.py --spherical kelpo.tab WAVEF SPECIES[,SPECIES...] r1 r2 ...
Prints for each species a line of its name and core electrons, then per radius (A): r, the potential
of its core and that of its valence cloud holding one electron (e/A, negative): what the program's
spherical-atom tables hold.

Usage: potential_accuracy.py --field model.par kelpo.tab WAVEF points.txt
Prints per point: x y z, the distance to the nearest atom, TOT (e/A), its field E = -grad V and that
of MUL alone (e/A^2, three components each), by fourth-order central differences of the closed form
with a step of 1e-3 A.

Usage: potential_accuracy.py --critical model.par kelpo.tab WAVEF starts.txt
Prints per start point the critical point of TOT that Newton's method on the gradient (the same
differences, the Hessian from differences of the gradient) reaches from it: x y z, TOT there, the
eigenvalues of its Hessian (increasing) and the gradient norm reached.

Usage: potential_accuracy.py --enclosed kelpo.tab WAVEF SPECIES[,SPECIES...] r1 r2 ...
Prints for each species a line of its name and core electrons, then per radius (A): r, the core
electrons within r and the electrons within r of its valence cloud holding one electron: with the
nucleus, the charge that Gauss's law puts behind the field of a spherical atom.

The guide's accuracy of ELEC (docs/commands/electrostatics.md) is this script's potential at random
points against ELEC TOT, MUL and P00 PT at the same points, and its spherical potentials against the
program's tables: tests/electrostatics/molecule_accuracy_test.cpp holds the bound on four molecules,
tests/electrostatics/spherical_accuracy_test.cpp its per-atom figures on the species' tables.
"""
import math
import re
import sys

import numpy as np
from scipy.special import gammainc, gammaincc, gammaln

BOHR = 0.52917706  # Angstrom, as the program converts Slater exponents
LEVELS = {"MON": 1, "COR": 1, "DIP": 2, "QUA": 3, "OCT": 4, "HEX": 5, "32P": 6, "64P": 7}
SLAT_KEYS = ["MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"]
# The guide's bounds of the tables' error, from 1 Angstrom out (e A^3 per electron; relative).
SPHERICAL_ABOVE = 5.0e-4
SPHERICAL_BELOW = 2.0e-4
MULTIPOLE_RELATIVE = 4.5e-4
BOUND_FROM = 1.0  # Angstrom
Z = {"H": 1, "He": 2, "Li": 3, "Be": 4, "B": 5, "C": 6, "N": 7, "O": 8, "F": 9, "Ne": 10, "Na": 11, "Mg": 12,
     "Al": 13, "Si": 14, "P": 15, "S": 16, "Cl": 17, "Ar": 18, "K": 19, "Ca": 20}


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
            atoms.append({"name": words[2], "res": int(words[4]), "x": np.array([float(w) for w in words[5:8]]),
                          "q": float(words[8]), "mul": float(words[9]), "chem": words[10], "axis": axis[0],
                          "axes": axis[1:-2],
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


def axis_atom(atom, name, atoms):
    """The atom an axis word names: NAME in the atom's residue, NRES_NAME or NAME_NRES in another."""
    res, bare = atom["res"], name
    if "_" in name:
        first, second = name.split("_", 1)
        res, bare = (int(first), second) if first.lstrip("-").isdigit() else (int(second), first)
    for other in atoms:
        if other["name"] == bare and other["res"] == res:
            return other
    raise SystemExit("axis atom %s of %s not found" % (name, atom["name"]))


def local_frame(atom, atoms):
    """Rows X, Y, Z of the atom's local frame (the guide's local axis frames)."""
    code = atom["axis"]
    reverse = code[0] in "-n"
    code = ("b" + code[1:]) if code[0] == "n" else code.lstrip("-")
    units = []
    for name in atom["axes"]:
        u = axis_atom(atom, name, atoms)["r"] - atom["r"]
        units.append(u / np.linalg.norm(u))
    unit = lambda v: v / np.linalg.norm(v)
    axes = {}
    if code == "3ZX":
        axes["Z"] = unit(units[0] + units[1] + units[2])
        axes["Y"] = unit(np.cross(axes["Z"], units[0]))
        axes["X"] = np.cross(axes["Y"], axes["Z"])
    else:
        bisector = code[0] == "b"
        first, second = code[-2], code[-1]
        third = ({"X", "Y", "Z"} - {first, second}).pop()
        u1, u2 = units[0], units[1]
        if bisector:
            axes[first] = unit(u1 + u2)
            axes[second] = unit(u2 - u1)
            axes[third] = np.cross(axes[first], axes[second])  # left-handed for YX, ZY, XZ
        else:
            e3 = unit(np.cross(u1, u2))
            axes[first], axes[second] = u1, np.cross(e3, u1)
            cyclic = first + second in ("XY", "YZ", "ZX")
            axes[third] = e3 if cyclic else -e3  # right-handed either way
        if reverse:
            axes[third] = -axes[third]
    return np.array([axes["X"], axes["Y"], axes["Z"]])


def multipole_radial(l, n, zeta, kappa, r):
    """4 pi / (2l+1) [r^-(l+1) int_0^r t^(l+2) f + r^l int_r^inf t^(1-l) f], f = k^3 R_l(k t)."""
    c = zeta ** (n + 3) / math.factorial(n + 2)
    x = kappa * r
    inside = c * kappa ** (-l) * lower_integral(n + l + 2, zeta, x)
    outside = c * kappa ** (l + 1) * upper_integral(n + 1 - l, zeta, x)
    return 4 * math.pi / (2 * l + 1) * (inside / r ** (l + 1) + r ** l * outside)


def core_electrons(core):
    return sum(c * math.factorial(p) / a ** (p + 1) for c, p, a in core)


def spherical_tables(tab_path, wavef, names, radii):
    tab = read_tab(tab_path)
    for name in names.split(","):
        core, val = species_terms(tab, wavef, name)
        print("%s %.6f" % (name, core_electrons(core)))
        r = np.array(radii)
        zero = np.zeros_like(r)
        core_v = spherical_potential(core, r) if core else zero
        val_v = spherical_potential(val, r) if val else zero
        for k in range(len(radii)):
            print("%.6f %.12e %.12e" % (r[k], core_v[k], val_v[k]))


def prepare(par, tab_path, wavef):
    """The atoms of the model with their local frames and the core and valence terms of their species."""
    atoms, kappas = read_model(par)
    tab = read_tab(tab_path)
    cache = {}
    for atom in atoms:
        if atom["chem"] not in cache:
            cache[atom["chem"]] = species_terms(tab, wavef, atom["chem"])
        atom["frame"] = local_frame(atom, atoms)
        atom["core"], atom["val"] = cache[atom["chem"]]
    return atoms, kappas, tab


def potential_parts(atoms, kappas, tab, points):
    """At the points (N x 3, Angstrom): the distance to the nearest atom, TOT, its spherical atoms, P00
    and MUL (e/A), and the guide's bounds of the program's error (too positive, too negative)."""
    points = np.asarray(points, float).reshape(-1, 3)
    n = len(points)
    spherical, p00, mul, above, below = (np.zeros(n) for _ in range(5))
    nearest = np.min([np.linalg.norm(points - a["r"], axis=1) for a in atoms], axis=0)
    for atom in atoms:
        d = (points - atom["r"]).T
        r = np.linalg.norm(d, axis=0)
        weight = atom["q"] / atom["mul"]
        core, val = atom["core"], atom["val"]
        kappa1, kappa2 = kappas[atom["kappa"] - 1]
        pval = atom["pops"][0]
        zero = np.zeros(n)
        spherical += weight * (Z[atom["chem"]] / r + (spherical_potential(core, r) if core else zero)
                               + kappa1 * pval * (spherical_potential(val, kappa1 * r) if val else zero))
        # The spherical atom's bound: its core electrons at r, its valence ones at kappa' r.
        electrons = core_electrons(core) + abs(pval) / kappa1 ** 3
        inside = (r < BOUND_FROM) | (kappa1 * r < BOUND_FROM)
        above += np.where(inside, math.inf, weight * SPHERICAL_ABOVE * electrons / r ** 4)
        below += np.where(inside, math.inf, weight * SPHERICAL_BELOW * electrons / r ** 4)
        u = atom["frame"] @ (d / r)
        h = harmonics(*u)
        slot = 1
        for l in range(atom["level"]):
            n_l, zeta = tab[atom["chem"]]["slat"][l]
            radial = -multipole_radial(l, n_l, zeta / BOHR, kappa2[l], r)
            level_term = np.zeros(n)
            for m in range(2 * l + 1):
                level_term = level_term + weight * atom["pops"][slot] * h[(l, m)] * radial
                slot += 1
            if l == 0:
                p00 += level_term
            else:
                mul += level_term
            x = kappa2[l] * r
            share = np.where(x < BOUND_FROM, math.inf, MULTIPOLE_RELATIVE * math.comb(l + 3, 3) / x ** 3)
            term = np.abs(level_term)
            with np.errstate(invalid="ignore"):  # inf times a level term of 0 adds nothing
                shared = np.where(term != 0.0, share * term, 0.0)
            above += shared
            below += shared
    return nearest, spherical + p00 + mul, spherical, p00, mul, above, below


def total_potential(atoms, kappas, tab, points):
    return potential_parts(atoms, kappas, tab, points)[1]


def multipole_potential(atoms, kappas, tab, points):
    return potential_parts(atoms, kappas, tab, points)[4]


# Fourth-order central differences of the closed form, step FIELD_STEP: the field E = -grad V and,
# from differences of the gradient, the Hessian. Their error is far below the program's.
FIELD_STEP = 1.0e-3


def gradient(atoms, kappas, tab, points, potential=total_potential):
    points = np.asarray(points, float).reshape(-1, 3)
    g = np.zeros_like(points)
    for axis in range(3):
        e = np.zeros(3)
        e[axis] = FIELD_STEP
        f = [potential(atoms, kappas, tab, points + k * e) for k in (-2, -1, 1, 2)]
        g[:, axis] = (f[0] - 8.0 * f[1] + 8.0 * f[2] - f[3]) / (12.0 * FIELD_STEP)
    return g


def hessian(atoms, kappas, tab, point):
    offsets = [k * FIELD_STEP * np.eye(3)[axis] for axis in range(3) for k in (-2, -1, 1, 2)]
    g = gradient(atoms, kappas, tab, np.array([point + o for o in offsets])).reshape(3, 4, 3)
    h = (g[:, 0] - 8.0 * g[:, 1] + 8.0 * g[:, 2] - g[:, 3]) / (12.0 * FIELD_STEP)
    return 0.5 * (h + h.T)


def critical_point(atoms, kappas, tab, start):
    """Newton's method on the gradient from start: the point, its potential, the eigenvalues of its
    Hessian (increasing) and the gradient norm reached."""
    p = np.array(start, float)
    for _ in range(60):
        g = gradient(atoms, kappas, tab, p)[0]
        if np.linalg.norm(g) < 1e-10:
            break
        step = np.linalg.solve(hessian(atoms, kappas, tab, p), g)
        # a step far longer than the distances between the points of a molecule is cut
        length = np.linalg.norm(step)
        p = p - (step if length < 0.2 else step * 0.2 / length)
    g = gradient(atoms, kappas, tab, p)[0]
    eigen = np.sort(np.linalg.eigvalsh(hessian(atoms, kappas, tab, p)))
    return p, total_potential(atoms, kappas, tab, p)[0], eigen, np.linalg.norm(g)


def enclosed_charges(tab_path, wavef, names, radii):
    tab = read_tab(tab_path)
    r = np.array(radii)
    for name in names.split(","):
        core, val = species_terms(tab, wavef, name)
        print("%s %.6f" % (name, core_electrons(core)))
        inside = lambda terms: sum(c * lower_integral(p, a, r) for c, p, a in terms) if terms else 0 * r
        core_in, val_in = inside(core), inside(val)
        for k in range(len(radii)):
            print("%.6f %.12e %.12e" % (r[k], core_in[k], val_in[k]))


def read_points(path):
    return np.array([[float(w) for w in line.split()[:3]] for line in open(path) if line.split()])


def main():
    if sys.argv[1] == "--spherical":
        spherical_tables(sys.argv[2], sys.argv[3], sys.argv[4], [float(w) for w in sys.argv[5:]])
        return
    if sys.argv[1] == "--enclosed":
        enclosed_charges(sys.argv[2], sys.argv[3], sys.argv[4], [float(w) for w in sys.argv[5:]])
        return
    if sys.argv[1] in ("--field", "--critical"):
        atoms, kappas, tab = prepare(*sys.argv[2:5])
        points = read_points(sys.argv[5])
        if sys.argv[1] == "--field":
            nearest, total = potential_parts(atoms, kappas, tab, points)[:2]
            field = -gradient(atoms, kappas, tab, points)
            field_mul = -gradient(atoms, kappas, tab, points, multipole_potential)
            for k, point in enumerate(points):
                print("%12.7f %12.7f %12.7f %8.4f %17.10e %17.10e %17.10e %17.10e %17.10e %17.10e %17.10e"
                      % (*point, nearest[k], total[k], *field[k], *field_mul[k]))
        else:
            for start in points:
                p, v, eigen, g = critical_point(atoms, kappas, tab, start)
                print("%12.7f %12.7f %12.7f %15.8e %13.6e %13.6e %13.6e %9.2e" % (*p, v, *eigen, g))
        return
    par, tab_path, wavef, points_path = sys.argv[1:5]
    atoms, kappas, tab = prepare(par, tab_path, wavef)
    points = read_points(points_path)
    parts = potential_parts(atoms, kappas, tab, points)
    for k, point in enumerate(points):
        nearest, total, spherical, p00, mul, above, below = (part[k] for part in parts)
        print("%10.5f %10.5f %10.5f %8.4f %15.8e %15.8e %15.8e %15.8e %11.4e %11.4e"
              % (*point, nearest, total, spherical, p00, mul, above, below))


if __name__ == "__main__":
    main()
