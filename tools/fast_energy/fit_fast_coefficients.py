#!/usr/bin/python3
"""Fits the fast-energy pair coefficients to the exact curves of fast_energy_curves and writes
src/fasttables/fast_coefficients.dat, plus a report of the fit (fit_report.txt beside this script).

    /usr/bin/python3 tools/fast_energy/fit_fast_coefficients.py [CURVES_DIR]

Forms (R in Angstrom, energies in kJ/mol):
  neu, dfs_neu, neu_dfs: A exp(-B R^P) + C exp(-D R^P) = -E   (E per unit charge for the mixed groups)
  dfs:                   1389.33 / (a / R^b + R)       =  E / (q1 q2)
Every value stated in quoted.txt is used verbatim; the others of its row are fitted with it held fixed.
Residuals are relative, (model - exact) / max(|exact|, floor), so every decade of the curve counts alike
(the tail included: it is a smooth feature of the exact method, which the stated rows reproduce too);
distances below the pair's contact distance (0.8 times the sum of the van der Waals radii) weigh 0.03,
the first 1.2 Angstrom beyond it 3,
since the fast method serves contacts between molecules.
Needs numpy and scipy (Debian's /usr/bin/python3).
"""
import multiprocessing
import pathlib
import sys

import numpy as np
from scipy.optimize import least_squares, lsq_linear

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import fast_tables as ft  # noqa: E402

K = float(np.float32(1389.33))
# Below this size (kJ/mol, per unit charge for the mixed groups) an exact value no longer weighs on its own.
FLOOR = 1e-3
# Errors are reported relative down to this size, absolute below it.
REPORT_FLOOR = 1e-3
CONTACT_FACTOR = 0.8
SHORT_WEIGHT = 0.03
# The contacts themselves, where the energies are largest, weigh more: the first CONTACT_RANGE Angstrom
# beyond the contact distance count CONTACT_WEIGHT times (C-S of dfs_neu, whose stated P = 0.5 leaves the
# form little freedom, is then within 5 % at 2.8 to 4 Angstrom instead of 13 % low at 3 Angstrom).
CONTACT_RANGE = 1.2
CONTACT_WEIGHT = 3.0
# The Q site's radius for the contact distance (it has no van der Waals radius of its own).
Q_RADIUS = 1.0
MAX_DISTANCE = 12.0
# Bounds of the fitted values: the ranges that the description of each table states (smallest and
# largest nonzero value), so that the written tables keep them.
RANGES = {
    "neu": {"A": (107.097, 4.16077e13), "B": (0.222599, 19.539), "C": (-19.5717, 664.14),
            "D": (-1.97342, 716.544), "P": (0.312, 1.811)},
    "dfs": {"a": (-7.33628, 36214.8), "b": (2.78309, 9.8738)},
    "neu_dfs": {"A": (12.6974, 1.72891e11), "B": (0.121382, 14.3714), "C": (-1.44e6, 1.42382e8),
                "D": (-0.736584, 14376.9), "P": (0.5, 2.27944)},
    "dfs_neu": {"A": (529.511, 4.12064e10), "B": (0.222644, 13.6588), "C": (-76747.6, 7692.75),
                "D": (-4.08014, 6496.57), "P": (0.5, 1.78)},
}


def read_curves(path):
    """(R, {(z1, z2): energies})."""
    distances, rows = None, {}
    for line in pathlib.Path(path).read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        words = line.split()
        if words[0] == "R":
            distances = np.array([float(x) for x in words[1:]])
        else:
            rows[(int(words[0]), int(words[1]))] = np.array([float(x) for x in words[2:]])
    return distances, rows


def two_exp(params, r):
    a, b, c, d, p = params
    x = r ** p
    return a * np.exp(-b * x) + c * np.exp(-d * x)


def screened(params, r):
    a, b = params
    return K / (a / r ** b + r)


def weights(y):
    """Weights of the reported errors: relative, absolute below REPORT_FLOOR."""
    return 1.0 / np.maximum(np.abs(y), REPORT_FLOOR)


def vdw_radii():
    radii = {}
    for line in (ft.ROOT / "tools" / "data" / "elements.txt").read_text().splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            words = line.split()
            radii[int(words[0])] = float(words[3])
    radii[0] = Q_RADIUS
    return radii


RADII = vdw_radii()


def fit_weights(z1, z2, r, y, relative_to):
    """Relative weights, reduced below the pair's contact distance and raised just beyond it."""
    w = 1.0 / np.maximum(np.abs(relative_to), FLOOR)
    near = contact(z1, z2)
    w = np.where((r >= near) & (r <= near + CONTACT_RANGE), CONTACT_WEIGHT, 1.0) * w
    return np.where(r < near, SHORT_WEIGHT, 1.0) * w


# --- the two-exponential form: variable projection over (B, D, P), A and C by linear least squares ---

def linear_part(b, d, p, r, y, w, fixed, ranges):
    """A and C for given rates and power (each fixed one kept) within their ranges; returns (A, C)."""
    x = r ** p
    e1, e2 = np.exp(-b * x), np.exp(-d * x)
    target = y.copy()
    columns, names = [], []
    if "A" in fixed:
        target = target - fixed["A"] * e1
    else:
        columns.append(e1), names.append("A")
    if "C" in fixed:
        target = target - fixed["C"] * e2
    else:
        columns.append(e2), names.append("C")
    values = {}
    if columns:
        m = np.column_stack(columns) * w[:, None]
        if not (np.all(np.isfinite(m)) and np.all(np.isfinite(target))):
            raise ValueError("rates out of range")
        scale = np.maximum(np.abs(m).max(axis=0), 1e-300)
        # The amplitudes' ranges, in the scaled unknowns.
        lower = np.array([ranges[n][0] for n in names]) * scale
        upper = np.array([ranges[n][1] for n in names]) * scale
        sol = lsq_linear(m / scale, target * w, bounds=(lower, upper), method="bvls")
        values = dict(zip(names, sol.x / scale))
    return fixed.get("A", values.get("A")), fixed.get("C", values.get("C"))


def with_free(fixed, free, v):
    """The values of a row: the held ones and the free ones of the vector v."""
    vals = dict(fixed)
    vals.update(zip(free, v))
    return vals


def fit_two_exp(group, r, y, w, fixed):
    """Best (A, B, C, D, P) for the curve y with weights w, the values in fixed held."""
    free = [n for n in ("B", "D", "P") if n not in fixed]
    bounds = RANGES[group]

    def full(v):
        return with_free(fixed, free, v)

    def residual(v):
        vals = full(v)
        try:
            a, c = linear_part(vals["B"], vals["D"], vals["P"], r, y, w, fixed, RANGES[group])
            res = (two_exp((a, vals["B"], c, vals["D"], vals["P"]), r) - y) * w
        except (np.linalg.LinAlgError, ValueError, SystemError):
            return np.full(r.shape, 1e6)
        return np.where(np.isfinite(res), res, 1e6)

    # Starting points: a coarse grid of the free values, the best few refined.
    grid = {"B": [0.2, 0.5, 1.0, 2.0, 3.5, 6.0, 10.0, 14.0], "D": [-0.3, 0.02, 0.1, 0.3, 0.6, 1.2, 2.5, 5.0],
            "P": [0.5, 0.65, 0.8, 0.95, 1.1, 1.3, 1.6, 2.0]}
    starts = [[]]
    for n in free:
        starts = [s + [g] for s in starts for g in grid[n] if bounds[n][0] <= g <= bounds[n][1]]
    scored = []
    for s in starts:
        with np.errstate(over="ignore", invalid="ignore"):
            res = residual(np.array(s, dtype=float))
        if np.all(np.isfinite(res)):
            scored.append((float(res @ res), s))
    scored.sort(key=lambda t: t[0])
    best = None
    for _, s in scored[:6]:
        if not free:
            best = np.array([])
            break
        lo = [bounds[n][0] for n in free]
        hi = [bounds[n][1] for n in free]
        try:
            with np.errstate(over="ignore", invalid="ignore"):
                sol = least_squares(residual, np.array(s, dtype=float), bounds=(lo, hi), x_scale="jac",
                                    max_nfev=400)
        except ValueError:
            continue
        if np.all(np.isfinite(sol.fun)) and (best is None or sol.cost < best_cost):
            best, best_cost = sol.x, sol.cost
    if best is None:
        raise RuntimeError("no fit")
    vals = full(best)
    # The first term is the steep one (B > D), as in the tables.
    ranges = RANGES[group]
    if not fixed and vals["B"] < vals["D"] and ranges["B"][0] <= vals["D"] <= ranges["B"][1] and \
            ranges["D"][0] <= vals["B"] <= ranges["D"][1]:
        vals["B"], vals["D"] = vals["D"], vals["B"]
    # Round the rates and the power as the program holds them, then the amplitudes for those.
    for n in ("B", "D", "P"):
        vals[n] = fixed[n] if n in fixed else ft.single(vals[n])
    with np.errstate(over="ignore", invalid="ignore"):
        a, c = linear_part(vals["B"], vals["D"], vals["P"], r, y, w, fixed, RANGES[group])
    vals["A"] = fixed["A"] if "A" in fixed else ft.single(a)
    vals["C"] = fixed["C"] if "C" in fixed else ft.single(c)
    return [vals[n] for n in ("A", "B", "C", "D", "P")]


def fit_screened(r, e, w, fixed):
    """Best (a, b) of 1389.33 / (a / R^b + R) for the curve e (per unit charges) with weights w."""
    g = K / e - r  # = a R^-b
    # The start from the distances where the screening is well above the noise of the curve.
    use = np.abs(g) > 1e-3 * r
    sign = 1.0 if np.sum(g[use] > 0) >= np.sum(g[use] < 0) else -1.0
    sel = use & (sign * g > 0)
    if np.sum(sel) >= 2:
        slope, intercept = np.polyfit(np.log(r[sel]), np.log(sign * g[sel]), 1)
        start = [sign * np.exp(intercept), min(max(-slope, 0.6), 19.0)]
    else:
        start = [sign * 1.0, 6.0]
    free = [n for n in ("a", "b") if n not in fixed]

    def full(v):
        return with_free(fixed, free, v)

    def residual(v):
        vals = full(v)
        return (screened((vals["a"], vals["b"]), r) - e) * w

    if free:
        lo = [RANGES["dfs"][n][0] for n in free]
        hi = [RANGES["dfs"][n][1] for n in free]
        best = None
        for b0 in [start[1], 3.0, 5.0, 7.0, 9.0]:
            # a of the start follows b so that the screening matches at the curve's middle distance
            a0 = start[0] * np.median(r) ** (b0 - start[1])
            x0 = [a0 if n == "a" else b0 for n in free]
            x0 = [min(max(x, l + 1e-9), h - 1e-9) for x, l, h in zip(x0, lo, hi)]
            with np.errstate(over="ignore", invalid="ignore", divide="ignore"):
                sol = least_squares(residual, x0, bounds=(lo, hi), x_scale="jac", max_nfev=2000)
            if np.all(np.isfinite(sol.fun)) and (best is None or sol.cost < best.cost):
                best = sol
        vals = full(best.x)
    else:
        vals = dict(fixed)
    # Round b first, then refit a for the rounded b.
    if "b" not in fixed:
        vals["b"] = ft.single(vals["b"])
    if "a" not in fixed:
        sol = least_squares(lambda v: (screened((v[0], vals["b"]), r) - e) * w, [vals["a"]], x_scale="jac",
                            bounds=RANGES["dfs"]["a"])
        vals["a"] = ft.single(sol.x[0])
    return [vals["a"], vals["b"]]


# --- the whole table ---

def curve_of(group, z1, z2, curves):
    """(R, y): the target of the group's bracket (or of E / q1 q2 for dfs)."""
    if group == "neu":
        r, rows = curves["neu"]
        return r, -rows[(z1, z2)]
    if group == "dfs":
        r, rows = curves["dfs"]
        return r, rows[(z1, z2)]
    r, rows = curves["mixed"]  # keyed (neutral, deformed)
    if group == "dfs_neu":
        return r, -rows[(z2, z1)]
    return r, -rows[(z1, z2)]


def evaluate(group, values, r):
    return screened(values, r) if group == "dfs" else two_exp(values, r)


def contact(z1, z2):
    return CONTACT_FACTOR * (RADII[z1] + RADII[z2])


def errors(group, values, r, y, z1, z2, kept, lo=2.0, hi=10.0):
    """Largest relative error (floored) over [lo, hi] from the pair's contact distance on (spikes of the
    exact curve left out), and the largest absolute one."""
    m = (r >= max(lo, contact(z1, z2))) & (r <= hi) & kept
    model = evaluate(group, values, r)
    if group == "dfs":
        rel = np.abs(model - y) / np.abs(y)
    else:
        rel = np.abs(model - y) * weights(y)
    return float(rel[m].max()), float(np.abs(model - y)[m].max())


# The exact curves carry a few spikes, quadrature errors at some distances, the same in every direction
# (most likely where a radial shell of the grid passes close to the other nucleus; O-O NEU: 84 % low at
# 3.75 Angstrom between smooth neighbours; 3.75 Angstrom in 173 of the NEU curves). A point from 2
# Angstrom on, of at least 10 times the floor, whose logarithm lies more than SPIKE_LEVEL from the
# parabola through its two neighbours on each side is left out, the worst first, up to MAX_SPIKES per
# curve.
MAX_SPIKES = 3
SPIKE_LEVEL = 0.1


def spikes(r, y):
    """Mask of the distances kept (False at a spike)."""
    ly = np.log(np.maximum(np.abs(y), FLOOR))
    kept = np.ones(r.shape, dtype=bool)
    for _ in range(MAX_SPIKES):
        idx = np.flatnonzero(kept)
        worst, worst_k = SPIKE_LEVEL, None
        for j in range(2, len(idx) - 2):
            k = idx[j]
            if r[k] < 2.0 or abs(y[k]) < 10 * FLOOR:
                continue
            around = idx[[j - 2, j - 1, j + 1, j + 2]]
            dev = abs(np.polyval(np.polyfit(r[around], ly[around], 2), r[k]) - ly[k])
            if dev > worst:
                worst, worst_k = dev, k
        if worst_k is None:
            break
        kept[worst_k] = False
    return kept


def fit_row(group, z1, z2, stated, curves):
    """(values, kept): the fitted row and the mask of the distances it was fitted to (spikes left out)."""
    r, y = curve_of(group, z1, z2, curves)
    kept = np.ones(r.shape, dtype=bool) if group == "dfs" else spikes(r, y)
    w = fit_weights(z1, z2, r, y, y)
    fixed = {k: float(v) for k, v in stated.items()}
    if group == "dfs":
        return fit_screened(r[kept], y[kept], w[kept], fixed), kept
    return fit_two_exp(group, r[kept], y[kept], w[kept], fixed), kept


MAX_PROCESSES = 4  # the machine is shared
CURVES = None


def fit_task(task):
    group, z1, z2, stated = task
    return fit_row(group, z1, z2, stated, CURVES)


def main():
    here = pathlib.Path(__file__).resolve().parent
    curves_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "curves"
    curves = {k: read_curves(curves_dir / ("%s.txt" % k)) for k in ("neu", "dfs", "mixed")}
    quoted = ft.read_quoted()
    rows, report, quality = {}, [], {g: [] for g in ft.GROUPS}
    global CURVES
    CURVES = curves
    tasks = [(g, z1, z2, quoted.get((g, z1, z2), {})) for g in ft.GROUPS for z1, z2 in ft.pairs(g)
             if g != "kappa" and not ft.is_empty(g, z1, z2) and not (g == "neu" and z1 == 0)
             and len(quoted.get((g, z1, z2), {})) != len(ft.ROLES[g])]
    with multiprocessing.Pool(MAX_PROCESSES) as pool:
        fitted = dict(zip([t[:3] for t in tasks], pool.map(fit_task, tasks, chunksize=8)))
    bad = [(key, v) for key, (v, _) in fitted.items() if not all(np.isfinite(v))]
    if bad:
        raise SystemExit("fits without finite values: %s" % bad)
    for group in ft.GROUPS:
        roles = ft.ROLES[group]
        for z1, z2 in ft.pairs(group):
            stated = quoted.get((group, z1, z2), {})
            if group == "kappa":
                rows[(group, z1, z2)] = ([stated[n] for n in roles], "quoted")
                continue
            if ft.is_empty(group, z1, z2):
                rows[(group, z1, z2)] = (["0"] * len(roles), "zero")
                continue
            if group == "neu" and z1 == 0:
                # No neutral density at a Q site: the term is 0 (A = 0, C, D, P unwritten); B is kept in
                # the stated range only because the table carries one, it has no effect.
                values = ["0", stated.get("B", "0.999"), "0", "0", "0"]
                rows[(group, z1, z2)] = (values, "partly")
                continue
            if len(stated) == len(roles):
                values = [float(stated[n]) for n in roles]
                origin = "quoted"
                kept = fit_row(group, z1, z2, {}, curves)[1]
            else:
                values, kept = fitted[(group, z1, z2)]
                origin = "partly" if stated else "fitted"
            r, y = curve_of(group, z1, z2, curves)
            rel, absolute = errors(group, values, r, y, z1, z2, kept)
            rel_all = errors(group, values, r, y, 0, 0, kept)[0]  # contact(0, 0) lies below 2 Angstrom
            quality[group].append((rel, absolute, z1, z2, origin, rel_all))
            texts = [stated[n] if n in stated else ft.single_text(v) for n, v in zip(roles, values)]
            rows[(group, z1, z2)] = (texts, origin)
    header = [
        "# Fast-energy pair coefficients, fitted to the exact pair-energy curves of the program's spherical",
        "# pair integration by tools/fast_energy/fit_fast_coefficients.py (see tools/fast_energy/README.md);",
        "# stated values verbatim. Do not edit by hand: re-run the fit.",
        "max_distance %g" % MAX_DISTANCE,
        "min_distance %g" % float(curves["neu"][0][0]),
    ]
    ft.write_data_file(rows, header)
    report += summary(quality, curves, rows)
    report += quoted_checks(quoted, curves)
    (here / "fit_report.txt").write_text("\n".join(report) + "\n")
    print("\n".join(report[:40]))


def summary(quality, curves, rows):
    out = ["# Fit quality over 2-10 Angstrom from the contact distance on: largest relative error (absolute below",
           "# %g kJ/mol), by group; abs = largest absolute error over the same distances" % REPORT_FLOOR]
    for group in ("neu", "dfs", "dfs_neu", "neu_dfs"):
        q = quality[group]
        if not q:
            continue
        rel = np.array([t[0] for t in q])
        rel_all = np.array([t[5] for t in q])
        out.append("%-8s %4d rows  median %.2e  90%% %.2e  (from 2 Angstrom on, below contact too: median %.2e"
                   "  90%% %.2e)  worst:" % (group, len(q), np.median(rel), np.percentile(rel, 90),
                                            np.median(rel_all), np.percentile(rel_all, 90)))
        for t in sorted(q, reverse=True)[:6]:
            out.append("           (%d, %d) %s  rel %.3g  abs %.3g kJ/mol" % (t[2], t[3], t[4], t[0], t[1]))
    out.append("")
    out.append("# Largest |exact| at max_distance %g Angstrom, by curve file" % MAX_DISTANCE)
    for name, (r, rws) in curves.items():
        k = int(np.argmin(np.abs(r - MAX_DISTANCE)))
        if name == "dfs":
            tail = max(abs(e[k] - K / r[k]) for e in rws.values())
            out.append("dfs      largest |exact - 1389.33/R| %.3g kJ/mol (the term is Coulombic there)" % tail)
        else:
            key, e = max(rws.items(), key=lambda kv: abs(kv[1][k]))
            out.append("%-8s %.3g kJ/mol (pair %s)" % (name, abs(e[k]), key))
    out.append("")
    out.append("# Signs and ranges of the written values (nonzero rows)")
    for group in ("neu", "dfs", "dfs_neu", "neu_dfs"):
        vals = np.array([[float(v) for v in rows[(group, z1, z2)][0]] for z1, z2 in ft.pairs(group)
                         if rows[(group, z1, z2)][1] != "zero" and not (group == "neu" and z1 == 0)])
        for k, n in enumerate(ft.ROLES[group]):
            col = vals[:, k]
            out.append("%-8s %-2s min %-12.6g max %-12.6g negative %d" % (group, n, col.min(), col.max(),
                                                                         int(np.sum(col < 0))))
        if group != "dfs":
            a, b, c, d, p = vals.T
            out.append("%-8s rows %d: B > D in %d, C < A in %d, P = 0.5 in %d, C = 0.02 with D = 0.5 in %d" % (
                group, len(vals), int(np.sum(b > d)), int(np.sum(c < a)), int(np.sum(p == 0.5)),
                int(np.sum((c == 0.02) & (d == 0.5)))))
    return out


def quoted_checks(quoted, curves):
    """Fully stated rows: the stated curve against the exact one and against a free fit of the pair."""
    out = ["", "# Stated rows: max deviation over 2-10 Angstrom from the contact distance on (kJ/mol; dfs per unit",
           "# charges), and relative (absolute below %g kJ/mol)" % REPORT_FLOOR,
           "# group (Z1,Z2)  stated-vs-exact  stated-vs-ourfit  ourfit-vs-exact   [relative, floored]"]
    for (group, z1, z2), stated in sorted(quoted.items()):
        if group == "kappa" or len(stated) != len(ft.ROLES[group]) or ft.is_empty(group, z1, z2):
            continue
        r, y = curve_of(group, z1, z2, curves)
        values = [float(stated[n]) for n in ft.ROLES[group]]
        own, kept = fit_row(group, z1, z2, {}, curves)
        m = (r >= max(2.0, contact(z1, z2))) & (r <= 10.0) & kept
        sv, ov = evaluate(group, values, r), evaluate(group, own, r)
        w = 1.0 / np.abs(y) if group == "dfs" else weights(y)
        out.append("%-8s (%2d,%2d)  %9.3g %9.3g %9.3g   [%.3g %.3g %.3g]" % (
            group, z1, z2, np.abs(sv - y)[m].max(), np.abs(sv - ov)[m].max(), np.abs(ov - y)[m].max(),
            (np.abs(sv - y) * w)[m].max(), (np.abs(sv - ov) * w)[m].max(), (np.abs(ov - y) * w)[m].max()))
    r, y = curve_of("neu", 1, 1, curves)
    k = int(np.argmin(np.abs(r - 2.0)))
    stated = [float(quoted[("neu", 1, 1)][n]) for n in ft.ROLES["neu"]]
    out.append("H-H NEU at 2 Angstrom: stated row %.6g kJ/mol, exact %.6g kJ/mol" %
               (-two_exp(stated, np.array([2.0]))[0], -y[k]))
    return out


if __name__ == "__main__":
    main()
