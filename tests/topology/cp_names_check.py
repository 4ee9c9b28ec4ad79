#!/usr/bin/env python3
"""Checks the atoms that cp.dat names for each critical point of a crystal, independently of the
program: the atom images are placed from the parameters file (cell, SYMM operators and CENT, atoms)
and the ORTEP codes of the line, with numpy, and the molecules are the groups of images joined by
covalent bonds (distance within -0.5 to +0.3 A of the sum of the covalent radii).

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
import math
import re
import sys

import numpy as np

COVALENT = {"H": 0.31, "C": 0.76, "N": 0.71, "O": 0.66, "S": 1.05, "P": 1.07}


def parse_operator(text):
    """Rotation and translation of an operator line such as 1/2-X,1/2+Y,-Z."""
    rot = np.zeros((3, 3))
    trans = np.zeros(3)
    for row, component in enumerate(text.replace(" ", "").upper().split(",")):
        for term in re.findall(r"[+-]?[^+-]+", component):
            sign = -1.0 if term.startswith("-") else 1.0
            body = term.lstrip("+-")
            if body in "XYZ":
                rot[row, "XYZ".index(body)] = sign
            elif "/" in body:
                num, den = body.split("/")
                trans[row] += sign * float(num) / float(den)
            else:
                trans[row] += sign * float(body)
    return rot, trans


def read_model(path):
    lines = open(path).read().splitlines()
    cell = None
    ops = []
    atoms = []
    k = 0
    while k < len(lines):
        words = lines[k].split()
        if words and words[0] == "CELL":
            cell = [float(w) for w in words[1:7]]
        elif words and words[0] == "SYMM":
            n = int(words[1])
            centro = "CENT" in words[2:]
            ops = [parse_operator(lines[k + 1 + i].strip()) for i in range(n)]
            if centro:
                ops += [(-r, t.copy()) for r, t in ops]
            k += n
        elif words and words[0] == "ATOM":
            atoms.append((words[2], np.array([float(w) for w in words[5:8]]), words[10]))
        k += 1
    a, b, c, alpha, beta, gamma = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    v = math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    to_orth = np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, c * v / sg]])
    return to_orth, ops, atoms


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
        self.to_orth, self.ops, self.atoms = read_model(par)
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

    def locate(self, name, code):
        return self.index[(self.names.index(name), code)]


def read_points(path):
    """The point lines of cp.dat: label, fractional position, the two atoms with their codes,
    signature, class and tag; and the last points of the two sides of its bond path (fractional)."""
    points = []
    for line in open(path):
        w = line.split()
        if w and w[0] in ("path+", "path-") and points:
            points[-1]["ends"][w[0]] = np.array([float(x) for x in w[1:4]])
            continue
        if not line.startswith("cp") or "DEN=" in line or "Eigen" in line or len(w) < 14:
            continue
        codes = w[11][3:].split("/")
        if len(codes) == 1:
            codes = ["55501"] + codes
        # The class is one word, or the three of "Long Distance Intra"; the tag follows.
        words = 3 if w[13] == "Long" else 1
        points.append({"label": w[0], "frac": np.array([float(x) for x in w[1:4]]),
                       "atoms": [(w[8], codes[0]), (w[10], codes[1])], "sign": w[12],
                       "class": " ".join(w[13:13 + words]), "tag": " ".join(w[13 + words:]), "ends": {}})
    return points


def check_point(crystal, p):
    """The failures of one point, as texts."""
    failures = []
    where = crystal.to_orth @ p["frac"]
    try:
        k1, k2 = (crystal.locate(name, code) for name, code in p["atoms"])
    except (KeyError, ValueError) as e:
        return ["%s: atom not found %s" % (p["label"], e)]
    x1, x2 = crystal.xyz[k1], crystal.xyz[k2]
    d1, d2, d12 = (np.linalg.norm(where - x1), np.linalg.norm(where - x2), np.linalg.norm(x1 - x2))
    same = crystal.molecule[k1] == crystal.molecule[k2]
    distance = np.linalg.norm(crystal.xyz - where, axis=1)
    text = "%s %s %s_%s %s_%s D1 %.3f D2 %.3f D12 %.3f" % (
        p["label"], p["sign"], p["atoms"][0][0], p["atoms"][0][1], p["atoms"][1][0], p["atoms"][1][1], d1, d2,
        d12)
    if p["sign"] == "(3,-1)":
        # The two atoms are those at the ends of the bond path: the nucleus nearest to each end
        # lies within 0.1 A of it.
        if len(p["ends"]) != 2:
            failures.append(text + ": no bond path")
        else:
            reached = []
            for side, end in sorted(p["ends"].items()):
                d = np.linalg.norm(crystal.xyz - crystal.to_orth @ end, axis=1)
                reached.append(int(np.argmin(d)) if d.min() < 0.1 else -1)
            if sorted(reached) != sorted([k1, k2]):
                failures.append(text + ": the bond path ends at %s" % ", ".join(
                    "-" if k < 0 else "%s_%s" % (crystal.names[crystal.images[k][0]], crystal.images[k][1])
                    for k in reached))
        expected = "Intramolecular" if same else "Intermolecular"
        if p["class"] != expected and not (p["class"] == "Long Distance Intra" and same):
            failures.append(text + ": class %s, the atoms are %s" % (p["class"], expected))
        if (p["tag"] == "BOND") != (same and p["class"] == "Intramolecular"):
            failures.append(text + ": tag '%s'" % p["tag"])
    elif p["sign"] in ("(3,+1)", "(3,+3)"):
        nearest = np.sort(distance)[:8]
        if d1 > nearest[-1] + 1e-3 or d2 > nearest[-1] + 1e-3:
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
