// FITQ: atomic point charges fitted by least squares to an electrostatic potential grid, on the grid
// points of a shell around the van der Waals surface of the selected atoms.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "grids/map3d.hpp"  // for the potential grid record
#include "lib/vectors.hpp"  // for Vec3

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

// The places (Cartesian, Angstrom) at which one fitted charge stands: the atom, and the images that
// are tied to it.
using AtomPlaces = std::vector<lib::Vec3>;
// The Cartesian point of grid node (i, j, k), 1-based.
using GridPoint = std::function<lib::Vec3(int, int, int)>;

// The shell of a fit and its normal equations: the nodes between dmin and dmax from the van der Waals
// surface of every place (radius[s] for the places of charge s), their count and potential range,
// and M, U of the basis of each charge, the sum over its places of 1/d.
struct ShellSystem {
  std::vector<char> in_shell;  // per node, first index fastest
  long long count = 0;
  double sum = 0.0, vmin = 0.0, vmax = 0.0;
  std::vector<double> m, u;  // n x n row by row, n
};
ShellSystem shell_system(const map_::map& grid, const GridPoint& point, const std::vector<AtomPlaces>& places,
                         const std::vector<double>& radius, double dmin, double dmax);
// The root mean square of the map less the charges' potential over the shell's nodes (e/Angstrom).
double rms_misfit(const map_::map& grid, const GridPoint& point, const ShellSystem& system,
                  const std::vector<AtomPlaces>& places, const std::vector<double>& charges);
// Each atom's places with its images added, an image on a place the atom has already (within
// 0.01 Angstrom: an atom on a special position) counted once.
std::vector<AtomPlaces> tied_places(const std::vector<AtomPlaces>& atoms,
                                    const std::vector<AtomPlaces>& images);

}  // namespace electrostatics
