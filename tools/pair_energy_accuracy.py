#!/usr/bin/env python3
"""The electrostatic energy of two neutral spherical atoms in closed form, apart from the program.

Each atom is its species' core and valence cloud (kappa' 1, Pval = Nval) of the shells of its kelpo.tab
entry and the Slater orbitals of the wave-function file, and its nucleus: the density and potential that
tools/potential_accuracy.py builds. The energy of atom A's density, nucleus included, in atom B's
potential at distance D is

    E = Z_A V_B(D) - int rho_A(r) V_B(r) d3r,

and since both are spherical the integral reduces to one over r of A's radial distribution times the
mean of V_B over the sphere of radius r about A, (1/(2 r D)) int_|D-r|^(D+r) V_B(s) s ds. Both integrals
are taken by Gauss-Legendre panels (converged to 1e-7 kJ/mol), V_B with scipy's incomplete gamma
functions: no table, no angular grid. This is what ENER TOT (SP, BU up to 5 Angstrom) approximates for
two such atoms.

Usage: pair_energy_accuracy.py kelpo.tab WAVEF A B D1 [D2 ...]
Prints per distance: D and E (kJ/mol, 1389.33 kJ/mol per e^2/A).
"""
import math
import os
import sys

import numpy as np
from scipy.special import gammainc, gammaincc, gammaln

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from potential_accuracy import Z, read_tab, species_terms  # noqa: E402

KJ_MOL = 1389.33
XG, WG = np.polynomial.legendre.leggauss(40)


def cloud(tab, wavef, name):
    """The radial distribution of the neutral atom's electrons as terms (C, p, a) of C t^p exp(-a t)."""
    core, val = species_terms(tab, wavef, name)
    merged = {}
    for c, p, a in core + [(tab[name]["nval"] * c, p, a) for c, p, a in val]:
        key = (p, round(a, 12))
        merged[key] = merged.get(key, 0.0) + c
    return [(c, p, a) for (p, a), c in merged.items()]


def distribution(terms, r):
    return sum(c * r ** p * np.exp(-a * r) for c, p, a in terms)


def potential_times_s(terms, z, s):
    """s V(s) of the atom: its nucleus z less the electrons, Q(s) + s int_s^inf D(t)/t dt."""
    out = np.full_like(s, float(z))
    for c, p, a in terms:
        inside = np.exp(gammaln(p + 1) - (p + 1) * math.log(a)) * gammainc(p + 1, a * s)
        outside = np.exp(gammaln(p) - p * math.log(a)) * gammaincc(p, a * s)
        out -= c * (inside + s * outside)
    return out


def panels(lo, hi, n):
    edges = np.linspace(lo, hi, n + 1)
    half = (edges[1:] - edges[:-1])[:, None] / 2
    return ((half * (XG[None, :] + 1)) + edges[:-1, None]).ravel(), (half * WG[None, :]).ravel()


def pair_energy(tab, wavef, a, b, d):
    cloud_a, cloud_b = cloud(tab, wavef, a), cloud(tab, wavef, b)
    r, w = zip(*[panels(lo, hi, n) for lo, hi, n in
                 [(0, 0.05, 4), (0.05, 0.5, 8), (0.5, d, 24), (d, d + 3, 12), (d + 3, d + 25, 16)]])
    r, w = np.concatenate(r), np.concatenate(w)
    u, uw = panels(0.0, 1.0, 3)
    lo, hi = np.abs(d - r), d + r
    s = lo[:, None] + (hi - lo)[:, None] * u[None, :]
    mean_v = (hi - lo) * (potential_times_s(cloud_b, Z[b], s) @ uw) / (2 * r * d)
    v_at_a = potential_times_s(cloud_b, Z[b], np.array([d]))[0] / d
    return (Z[a] * v_at_a - np.dot(w, distribution(cloud_a, r) * mean_v)) * KJ_MOL


def main():
    tab = read_tab(sys.argv[1])
    for d in sys.argv[5:]:
        print("%s %.8f" % (d, pair_energy(tab, sys.argv[2], sys.argv[3], sys.argv[4], float(d))))


if __name__ == "__main__":
    main()
