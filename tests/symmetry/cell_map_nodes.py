#!/usr/bin/env python3
"""The static density (TOT) of a multipolar crystal model at the nodes of a grid over its unit cell,
computed independently of the program, in numpy (tests/support/crystal_density.py: every image with
an atom within 9 A of the cell, wherever the parameters file puts its molecule; beyond, a density
below 1e-10 e/A^3).

Usage: cell_map_nodes.py model.par kelpo.tab WAVEF n1 n2 n3
Prints one line per node, i fastest then j then k: the node's indices (fractional i/n1, j/n2, k/n3)
and its density (e/A^3).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from crystal_density import Crystal  # noqa: E402


def main():
    par, tab, wavef = sys.argv[1:4]
    n = [int(v) for v in sys.argv[4:7]]
    crystal = Crystal(par, tab, wavef, [0, 0, 0], [1, 1, 1], 9.0)
    nodes = [(i, j, k) for k in range(n[2]) for j in range(n[1]) for i in range(n[0])]
    points = np.array([crystal.to_orth @ (np.array(node) / n) for node in nodes])
    near = crystal.near(crystal.to_orth @ np.full(3, 0.5), 1e9)
    values = crystal.density(points, near)
    for node, rho in zip(nodes, values):
        print("%d %d %d %.8e" % (*node, rho))


if __name__ == "__main__":
    main()
