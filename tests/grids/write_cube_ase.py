"""Writes a cube file with ASE, for the test that reads the cubes of other writers.

The grid holds v(i, j, k) = (-1)^(i+j+k) * (i + 1) * 10^(j - k) * 1.5 on a 3 x 4 x 5 grid of a water
molecule in a 6 x 7 x 8 Angstrom box; ASE writes one value to a line with '%e' and no line end after
the last one.
"""
import sys

import numpy as np
from ase import Atoms
from ase.io.cube import write_cube

atoms = Atoms("OH2", positions=[(3.0, 3.5, 4.0), (3.76, 4.09, 4.0), (2.24, 4.09, 4.0)], cell=(6.0, 7.0, 8.0))
data = np.zeros((3, 4, 5))
for i in range(3):
    for j in range(4):
        for k in range(5):
            data[i, j, k] = (-1) ** (i + j + k) * (i + 1) * 10.0 ** (j - k) * 1.5
with open(sys.argv[1], "w") as f:
    write_cube(f, atoms, data)
