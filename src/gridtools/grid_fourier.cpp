// The direct Fourier sums of a unit-cell grid for GRID FOUR, and the cell and index helpers that the
// direct and fast transforms share.
#include "gridtools/grid_fourier.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include <limits>
#include <new>
#include <optional>
#include <utility>  // for std::move

#include "grids/cell_f000.hpp"               // for density_kind_of_title, judge_read_map_f000
#include "lib/fortran_format.hpp"            // for fmt_i, fmt_f, free_int
#include "lib/text_routines.hpp"             // for printdatim, trim
#include "model/cellmodule.hpp"              // for get_cell_volume, get_recip_tensor
#include "model/params.hpp"                  // for the model's cell
#include "reflections/fast_fourier.hpp"      // for fft3d
#include "reflections/fdef_reader.hpp"       // for phase_db
#include "reflections/node_resolution.hpp"   // for carried_resolution
#include "reflections/reflection_files.hpp"  // for grid_fft_header
#include "shell/dialogue.hpp"                // for askanswer_int
#include "shell/errors.hpp"                  // for errorw
#include "shell/filemodule.hpp"              // for the file table
#include "shell/path_text.hpp"               // for diremove
#include "shell/run_mode.hpp"                // for the run mode
#include "shell/writers.hpp"                 // for write_line, flush

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

// Turns the values on a unit-cell grid into structure factors by two routes: gridmanip_four sums
// all nodes for each h k l asked for, while gridmanip_fft transforms the grid once and lists what
// passes a resolution limit. The fast route takes volume and s from fourier_cell, which prefers
// the model's cell; grid_period tells what the grid itself spans. check_one_cell compares the two,
// and neither transform calls it, so it belongs before them. nposneg links 1-based box positions
// to indices, the upper half being negative: n = 8 gives 0 to 3, then -4 to -1.
int nposneg(int p, int n) { return p <= (n + 1) / 2 ? p - 1 : p - n - 1; }

// Picks the cell in a fixed order: the model's, then the header of an X-PLOR map, then the edges
// the grid spans. A model cell wins even where the grid spans another one, so volume and s then
// follow the model and not the map.
FourierCell fourier_cell(const map_::map& m, GridFormat format) {
  FourierCell c;
  const auto& mol = params::mol;
  // A model without a cell has lengths whose product is near 0. check_one_cell repeats this test
  // to know when the model's cell is the one in use, so the two thresholds must change together.
  if (mol.cell[0] * mol.cell[1] * mol.cell[2] >= 0.01) {
    c.abc = mol.cell;
    c.angles = mol.angles;
    c.volume = cellmodule::get_cell_volume(c.abc, c.angles);
    c.from_model = true;
  } else if (format == GridFormat::xplor) {
    // An X-PLOR map names its cell in its header.
    c.abc = {m.mcell[0], m.mcell[1], m.mcell[2]};
    c.angles = {m.mcell[3], m.mcell[4], m.mcell[5]};
    c.volume = cellmodule::get_cell_volume(c.abc, c.angles);
  } else {
    // The edges of the cell the grid spans: n_t steps along each grid axis.
    lib::Mat3 edge{};
    for (int t = 0; t < 3; ++t)
      for (int x = 0; x < 3; ++x) edge[t][x] = m.nbox[t] * m.orient[t][x];
    auto dot = [](const lib::Vec3& a, const lib::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int t = 0; t < 3; ++t) c.abc[t] = std::sqrt(dot(edge[t], edge[t]));
    auto angle = [&](int p, int q) {
      // The clamp keeps rounding from pushing the cosine just past 1, where acos returns NaN. An
      // edge of length 0 has no direction and gets 90 degrees.
      const double d = c.abc[p] * c.abc[q];
      return d == 0.0 ? 90.0 : std::acos(std::clamp(dot(edge[p], edge[q]) / d, -1.0, 1.0)) * 180.0 / M_PI;
    };
    // alpha lies between b and c, beta between a and c, gamma between a and b, hence the axis
    // pairs (1, 2), (0, 2), (0, 1).
    c.angles = {angle(1, 2), angle(0, 2), angle(0, 1)};
    // The volume is the triple product of the edges; its absolute value also serves a left-handed
    // set of axes.
    c.volume = std::abs(edge[0][0] * (edge[1][1] * edge[2][2] - edge[1][2] * edge[2][1]) -
                        edge[0][1] * (edge[1][0] * edge[2][2] - edge[1][2] * edge[2][0]) +
                        edge[0][2] * (edge[1][0] * edge[2][1] - edge[1][1] * edge[2][0]));
  }
  // A flat or empty cell has no reciprocal cell, so the tensor keeps its initial value and
  // sin_theta_over_lambda has nothing real to work with.
  if (c.volume > 0.0) c.recip_tensor = cellmodule::get_recip_tensor(c.abc, c.angles);
  return c;
}

// Reads the map alone and never the model, unlike fourier_cell. That independence is what lets
// check_one_cell hold the grid against the model's cell.
GridPeriod grid_period(const map_::map& m, GridFormat format) {
  GridPeriod p;
  if (format == GridFormat::xplor) {
    p.abc = {m.mcell[0], m.mcell[1], m.mcell[2]};
    p.angles = {m.mcell[3], m.mcell[4], m.mcell[5]};
    // One axis whose point count differs from its intervals per cell edge is enough to clear the
    // flag. A cube has no such header counts, so its flag keeps the initial value.
    for (int t = 0; t < 3; ++t) p.each_plane_once = p.each_plane_once && m.nbox[t] == m.ncell[t];
    return p;
  }
  auto dot = [](const lib::Vec3& a, const lib::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  std::array<lib::Vec3, 3> edge{};
  for (int t = 0; t < 3; ++t)
    for (int x = 0; x < 3; ++x) edge[t][x] = m.nbox[t] * m.orient[t][x];
  for (int t = 0; t < 3; ++t) p.abc[t] = std::sqrt(dot(edge[t], edge[t]));
  auto angle = [&](int a, int b) {
    const double d = p.abc[a] * p.abc[b];
    // An edge of length 0 gives angle 0 here, not the 90 of fourier_cell.
    return d == 0.0 ? 0.0 : std::acos(std::clamp(dot(edge[a], edge[b]) / d, -1.0, 1.0)) * 180.0 / M_PI;
  };
  p.angles = {angle(1, 2), angle(0, 2), angle(0, 1)};
  return p;
}

double node_spacing(const map_::map& m, GridFormat format) {
  const GridPeriod p = grid_period(m, format);
  double spacing = 0.0;
  // The coarsest axis decides, because it limits the resolution first: edges of 10 and 12 A with
  // 50 and 40 nodes give 0.2 and 0.3, and 0.3 is returned. The inner max avoids a division by a
  // count of 0.
  for (int t = 0; t < 3; ++t) spacing = std::max(spacing, p.abc[t] / std::max(m.nbox[t], 1));
  return spacing;
}

namespace {

std::string trimmed_number(double v, int decimals) { return std::string(lib::trim(fmt_f(v, 16, decimals))); }

// The node spacing as the rule of the carried resolution reads it: three decimals, or as many more
// as it takes for the spacing printed to give the limit that these nodes carry, within half the last
// digit printed of it (0.1003 A, not 0.100 A, whose nodes would carry a total density to 0.60 A^-1
// where these carry none).
std::string spacing_as_read(reflections::MapDensity density, double spacing,
                            const reflections::CarriedResolution& carried) {
  for (int decimals = 3; decimals < 9; ++decimals) {
    // Reading the printed text back tests the number a reader will see, not the one in memory. The
    // 0.005 below is half the last digit of a limit printed with two decimals.
    const double shown = std::stod(trimmed_number(spacing, decimals));
    const reflections::CarriedResolution read = reflections::carried_resolution(density, shown);
    if (read.within_accuracy == carried.within_accuracy && (read.s > 0.0) == (carried.s > 0.0) &&
        std::abs(read.s - carried.s) < 0.005)
      return trimmed_number(spacing, decimals);
  }
  return trimmed_number(spacing, 9);
}

}  // namespace

// The line that says how far the nodes carry the structure factors of a map of `kind`, where the
// list passes it: `beyond` of the `written` reflections lie beyond, up to s = s_top.
std::string carried_line(const std::string& kind, double spacing,
                         const reflections::CarriedResolution& carried, long long beyond, long long written,
                         double s_top) {
  // Chooses among three wordings: an unknown kind of map, a known kind carried up to some s, and a
  // known kind carried nowhere beyond F(000). The text claims that reflections lie beyond, so the
  // caller asks for it only when that count is above 0.
  const reflections::MapDensity density = reflections::map_density_of_kind(kind);
  const std::string apart = " the nodes, " + spacing_as_read(density, spacing, carried) + " A apart, carry ";
  // lround is needed because a plain cast cuts off: 100.0 * 0.29 is 28.999... in a double and
  // would print as 28.
  const std::string accuracy =
      std::to_string(static_cast<int>(std::lround(100.0 * reflections::node_accuracy))) + " %";
  std::string carry;
  if (!carried.within_accuracy)
    carry = apart +
            "no structure factor of a map of unknown kind beyond s = " + trimmed_number(carried.s, 2) +
            " A^-1, where each reflection meets its alias: ";
  else if (carried.s > 0.0)
    carry = apart + "the structure factors of a " + kind + " map to within " + accuracy +
            " only up to s = " + trimmed_number(carried.s, 2) + " A^-1: ";
  else
    carry = apart + "no structure factor of a " + kind + " map to within " + accuracy + " beyond F(000): ";
  // The closing words must fit the wording chosen above: "it" refers to the limit s just named,
  // and where no limit was named F(000) takes its place.
  return carry + std::to_string(beyond) + " of the " + std::to_string(written) +
         " reflections written lie beyond " +
         (carried.within_accuracy && !(carried.s > 0.0) ? "F(000)" : "it") +
         ", up to s = " + trimmed_number(s_top, 2);
}

namespace {

// The nodes of a cell map in the model's Cartesian frame: an X-PLOR map's from its fractional
// origin and divisions; a cube's where its steps are the model's cell axes divided by its counts
// (a cube written in another frame: none).
std::optional<grids::NodeLattice> model_frame_nodes(const map_::map& m, GridFormat format) {
  const auto& f2o = params::mol.frac2orth;
  grids::NodeLattice nodes;
  if (format == GridFormat::xplor) {
    lib::Vec3 first{};
    for (int t = 0; t < 3; ++t) {
      // A division count of 0 would make the steps infinite, so the map is reported as having no
      // known nodes.
      if (m.ncell[t] == 0) return std::nullopt;
      first[t] = m.origin[t] / m.ncell[t];
    }
    for (int c = 0; c < 3; ++c) {
      // The columns of frac2orth are the cell axes, so steps[c][t] is component c of one step
      // along axis t. orient has these two indices the other way round.
      for (int t = 0; t < 3; ++t) nodes.steps[c][t] = f2o[c][t] / m.ncell[t];
      nodes.origin[c] = f2o[c][0] * first[0] + f2o[c][1] * first[1] + f2o[c][2] * first[2];
    }
    return nodes;
  }
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c) {
      nodes.steps[c][t] = m.orient[t][c];
      // Written as a negated <= so that a NaN step is turned down as well. The tolerance applies
      // to each component of a single step, not to the whole edge.
      if (!(std::abs(m.orient[t][c] - f2o[c][t] / std::max(m.nbox[t], 1)) <= 1e-4)) return std::nullopt;
    }
  // Node indices start at 1, so (1, 1, 1) is the first node and thus the origin of the lattice.
  nodes.origin = cartesian_position(m, format, 1, 1, 1);
  return nodes;
}

}  // namespace

void judge_grid_f000(const map_::map& m, GridFormat format, std::string_view file, double f000) {
  const std::string kind = grids::density_kind_of_title(m.file_title);
  const GridPeriod p = grid_period(m, format);
  // F(000) can be judged only when the title tells the kind of density and the grid holds each
  // plane once; a repeated plane would be counted twice in the sum.
  if (kind.empty() || !p.each_plane_once) return;
  const double spacing = node_spacing(m, format);
  std::string shown(lib::trim(file));
  shell::diremove(shown);  // named as answered, without the working directory
  // The cell passed on is the one the grid spans, not the model's, so the judgement stays tied to
  // the map as read.
  grids::judge_read_map_f000({f000, kind, "the grid of " + shown, spacing, model_frame_nodes(m, format)},
                             m.read_from, p.abc, p.angles);
}

void check_one_cell(const map_::map& m, GridFormat format, std::string_view file, bool fast) {
  const auto& mol = params::mol;
  // Only the fast transform takes its volume and s from the model's cell, so only there can a
  // mismatch spoil the list. The direct sums scale by the map's own volume element.
  const bool model_cell = fast && mol.cell[0] * mol.cell[1] * mol.cell[2] >= 0.01;
  auto numbers = [](const auto& values, int decimals) {
    std::string text;
    for (double v : values) text += " " + std::string(lib::trim(fmt_f(v, 16, decimals)));
    return text;
  };
  auto refuse = [&](const std::string& what, const std::string& against) {
    shell::errorw(
        0, "GRID FOUR and FFT transform a grid of one unit cell, each plane once: " + std::string(file), what,
        against);
  };
  if (format == GridFormat::xplor) {
    for (int t = 0; t < 3; ++t) {
      // A map that covers the cell once has as many points as intervals. With 40 intervals and 41
      // points the last plane is the first one again, and the message says to leave it out; any
      // other difference gets the general wording.
      if (m.nbox[t] == m.ncell[t]) continue;
      refuse(
          "its header gives " +
              numbers(std::array<double, 3>{double(m.ncell[0]), double(m.ncell[1]), double(m.ncell[2])}, 0) +
              " intervals per cell edge for" +
              numbers(std::array<double, 3>{double(m.nbox[0]), double(m.nbox[1]), double(m.nbox[2])}, 0) +
              " points",
          m.nbox[t] == m.ncell[t] + 1 ? "the last plane repeats the first: leave it out of the grid"
                                      : "the grid does not cover the cell once");
    }
  }
  // From here on the grid is compared with the model's cell. A direct sum, or a run without a
  // model cell, ends here, so a cube has then passed without any test.
  if (!model_cell) return;
  // The cell the grid spans, lengths and angles.
  const GridPeriod period = grid_period(m, format);
  bool same = true;
  for (int t = 0; t < 3; ++t) {
    // Lengths may differ by one part in a thousand, 0.01 A for an edge of 10 A, and angles by 0.05
    // degrees, which leaves room for the rounding of steps printed in a map file.
    same = same && std::abs(period.abc[t] - mol.cell[t]) <= 1.0e-3 * mol.cell[t];
    same = same && std::abs(period.angles[t] - mol.angles[t]) <= 0.05;
  }
  if (same) return;
  refuse("the grid spans a b c alpha beta gamma =" + numbers(period.abc, 4) + numbers(period.angles, 2),
         "the cell of the model is" + numbers(mol.cell, 4) + numbers(mol.angles, 2));
}

double sin_theta_over_lambda(const FourierCell& cell, int h, int k, int l) {
  const double v[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
  double q = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) q += v[a] * cell.recip_tensor[a][b] * v[b];
  // s is half the length of the reciprocal vector: a tensor with 0.01 on its diagonal gives q =
  // 0.04 for (2, 0, 0) and s = 0.1. The max catches a q that rounding made slightly negative,
  // whose root would be NaN.
  return 0.5 * std::sqrt(std::max(q, 0.0));
}

// Sums value * exp(+2 pi i (h u / nx + k v / ny + l w / nz)) with offsets counted from 0, so
// phases refer to the first node and not to the map's origin. Each call visits every node. Indices
// h and h + nx give the same sum, so a range wider than the grid's counts repeats itself.
std::complex<double> direct_sum(const map_::map& m, int h, int k, int l) {
  const int nx = m.nbox[0], ny = m.nbox[1], nz = m.nbox[2];
  // One phase step per axis; the factors of the points come by multiplication.
  auto step = [](int index, int n) {
    const double angle = 2.0 * M_PI * index / n;
    return std::complex<double>(std::cos(angle), std::sin(angle));
  };
  const auto eh = step(h, nx), ek = step(k, ny), el = step(l, nz);
  std::complex<double> sum = 0.0;
  std::complex<double> fw = 1.0;
  for (int w = 1; w <= nz; ++w, fw *= el) {
    // Each inner factor starts from the one outside it, so fu already holds the k and l parts of
    // the phase and needs one multiplication per node instead of a sine and a cosine.
    std::complex<double> fv = fw;
    for (int v = 1; v <= ny; ++v, fv *= ek) {
      std::complex<double> fu = fv;
      for (int u = 1; u <= nx; ++u, fu *= eh) sum += map_::value(m, u, v, w) * fu;
    }
  }
  return sum;
}

std::array<std::array<int, 2>, 3> ask_four_ranges() {
  std::array<std::array<int, 2>, 3> range{};
  const char* axis_name[3] = {"H", "K", "L"};
  for (int a = 0; a < 3; ++a) {
    std::array<int, 2> answer{0, 8};
    const std::array<int, 2> defaults{0, 8};
    shell::askanswer_int(answer, "(2I5)", defaults,
                         std::string(" minimum & maximum value of ") + axis_name[a] + " ?    ",
                         "  your choice : ");
    // The two limits are put in order because the loops of gridmanip_four only count upwards: an
    // answer of 5 -5 would otherwise give no reflection at all.
    range[a] = {std::min(answer[0], answer[1]), std::max(answer[0], answer[1])};
  }
  return range;
}

FftOutput ask_fft_output() {
  std::array<double, 1> d_lim{0.05};
  const std::array<double, 1> d_default{0.05};
  shell::askanswer_real(d_lim, "(F10.4)", d_default, " resolution limit ?    [" + fmt_f(0.05, 6, 3) + "] ",
                        " resolution limit ?");
  filemodule::write_line(Stream::console, "FP   output: h k l s FA FB Fnorm PHI");
  filemodule::write_line(Stream::console, "FOUR output: h k l s Fnorm 0.0   PHI");
  filemodule::write_line(Stream::console, "FS   output: h k l   Fnorm  1. s PHI");
  std::string layout(4, ' ');
  const std::vector<std::string> layouts{"FP  ", "FOUR", "FS  "};
  shell::askanswer_char(layout, "FS", 1, " Your choice FP/FOUR/[FS] : ", " Fhkl Output Format ? ", 4,
                        &layouts);
  // For an answer of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
  // chosen is empty and the next line turns it into FS.
  std::string chosen = layout.substr(0, layout.find_last_not_of(' ') + 1);
  if (chosen != "FP" && chosen != "FOUR") chosen = "FS";
  filemodule::write_line(Stream::console, " " + chosen);
  return {d_lim[0], chosen};
}

void gridmanip_four(const map_::map& m, Stream unit, GridFormat format) {
  const Stream msg = run_mode::state.msg_unit;
  filemodule::write_line(msg, " Fourier transform  of a 3D grid ");
  filemodule::write_line(unit, "! Qubrex   GRID FOUR     " + lib::printdatim());
  filemodule::write_line(unit, "! Fcalc(grid on unit cell volume) ");
  filemodule::write_line(unit, "!  value of   sinth=0 : not done yet  ");
  filemodule::write_line(unit, "!  H    K    L   sinthl      F(real)      F(imag)");
  // Cube values are per cubic bohr; X-PLOR values are per cubic Angstrom already.
  const double scale = (format == GridFormat::cube ? per_cubic_bohr : 1.0) * m.elem_volume;

  const auto range = ask_four_ranges();
  filemodule::write_line(Stream::check, "now doing Fourier transform ... ");

  int plane = 0;
  for (int h = range[0][0]; h <= range[0][1]; ++h) {
    ++plane;
    // Counts planes done, not values of H: with H from -3 the first message names H = -3. A few
    // early planes are enough to let the user judge the speed.
    if (plane == 1 || plane == 2 || plane == 10 || plane == 20)
      filemodule::write_line(msg, "computing plane H=" + fmt_i(h, 5));
    for (int k = range[1][0]; k <= range[1][1]; ++k) {
      for (int l = range[2][0]; l <= range[2][1]; ++l) {
        const std::complex<double> sum = direct_sum(m, h, k, l);
        // scale holds the volume of one grid element, so the sum over nodes becomes an integral
        // over the cell, and F(000) is the integral of the density itself.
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

void gridmanip_fft(const map_::map& m, Stream unit, GridFormat format, std::string_view file) {
  const Stream msg = run_mode::state.msg_unit;
  filemodule::write_line(Stream::console, "Fast Fourier Transform  of 3D grid ");
  filemodule::write_line(Stream::check, "now doing Fast Fourier Transform ... ");
  filemodule::write_line(unit, std::string(reflections::grid_fft_header) + "      " + lib::printdatim());
  filemodule::write_line(unit, "! FFT(grid on unit cell volume) ");
  filemodule::flush(Stream::check);

  const int nx = m.nbox[0], ny = m.nbox[1], nz = m.nbox[2];
  // Widening the first factor makes the whole product 64-bit; 2000 nodes per axis give 8e9, beyond
  // the range of an int.
  const long long n_points = static_cast<long long>(nx) * ny * nz;
  const double sqrt_n = static_cast<float>(std::sqrt(static_cast<double>(n_points)));
  const FourierCell cell = fourier_cell(m, format);
  if (!cell.from_model)
    filemodule::write_line(Stream::console, " unit cell (Angstrom)  abc=" + fmt_f(cell.abc[0], 9, 4) +
                                                fmt_f(cell.abc[1], 9, 4) + fmt_f(cell.abc[2], 9, 4));

  fast_fourier::complex_box box;
  try {
    box = fast_fourier::complex_box(nx, ny, nz);
  } catch (const std::bad_alloc&) {
    shell::errorw(0, "ERROR OF ALLOCATION BEFORE FFT");
  }
  double sum = 0.0;
  // g_max starts at the most negative double. numeric_limits::min() would be the smallest positive
  // one and would hide the maximum of a grid with negative values only.
  double g_min = std::numeric_limits<double>::max(), g_max = -g_min;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Values are rounded to single precision before anything uses them, so the sum and the
        // extremes describe exactly what is transformed. The map counts nodes from 1, the box from
        // 0.
        const double v = static_cast<float>(map_::value(m, i + 1, j + 1, k + 1));
        box.at(i, j, k) = v;
        sum += v;
        g_min = std::min(g_min, v);
        g_max = std::max(g_max, v);
      }
  filemodule::write_line(Stream::check, " starting FFT operation ");
  fast_fourier::complex_box F;
  try {
    F = fast_fourier::fft3d(std::move(box), true);  // the box is not needed after
  } catch (const std::bad_alloc&) {
    shell::errorw(0, "ERROR OF ALLOCATION FOR FFT");
  }
  filemodule::write_line(Stream::check, " FFT operation done ");
  // Cube values are per cubic bohr; X-PLOR values are per cubic Angstrom already.
  const double to_angstrom = format == GridFormat::cube ? per_cubic_bohr : 1.0;
  // The volume over sqrt(N) leads to the V / N of a plain integral only if the transform itself
  // supplies the other 1 / sqrt(N). A change of its normalisation must be matched here.
  const double scale = cell.volume * (1.0 / sqrt_n) * to_angstrom;
  double f_max = -std::numeric_limits<double>::max();
  for (auto& f : F.values) {
    f *= scale;
    f_max = std::max(f_max, std::abs(f));
  }

  const FftOutput output = ask_fft_output();
  const std::array<double, 1> d_lim{output.d_lim};
  const std::string& chosen = output.layout;
  if (chosen == "FP")
    filemodule::write_line(unit, "!   h    k    l    sinTh/L      FA         FB       Fnorm     PHI ");
  else if (chosen == "FOUR")
    filemodule::write_line(unit, "!   h    k    l    sinTh/L  Fnorm    0.     PHI ");
  else
    filemodule::write_line(unit, "!   h    k    l   Fnorm sigmaF Free sinTh/L   PHI ");

  // How far the nodes carry the structure factors of the map's density: the reflections written beyond.
  const std::string kind = grids::density_kind_of_title(m.file_title);
  const double spacing = node_spacing(m, format);
  // An unknown kind also gets a limit; carried_line words that case differently through
  // within_accuracy.
  const reflections::CarriedResolution carried =
      reflections::carried_resolution(reflections::map_density_of_kind(kind), spacing);
  long long beyond = 0;
  double s_top = 0.0;

  long long written = 0;
  std::array<int, 3> at_max{};
  for (int p = 1; p <= nx; ++p)
    for (int q = 1; q <= ny; ++q)
      for (int r = 1; r <= nz; ++r) {
        const int h = nposneg(p, nx), k = nposneg(q, ny), l = nposneg(r, nz);
        const std::complex<double> f = F.at(p - 1, q - 1, r - 1);
        // The exact comparison works because f_max was taken from these same stored values after
        // scaling. It comes before the resolution test, so the maximum may be a reflection that is
        // not listed; among equal magnitudes the last one visited is named.
        if (std::abs(f) == f_max) at_max = {h, k, l};
        const double s = sin_theta_over_lambda(cell, h, k, l);
        // s = 1 / (2 d), so d * s < 0.5 keeps spacings above the limit: d = 1.0 keeps s below 0.5,
        // and d = 0 keeps every finite s. The negated form also skips a NaN.
        if (!(d_lim[0] * s < 0.5)) continue;
        double amplitude = 0.0, phase = 0.0;
        reflections::phase_db(f.real(), f.imag(), amplitude, phase);
        const std::string hkl = fmt_i(h, 5) + fmt_i(k, 5) + fmt_i(l, 5);
        if (chosen == "FP")
          filemodule::write_line(unit, hkl + fmt_f(s, 8, 2) + fmt_f(f.real(), 12, 5) +
                                           fmt_f(f.imag(), 12, 5) + fmt_f(amplitude, 12, 5) +
                                           fmt_f(phase, 9, 3));
        else if (chosen == "FOUR")
          filemodule::write_line(unit, hkl + fmt_f(s, 8, 2) + fmt_f(amplitude, 12, 5) +
                                           fortran::fmt_a("0.", 5) + fmt_f(phase, 10, 4));
        else
          filemodule::write_line(unit, hkl + fmt_f(amplitude, 12, 5) + fortran::fmt_a("1.", 3) + fmt_i(0, 2) +
                                           fmt_f(s, 8, 3) + fmt_f(phase, 9, 3));
        ++written;
        // With a carried limit of 0, each listed reflection with s above 0 counts as beyond, while
        // F(000), at s = 0, does not.
        if (s > carried.s) ++beyond;
        s_top = std::max(s_top, s);
      }
  // The list is complete here; what follows goes to the console, check and report streams, and
  // unit must not be written again.
  filemodule::close_unit(unit);

  const Stream con = Stream::console;
  filemodule::write_line(con, " number of reflections written:" + fmt_i(written, 8));
  // These are the ends of the range nposneg can give, -4 and 3 for 8 nodes, -2 and 2 for 5. They
  // describe the grid, whatever the resolution limit left out.
  filemodule::write_line(con, " min & max H K L values =" + fmt_i(-(nx / 2), 6) + fmt_i(-(ny / 2), 6) +
                                  fmt_i(-(nz / 2), 6) + fmt_i((nx - 1) / 2, 6) + fmt_i((ny - 1) / 2, 6) +
                                  fmt_i((nz - 1) / 2, 6));
  filemodule::write_line(con, " max |Fhkl| value =" + fmt_f(f_max, 10, 4) + "    at:" + fmt_i(at_max[0], 5) +
                                  fmt_i(at_max[1], 5) + fmt_i(at_max[2], 5));
  filemodule::write_line(con, " min & max grid values =" + fmt_f(g_min, 12, 6) + fmt_f(g_max, 12, 6));
  filemodule::write_line(con, " volume(A^3): NX NY NZ " + fmt_f(cell.volume, 10, 4) + fmt_i(nx, 4) +
                                  fmt_i(ny, 4) + fmt_i(nz, 4) + "  NX*NY*NZ" + fmt_i(n_points, 12));
  // Dividing by one count after another stays in double and never forms the int product. The
  // result should agree with F(000) up to rounding, which makes it a check on the transform's
  // scale.
  filemodule::write_line(
      con, " Integration of grid over volume" + fmt_f(sum * cell.volume / nx / ny / nz * to_angstrom, 10, 4));
  // Position (0, 0, 0) of the box is h = k = l = 0. Its real part is enough, since a sum of real
  // values has no imaginary part.
  judge_grid_f000(m, format, file, F.at(0, 0, 0).real());
  if (beyond > 0) {
    const std::string line = carried_line(kind, spacing, carried, beyond, written, s_top);
    filemodule::write_line(con, line);
    filemodule::write_line(Stream::report, line);
  }
  for (Stream s : {msg, Stream::check})
    filemodule::write_line(s, "3D grid fast fourier transform  finished ");
  filemodule::flush(Stream::check);
}

}  // namespace gridtools
