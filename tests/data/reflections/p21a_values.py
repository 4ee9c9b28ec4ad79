#!/usr/bin/env python3
"""The values that the Fourier syntheses of p21a.fdef and p21a.fcal must give, computed here from
the files alone, for tests/reflections/second_list_test.cpp.

The files hold the independent reflections of a P2_1/a crystal (b unique, origin on an inversion
centre, so every factor is real). Each reflection is expanded here over the whole sphere: its image
under x' = R x + t is R^T H with F(R^T H) = F(H) exp(-2 pi i H.t), for the four operations of the
group, and the Friedel mate F(-H) = conj F(H); images met twice must agree. The synthesis at a
fractional point x is then (1/V) sum over that whole set of F(H) exp(-2 pi i H.x), with no
hemisphere and no doubling.

Run: python3 tests/data/reflections/p21a_values.py
"""
import pathlib

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
A, B, C, BETA = 6.0, 5.0, 7.0, np.radians(105.0)
VOLUME = A * B * C * np.sin(BETA)
OPERATIONS = [  # (R, t): x' = R x + t
    (np.diag([1, 1, 1]), np.array([0.0, 0.0, 0.0])),
    (np.diag([-1, -1, -1]), np.array([0.0, 0.0, 0.0])),
    (np.diag([-1, 1, -1]), np.array([0.5, 0.5, 0.0])),
    (np.diag([1, -1, 1]), np.array([0.5, 0.5, 0.0])),
]
POINT = np.array([0.13, 0.27, 0.41])
NODES = [(1, 2, 3), (0, 0, 0), (5, 1, 4)]  # of the 6 x 6 x 6 whole-cell grid of the fast synthesis


def s_of(h):
    frac_to_cart = np.array([[A, 0, C * np.cos(BETA)], [0, B, 0], [0, 0, C * np.sin(BETA)]])
    g = np.linalg.inv(frac_to_cart.T @ frac_to_cart)
    return 0.5 * np.sqrt(h @ g @ h)


def rows(name):
    for line in (HERE / name).read_text().splitlines():
        words = line.split()
        if not words or line.startswith("!"):
            continue
        yield [int(w) for w in words[:3]], [float(w) for w in words[3:]]


def polar(amplitude, degrees):
    return amplitude * np.exp(1j * np.radians(degrees))


def fdef(kind):
    """kind DEN: Fmul - Fdefsph (the density menu's DEF); POT: (Fdefsph - Fmul) / (4 pi s^2)."""
    out = []
    for h, (s, fd, pd, fm, pm, _f3, _p3) in rows("p21a.fdef"):
        if h == [0, 0, 0]:
            continue
        assert abs(s - s_of(np.array(h))) < 1e-5
        value = polar(fm, pm) - polar(fd, pd)
        out.append((h, value if kind == "DEN" else -value / (4 * np.pi * s * s)))
    return out


def fcal():
    return [(h, complex(a, b)) for h, (a, b) in rows("p21a.fcal")]


def sphere(independent):
    full = {}

    def put(h, f):
        key = tuple(int(x) for x in h)
        if key in full:
            assert abs(full[key] - f) < 1e-9, (key, full[key], f)
        full[key] = f

    for h, f in independent:
        h = np.array(h)
        for r, t in OPERATIONS:
            image = r.T @ h
            value = f * np.exp(-2j * np.pi * (h @ t))
            put(image, value)
            put(-image, np.conj(value))
    return full


def synthesis(full, x):
    return sum((f * np.exp(-2j * np.pi * (np.array(h) @ x))).real for h, f in full.items()) / VOLUME


def main():
    lists = {"FDEF density (DEF)": sphere(fdef("DEN")), "FCAL": sphere(fcal()),
             "FDEF potential (DEF)": sphere(fdef("POT"))}
    for name, full in lists.items():
        print("%-22s %3d reflections in the sphere, at %s: % .9e" % (name, len(full), POINT, synthesis(full, POINT)))
    for node in NODES:
        x = np.array(node) / 6.0
        print("FDEF density (DEF) at node %s of 6 x 6 x 6: % .9e" % (node, synthesis(lists["FDEF density (DEF)"], x)))


if __name__ == "__main__":
    main()
