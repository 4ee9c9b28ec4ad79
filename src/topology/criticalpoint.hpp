// The critical-point search driver: the dialogue of the search (type, atoms, iterations), the passes
// over atom pairs, nuclei or a given position, the table of recorded points, and the files cp.dat
// (positions, properties, bond paths; read by the 3D viewer) and Gcp_Vcp.dat (energy densities).
//
// Usual usage (after the field's preparation: kept symmetry, grid, contributing atoms, set-up):
//   topology::criticalpoint("CRIT", topology::density_field(), atom_contrib::state.contrib_dens,
//                           atom_contrib::state.ncontrib_dens);
//   ... topology::state.records holds the points; atom_contrib::state.contrib_crit their positions ...
// A keyword ending in '2' ("GRA2", "LAP2") searches the points of the plane map just computed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "symmetry/atom_contrib.hpp"  // for contrib_list
#include "topology/cp_field.hpp"      // for Field, CpResult

namespace topology {

// An atom selection of the dialogue: "ALL  " for every atom, a name, a name and a residue, or a zone
// (every atom of one residue).
struct AtomSelection {
  std::string name = "ALL  ";
  int residue = -1;
  bool zone = false;
  std::string answer = "ALL";
  bool all() const { return name == "ALL  "; }
};

// One point recorded by the last search.
struct CpRecord {
  std::string label;
  int sign = 0;
  bool redundant = false;
  bool eliminated = false;  // by its bond path (or not a saddle in a type H search): not listed
  int pass = 0;
  CpResult cp;
  std::string name1, name2;
  double D12 = 0.0;
};

struct State {
  AtomSelection selection1, selection2;  // kept from one search to the next
  int max_iterations = 300;
  std::vector<Vec3> CRITPOINTUV;  // positions of the recorded points
  std::vector<CpRecord> records;  // the recorded points, in table order
  std::string cp_file_name;       // the critical-point file of the last search
};

extern State state;
void reset();

// Largest number of three-dimensional iterations the dialogue accepts.
inline constexpr int kMaxIterations = 9999;

void criticalpoint(std::string_view keyword, const Field& field, const atom_contrib::contrib_list& list,
                   int n);

// Listed (neither redundant nor eliminated) points of the last search by signature: nuclei and maxima (3,-3),
// bonds (3,-1), rings (3,+1), cages (3,+3).
struct CpCounts {
  int n = 0, b = 0, r = 0, c = 0;
};
CpCounts count_critical_points();

}  // namespace topology
