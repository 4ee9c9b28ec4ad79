#!/usr/bin/env python3
"""How far the structure factors of a density map over one unit cell fall from the crystal's own,
by sin(theta)/lambda and node spacing, for each density kind.

A map of N nodes over the cell holds the density at the nodes only; its discrete transform
F_map(h) = V/N sum rho(x_n) exp(+2 pi i h.x_n) (what GRID FFT lists) is the sum of the crystal's
structure factors over the nodes' reciprocal lattice, F(h) + sum_G F(h + G): the aliases of the
crystal's transform at h + G, |G| >= 1/spacing, fold into every reflection. Where F(h) is weak
beside its aliases (high s, nodes far apart, a deformation density whose every reflection is weak)
the listed value is not the crystal's.

For each kind and spacing the program writes the crystal's map over the cell (STAT, symmetry answer
AUTO, an X-PLOR map each plane once, an even node count along each axis), numpy transforms it, and
the reference is the crystal's structure factors in closed form, apart from the program: each atom's
density as the user guide gives it (potential_accuracy.py reads the model, the kelpo.tab shells and
the WAVEF orbitals), transformed term by term,
  a radial distribution sum C t^p exp(-a t):   f(q) = sum C Im[(p-1)! / (a - i q)^p] / q,
  a multipole term k^3 R_l(k r) P_lm d_lm(u):  4 pi i^l P_lm d_lm(q/|q|) int R_l(x) j_l(q x / k) x^2 dx,
in the atom's local frame, carried by each operation of the space group (SYMM, CENT and the centring
translations) with the phase exp(2 pi i h.x) of its nucleus, weighted Q/MUL.
TOT is core + Pval k'^3 val(k' r) + the multipoles (P00 included), VAL the same without the core,
DEF the same less the neutral valence Nval val(r).

Per shell of s (0.05 Angstrom^-1 wide; F(000) apart, as GRID judges it apart; shells of absent
reflections only are left out) it prints (--shells) R = sum |F_map - F| / sum |F| over the shell's
reflections, the median of |F_map - F| / |F| over its reflections that are not absent and the
largest; per map, and in a closing summary, the s up to which every shell from the lowest keeps R
within 5 % (0: not even the lowest), times the spacing, and the error of F(000). Checks of the
reference and of the program: --fine SPACING adds a finer map of each kind, --aliases N sums the crystal's F over the nodes' reciprocal lattice to N
cells each way and compares that with the map's transform (what the aliases explain), and
--program-fft compares the program's GRID FFT list of each map with numpy's transform of it.

Usage:
  cell_map_aliasing.py [--qubrex PATH] [--kinds TOT,VAL,DEF] [--spacings 0.1,0.15,...] [--smax 1.5]
                       [--fine 0.07] [--aliases 2] [--program-fft] [--shells] [--shift=-1,0,0]
                       [--work DIR] model.par
The model is read as the program reads it, with the repository's LibKelpo/ as its atomic data;
--shift moves every atom of a copy of the parameters file by whole cells (the same crystal). Maps
already in the --work folder (by kind and node counts) are used again.
"""
import argparse
import math
import pathlib
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy.interpolate import CubicSpline
from scipy.special import spherical_jn

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent
sys.path.insert(0, str(HERE))
from potential_accuracy import harmonics, local_frame, read_model, read_tab, species_terms  # noqa: E402

sys.path.insert(0, str(TOP / "tests" / "support"))
from par_model import parse_operator  # noqa: E402

CENTRINGS = {"P": [(0, 0, 0)], "A": [(0, 0, 0), (0, .5, .5)], "B": [(0, 0, 0), (.5, 0, .5)],
             "C": [(0, 0, 0), (.5, .5, 0)], "I": [(0, 0, 0), (.5, .5, .5)],
             "F": [(0, 0, 0), (0, .5, .5), (.5, 0, .5), (.5, .5, 0)],
             "R": [(0, 0, 0), (1 / 3, 2 / 3, 2 / 3), (2 / 3, 1 / 3, 1 / 3)]}
SHELL = 0.05  # width of the s shells, Angstrom^-1
ACCURACY = 0.05


def read_cell_and_operations(path):
    """(a, b, c, alpha, beta, gamma), the distinct operations (R, t) of the space group."""
    lines = [l.split("!")[0] for l in open(path).read().splitlines()]
    cell, ops = None, []
    for k, line in enumerate(lines):
        words = line.split()
        if words and words[0] == "CELL":
            cell = [float(w) for w in words[1:7]]
        elif words and words[0] == "SYMM":
            n = int(words[1])
            base = [parse_operator(lines[k + 1 + i].strip()) for i in range(n)]
            if "CENT" in [w.upper() for w in words[2:]]:
                base += [(-r, t.copy()) for r, t in base]  # rotation negated, translation kept
            letter = words[2].upper() if len(words) > 2 and words[2].upper() in CENTRINGS else "P"
            for r, t in base:
                for c in CENTRINGS[letter]:
                    ops.append((r, t + np.array(c)))
    distinct = []
    for r, t in ops:
        if not any(np.array_equal(r, r2) and np.allclose((t - t2) - np.round(t - t2), 0) for r2, t2 in distinct):
            distinct.append((r, t))
    return cell, distinct


def to_orthogonal(cell):
    a, b, c, alpha, beta, gamma = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    v = math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    return np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, c * v / sg]])


def spherical_transform(terms, q):
    """f(q) of the radial distribution sum C t^p exp(-a t) (f(0): its electrons)."""
    q = np.asarray(q, float)
    out = np.zeros_like(q)
    small = q < 1e-9
    qq = np.where(small, 1.0, q)
    for c, p, a in terms:
        z = (a - 1j * qq) ** p
        out += np.where(small, c * math.factorial(p) / a ** (p + 1), c * math.factorial(p - 1) * np.imag(1.0 / z) / qq)
    return out


def multipole_transform(l, n, zeta, q):
    """int R_l(x) j_l(q x) x^2 dx, R_l = zeta^(n+3)/(n+2)! x^n exp(-zeta x) (unit integral): a fine
    trapezoidal sum (the integrand vanishes at both ends) on a table of q, 0.01 A^-1 apart, and a
    cubic spline between (both far below 1e-6 of the transform's value at 0)."""
    key = (l, n, zeta)
    if key not in TRANSFORMS:
        x = np.linspace(0.0, 60.0 / zeta, 12001)
        radial = zeta ** (n + 3) / math.factorial(n + 2) * x ** (n + 2) * np.exp(-zeta * x)
        grid = np.arange(0.0, Q_TOP + 0.05, 0.01)
        values = np.empty(len(grid))
        for i in range(0, len(grid), 256):
            values[i:i + 256] = (spherical_jn(l, np.outer(grid[i:i + 256], x)) * radial).sum(axis=1) * (x[1] - x[0])
        TRANSFORMS[key] = CubicSpline(grid, values)
    return TRANSFORMS[key](q)


TRANSFORMS = {}
Q_TOP = 150.0  # the largest q / kappa'' tabulated (A^-1)


class Reference:
    """The crystal's structure factors of the kinds TOT, VAL and DEF, in closed form."""

    def __init__(self, par, tab, wavef):
        self.cell, self.ops = read_cell_and_operations(par)
        self.m = to_orthogonal(self.cell)
        self.atoms, kappas = read_model(par)
        species = read_tab(tab)
        for a in self.atoms:
            a["frame"] = local_frame(a, self.atoms)
            a["core"], a["val"] = species_terms(species, wavef, a["chem"])
            a["nval"] = species[a["chem"]]["nval"]
            a["slat"] = [(n, zeta / 0.52917706) for n, zeta in species[a["chem"]]["slat"][:a["level"]]]
            a["kappas"] = kappas[a["kappa"] - 1]

    def structure_factors(self, hkl, kind):
        """F(h) of the kind for an array of indices (n x 3)."""
        hkl = np.asarray(hkl, float)
        recip = np.linalg.inv(self.m).T  # Cartesian reciprocal vectors h -> M^-T h
        total = np.zeros(len(hkl), complex)
        for r, t in self.ops:
            rc = self.m @ r @ np.linalg.inv(self.m)
            k = 2 * math.pi * hkl @ recip.T  # Cartesian k of each reflection
            krot = k @ rc  # rc^T k, row-wise
            q = np.linalg.norm(k, axis=1)
            for a in self.atoms:
                phase = np.exp(2j * math.pi * (hkl @ (r @ a["x"] + t)))
                total += a["q"] / a["mul"] * phase * self.atom_factor(a, krot, q, kind)
        return total

    def atom_factor(self, a, k, q, kind):
        k1, k2 = a["kappas"]
        pops = a["pops"]
        f = pops[0] * spherical_transform(a["val"], q / k1)
        if kind == "TOT":
            f = f + spherical_transform(a["core"], q)
        elif kind == "DEF":
            f = f - a["nval"] * spherical_transform(a["val"], q)
        f = f.astype(complex)
        local = k @ a["frame"].T
        unit = local / np.maximum(q, 1e-12)[:, None]
        h = harmonics(unit[:, 0], unit[:, 1], unit[:, 2])
        slot = 1
        for l, (n, zeta) in enumerate(a["slat"]):
            if np.max(q / k2[l]) > Q_TOP:
                raise SystemExit("s beyond the table of the multipole transforms: lower --smax")
            radial = multipole_transform(l, n, zeta, q / k2[l])
            if l > 0:
                radial = np.where(q < 1e-12, 0.0, radial)
            angular = np.zeros(len(q))
            for m in range(2 * l + 1):
                angular = angular + pops[slot] * np.broadcast_to(h[(l, m)], q.shape)
                slot += 1
            f = f + 4 * math.pi * (1j ** l) * radial * angular
        return f


def read_xplor(path):
    """The values of an X-PLOR map (x fastest within a section of constant z), indexed [i, j, k]."""
    lines = open(path).read().splitlines()
    k = 0
    while len(lines[k].split()) != 1 or not lines[k].split()[0].isdigit():
        k += 1
    ntitle = int(lines[k].split()[0])
    k += ntitle + 1
    na, amin, amax, nb, bmin, bmax, nc, cmin, cmax = (int(lines[k][8 * i:8 * i + 8]) for i in range(9))
    k += 3  # the grid line, the cell line, ZYX
    nx, ny, nz = amax - amin + 1, bmax - bmin + 1, cmax - cmin + 1
    rho = np.zeros((nx, ny, nz))
    for z in range(nz):
        k += 1  # the section number
        values = []
        while len(values) < nx * ny:
            line = lines[k]
            values += [float(line[12 * i:12 * i + 12]) for i in range(len(line) // 12)]
            k += 1
        rho[:, :, z] = np.array(values).reshape(ny, nx).T
    return rho


def node_counts(cell, spacing):
    return [2 * math.ceil(edge / spacing / 2) for edge in cell[:3]]


def write_maps(qubrex, work, par, kinds, counts_list):
    """One run of the program that writes the X-PLOR map of each kind for each node count."""
    cell, _ = read_cell_and_operations(par)
    lines = [par.name]
    names = {}
    for counts in counts_list:
        top = " ".join("%.6f" % (e * (n - 1) / n) for e, n in zip(cell[:3], counts))
        for kind in kinds:
            name = "%s_%d_%d_%d.xplor" % (kind, *counts)
            names[(kind, tuple(counts))] = work / name
            lines += ["STAT", kind, "XP", "AUTO", "", "", "A", "0 0 0 " + top, "%d %d %d" % tuple(counts), "", name]
    lines.append("STOP")
    (work / "maps.inp").write_text("\n".join(lines) + "\n")
    if all(p.exists() for p in names.values()):
        return names  # written by an earlier run in this folder
    subprocess.run([qubrex, "maps.inp"], cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    return names


def transform(rho, volume):
    """F(h) = V/N sum rho exp(+2 pi i h.x) at numpy's index order, and the indices."""
    f = np.fft.ifftn(rho) * volume
    n = rho.shape
    idx = np.meshgrid(*[np.fft.fftfreq(m, 1.0 / m).round().astype(int) for m in n], indexing="ij")
    return f.ravel(), np.stack([i.ravel() for i in idx], axis=1)


def shells_of(s, error, reference):
    rows = []
    top = s.max()
    for i in range(int(math.ceil(top / SHELL))):
        inside = (s >= i * SHELL) & (s < (i + 1) * SHELL) & (s > 0)  # F(000) is judged apart
        if np.abs(reference[inside]).sum() < 1e-3:  # no reflection, or only absent ones
            continue
        r = np.abs(error[inside]).sum() / np.abs(reference[inside]).sum()
        # Relative errors of the reflections that are not absent (|F| above 1e-4 e).
        present = inside & (np.abs(reference) > 1e-4)
        rel = np.abs(error[present]) / np.abs(reference[present]) if present.any() else np.zeros(1)
        rows.append((i * SHELL, (i + 1) * SHELL, int(inside.sum()), r, float(np.median(rel)), float(rel.max())))
    return rows


def limit_of(rows):
    """The s up to which every shell from the lowest keeps R within the accuracy (0: not the lowest)."""
    for i, (low, _, _, r, _, _) in enumerate(rows):
        if r > ACCURACY:
            return 0.0 if i == 0 else low
    return rows[-1][1] if rows else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("model", type=pathlib.Path)
    parser.add_argument("--qubrex", default=str(TOP / "build" / "src" / "qubrex"))
    parser.add_argument("--kinds", default="TOT,VAL,DEF")
    parser.add_argument("--spacings", default="0.1,0.15,0.2,0.25,0.3,0.4,0.5,0.6,0.72")
    parser.add_argument("--fine", type=float, default=0.0)
    parser.add_argument("--program-fft", action="store_true")
    parser.add_argument("--shift", default="0,0,0")
    parser.add_argument("--work", type=pathlib.Path)
    parser.add_argument("--aliases", type=int, default=0,
                        help="also sum the crystal's F over the aliases to this reach and compare")
    parser.add_argument("--shells", action="store_true", help="print the shells of each map")
    parser.add_argument("--smax", type=float, default=1.5, help="the largest s compared (Angstrom^-1)")
    args = parser.parse_args()
    kinds = args.kinds.split(",")
    spacings = [float(x) for x in args.spacings.split(",")]
    work = args.work or pathlib.Path(tempfile.mkdtemp(prefix="aliasing_"))
    work.mkdir(parents=True, exist_ok=True)
    shift = [int(x) for x in args.shift.split(",")]
    par = work / args.model.name
    text = args.model.read_text().splitlines()
    if any(shift):
        for i, line in enumerate(text):
            w = line.split()
            if w[:1] == ["ATOM"]:
                x = [float(v) + d for v, d in zip(w[5:8], shift)]
                head = line[:line.index(w[5])]
                rest = line.split(None, 8)[8]
                text[i] = head + " ".join("%.6f" % v for v in x) + "  " + rest
    par.write_text("\n".join(text) + "\n")
    ref = Reference(par, TOP / "LibKelpo" / "kelpo.tab", TOP / "LibKelpo" / "WAVEF")
    volume = abs(np.linalg.det(ref.m))
    recip = np.linalg.inv(ref.m).T
    counts_list = [node_counts(ref.cell, h) for h in spacings]
    if args.fine:
        counts_list.append(node_counts(ref.cell, args.fine))
    names = write_maps(args.qubrex, work, par, kinds, counts_list)
    print("# %s%s: cell %s, %d operations, %d atoms" % (args.model, " shifted by %s" % args.shift if any(shift) else "",
                                                        " ".join("%g" % c for c in ref.cell), len(ref.ops),
                                                        len(ref.atoms)))
    # Every reflection within --smax, the crystal's F of each kind once.
    top = np.ceil(2 * args.smax * np.array(ref.cell[:3])).astype(int) + 1
    box = np.stack([g.ravel() for g in np.meshgrid(*[np.arange(-t, t + 1) for t in top], indexing="ij")], axis=1)
    box = box[0.5 * np.linalg.norm(box @ recip.T, axis=1) <= args.smax]
    summary = []
    for kind in kinds:
        table = np.zeros(tuple(2 * top + 1), complex)
        table[tuple((box + top).T)] = ref.structure_factors(box, kind)
        for counts in counts_list:
            rho = read_xplor(names[(kind, tuple(counts))])
            f_map, hkl = transform(rho, volume)
            s = 0.5 * np.linalg.norm(hkl @ recip.T, axis=1)
            keep = s <= args.smax
            f_map, hkl, s = f_map[keep], hkl[keep], s[keep]
            f_ref = table[tuple((hkl + top).T)]
            error = f_map - f_ref
            spacing = max(e / n for e, n in zip(ref.cell[:3], counts))
            rows = shells_of(s, error, f_ref)
            limit = limit_of(rows)
            fine = args.fine and counts == counts_list[-1]
            print("%s %s nodes %s spacing %.3f A: F000 %.4f (crystal %.4f); R within %.0f %% up to s = %.2f"
                  " (s*h = %.3f; Nyquist 1/(4h) = %.2f)" % (
                      kind, "fine" if fine else "map", "x".join(map(str, counts)), spacing, f_map[0].real,
                      f_ref[0].real, 100 * ACCURACY, limit, limit * spacing, 0.25 / spacing))
            summary.append((kind, spacing, limit, f_map[0].real - f_ref[0].real))
            if args.shells:
                print("   s from  to   refl    R      median  largest")
                for low, high, count, r, med, big in rows:
                    print("   %5.2f %5.2f %6d %7.4f %8.4f %8.3f" % (low, high, count, r, med, big))
            if args.aliases:
                check_aliases(ref, kind, counts, f_map, hkl, s, args.aliases)
            if args.program_fft and not fine:
                check_program_fft(args.qubrex, work, par.name, names[(kind, tuple(counts))], f_map, hkl)
    print("# kind  spacing(A)  s limit(A^-1)  s*h  F000 error(e)")
    for kind, spacing, limit, d000 in summary:
        print("  %-4s %7.3f %7.2f %7.3f %9.4f" % (kind, spacing, limit, limit * spacing, d000))


def check_aliases(ref, kind, counts, f_map, hkl, s, reach):
    """The map's transform against the crystal's F summed over the nodes' reciprocal lattice, h + G
    with G = (i nx, j ny, k nz), |i|, |j|, |k| <= reach, on 100 reflections: what the aliases explain."""
    pick = np.random.default_rng(0).choice(len(hkl), min(100, len(hkl)), replace=False)
    folded = np.zeros(len(pick), complex)
    for g in np.ndindex(*(2 * reach + 1,) * 3):
        folded += ref.structure_factors(hkl[pick] + (np.array(g) - reach) * np.array(counts), kind)
    alone = ref.structure_factors(hkl[pick], kind)
    print("   aliases summed to %d cells of the nodes' reciprocal lattice: largest |F_map - F| %.2e e, "
          "|F_map - sum F(h + G)| %.2e e (100 reflections, s up to %.2f)"
          % (reach, np.abs(f_map[pick] - alone).max(), np.abs(f_map[pick] - folded).max(), s[pick].max()))


def check_program_fft(qubrex, work, par_name, map_path, f_map, hkl):
    """The program's GRID FFT (FP layout, all reflections) against numpy's transform of the map."""
    out = map_path.with_suffix(".hkl")
    inp = work / "fft.inp"
    inp.write_text("\n".join([par_name, "GRID", "XP", "FFT", map_path.name, out.name, "0", "FP", "STOP"]) + "\n")
    if out.exists():
        out.unlink()
    subprocess.run([qubrex, inp.name], cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    listed = {}
    for line in out.read_text().splitlines():
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        listed[(int(w[0]), int(w[1]), int(w[2]))] = complex(float(w[4]), float(w[5]))
    worst = 0.0
    for (h, k, l), f in zip(map(tuple, hkl), f_map):
        if (h, k, l) in listed:
            worst = max(worst, abs(listed[(h, k, l)] - f))
    print("   the program's GRID FFT of this map against numpy's: largest |difference| %.2e e over %d reflections"
          % (worst, len(listed)))


if __name__ == "__main__":
    main()
