// Fourier map over the whole unit cell by one fast Fourier transform of the coefficient box.
//
// Usual usage (after four_prepar; the map kind asked by menu_dimap_fft):
//   reflections::charj2fft();        // fineness asked, gridmodule and xpmodule set to the cell grid
//   grids::gridxp();                 // or gridcube()
#pragma once

#include <array>
#include <vector>

#include "reflections/fast_fourier.hpp"  // for complex_box

namespace reflections {

// 1-based position of a signed Miller index along an axis of n points (0 -> 1, -1 -> n).
int nposneg_inv(int index, int n);

// The real map (1/V) sum Re F(h) exp(-2 pi i h.x) on the grid x = (i/nx, j/ny, k/nz), 0-based,
// first index fastest, from the coefficients of every record summed with their Friedel mates
// exactly as the direct synthesis sums them. The extents must exceed twice the largest |index|.
std::vector<double> fft_synthesis(const std::vector<std::array<int, 3>>& hkl,
                                  const std::vector<std::complex<float>>& coefficients, int nx, int ny,
                                  int nz, double volume);

// The FFT path of the FOUR command: coefficients, grid size 2 N Hmax + 2 per axis, transform,
// current grid and the X-PLOR / cube geometry of the whole cell.
void charj2fft();

}  // namespace reflections
