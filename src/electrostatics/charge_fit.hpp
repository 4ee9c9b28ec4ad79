// FITQ: atomic point charges fitted by least squares to an electrostatic potential grid, on the grid
// points of a shell around the van der Waals surface of the selected atoms.
#pragma once

#include <string_view>
#include <vector>

namespace electrostatics {

// The whole FITQ command.
void fit_charge();
// Index (1-based) of the first atom whose name (over 5 characters, trailing blanks ignored) and
// residue number match; 0 when none does.
int find_atom(std::string_view name, int residue);

// Groups of atoms constrained to one charge, from pairs (positions 0..n-1); every atom is in one group.
std::vector<int> charge_groups(int n, const std::vector<std::pair<int, int>>& pairs);
// Solves the symmetric positive definite system m x = u (n x n, row by row) by Cholesky; false
// when a pivot is not positive beyond rounding (a singular or nearly singular system).
bool solve_normal_equations(std::vector<double> m, std::vector<double>& x, const std::vector<double>& u,
                            int n);

}  // namespace electrostatics
