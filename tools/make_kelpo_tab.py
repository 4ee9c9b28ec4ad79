#!/usr/bin/env python3
"""Writes the atomic tables file LibKelpo/kelpo.tab for every species of LibKelpo/WAVEF.

Sources, all in the repository:
  - LibKelpo/WAVEF: the Clementi-Roetti (1974) wave-function library; its leading comment block
    lists the ground-state configuration of each of its atoms and ions, and its block headers
    name the orbitals of each block;
  - tools/data/clementi-raimondi-1963.txt: single-zeta Slater exponents of the neutral atoms;
  - tools/data/elements.txt: the element symbols.

Rules of each entry:
  - CORE: the closed inner shells of the neutral element ([He], [Ne], [Ar], or [Ar]3d10 for Ga-Kr);
    VALE: every other populated orbital, with its electron count as Nval (an ion that lost all its
    valence electrons, such as Na+, gets the line "VALE 0 WAVE 3s0");
  - SLAT (levels MONO to 64PO): exponent twice the single-zeta exponent of the neutral atom's
    valence orbital (ns for groups 1-2, np for the p block, 3d for Sc-Zn), power
    n_l = max(2(n - 1), l) with n that orbital's principal quantum number;
  - H, C, N, O, P and S take the program's built-in populations and Slater functions, so that a
    model reads the same data whether or not the tables file is found.
Run from the repository root: python3 tools/make_kelpo_tab.py
"""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
WAVEF = ROOT / "LibKelpo" / "WAVEF"
EXPONENTS = ROOT / "tools" / "data" / "clementi-raimondi-1963.txt"
ELEMENTS = ROOT / "tools" / "data" / "elements.txt"
TARGET = ROOT / "LibKelpo" / "kelpo.tab"

LEVELS = ["MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"]
SHELL_LETTERS = "spdf"
ORDER = ["1s", "2s", "2p", "3s", "3p", "3d", "4s", "4p", "4d", "4f"]

# The built-in species (populations and multipole Slater functions the program carries itself).
BUILTIN = {
    "H": ("2.26", [1, 1, 2, 0, 0, 0, 0]),
    "C": ("3.0", [2, 2, 2, 3, 4, 4, 4]),
    "N": ("3.8", [2, 2, 2, 3, 4, 4, 4]),
    "O": ("4.5", [2, 2, 2, 3, 4, 4, 4]),
    "P": ("3.6", [4, 6, 6, 6, 6, 6, 6]),
    "S": ("4.1", [4, 4, 4, 6, 8, 8, 8]),
}


def element_numbers():
    numbers = {}
    for line in ELEMENTS.read_text().splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            z, symbol = line.split()[:2]
            numbers[symbol] = int(z)
    return numbers


def single_zeta():
    """{symbol: {"1s": zeta, ...}} of the neutral atoms."""
    table = {}
    columns = None
    for line in EXPONENTS.read_text().splitlines():
        if line.startswith("# Z symbol"):
            columns = [c.lower() for c in line.split()[3:]]
            continue
        if line.startswith("#") or not line.strip():
            continue
        fields = line.split()
        table[fields[1]] = {c: float(v) for c, v in zip(columns, fields[2:]) if v != "-"}
    return table


def expand(configuration):
    """'K(2)L(8)3S(2)3P(6)4S(1)' -> {'1s': 2, '2s': 2, '2p': 6, '3s': 2, '3p': 6, '4s': 1}."""
    shells = {"K": {"1s": 2}, "L": {"2s": 2, "2p": 6}, "M": {"3s": 2, "3p": 6, "3d": 10}}
    populations = {}
    for label, count in re.findall(r"([KLM]|\d[SPDF])\((\d+)\)", configuration):
        if label in shells:
            populations.update(shells[label])
        else:
            populations[label.lower()] = int(count)
    return populations


def read_library():
    """Configurations of the comment block and orbital lists of the blocks of WAVEF."""
    configurations, blocks = {}, {}
    for line in WAVEF.read_text().splitlines():
        match = re.match(r"!\s+(\S+)\s+((?:[KLM]|\d[SPDF])\(\d+\)\S*)\s*$", line)
        if match:
            configurations[match.group(1)] = expand(match.group(2))
        words = line.split()
        if len(words) >= 3 and words[0] == "ATOM":
            blocks[(words[1], words[2])] = words[3:]
    return configurations, blocks


def element_of(species):
    return re.sub(r"[0-9+\-]+$", "", species)


def core_orbitals(z):
    if z <= 2:
        return set()
    if z <= 10:
        return {"1s"}
    if z <= 18:
        return {"1s", "2s", "2p"}
    if z <= 30:
        return {"1s", "2s", "2p", "3s", "3p"}
    return {"1s", "2s", "2p", "3s", "3p", "3d"}


def valence_orbital(z):
    """The orbital whose single-zeta exponent shapes the multipole functions of element z."""
    if z <= 2:
        return "1s"
    if z <= 4:
        return "2s"
    if z <= 10:
        return "2p"
    if z <= 12:
        return "3s"
    if z <= 18:
        return "3p"
    if z <= 20:
        return "4s"
    if z <= 30:
        return "3d"
    return "4p"


def orbital_list(populations, labels):
    return " ".join("%s%d" % (label, populations[label]) for label in ORDER if label in labels)


def entry(species, populations, z, zeta_table):
    element = element_of(species)
    core = [l for l in ORDER if l in populations and l in core_orbitals(z) and populations[l] > 0]
    valence = [l for l in ORDER if l in populations and l not in core_orbitals(z) and populations[l] > 0]
    if species in BUILTIN:
        zeta_text, powers = BUILTIN[species]
        zetas = [zeta_text] * 7
        source = "built-in Slater functions"
    else:
        orbital = valence_orbital(z)
        zeta = 2.0 * zeta_table[element][orbital]
        n = int(orbital[0])
        powers = [max(2 * (n - 1), l) for l in range(7)]
        zetas = ["%.4f" % zeta] * 7
        source = "2 x zeta(%s) = 2 x %.4f" % (orbital.upper(), zeta_table[element][orbital])
    nval = sum(populations[l] for l in valence)
    lines = ["CHEM %s" % species]
    if core:
        lines.append("CORE WAVE %s" % orbital_list(populations, core))
    else:
        lines.append("CORE WAVE 1s0          ! no core electrons")
    if valence:
        lines.append("VALE %d WAVE %s" % (nval, orbital_list(populations, valence)))
    else:
        lines.append("VALE 0 WAVE %s0          ! no valence electrons" % valence_orbital(z))
    for l, keyword in enumerate(LEVELS):
        comment = "   ! " + source if l == 0 else ""
        lines.append("%s SLAT %d %s%s" % (keyword, powers[l], zetas[l], comment))
    return lines


def check_blocks(species, populations, blocks):
    """The blocks of the species must list its populated orbitals from the lowest shell up."""
    for letter in SHELL_LETTERS:
        populated = [l for l in ORDER if l[1] == letter and populations.get(l, 0) > 0]
        if not populated:
            continue
        listed = blocks.get((species, letter))
        if listed is None:
            raise SystemExit("no %s block for %s in WAVEF" % (letter, species))
        lowest = SHELL_LETTERS.index(letter) + 1
        expected = ["%d%s" % (n, letter) for n in range(lowest, lowest + len(listed))]
        if listed != expected or any(l not in listed for l in populated):
            raise SystemExit("%s %s block lists %s" % (species, letter, listed))


def main():
    numbers = element_numbers()
    zeta_table = single_zeta()
    configurations, blocks = read_library()
    out = [
        "! Atomic tables of the species of the wave-function library WAVEF",
        "! (Clementi-Roetti 1974). Generated by tools/make_kelpo_tab.py: edit",
        "! the script or its sources, not this file.",
        "! CORE/VALE: ground-state configurations. SLAT N zeta (bohr^-1):",
        "! multipole radial functions, zeta = twice the single-zeta exponent of",
        "! the valence orbital (Clementi-Raimondi 1963), N = max(2(n-1), l).",
        "! H, C, N, O, P and S: the program's built-in values.",
    ]
    for species, populations in configurations.items():
        z = numbers[element_of(species)]
        check_blocks(species, populations, blocks)
        out.append("!")
        out += entry(species, populations, z, zeta_table)
    out.append("STOP")
    for line in out:
        if len(line) > 72:
            raise SystemExit("line longer than 72 characters: " + line)
    TARGET.write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
