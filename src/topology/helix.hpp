// Hydrogen bonds of protein helices at critical points: the N-H...O=C geometry of a contact, its
// helix class from the residue offset, three energy estimates, and one line of the helix file.
#pragma once

#include <array>
#include <ostream>
#include <string>

#include "lib/vectors.hpp"  // for Vec3, Vec3f

namespace topology {

// Angle between two vectors in degrees (single precision).
float ang(const lib::Vec3f& a, const lib::Vec3f& b);
// c = a x b in single precision.
void crosu(const lib::Vec3f& a, const lib::Vec3f& b, lib::Vec3f& c);

// The column header line of the helix file.
std::string helix_file_header();

struct HelixContact {
  std::string name1, name2;    // names of the two atoms of the pair (5 characters)
  int atom_i = 0, atom_j = 0;  // molecule atom numbers (1-based)
  double D1 = 0.0, D2 = 0.0;
  lib::Vec3 cp{};
  double rho = 0.0, laplacian = 0.0;
  lib::Vec3 lambda{};
  double G = 0.0, V = 0.0;  // kJ/mol/bohr^3
  double d = 0.0;
  std::string pair_text = "else";
};

// Classifies and measures one contact and writes its line to out; returns the classification
// ("alph", "3/10", "five", "else", "reje"), or "" when a backbone atom is missing (nothing written).
std::string helix_criticalpoint(const HelixContact& contact, std::ostream& out);

}  // namespace topology
