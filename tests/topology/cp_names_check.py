#!/usr/bin/env python3
"""Checks the atoms that cp.dat names for each critical point of a crystal, independently of the
program: the atom images are placed from the parameters file (cell, SYMM operators and CENT, atoms)
and the ORTEP codes of the line, with numpy, and the molecules are the groups of images joined by
covalent bonds (distance within -0.5 to +0.3 A of the sum of the covalent radii).

The point line is read by its columns: the two atoms' names, the code field (one code: atom 2's
place when the pair is moved so that atom 1 is the file's own atom), the signature, then the class,
the tag and, where atom 1 is not the file's own atom, its code after them ("sym(atom1)= 55503").

For every point of the file:
- a bond point (3,-1) names the two atoms at the ends of its bond path (the last points of its two
  sides in the file), each within 0.1 A of its end;
- its class is "Intramolecular" when the two atoms are in one molecule, "Intermolecular" otherwise,
  and only bond points of one molecule carry the tag BOND;
- a ring or cage point names two atoms around it, both among the nuclei nearest to it, and its
  class says whether they are of one molecule.

With --count, also prints the points found, folded into the cell and expanded by the space group,
and the Poincare-Hopf sum n - b + r - c over the cell (n the nuclei of the cell).

Usage: cp_names_check.py model.par cp.dat [--count]
Exit status 0 when every check holds, 1 otherwise (each failure is printed).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from par_model import read_model  # noqa: E402

COVALENT = {"H": 0.31, "C": 0.76, "N": 0.71, "O": 0.66, "S": 1.05, "P": 1.07}


def image(code, ops):
    """Rotation and translation of an ORTEP code such as 56503 (short form, digits)."""
    t = np.array([int(code[i]) - 5 for i in range(3)], dtype=float)
    number = int(code[3:5])
    sign = 1.0
    if number > 50:
        number -= 50
        sign = -1.0
    rot, trans = ops[number - 1]
    return sign * rot, trans + t


def code_of(op_number, t):
    return "".join(str(int(x) + 5) for x in t) + "%02d" % op_number


class Crystal:
    def __init__(self, par):
        self.to_orth, self.ops, atoms = read_model(par)
        self.atoms = [(a["name"], a["x"], a["chem"]) for a in atoms]
        self.names = [name for name, _, _ in self.atoms]
        # Every image of the block of -2..+2 cells: (atom index, code, Cartesian position).
        self.images = []
        for number in range(1, len(self.ops) + 1):
            rot, trans = self.ops[number - 1]
            for t in np.ndindex(5, 5, 5):
                shift = np.array(t) - 2
                code = code_of(number, shift)
                for k, (_, x, _) in enumerate(self.atoms):
                    self.images.append((k, code, self.to_orth @ (rot @ x + trans + shift)))
        self.xyz = np.array([p for _, _, p in self.images])
        self.index = {(k, code): n for n, (k, code, _) in enumerate(self.images)}
        self.molecule = self._molecules()

    def _molecules(self):
        radius = np.array([COVALENT[self.atoms[k][2][0]] for k, _, _ in self.images])
        n = len(self.images)
        parent = list(range(n))

        def find(i):
            while parent[i] != i:
                parent[i] = parent[parent[i]]
                i = parent[i]
            return i

        for i in range(n):
            d = np.linalg.norm(self.xyz[i + 1:] - self.xyz[i], axis=1)
            excess = d - radius[i + 1:] - radius[i]
            for j in np.nonzero((excess >= -0.5) & (excess <= 0.3) & (d > 0.6))[0] + i + 1:
                parent[find(i)] = find(int(j))
        return [find(i) for i in range(n)]

    def place(self, k, frac):
        """The image of atom k at a fractional place (within 0.01 A)."""
        d = np.linalg.norm(self.xyz - self.to_orth @ frac, axis=1)
        for n in np.argsort(d)[:8]:
            if d[n] < 0.01 and self.images[n][0] == k:
                return int(n)
        raise KeyError("%s at %s" % (self.names[k], frac))

    def locate(self, p):
        """The images of the two atoms of a point: atom 1 by its code, atom 2 by the code of the field
        taken from atom 1's place (op1 after the relative code)."""
        k1, k2 = (self.names.index(name) for name in p["names"])
        r1, t1 = image(p["codes"][0], self.ops)
        rr, tr = image(p["codes"][1], self.ops)
        x1 = r1 @ self.atoms[k1][1] + t1
        x2 = r1 @ (rr @ self.atoms[k2][1] + tr) + t1
        return self.place(k1, x1), self.place(k2, x2)


def read_points(path):
    """The point lines of cp.dat, by their columns: label, fractional position, the two atoms with the
    code field, signature, class and tag, atom 1's code after them; and the last points of the two
    sides of its bond path (fractional)."""
    points = []
    for line in open(path):
        w = line.split()
        if w and w[0] in ("path+", "path-") and points:
            points[-1]["ends"][w[0]] = np.array([float(x) for x in w[1:4]])
            continue
        if not line.startswith("cp") or "DEN=" in line or "Eigen" in line or len(line) < 112:
            continue
        field = line[85:104]
        if not field.startswith("sym") or " " in field.strip() or "/" in field:
            raise SystemExit("%s: the code field holds %r, not one code" % (line[0:5].strip(), field))
        rest, _, atom1 = line[112:].partition("sym(atom1)=")
        words = rest.split()
        # The class is one word, or the three of "Long Distance Intra"; the tag follows.
        n = 3 if words and words[0] == "Long" else 1
        points.append({"label": line[0:5].strip(), "frac": np.array([float(line[5 + 8 * k:13 + 8 * k]) for k in range(3)]),
                       "names": [line[67:72].strip(), line[78:83].strip()],
                       "codes": [atom1.strip() or "55501", field[3:].strip()], "sign": line[106:112],
                       "class": " ".join(words[:n]), "tag": " ".join(words[n:]), "ends": {}})
    return points


def check_point(crystal, p):
    """The failures of one point, as texts."""
    failures = []
    where = crystal.to_orth @ p["frac"]
    try:
        k1, k2 = crystal.locate(p)
    except (KeyError, ValueError) as e:
        return ["%s: atom not found %s" % (p["label"], e)]
    x1, x2 = crystal.xyz[k1], crystal.xyz[k2]
    d1, d2, d12 = (np.linalg.norm(where - x1), np.linalg.norm(where - x2), np.linalg.norm(x1 - x2))
    same = crystal.molecule[k1] == crystal.molecule[k2]
    distance = np.linalg.norm(crystal.xyz - where, axis=1)
    text = "%s %s %s_%s %s_%s D1 %.3f D2 %.3f D12 %.3f" % (
        p["label"], p["sign"], p["names"][0], crystal.images[k1][1], p["names"][1], crystal.images[k2][1], d1, d2,
        d12)
    if p["sign"] == "(3,-1)":
        # The two atoms are those at the ends of the bond path: the nucleus nearest to each end
        # lies within 0.1 A of it.
        if len(p["ends"]) != 2:
            failures.append(text + ": no bond path")
        else:
            # By place: an atom on a special position is the place of several images.
            ends = [crystal.to_orth @ end for _, end in sorted(p["ends"].items())]
            at1 = [np.linalg.norm(e - x1) < 0.1 for e in ends]
            at2 = [np.linalg.norm(e - x2) < 0.1 for e in ends]
            if not ((at1[0] and at2[1]) or (at2[0] and at1[1])):
                reached = []
                for e in ends:
                    d = np.linalg.norm(crystal.xyz - e, axis=1)
                    reached.append(int(np.argmin(d)) if d.min() < 0.1 else -1)
                failures.append(text + ": the bond path ends at %s" % ", ".join(
                    "-" if k < 0 else "%s_%s" % (crystal.names[crystal.images[k][0]], crystal.images[k][1])
                    for k in reached))
        expected = "Intramolecular" if same else "Intermolecular"
        if p["class"] != expected and not (p["class"] == "Long Distance Intra" and same):
            failures.append(text + ": class %s, the atoms are %s" % (p["class"], expected))
        if (p["tag"] == "BOND") != (same and p["class"] == "Intramolecular"):
            failures.append(text + ": tag '%s'" % p["tag"])
    elif p["sign"] in ("(3,+1)", "(3,+3)"):
        # The 8 nearest nuclei, each place once (an atom on a special position is several images).
        nearest = []
        for n in np.argsort(distance):
            if all(np.linalg.norm(crystal.xyz[n] - crystal.xyz[m]) > 0.01 for m in nearest):
                nearest.append(n)
            if len(nearest) == 8:
                break
        if d1 > distance[nearest[-1]] + 1e-3 or d2 > distance[nearest[-1]] + 1e-3:
            failures.append(text + ": not among the 8 nuclei nearest to the point")
        if p["tag"]:
            failures.append(text + ": a ring or cage point tagged %s" % p["tag"])
        expected = "Intramolecular" if same else "Intermolecular"
        if p["class"] != expected and not (p["class"] == "Long Distance Intra" and same):
            failures.append(text + ": class %s, the atoms are %s" % (p["class"], expected))
    return failures


def count_over_cell(crystal, points):
    """Points folded into the cell and expanded by the operations: per signature, the number of
    distinct points in the cell."""
    cell = {}
    for p in points:
        for rot, trans in crystal.ops:
            f = rot @ p["frac"] + trans
            f = f - np.floor(f + 1e-6)
            known = cell.setdefault(p["sign"], [])
            if not any(np.linalg.norm(crystal.to_orth @ (((f - g) + 0.5) % 1.0 - 0.5)) < 0.05 for g in known):
                known.append(f)
    return {sign: len(v) for sign, v in cell.items()}


def main():
    args = sys.argv[1:]
    crystal = Crystal(args[0])
    points = read_points(args[1])
    failures = []
    for p in points:
        failures += check_point(crystal, p)
    for f in failures:
        print("FAIL", f)
    print("%d points checked, %d failures" % (len(points), len(failures)))
    if "--count" in args:
        count = count_over_cell(crystal, points)
        n = len(crystal.ops) * len(crystal.atoms)
        b, r, c = count.get("(3,-1)", 0), count.get("(3,+1)", 0), count.get("(3,+3)", 0)
        print("over the cell: n %d b %d r %d c %d: n - b + r - c = %d" % (n, b, r, c, n - b + r - c))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
