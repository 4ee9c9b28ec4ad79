// The current grid: its geometry, its values and the lists of items shown on a 2D map (gridmodule),
// and the crystal-axis geometry of the 3D grid kinds (xpmodule).
//
// Usual usage:
//   grids::prepargrid();                  // one limit dialogue fills the geometry and allocates GRIDVALUE
//   double x0, y0; grids::matricedimopt(x0, y0);   // steps and grid axes just before a fill loop
//   gridmodule::gridvalue(i, j, k) = f(r);         // 1-based, i fastest
//
// Limits: grid_lim[row][0] is the lower and grid_lim[row][1] the upper limit along grid axis row+1.
// For plane maps (kind PL) row 0 holds the negated and swapped Y range (-Ymax, -Ymin), row 1 the X
// range and row 2 the plane elevations; for the 3D kinds the rows follow the normalised a, b, c axes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace gridmodule {

using lib::Mat3;
using lib::Vec3;
using Limits = std::array<std::array<double, 2>, 3>;

struct State {
  std::string work_text = std::string(80, ' ');  // scratch line of the planar grid writer
  Vec3 grid_step{};                              // set by matricedimopt before every fill loop
  Limits grid_lim{};                             // see the header comment
  Vec3 point{};                                  // the point of a PT map, along normalised a, b, c
  double grid_interval = 0.0;                    // interval of PL and GR maps
  std::vector<double> GRIDVALUE;                 // nx * ny * nz values, first index fastest; empty = released
  std::vector<Vec3> ATOMGRID;                    // plane-frame positions of the natoms_plane listed items
  Limits contrib_box{};                          // box in which dummy-atom images are kept for a plane map
  Vec3 point_value{};                            // last one-point result (potential, or field components)
  int nx = 0;
  int ny = 0;
  int nz = 0;
  int natoms_plane = 0;
  std::vector<std::string> plot_labels;      // 0..m, 5 characters, read back by the contour plotter
  std::vector<std::string> LAB1;             // item label, 5 characters
  std::vector<std::string> LAB2;             // residue name, 3 characters
  std::vector<std::string> LAB3;             // residue number as text, 4 characters
  std::vector<std::string> LATCHEM;          // chemical species, 4 characters
  std::vector<int> crit_sgn;                 // signature of a listed critical point
  char several_planes = '1';                 // '1' one plane, 'S' several planes
  double show_depth = 1.0;                   // half thickness of the slab in which items are listed
  std::string title = std::string(80, ' ');  // title of the current grid, shown on its plot
  double grid_min = 0.0;
  double grid_max = 0.0;
  Vec3 min_position{};
  Vec3 max_position{};
  double map_margin = 0.5;
  // The grid file being written or read: the name its question offers, then the name answered.
  std::string gridfile_name;
  // The bare name of the planar grid file read last (a plot's, or an operand of GRID).
  std::string grid2d_name;
};

inline State state;
inline void reset() { state = State{}; }

// Value (i, j, k) of the current grid, 1-based, i fastest.
inline double& gridvalue(int i, int j, int k) {
  return state.GRIDVALUE[static_cast<std::size_t>(i - 1) +
                         static_cast<std::size_t>(state.nx) * (static_cast<std::size_t>(j - 1) +
                                                               static_cast<std::size_t>(state.ny) * (k - 1))];
}
inline bool gridvalue_allocated() { return !state.GRIDVALUE.empty(); }

}  // namespace gridmodule

namespace xpmodule {

using lib::Mat3;
using lib::Vec3;

// Bohr per Angstrom, for the cube-file origin.
inline constexpr double bohr_per_angstrom = 1.8897266635103194;

struct State {
  std::array<int, 3> intervals{};    // NXA, NYB, NZC: grid intervals per cell edge a, b, c
  std::array<int, 3> lower_index{};  // IX1, IY1, IZ1: first point, in steps from the cell origin
  std::array<int, 3> upper_index{};  // IX2, IY2, IZ2 = lower_index + n - 1
  Vec3 duxyz{};                      // grid steps along the normalised a, b, c axes
  Mat3 orth{};                       // normalised orthogonalisation matrix (cellmodule::orthogmat)
  Vec3 origin_bohr{};                // lower grid limits in bohr
  double margin = 0.0;               // margin of the last X-PLOR or point limit dialogue (Angstrom)
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace xpmodule
