// Bond paths: the two gradient paths that leave a saddle critical point along the eigenvector of its
// positive curvature and climb the field to an atom. The walk, its records in the critical-point
// file, and the resolution of the atoms the path really links.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "symmetry/atom_contrib.hpp"  // for contrib_list
#include "topology/cp_field.hpp"      // for Field, CpResult, Vec3

namespace topology {

// The atom pair a search started from, as the bond path may relabel it.
struct PairData {
  int i = 0, j = 0;  // contributing-atom indices (0-based)
  Vec3 P1{}, P2{};   // their positions
  std::string name1 = std::string(5, ' '), name2 = std::string(5, ' ');
  int res1 = 0, res2 = 0;
  std::string chem1 = std::string(4, ' '), chem2 = std::string(4, ' ');
};

// Walks uphill from start with steps of 0.03 A (0.06 A for type 'B') shrunk by sqrt(|F| + 1), and
// stops near A or B, where the gradient vanishes, on a stall after 60 steps, or after nmax points.
std::vector<Vec3> bond_path_find(const FieldFunction& F, std::string_view code, char type, int nmax,
                                 const Vec3& A, const Vec3& B, const Vec3& start);
// The same walk on a field with its code, the six values of each step evaluated together.
std::vector<Vec3> bond_path_find(const Field& field, char type, int nmax, const Vec3& A, const Vec3& B,
                                 const Vec3& start);

// The same walk with no atom to arrive at: it ends where the gradient vanishes, on a stall (on a
// nucleus, whose cusp it steps across and back) or after nmax points.
std::vector<Vec3> climb(const Field& field, char type, int nmax, const Vec3& start);

// Makes contributing image `index` atom 1 (slot 1) or atom 2 (slot 2) of the pair: its position,
// and the name, residue number and species of its molecule atom.
void set_pair_atom(PairData& pair, int slot, int index, const atom_contrib::contrib_list& list);

// What following the bond path of a recorded critical point gave.
struct BondPathOutcome {
  double length = 0.0;  // Angstrom, both sides
  bool traced = false;
  bool eliminated = false;  // the atoms are too far apart, or not bonded along a long-distance path
  bool joined = false;      // both ends of the path reached atoms, which the pair now names
  std::string pair_text = "else";
};

struct BondPathContext {
  const Field* field = nullptr;
  char type = 'B';
  int pass = 1;
  bool plane = false;  // plane keyword: coordinates in the plane frame
  const atom_contrib::contrib_list* list = nullptr;
  int n = 0;
  std::ostream* cpfile = nullptr;  // the critical-point file, or null
  bool hbond_alpha = false;
};

// Follows the bond path of one recorded point (when its kind has one), writes its records, and
// relabels the pair when the path ends at other atoms; D1, D2 and D12 are recomputed then.
BondPathOutcome follow_bond_path(const BondPathContext& ctx, const CpResult& cp, int sign,
                                 const std::string& label, bool redundant, PairData& pair, double& D1,
                                 double& D2, double& D12);

}  // namespace topology
