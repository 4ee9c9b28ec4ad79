#!/usr/bin/env python3
"""The hydrogen-bond critical points of a multipolar crystal model around the molecule of its
parameters file, computed independently of the program, in numpy.

The density is the one the user guide gives (the density of an atom): for every image of every atom
(Q/MUL times) core(r) + Pval k'^3 val(k' r) + sum over l of k''^3 R_l(k'' r) sum over m of P_lm d_lm,
core and val from the shells of the species' kelpo.tab entry and the Slater orbitals of the
wave-function file (each orbital normalised, 4 pi taken as 12.5663706), R_l the normalised Slater
function of the entry's SLAT line of level l, d_lm the guide's harmonics (l up to 4) in the atom's
local frame (codes XY, YZ, ZX: first axis to the first axis atom, third u1 x u2). An image under the
operation x -> R x + t of the crystal is the atom's density carried by that operation:
rho_image(p) = rho_atom(op^-1 p), so its frame turns (and, for an improper operation, mirrors) with it.
The crystal is every operation of the model (SYMM, CENT) under every lattice translation -2..+2.

For every hydrogen of the file's molecule (55501 and the EQUIV images) within the sum of the van der Waals radii plus
0.01 A (H 1.2, N 1.55, O 1.52) of an acceptor (N, O) of another molecule, and every acceptor of the
file's molecule that close to a hydrogen of another molecule (images that coincide, of an atom on
a special position, count once), the critical point is searched by
Newton's method on the gradient (central differences) from the middle of H...acceptor.

Usage: hbond_points.py model.par kelpo.tab WAVEF
Prints one line per pair: hydrogen name, acceptor name, the code of the image of the other molecule,
d(H...A), the point (Cartesian, A: a along x, b in the ab plane), its density (e/A^3) and the three
eigenvalues of its Hessian (increasing), then the gradient norm reached.
"""
import math
import os
import re
import sys
from itertools import product

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from par_model import read_model  # noqa: E402

BOHR = 0.52917706  # Angstrom, the conversion of Slater exponents
FOUR_PI = 12.5663706
LEVELS = {"MON": 0, "COR": 0, "DIP": 1, "QUA": 2, "OCT": 3, "HEX": 4}
SLAT_KEYS = ["MONO", "DIPO", "QUAD", "OCTA", "HEXA"]
VDW = {"H": 1.2, "N": 1.55, "O": 1.52}


def harmonics(x, y, z):
    """d_lm of the guide, per level the populations' order (l = 1: x, y, z)."""
    return [
        [np.full_like(x, 1.0 / (4.0 * math.pi))],
        [0.3181 * x, 0.3181 * y, 0.3181 * z],
        [0.206748 * (3 * z * z - 1), 0.75 * x * z, 0.75 * y * z, 0.375 * (x * x - y * y), 0.75 * x * y],
        [0.244854 * (5 * z ** 3 - 3 * z), 0.320333 * x * (5 * z * z - 1), 0.320333 * y * (5 * z * z - 1),
         1.0 * z * (x * x - y * y), 2.0 * x * y * z, 0.424413 * (x ** 3 - 3 * x * y * y),
         -0.424413 * (3 * x * x - y * y) * y],
        [0.347086 * (7 * z ** 4 - 6 * z * z + 0.6), 0.474002 * x * z * (7 * z * z - 3),
         0.474002 * y * z * (7 * z * z - 3), 0.330591 * (7 * z * z - 1) * (x * x - y * y),
         0.661182 * (7 * z * z - 1) * x * y, 1.25 * x * z * (x * x - 3 * y * y),
         -1.25 * y * z * (3 * x * x - y * y), 0.46875 * (x ** 4 - 6 * x * x * y * y + y ** 4),
         1.875 * x * y * (x * x - y * y)],
    ]


def read_tab(path):
    """Per species: core and valence shells (label -> electrons) and the (N, zeta in 1/A) of each
    level."""
    species, name = {}, None
    for raw in open(path):
        words = raw[:72].split("!")[0].split()
        if not words:
            continue
        if words[0] == "CHEM":
            name = words[1]
            species[name] = {"core": {}, "val": {}, "slat": {}}
        elif name is None:
            continue
        elif words[0] == "CORE":
            species[name]["core"] = {s: int(e) for s, e in re.findall(r"(\d[spdf])(\d+)", " ".join(words[2:]))}
        elif words[0] == "VALE":
            species[name]["val"] = {s: int(e) for s, e in re.findall(r"(\d[spdf])(\d+)", " ".join(words[3:]))}
        elif words[0] in SLAT_KEYS and words[1] == "SLAT":
            species[name]["slat"][SLAT_KEYS.index(words[0])] = (int(words[2]), float(words[3]) / BOHR)
    return species


def read_orbitals(path, name):
    """Shell label -> list of (n, zeta in 1/A, coefficient), from the blocks ATOM name type."""
    lines = open(path).read().splitlines()
    shells = {}
    for k, line in enumerate(lines):
        words = line.split()
        if len(words) >= 4 and words[0] == "ATOM" and words[1] == name:
            nsto = int(lines[k + 1].split()[1])
            rows = [lines[k + 2 + i].split() for i in range(nsto)]
            for o, label in enumerate(words[3:]):
                shells[label.lower()] = [(int(r[0]), float(r[1]) / BOHR, float(r[2 + o])) for r in rows]
    return shells


def shell_function(sto):
    """The terms (coefficient, n, zeta) of phi(r) / sqrt(4 pi int phi^2 r^2 dr)."""
    norms = [(2 * z) ** (n + 0.5) / math.sqrt(math.factorial(2 * n)) for n, z, _ in sto]
    integral = sum(c1 * c2 * m1 * m2 * math.factorial(n1 + n2) / (z1 + z2) ** (n1 + n2 + 1)
                   for (n1, z1, c1), m1 in zip(sto, norms) for (n2, z2, c2), m2 in zip(sto, norms))
    scale = 1.0 / math.sqrt(FOUR_PI * integral)
    return [(c * m * scale, n, z) for (n, z, c), m in zip(sto, norms)]


def shell_density(terms, r):
    """phi(r)^2 / (4 pi int phi^2 r^2 dr)."""
    phi = sum(c * r ** (n - 1) * np.exp(-z * r) for c, n, z in terms)
    return phi * phi


def read_atoms(path):
    """Per atom of the file: axis code, axis atoms, level, kappa set and populations; and the kappa
    sets (k', [k'' per level])."""
    lines = [line.split("!")[0] for line in open(path).read().splitlines()]
    kappas, atoms, k = [], [], 0
    while k < len(lines):
        words = lines[k].split()
        if words and words[0] == "KAPPA":
            for i in range(int(words[1])):
                values = [float(w) for w in lines[k + 1 + i].split()]
                kappas.append((values[0], values[1:] * 5 if len(values) == 2 else values[1:]))
            k += int(words[1])
        elif words and words[0] == "ATOM":
            axis = lines[k + 1].split()
            level = LEVELS[axis[-2]]
            count = 2 + sum(2 * l + 1 for l in range(1, level + 1))
            pops, j = [], k + 3
            while len(pops) < count:
                pops += [float(w) for w in lines[j].split()]
                j += 1
            atoms.append({"code": axis[0], "axes": axis[1:3], "level": level, "kappa": int(axis[-1][1:]),
                          "pops": pops})
            k = j - 1
        k += 1
    return atoms, kappas


class Crystal:
    def __init__(self, par, tab_path, wavef):
        self.to_orth, ops, atoms = read_model(par)
        extra, kappas = read_atoms(par)
        self.equiv = [w for line in open(par) if line.split()[:1] == ["EQUIV"] for w in line.split()[1:]]
        tab = read_tab(tab_path)
        self.atoms = []
        places = {a["name"]: self.to_orth @ a["x"] for a in atoms}
        for a, more in zip(atoms, extra):
            a.update(more)
            a["r"] = places[a["name"]]
            assert a["code"] in ("XY", "YZ", "ZX"), "plain axis codes only"
            u1 = places[a["axes"][0]] - a["r"]
            u2 = places[a["axes"][1]] - a["r"]
            u1 /= np.linalg.norm(u1)
            e3 = np.cross(u1, u2 / np.linalg.norm(u2))
            e3 /= np.linalg.norm(e3)
            axes = {a["code"][0]: u1, a["code"][1]: np.cross(e3, u1)}
            axes[({"X", "Y", "Z"} - set(axes)).pop()] = e3
            a["frame"] = np.array([axes["X"], axes["Y"], axes["Z"]])
            entry, shells = tab[a["chem"]], read_orbitals(wavef, a["chem"])
            a["core_shells"] = [(e, shell_function(shells[s])) for s, e in entry["core"].items()
                                if e > 0 and s in shells]
            total = sum(entry["val"].values())
            a["val_shells"] = [(e / total, shell_function(shells[s])) for s, e in entry["val"].items()
                               if e > 0 and s in shells]
            a["slat"] = entry["slat"]
            a["kappas"] = kappas[a["kappa"] - 1]
            self.atoms.append(a)
        # Every image: (atom index, code, inverse Cartesian rotation, Cartesian translation, nucleus).
        inv = np.linalg.inv(self.to_orth)
        self.images = []
        for number, (rot, trans) in enumerate(ops, start=1):
            for shift in product(range(-2, 3), repeat=3):
                code = "".join(str(s + 5) for s in shift) + "%02d" % number
                rc = self.to_orth @ rot @ inv
                tc = self.to_orth @ (trans + np.array(shift))
                back = np.linalg.inv(rc)
                for k, a in enumerate(self.atoms):
                    self.images.append((k, code, back, tc, rc @ a["r"] + tc))

    def atom_density(self, a, d):
        """Density of atom a at the displacements d (n x 3, Cartesian, in the atom's own place)."""
        r = np.maximum(np.linalg.norm(d, axis=1), 1e-12)
        rho = sum(e * shell_density(sto, r) for e, sto in a["core_shells"])
        k1, k2 = a["kappas"]
        pops = a["pops"]
        rho = rho + pops[0] * k1 ** 3 * sum(w * shell_density(sto, k1 * r) for w, sto in a["val_shells"])
        u = (d @ a["frame"].T) / r[:, None]
        h = harmonics(u[:, 0], u[:, 1], u[:, 2])
        slot = 1
        for l in range(a["level"] + 1):
            n, zeta = a["slat"][l]
            x = k2[l] * r
            radial = k2[l] ** 3 * zeta ** (n + 3) / math.factorial(n + 2) * x ** n * np.exp(-zeta * x)
            for m in range(2 * l + 1):
                rho = rho + pops[slot] * radial * h[l][m]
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

        p = start.copy()
        for _ in range(60):
            g = gradients(p)
            hessian = np.array([(g[1 + 2 * i] - g[2 + 2 * i]) / (2 * hh) for i in range(3)])
            hessian = 0.5 * (hessian + hessian.T)
            step = np.linalg.solve(hessian, g[0])
            p = p - step
            if np.linalg.norm(step) < 1e-9:
                break
        g = gradients(p)
        hessian = np.array([(g[1 + 2 * i] - g[2 + 2 * i]) / (2 * hh) for i in range(3)])
        eigen = np.linalg.eigvalsh(0.5 * (hessian + hessian.T))
        return p, self.density(p[None, :], near)[0], eigen, np.linalg.norm(g[0])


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
