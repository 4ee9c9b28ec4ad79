// Structure factors of a 3D grid covering one unit cell: the GRID operations FOUR (direct sums over
// chosen index ranges) and FFT (every coefficient by one fast transform, cut to a resolution).
//
// Point (u, v, w), counted from 1, lies at fractional ((u-1)/nx, (v-1)/ny, (w-1)/nz) of the cell;
// F(h) = scale * sum rho exp(+2 pi i h.x), phases referred to the first grid point.
#pragma once

#include <array>
#include <complex>
#include <string>
#include <string_view>

#include "grids/map3d.hpp"                  // for map
#include "gridtools/grid_geometry.hpp"      // for GridFormat
#include "lib/vectors.hpp"                  // for Vec3, Mat3
#include "reflections/node_resolution.hpp"  // for CarriedResolution
#include "shell/streams.hpp"                // for Stream

namespace gridtools {

// The signed Miller index of FFT position p (1..n): p-1 up to (n+1) div 2, else p-n-1.
int nposneg(int p, int n);

// The cell the coefficients refer to: lengths, angles, volume and reciprocal metric.
struct FourierCell {
  lib::Vec3 abc{};
  lib::Vec3 angles{};
  double volume = 0.0;
  lib::Mat3 recip_tensor{};  // G*: (sin theta / lambda)^2 = h.G*.h / 4
  bool from_model = false;
};
// The model's cell when one is loaded (a b c >= 0.01), else the grid's own: the cell of an X-PLOR
// header, the cell spanned by the steps of a cube.
FourierCell fourier_cell(const map_::map& m, GridFormat format);
// The period of a grid taken as one cell: the X-PLOR header's cell, or a cube's counts times its
// step vectors (lengths in A, angles alpha beta gamma in degrees); an X-PLOR map holds each plane once
// when its counts are its intervals per cell edge.
struct GridPeriod {
  lib::Vec3 abc{};
  lib::Vec3 angles{};
  bool each_plane_once = true;
};
GridPeriod grid_period(const map_::map& m, GridFormat format);
// The largest distance of neighbouring nodes along the axes of the grid's period (A).
double node_spacing(const map_::map& m, GridFormat format);
// When the grid's title names the density kind STAT wrote and the grid covers one cell, each plane
// once, its order-1 integral f000 is judged against the electrons that what made it puts in the cell
// (grids::judge_read_map_f000; file names it, as opened).
void judge_grid_f000(const map_::map& m, GridFormat format, std::string_view file, double f000);
// The line of FFT where the list passes the resolution that the nodes `spacing` A apart carry for a
// map of `kind` (`carried`): `beyond` of the `written` reflections lie beyond it, up to s = s_top.
// The spacing has the digits that the rule reads, and nodes that carry no reflection but F(000) are
// said to.
std::string carried_line(const std::string& kind, double spacing,
                         const reflections::CarriedResolution& carried, long long beyond, long long written,
                         double s_top);
// Ends the run unless the grid covers one unit cell with each plane once, as both transforms take
// it: an X-PLOR map must hold as many points along each axis as its header gives intervals per cell
// edge. The fast transform also takes the model's cell when one is loaded: the X-PLOR cell, or a
// cube's steps times its counts, must then be that cell (a cube read without a model is its own
// cell; the direct sums take a cube's own steps). file names the grid.
void check_one_cell(const map_::map& m, GridFormat format, std::string_view file, bool fast);
// sin theta / lambda of (h, k, l) in the cell, whatever its angles.
double sin_theta_over_lambda(const FourierCell& cell, int h, int k, int l);

// sum over the points of value * exp(+2 pi i (h (u-1)/nx + k (v-1)/ny + l (w-1)/nz)), unscaled.
std::complex<double> direct_sum(const map_::map& m, int h, int k, int l);

// The questions of the two transforms, asked as they ask them: the H, K, L ranges of the direct
// sums (each minimum first), and the resolution limit (Angstrom) and layout (FP, FOUR or FS) of
// the fast transform's list.
std::array<std::array<int, 2>, 3> ask_four_ranges();
struct FftOutput {
  double d_lim = 0.05;
  std::string layout = "FS";
};
FftOutput ask_fft_output();

// Direct sums for the H, K, L ranges the dialogue asks; the caller closes the unit.
void gridmanip_four(const map_::map& m, filemodule::Stream unit, GridFormat format);
// The fast transform, resolution and layout asked; writes the list and closes the unit. F(000) of a
// density map of the model's cell (file names the grid) is judged after the integral is shown.
void gridmanip_fft(const map_::map& m, filemodule::Stream unit, GridFormat format, std::string_view file);

}  // namespace gridtools
