"""Reads a cube file with ASE and prints what ASE found, for the cube file test.

Output: "shape n1 n2 n3", "natoms N", N lines "Z x y z" (Angstrom, as ASE reports them),
"origin x y z" (Angstrom), then the values in file order, one per line.
"""
import sys

from ase.io.cube import read_cube

with open(sys.argv[1]) as f:
    result = read_cube(f, read_data=True)
atoms = result["atoms"]
data = result["data"]
print("shape", *data.shape)
print("natoms", len(atoms))
for number, position in zip(atoms.numbers, atoms.positions):
    print(number, *(repr(float(c)) for c in position))
print("origin", *(repr(float(c)) for c in result["origin"]))
for value in data.flatten(order="C"):
    print(repr(float(value)))
