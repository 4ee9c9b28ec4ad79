// The 3D map record: life of the record, file-kind dispatch, cell and orientation, interpolation.
#include "grids/map3d.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "grids/cube_file.hpp"       // for get_cube_info, read_cube_grid, write_cube_grid
#include "grids/xplor_file.hpp"      // for get_xplor_info, read_xplor_grid, write_xplor_grid
#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f, fmt_e
#include "lib/matrix_inverse.hpp"    // for determ_n_real8
#include "lib/overflow_figures.hpp"  // for figure_e: statistics figures that stay readable
#include "lib/text_routines.hpp"     // for trim_right
#include "model/cellmodule.hpp"      // for get_cell_volume
#include "shell/errors.hpp"          // for errorw
#include "shell/filemodule.hpp"      // for unit_file
#include "shell/matrix_listing.hpp"  // for write_mat_real8
#include "shell/reader_place.hpp"    // for the file, line and field of a failure
#include "shell/writers.hpp"         // for console, write_line

namespace map_ {

using filemodule::Stream;

namespace {

using filemodule::console;

// Empty text counts as blank too, since the search then finds nothing. Only spaces are skipped, so
// a tab makes the text non-blank.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

}  // namespace

// Compares the product of the sizes with the bytes left after the current read position, then puts
// the position back so the caller reads on from the same place. A zero or negative size makes the
// product 0, which passes here; create_map later turns such a size into 0.
void check_counts_fit(const std::array<int, 3>& nbox, std::istream& in, std::string_view file_name, long line,
                      std::string_view field) {
  // Floating point, because three large int sizes multiplied as integers could wrap to a small
  // number and pass the test.
  long double wanted = 1.0L;
  for (int e : nbox) wanted *= static_cast<long double>(std::max(e, 0));
  const auto here = in.tellg();
  // A stream that cannot tell its position, such as a pipe, gives no length to compare with, so
  // the sizes are accepted unchecked.
  if (here < 0) return;
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(here);
  if (end < here) return;
  // The extra 1 allows for a last value with no separator after it and for the halving. With 100
  // bytes left the room is 51: sizes 5 5 2 (50 values) pass, 4 4 4 (64 values) end the run.
  const long double room = static_cast<long double>(end - here) / 2.0L + 1.0L;
  if (wanted > room)
    shell::errorw(
        0, "invalid grid sizes in file: " + std::string(file_name),
        " sizes " + std::to_string(nbox[0]) + " " + std::to_string(nbox[1]) + " " + std::to_string(nbox[2]),
        " more values than the file holds; " + shell::reader_place(file_name, line, field));
}

void create_map(map& m, const std::array<int, 3>& nbox, std::string_view name) {
  if (m.associated) {
    // The old array is given up before the new one is requested, so that two large grids need not
    // be in memory together. A blank name only silences the console notes.
    m.grid.clear();
    m.grid.shrink_to_fit();
    m.associated = false;
    if (!blank(name)) {
      console("");
      console(std::string(name) + " exists already");
      console("");
    }
  }
  std::size_t n = 1;
  // A negative size counts as 0, which leaves an empty grid that is still marked as associated.
  for (int e : nbox) n *= static_cast<std::size_t>(std::max(e, 0));
  try {
    m.grid.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    if (!blank(name)) {
      console("");
      console("Cannot allocate : " + std::string(name));
      console("");
    }
    shell::errorw(0, "Cannot allocate map%grid in Create_Map");
  }
  // Must be set before initialize_map, which ends the run on a record that is not associated.
  m.associated = true;
  initialize_map(m, {std::max(nbox[0], 0), std::max(nbox[1], 0), std::max(nbox[2], 0)});
}

// Resets the record around an array that already exists; the array is filled, not resized, so nbox
// must match the size it was made with. origin and read_from are left as they were.
void initialize_map(map& m, const std::array<int, 3>& nbox) {
  if (!m.associated) shell::errorw(0, "map_grid not associated");
  std::fill(m.grid.begin(), m.grid.end(), 0.0);
  m.title = std::string(128, ' ');
  m.file_title.clear();
  m.nbox = nbox;
  m.ncell = {0, 0, 0};
  m.mcell = {};
  m.orient = {};
  m.average = 0.0;
  m.std_dev = 0.0;
  m.elem_volume = 0.0;
  m.conv_factor = 1.0;
}

// Releases only the value array: title, sizes and cell stay in the record. A second call finds
// associated false and just prints the console lines.
void destroy_map(map& m, std::string_view name) {
  if (m.associated) {
    m.grid.clear();
    m.grid.shrink_to_fit();
    m.associated = false;
    return;
  }
  console("");
  console("Why should I nullify this unassociated pointer?");
  console("");
  console(name);
}

void read_3dmap(Stream unit, map& m, molecule_module::molecule& mol, int verbose, Stream msg,
                std::string_view kind, std::string_view file_name) {
  const std::string k(kind.substr(0, std::min<std::size_t>(4, kind.size())));
  // Recorded before the readers run and for an unknown kind too. initialize_map does not touch it,
  // so creating the record during the read does not lose it.
  m.read_from = filemodule::unit_file(unit);
  if (k == "xplo" || k == "XPLO") {
    get_xplor_info(unit, m, verbose, msg);
    read_xplor_grid(unit, m, verbose, msg);
  } else if (k == "cube" || k == "CUBE") {
    get_cube_info(unit, m, mol, verbose, msg, file_name);
    read_cube_grid(unit, m, verbose, msg, file_name);
    // The rows of orient are the grid steps, so their determinant is the volume of one grid
    // element. It is taken after the readers because initialize_map sets both orient and
    // elem_volume to zero.
    m.elem_volume = determinant::determ_n_real8(3, m.orient);
  }
}

void write_3dmap(Stream unit, map& m, molecule_module::molecule& mol, int verbose, std::string_view kind) {
  const std::string k(kind.substr(0, std::min<std::size_t>(4, kind.size())));
  if (k == "xplo" || k == "XPLO") {
    write_xplor_grid(unit, m);
  } else if (k == "cube" || k == "CUBE") {
    write_cube_grid(unit, m, mol, verbose, Stream::report);
  }
}

// An axis with a single point has no extent; its cell edge is then taken as one step, so that the
// cell stays a cell and the orientation can be rebuilt from it.
void do_cell_from_mat(map& m) {
  std::array<Vec3, 3> edge{};
  std::array<double, 3> length{};
  for (int i = 0; i < 3; ++i) {
    // ncell is used as a number of points here, so an edge spans one step fewer: 11 points at a
    // step of 0.2 give an edge of 2.0.
    const double n = std::max(m.ncell[i] - 1, 1);
    for (int c = 0; c < 3; ++c) edge[i][c] = n * m.orient[i][c];
    length[i] = std::sqrt(dot(edge[i], edge[i]));
  }
  const double to_degrees = 180.0 * 0.3183098861837907;
  auto angle = [&](int p, int q) {
    const double d = length[p] * length[q];
    // A zero-length edge has no direction; 90 degrees avoids dividing by zero.
    if (d == 0.0) return 90.0;
    // Rounding can push the cosine of nearly parallel edges just past 1, where acos would give
    // NaN.
    return std::acos(std::clamp(dot(edge[p], edge[q]) / d, -1.0, 1.0)) * to_degrees;
  };
  // Each angle lies between the two other edges: alpha between b and c, beta between a and c,
  // gamma between a and b.
  m.mcell = {length[0], length[1], length[2], angle(1, 2), angle(0, 2), angle(0, 1)};
}

// Builds the cell in a fixed frame, with b along y and a in the xy plane. Lengths and angles
// survive a round trip through do_cell_from_mat, but a grid turned in space does not get its old
// orient back. The divisions need nonzero a and b, and a gamma other than 0 or 180.
void do_mat_from_cell(map& m, Mat3& matrix) {
  matrix = {};
  m.orient = {};
  const double pi = 3.141592653589793;
  const double deg = pi * (1.0 / 180.0);
  const double a = m.mcell[0], b = m.mcell[1], c = m.mcell[2];
  const double ca = std::cos(m.mcell[3] * deg), cb = std::cos(m.mcell[4] * deg);
  const double cg = std::cos(m.mcell[5] * deg), sg = std::sin(m.mcell[5] * deg);
  const Vec3 angles{m.mcell[3], m.mcell[4], m.mcell[5]};
  const double volume = cellmodule::get_cell_volume({a, b, c}, angles);
  // columns: the cell vectors
  matrix[0][0] = a * sg;
  matrix[1][0] = a * cg;
  matrix[1][1] = b;
  // Follows from the dot products: c·b fixes the y part as c cos(alpha), and c·a then leaves this
  // x part.
  matrix[0][2] = c * (cb - ca * cg) / sg;
  matrix[1][2] = c * ca;
  // Volume over base area gives the height of c above the xy plane. A right-angled cell of 2, 3, 4
  // gives 24 / 6 = 4.
  matrix[2][2] = volume / (a * b * sg);
  std::array<double, 3> h{};
  // The reverse of the edge rule in do_cell_from_mat: an edge of 2.0 with 11 points gives a step
  // of 0.2, and a single point takes the whole edge as its step.
  for (int i = 0; i < 3; ++i) h[i] = m.mcell[i] / std::max(m.ncell[i] - 1, 1);
  const double step_volume = cellmodule::get_cell_volume({h[0], h[1], h[2]}, angles);
  // Steps are stored as rows here, while matrix holds the cell vectors as columns.
  m.orient[0] = {h[0] * sg, h[0] * cg, 0.0};
  m.orient[1] = {0.0, h[1], 0.0};
  m.orient[2] = {h[2] * (cb - ca * cg) / sg, h[2] * ca, step_volume / (h[0] * h[1] * sg)};
}

void dump_map(Stream unit, const map& m, std::string_view name) {
  using fortran::fmt_e;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const std::string dashes(49, '-');
  auto line = [&](std::string_view t) { filemodule::write_line(unit, t); };
  line("");
  line(dashes);
  line(" Printout of " + std::string(name) + " map informations");
  line(dashes);
  line("");
  line(" Map Title             =" + std::string(lib::trim_right(m.title)));
  line("");
  line(" Map nbox              =" + fmt_i(m.nbox[0], 5) + fmt_i(m.nbox[1], 5) + fmt_i(m.nbox[2], 5));
  line("");
  line(" Map origin            =" + fmt_f(m.origin[0], 5, 2) + fmt_f(m.origin[1], 5, 2) +
       fmt_f(m.origin[2], 5, 2));
  line("");
  line(" Map ncell             =" + fmt_i(m.ncell[0], 5) + fmt_i(m.ncell[1], 5) + fmt_i(m.ncell[2], 5));
  line("");
  std::string cell;
  for (double v : m.mcell) cell += fmt_f(v, 8, 4);
  line(" Map mcell             =" + cell);
  shell::write_mat_real8(unit, m.orient, "F9.6", "Map Orient matrix");
  // The extremes are searched for on each call, whereas average and std_dev are printed as stored
  // and stay 0 until something sets them. An empty grid prints zeros for the extremes and the
  // first and last element.
  double vmax = 0.0, vmin = 0.0;
  if (!m.grid.empty()) {
    vmax = *std::max_element(m.grid.begin(), m.grid.end());
    vmin = *std::min_element(m.grid.begin(), m.grid.end());
  }
  line(" Map average           =" + lib::figure_e(m.average, 14, 6));
  const double first = m.grid.empty() ? 0.0 : m.grid.front();
  const double last = m.grid.empty() ? 0.0 : m.grid.back();
  for (const auto& [label, v] : {std::pair<const char*, double>{" Map std dev           =", m.std_dev},
                                 {" Map max val           =", vmax},
                                 {" Map min val           =", vmin},
                                 {" Map conv. factor      =", m.conv_factor},
                                 {" Map elementary volume =", m.elem_volume},
                                 {" First element in grid =", first},
                                 {" Last  element in grid =", last}}) {
    line("");
    line(std::string(label) + lib::figure_e(v, 14, 6));
  }
  if (lib::overflowed(m.average) || lib::overflowed(m.std_dev)) line(lib::overflow_note());
}

double density(const Vec3& g, const map& m) {
  std::array<std::array<int, 4>, 3> node{};
  std::array<std::array<double, 4>, 3> weight{};
  for (int axis = 0; axis < 3; ++axis) {
    const int base = static_cast<int>(g[axis]);  // toward zero
    // Four neighbouring nodes, two on each side of a point inside the grid: g = 2.5 gives base 2
    // and nodes 1, 2, 3, 4.
    for (int n = 0; n < 4; ++n) node[axis][n] = base - 1 + n;
    for (int n = 0; n < 4; ++n) {
      // Lagrange weight of node n: 1 at its own node and 0 at the other three, so a grid point
      // returns its stored value. For g = 2.5 the weights are -1/16, 9/16, 9/16, -1/16.
      double w = 1.0;
      for (int o = 0; o < 4; ++o)
        if (o != n) w *= (g[axis] - node[axis][o]) / (node[axis][n] - node[axis][o]);
      weight[axis][n] = w;
    }
  }
  // Only the lookup index is clamped; the weights keep the unclamped nodes, which stay distinct so
  // that no divisor is zero. At g = 1.5, node 0 reads point 1, whose total weight becomes -1/16 +
  // 9/16 = 1/2.
  auto clamp_index = [&](int i, int axis) { return std::clamp(i, 1, std::max(m.nbox[axis], 1)); };
  double sum = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        sum += weight[0][a] * weight[1][b] * weight[2][c] *
               value(m, clamp_index(node[0][a], 0), clamp_index(node[1][b], 1), clamp_index(node[2][c], 2));
  return sum;
}

Vec3 orth2grid(const Mat3& o2f, const map& m, const Vec3& r) {
  Vec3 g{};
  for (int i = 0; i < 3; ++i) {
    const double frac = o2f[i][0] * r[0] + o2f[i][1] * r[1] + o2f[i][2] * r[2];
    g[i] = frac * m.ncell[i] - m.origin[i];
  }
  return g;
}

Vec3 grid2orth(const Mat3& f2o, const map& m, const Vec3& g) {
  Vec3 u{};
  // Grid positions count from 1, so g = 1 lands on the origin itself: origin -5 with ncell 50
  // gives the fraction -0.1. ncell must be nonzero on every axis, and initialize_map leaves it at
  // 0.
  for (int i = 0; i < 3; ++i) u[i] = (m.origin[i] + g[i] - 1.0) / m.ncell[i];
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = f2o[i][0] * u[0] + f2o[i][1] * u[1] + f2o[i][2] * u[2];
  return r;
}

}  // namespace map_
