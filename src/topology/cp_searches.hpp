// The searches of one critical point: between two atom positions on the squared gradient norm
// (critfind), for a minimum or maximum between two positions (crit_find_minima), and from a
// position the user gives (crit_around_position, crit_around_position_minimize).
//
// Every routine writes its progress to the check file and returns the point it ended at with a
// status (cp_field.hpp); a status of 1 is a critical point for the driver to record.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "topology/cp_field.hpp"  // for Field, CpResult, Vec3

namespace topology {

// One pair of positions to search between.
struct PairSearch {
  int atom_i = 0, atom_j = 0;  // molecule atom numbers (1-based): names, residues and species
  Vec3 pos1{}, pos2{};         // positions of the two images (Angstrom)
  double r = 0.5;              // start fraction: (1 - r) pos1 + r pos2
  char letter = 'B';           // CP-type letter of the dialogue
  int pass = 1;                // 1 bonds, 2 intermolecular, 3 nuclei, 4 long distances
  int natoms = 0;              // contributing atoms: iteration lines only below 999
  std::string sym1 = std::string(16, ' '), sym2 = std::string(16, ' ');
  int max_iterations = 300;  // budget of the three-dimensional stage
  std::vector<Vec3> found;   // critical points already recorded
};

// Gradient-norm search between the two positions (status 0, -1, -2, -3, -4 or 1).
CpResult critfind(const Field& field, const PairSearch& pair);

// Minimum (sign +1) or maximum (sign -1) of the field started on the segment; status 1 or -1 (0 for
// screened pairs). pair_stop is set to 5, 6 or 7 when the pair lies outside the distance window.
CpResult crit_find_minima(const Field& field, const PairSearch& pair, const Vec3& nucleus, int sign,
                          int& pair_stop);

// The searches from a position asked in dialogue (map-frame coordinates): search type 3 descends
// the squared gradient norm, types 1 and 2 minimise or maximise the field. start receives the
// entered position as a point.
CpResult crit_around_position(const Field& field, Vec3& start);
CpResult crit_around_position_minimize(const Field& field, Vec3& start, int search_type);
// The same from a known start point, without the question.
CpResult crit_from_point(const Field& field, const Vec3& start);
CpResult crit_minimize_from_point(const Field& field, const Vec3& start, int search_type);

// Newton's method on the gradient from a start point, for the searches that complete a crystal's
// points: the critical point of any kind whose basin of the method holds the start. Status 1 for a
// point within `reach` (Angstrom) of the start where the gradient norm is below the tolerance of
// the pair searches and the density not below its floor; 0 otherwise. Check-file lines only.
CpResult crit_newton(const Field& field, const Vec3& start, double reach);
// The end of the path of steepest descent from start (steps of `step` Angstrom, at most `steps`):
// where the field stops decreasing along it, near the point of lower kind it leads to.
Vec3 descend(const Field& field, const Vec3& start, double step, int steps);

// The run-wide step scales of the two position searches (0.5 at the start of a run).
struct PositionState {
  double step_scale = 0.5;
  double step_scale_minimize = 0.5;
};
extern PositionState position_state;

}  // namespace topology
