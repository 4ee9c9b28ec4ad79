// The direct Fourier sums of a unit-cell grid for GRID FOUR, and the cell and index helpers that the
// direct and fast transforms share.
#include "gridtools/grid_fourier.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, free_int
#include "lib/text_routines.hpp"   // for printdatim
#include "model/cellmodule.hpp"    // for get_cell_volume, get_recip_tensor
#include "model/params.hpp"        // for the model's cell
#include "shell/dialogue.hpp"      // for askanswer_int
#include "shell/errors.hpp"        // for errorw

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

int nposneg(int p, int n) { return p <= (n + 1) / 2 ? p - 1 : p - n - 1; }

FourierCell fourier_cell(const map_::map& m) {
  FourierCell c;
  const auto& mol = params::mol;
  if (mol.cell[0] * mol.cell[1] * mol.cell[2] >= 0.01) {
    c.abc = mol.cell;
    c.angles = mol.angles;
    c.volume = cellmodule::get_cell_volume(c.abc, c.angles);
    c.from_model = true;
  } else {
    // The edges of the cell the grid spans: n_t steps along each grid axis.
    lib::Mat3 edge{};
    for (int t = 0; t < 3; ++t)
      for (int x = 0; x < 3; ++x) edge[t][x] = m.nbox[t] * m.orient[t][x];
    auto dot = [](const lib::Vec3& a, const lib::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int t = 0; t < 3; ++t) c.abc[t] = std::sqrt(dot(edge[t], edge[t]));
    auto angle = [&](int p, int q) {
      const double d = c.abc[p] * c.abc[q];
      return d == 0.0 ? 90.0 : std::acos(std::clamp(dot(edge[p], edge[q]) / d, -1.0, 1.0)) * 180.0 / M_PI;
    };
    c.angles = {angle(1, 2), angle(0, 2), angle(0, 1)};
    c.volume = std::abs(edge[0][0] * (edge[1][1] * edge[2][2] - edge[1][2] * edge[2][1]) -
                        edge[0][1] * (edge[1][0] * edge[2][2] - edge[1][2] * edge[2][0]) +
                        edge[0][2] * (edge[1][0] * edge[2][1] - edge[1][1] * edge[2][0]));
  }
  if (c.volume > 0.0) c.recip_tensor = cellmodule::get_recip_tensor(c.abc, c.angles);
  return c;
}

double sin_theta_over_lambda(const FourierCell& cell, int h, int k, int l) {
  const double v[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
  double q = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) q += v[a] * cell.recip_tensor[a][b] * v[b];
  return 0.5 * std::sqrt(std::max(q, 0.0));
}

void gridmanip_four(const map_::map& m, Stream unit, GridFormat format) {
  const Stream msg = filemodule::state.msg_unit;
  filemodule::write_line(msg, " Fourier transform  of a 3D grid ");
  filemodule::write_line(unit, "! Qubrex   GRID FOUR     " + lib::printdatim());
  filemodule::write_line(unit, "! Fcalc(grid on unit cell volume) ");
  filemodule::write_line(unit, "!  value of   sinth=0 : not done yet  ");
  filemodule::write_line(unit, "!  H    K    L   sinthl      F(real)      F(imag)");
  // Cube values are per cubic bohr; X-PLOR values are per cubic Angstrom already.
  const double scale = (format == GridFormat::cube ? per_cubic_bohr : 1.0) * m.elem_volume;

  std::array<std::array<int, 2>, 3> range{};
  const char* axis_name[3] = {"H", "K", "L"};
  for (int a = 0; a < 3; ++a) {
    std::array<int, 2> answer{0, 8};
    const std::array<int, 2> defaults{0, 8};
    shell::askanswer_int(answer, "(2I5)", defaults,
                         std::string(" minimum & maximum value of ") + axis_name[a] + " ?    ",
                         "  your choice : ");
    range[a] = {std::min(answer[0], answer[1]), std::max(answer[0], answer[1])};
  }
  filemodule::write_line(Stream::check, "now doing Fourier transform ... ");

  const int nx = m.nbox[0], ny = m.nbox[1], nz = m.nbox[2];
  // One phase step per axis and index; the factors of the points come by multiplication.
  auto step = [](int index, int n) {
    const double angle = 2.0 * M_PI * index / n;
    return std::complex<double>(std::cos(angle), std::sin(angle));
  };
  int plane = 0;
  for (int h = range[0][0]; h <= range[0][1]; ++h) {
    ++plane;
    if (plane == 1 || plane == 2 || plane == 10 || plane == 20)
      filemodule::write_line(msg, "computing plane H=" + fmt_i(h, 5));
    const auto eh = step(h, nx);
    for (int k = range[1][0]; k <= range[1][1]; ++k) {
      const auto ek = step(k, ny);
      for (int l = range[2][0]; l <= range[2][1]; ++l) {
        const auto el = step(l, nz);
        std::complex<double> sum = 0.0;
        std::complex<double> fw = 1.0;
        for (int w = 1; w <= nz; ++w, fw *= el) {
          std::complex<double> fv = fw;
          for (int v = 1; v <= ny; ++v, fv *= ek) {
            std::complex<double> fu = fv;
            for (int u = 1; u <= nx; ++u, fu *= eh) sum += map_::value(m, u, v, w) * fu;
          }
        }
        const std::complex<double> F = scale * sum;
        filemodule::write_line(unit, fmt_i(h, 4) + fmt_i(k, 5) + fmt_i(l, 5) + fortran::fmt_a("0.", 7) +
                                         fmt_f(F.real(), 15, 5) + fmt_f(F.imag(), 15, 5));
        if (h == 0 && k == 0 && l == 0)
          filemodule::write_line(msg, " F000 = " + fmt_f(F.real(), 12, 6) + fmt_f(F.imag(), 12, 6));
      }
    }
  }
  filemodule::write_line(msg, "grid fourier transform  finished ");
}

}  // namespace gridtools

namespace gridtools {

void gridmanip_fft(const map_::map&, Stream unit, GridFormat) {
  filemodule::close_unit(unit);
  shell::errorw(0, " GRID FFT: the fast transform is not in this build", " use GRID FOUR", "");
}

}  // namespace gridtools
