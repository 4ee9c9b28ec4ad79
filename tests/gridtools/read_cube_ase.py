"""Reads a cube file with ASE and prints what ASE makes of it, for the tests that hand the program's
cube files to ASE: the atomic numbers, then one line per atom with its position in Angstrom, then
the values in the file's order (x outermost, z innermost), one per line.
"""
import sys

from ase.io.cube import read_cube

with open(sys.argv[1]) as f:
    cube = read_cube(f)
atoms = cube["atoms"]
print(" ".join(str(z) for z in atoms.numbers))
for position in atoms.positions:
    print("%.6f %.6f %.6f" % tuple(position))
for value in cube["data"].ravel():
    print("%.8e" % value)
