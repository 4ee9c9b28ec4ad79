"""The layout of the fast-energy coefficients data file: groups, roles, zero patterns, the stated values of
quoted.txt, the single-precision text of a value, and the writer of src/fasttables/fast_coefficients.dat."""
import math
import pathlib

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
QUOTED = HERE / "quoted.txt"
DATA_FILE = ROOT / "src" / "fasttables" / "fast_coefficients.dat"

GROUPS = ["neu", "dfs", "kappa", "dfs_neu", "neu_dfs"]
ROLES = {
    "neu": ["A", "B", "C", "D", "P"],
    "dfs": ["a", "b"],
    "kappa": ["kc%d" % i for i in range(1, 12)] + ["kd", "ke"],
    "dfs_neu": ["A", "B", "C", "D", "P"],
    "neu_dfs": ["A", "B", "C", "D", "P"],
}
KAPPA_PAIRS = [(0, 1), (1, 1), (1, 7), (1, 8)]
MAX_Z = 53
# Elements without any coefficient: He, Ne, Ar, Sc.
EMPTY_ELEMENTS = {2, 10, 18, 21}


def pairs(group):
    """The entries of a group in file order."""
    if group == "kappa":
        return list(KAPPA_PAIRS)
    return [(z1, z2) for z1 in range(MAX_Z + 1) for z2 in range(z1, MAX_Z + 1)]


def is_empty(group, z1, z2):
    """True where every value of the entry is 0 (the zero pattern of the group)."""
    if z1 in EMPTY_ELEMENTS or z2 in EMPTY_ELEMENTS:
        return True
    if group == "neu":
        return False  # row 0 keeps its B (its A, C, D, P are 0: see row0_neu)
    if group == "dfs":
        return False
    if group == "dfs_neu":
        return (z1, z2) == (0, 0)
    if group == "neu_dfs":
        return z1 == 0
    return False


def is_fitted_pair(group, z1, z2):
    """True where the group's term has an energy curve behind it (a nonzero term)."""
    if group == "kappa" or is_empty(group, z1, z2):
        return False
    if group == "neu" and z1 == 0:
        return False  # a Q site has no neutral density: A(0, Z) = 0, the term is 0
    return True


def read_quoted(path=QUOTED):
    """{(group, z1, z2): {role: text}}; a value stated twice must be stated alike."""
    quoted = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        group, z1, z2, role, value = text.split()
        z1, z2 = int(z1), int(z2)
        if group not in ROLES or role not in ROLES[group] or not 0 <= z1 <= z2 <= MAX_Z:
            raise SystemExit("%s:%d: bad entry %r" % (path, number, line))
        float(value)
        entry = quoted.setdefault((group, z1, z2), {})
        if role in entry and float(entry[role]) != float(value):
            raise SystemExit("%s:%d: %s %d %d %s stated as %s and %s" %
                             (path, number, group, z1, z2, role, entry[role], value))
        entry[role] = value
    return quoted


def single_text(x):
    """The shortest decimal text (at most six significant digits) of x rounded to six digits and then to
    single precision."""
    if x == 0.0:
        return "0"
    if not math.isfinite(x):
        raise ValueError("value %r is not finite" % x)
    f = np.float32(float("%.6g" % x))
    for digits in range(1, 7):
        text = "%.*g" % (digits, float(f))
        if np.float32(float(text)) == f:
            return text
    raise AssertionError("no six-digit text for %r" % x)


def single(x):
    """The value the program holds for x: its six-digit text read as single precision, widened."""
    return float(np.float32(float(single_text(x)))) if x != 0.0 else 0.0


def write_data_file(rows, header, path=DATA_FILE):
    """rows: {(group, z1, z2): (values (numbers or texts), origin)}; every entry of every group required."""
    lines = list(header)
    for group in GROUPS:
        for z1, z2 in pairs(group):
            values, origin = rows[(group, z1, z2)]
            if len(values) != len(ROLES[group]):
                raise SystemExit("wrong value count for %s %d %d" % (group, z1, z2))
            texts = [v if isinstance(v, str) else single_text(v) for v in values]
            lines.append(" ".join([group, str(z1), str(z2)] + texts + [origin]))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines) + "\n")
