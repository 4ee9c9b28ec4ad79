// The fast Fourier synthesis of the FOUR command over the whole unit cell.
//
// Each record adds F/2 at h and conj(F)/2 at -h, so the transform of the box holds
// sum over records of Re(F exp(-2 pi i h.x)): the value the direct synthesis sums, also for a list
// that holds a reflection twice or holds both mates of a pair.
#include "reflections/fast_synthesis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>  // for std::move

#include "lib/fortran_format.hpp"              // for fmt_i, fmt_f, free_int
#include "lib/text_routines.hpp"               // for printdatim, trim
#include "model/cellmodule.hpp"                // for get_cell_volume, orthogmat
#include "model/params.hpp"                    // for the cell
#include "platform/resources.hpp"              // for available_memory_bytes
#include "reflections/datamodule.hpp"          // for the list and its coefficients
#include "reflections/four_prepar.hpp"         // for hkldiffobscal
#include "shell/dialogue.hpp"                  // for askanswer_int
#include "shell/errors.hpp"                    // for errorw
#include "shell/gridmodule.hpp"                // for the current grid and xpmodule
#include "shell/writers.hpp"                   // for write_line, write_free
#include "statistics/statistic_interface.hpp"  // for statistic_3

namespace reflections {

int nposneg_inv(int index, int n) { return index >= 0 ? index + 1 : n + index + 1; }

std::vector<double> fft_synthesis(const std::vector<std::array<int, 3>>& hkl,
                                  const std::vector<std::complex<float>>& coefficients, int nx, int ny,
                                  int nz, double volume) {
  fast_fourier::complex_box box(nx, ny, nz);
  for (std::size_t i = 0; i < hkl.size(); ++i) {
    const auto& h = hkl[i];
    const fast_fourier::complex half = 0.5 * fast_fourier::complex(coefficients[i]);
    box.at(nposneg_inv(h[0], nx) - 1, nposneg_inv(h[1], ny) - 1, nposneg_inv(h[2], nz) - 1) += half;
    box.at(nposneg_inv(-h[0], nx) - 1, nposneg_inv(-h[1], ny) - 1, nposneg_inv(-h[2], nz) - 1) +=
        std::conj(half);
  }
  const fast_fourier::complex_box map = fast_fourier::fft3d(std::move(box));  // transformed in its own memory
  const double scale = std::sqrt(static_cast<double>(static_cast<long long>(nx) * ny * nz)) / volume;
  std::vector<double> values(map.values.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = map.values[i].real() * scale;
  return values;
}

namespace {

// The transform holds, per grid point, the coefficient box, transformed in its own memory (16
// bytes), and the map (8): a grid beyond the memory the system can give is refused before anything
// is allocated, as is one whose extents do not fit the grid's integers.
void refuse_beyond_memory(int n, const std::array<int, 3>& largest) {
  auto extent_of = [&](int intervals) {
    std::array<double, 3> extent{};
    for (int a = 0; a < 3; ++a) extent[a] = 2.0 * intervals * largest[a] + 2.0;
    return extent;
  };
  auto bytes_of = [](const std::array<double, 3>& e) { return 24.0 * e[0] * e[1] * e[2]; };
  const double available = static_cast<double>(platform::available_memory_bytes());
  auto fits = [&](const std::array<double, 3>& e) {
    return std::max({e[0], e[1], e[2]}) <= 2147483647.0 && (available <= 0.0 || bytes_of(e) <= available);
  };
  const std::array<double, 3> extent = extent_of(n);
  const double bytes = bytes_of(extent);
  const bool too_long = std::max({extent[0], extent[1], extent[2]}) > 2147483647.0;
  if (fits(extent)) return;
  auto gigabytes = [](double b) { return std::string(lib::trim(fortran::fmt_f(b / 1.0e9, 20, 1))); };
  auto count = [](double v) { return fortran::free_int(static_cast<long long>(v)); };
  // When even one interval per resolution unit cannot be held, the list's largest indices are the
  // cause (often one stray reflection): fewer intervals would not help.
  const double least = bytes_of(extent_of(1));
  const std::string remedy =
      n > 1 && fits(extent_of(1))
          ? "answer fewer grid intervals per resolution unit than " + fortran::free_int(n)
          : "even 1 grid interval per resolution unit needs " + gigabytes(least) +
                " GB: the largest indices of the list are " + fortran::free_int(largest[0]) + " " +
                fortran::free_int(largest[1]) + " " + fortran::free_int(largest[2]) +
                "; cut the resolution range";
  shell::errorw(0,
                "the fast Fourier grid of " + count(extent[0]) + " x " + count(extent[1]) + " x " +
                    count(extent[2]) + " points needs " + gigabytes(bytes) + " GB of memory",
                too_long ? std::string("more points along an axis than a grid can hold")
                         : "the system can give " + gigabytes(available) + " GB now",
                remedy);
}

}  // namespace

void charj2fft() {
  using filemodule::Stream;
  auto& dm = datamodule::state;
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  const auto& mol = params::mol;
  filemodule::write_line(Stream::check, "Start Fast Fourier Transform. date&time " + lib::printdatim());
  filemodule::write_free(Stream::console,
                         "FFT(HKL) -> 3D GRID on WHOLE UNIT CELL   [0,1-1/nx]*[0,1-1/ny]x*0,1-1/nz] ");
  hkldiffobscal();
  if (dm.nhkl_ext <= 0)
    shell::errorw(0, "", "no reflection to sum in the fast Fourier synthesis",
                  "check the resolution range and the reflection file");
  std::array<int, 3> low{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::max()};
  std::array<int, 3> high{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::min()};
  std::vector<std::array<int, 3>> hkl(static_cast<std::size_t>(dm.nhkl_ext));
  for (int i = 0; i < dm.nhkl_ext; ++i) {
    const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
    hkl[static_cast<std::size_t>(i)] = {r.h, r.k, r.l};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], hkl[static_cast<std::size_t>(i)][a]);
      high[a] = std::max(high[a], hkl[static_cast<std::size_t>(i)][a]);
    }
  }
  filemodule::write_free(Stream::console, "reflections have been extended to hemisphere ");
  filemodule::write_line(Stream::console, " HKLmin:" + fortran::fmt_i(low[0], 4) + fortran::fmt_i(low[1], 4) +
                                              fortran::fmt_i(low[2], 4) + "    " +
                                              " HKLmax:" + fortran::fmt_i(high[0], 4) +
                                              fortran::fmt_i(high[1], 4) + fortran::fmt_i(high[2], 4));
  std::array<int, 3> largest{};
  for (int a = 0; a < 3; ++a) largest[a] = std::max(std::abs(low[a]), std::abs(high[a]));
  const double resolution = (mol.cell[0] / std::max(largest[0], 1) + mol.cell[1] / std::max(largest[1], 1) +
                             mol.cell[2] / std::max(largest[2], 1)) *
                            0.3333333333333333;
  filemodule::write_line(Stream::console,
                         " resolution (Angstrom) of data set:" + fortran::fmt_f(resolution, 6, 2));
  std::array<int, 1> fineness{3};
  const std::array<int, 1> default_fineness{3};
  const std::array<int, 2> limits{1, std::numeric_limits<int>::max()};
  shell::askanswer_int(fineness, "(I2)", default_fineness,
                       " Number of grid intervals per resolution unit? [3]", "  N = ", limits, "MIN");
  const int n = std::max(1, fineness[0]);
  refuse_beyond_memory(n, largest);
  const int nx = 2 * n * largest[0] + 2, ny = 2 * n * largest[1] + 2, nz = 2 * n * largest[2] + 2;
  xp.duxyz = {mol.cell[0] / nx, mol.cell[1] / ny, mol.cell[2] / nz};
  filemodule::write_free(Stream::console, "Number of grid points  : " + fortran::free_int(nx) + " " +
                                              fortran::free_int(ny) + " " + fortran::free_int(nz));
  filemodule::write_line(Stream::console, " Grid step (A) :" + fortran::fmt_f(xp.duxyz[0], 9, 3) +
                                              fortran::fmt_f(xp.duxyz[1], 9, 3) +
                                              fortran::fmt_f(xp.duxyz[2], 9, 3));
  filemodule::write_free(Stream::console, "now computing Fast Fourier Transform ... ");
  xp.intervals = {nx, ny, nz};
  xp.lower_index = {0, 0, 0};
  xp.upper_index = {nx - 1, ny - 1, nz - 1};
  // The whole-cell grid for the cube writer: origin at the cell origin, steps a/nx, b/ny, c/nz.
  xp.origin_bohr = {0.0, 0.0, 0.0};
  xp.orth = cellmodule::orthogmat();
  for (int a = 0; a < 3; ++a) gm.grid_lim[a] = {0.0, mol.cell[a] - xp.duxyz[a]};
  const double volume = cellmodule::get_cell_volume(mol.cell, mol.angles);
  filemodule::write_line(Stream::check, "FFT: volume of unit cell: (A)" + fortran::fmt_f(volume, 12, 4));
  // The grid of an earlier map goes first: the transform needs the room.
  gm.GRIDVALUE = std::vector<double>{};
  gm.GRIDVALUE = fft_synthesis(hkl, dm.FHKL, nx, ny, nz, volume);
  gm.nx = nx;
  gm.ny = ny;
  gm.nz = nz;
  // Every point of the cell once (no plane repeats the first): the written map's mean and sum.
  statistic_interface::statistic_3(gm.GRIDVALUE, nx, ny, nz, static_cast<long long>(nx) * ny * nz,
                                   Stream::report);
  dm.FHKL = std::vector<std::complex<float>>{};
  filemodule::write_line(Stream::check, "Done Fast  Fourier Transform. date&time " + lib::printdatim());
}

}  // namespace reflections
