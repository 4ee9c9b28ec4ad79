"""The parts of a molecular parameters file that the independent numpy checks need: the cell as a
fractional-to-orthogonal matrix, the SYMM operators (with their inverses under CENT, and their copies
by the centring vectors of the lattice letter) and the atoms."""

import math
import re

import numpy as np


# The centring vectors of each lattice letter, fractions of the cell edges.
CENTRING = {"P": [], "A": [(0, .5, .5)], "B": [(.5, 0, .5)], "C": [(.5, .5, 0)], "I": [(.5, .5, .5)],
            "R": [(1 / 3, 2 / 3, 2 / 3), (2 / 3, 1 / 3, 1 / 3)],
            "F": [(0, .5, .5), (.5, 0, .5), (.5, .5, 0)]}


def centred_operations(path, ops):
    """The operations ops and their copies moved by each centring vector of the file's lattice letter."""
    letter = next(line.split()[2] for line in open(path) if line.split()[:1] == ["SYMM"])
    return list(ops) + [(r, t + np.array(v)) for v in CENTRING[letter.upper()] for r, t in ops]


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
    """(to_orth, ops, atoms): each atom a dict of its name, fractional position x, population q,
    multiplicity mul and chemical type chem."""
    lines = open(path).read().splitlines()
    cell, ops, atoms = None, [], []
    k = 0
    while k < len(lines):
        words = lines[k].split("!")[0].split()
        if words and words[0] == "CELL":
            cell = [float(w) for w in words[1:7]]
        elif words and words[0] == "SYMM":
            n = int(words[1])
            ops = [parse_operator(lines[k + 1 + i].strip()) for i in range(n)]
            if "CENT" in words[2:]:
                ops += [(-r, t.copy()) for r, t in ops]
            k += n
        elif words and words[0].upper() == "ATOM":
            atoms.append({"name": words[2], "x": np.array([float(w) for w in words[5:8]]),
                          "q": float(words[8]), "mul": float(words[9]), "chem": words[10]})
        k += 1
    a, b, c, alpha, beta, gamma = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    v = math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    to_orth = np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, c * v / sg]])
    return to_orth, ops, atoms
