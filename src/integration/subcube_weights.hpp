// The weights of the two sub-cube rules of the N7 engine: an order-5 rule on the 4 x 4 x 4 lattice
// of a cell plus its centre, and an order-7 rule on the lattice plus the 27 sub-cube centres.
//
// Usual usage:
//   weight_integration::weight_calcul_or7(nx, ny, nz);
//   double w = weight_integration::state.node_weight5[a][b][c];   // a, b, c = 0..3
#pragma once

#include <array>

namespace weight_integration {

using Lattice = std::array<std::array<std::array<double, 4>, 4>, 4>;
using SubCentres = std::array<std::array<std::array<double, 3>, 3>, 3>;  // index offset + 1

struct State {
  double centre_weight5 = 0.0;
  Lattice node_weight5{};  // [a][b][c], a along the first axis, fraction a/3 of the cell
  Lattice node_weight7{};
  SubCentres subcentre_weight7{};  // [a+1][b+1][c+1], offset a/3 of the edge from the centre
  long long n_cells = 0;
};

inline State state;
inline void reset() { state = State{}; }

// Class totals divided by the class sizes; a weight depends only on the class of its point.
inline constexpr double lattice5[4] = {5697.0 / 36320.0, 9.0 / 2270.0, 9.0 / 2270.0, 1201.0 / 108960.0};
inline constexpr double lattice7[4] = {-0.06282 / 8, 0.172405 / 24, 0.03653 / 24, 0.0158 / 8};
inline constexpr double subcentre7[4] = {0.15141, 0.00292 / 6, 0.51136 / 12, 0.172405 / 8};
inline constexpr double centre5 = -8.0 / 15.0;

// Fills the weight tables and sets n_cells to (nx-1)(ny-1)(nz-1) (0 when an axis has one node).
void weight_calcul_or7(int nx, int ny, int nz);

}  // namespace weight_integration
