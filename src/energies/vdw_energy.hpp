// The van der Waals energy of ENER: between fragment A (entity #1, the density atoms) and fragment B
// (entity #2, the potential atoms), a sum of empirical pair potentials over every pair of their
// kept images, with coefficients from the file that kelpo.ini's FILE VDWC line names. Letters in the
// file's name choose the form: LJ and IJ pair Lennard-Jones, IJ pair Buckingham, ER per-type
// Lennard-Jones with combination rules, BU alone per-species Buckingham.
//
// Usual usage (the ENER command, energy code VDW):
//   energies::vdw_energy(params::mol);     // asks the two fragments, then one pass per shell or layer
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "model/molecule_module.hpp"  // for molecule

namespace energies {

// The whole command after the energy code: file, form, fragments, passes and reports.
void vdw_energy(molecule_module::molecule& mol);
// Replaces fragment B's kept operations by those of a generated shell or layer line.
void vdw_symm(std::string_view task, std::string_view subtask, std::string_view line);

// One pass of each form; `k` is the pass count (the coefficients are read when k is 1).
void vdw_energy_abcij(std::istream& file, std::string_view form, const molecule_module::molecule& mol, int k);
void vdw_energy_er(std::istream& file, const molecule_module::molecule& mol, int k);
// The per-species Buckingham form takes each species' Ai, Bi, Ci from its like pair line "X X A B C"
// (Ai = sqrt(A), Bi = sqrt(B), Ci = C/2, so that a like pair gives back the line) and sums
// -AiAj/d^6 + BiBj exp(-(Ci+Cj) d) in kJ/mol. False, after a warning naming the species, when a
// species of either fragment has no such line: nothing is computed.
bool vdw_energy_bu_abci_abcj(std::istream& file, const molecule_module::molecule& mol, int k);

// The chemical type of an atom as the coefficients file names it: its species name, hydrogens
// refined by their one N, O or C neighbour (Hn, Ho, Hc) and carbons by their count (C4, C3).
std::string vdw_chemical_type(const molecule_module::molecule& mol, int atom_index);

}  // namespace energies
