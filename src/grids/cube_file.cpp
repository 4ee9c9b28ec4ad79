// The Gaussian cube file: writers of 3D grids and plane stacks, and the reader into a 3D map record.
#include "grids/cube_file.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "atomtypes/chemtypes.hpp"   // for get_z_atomic_1
#include "grids/grid_file_io.hpp"    // for bohr, per_bohr, close_checked, WordSource
#include "grids/output_file.hpp"     // for chooseoutputfile
#include "lib/failure.hpp"           // for Failure: a singular cell
#include "lib/fixed_fields.hpp"      // for put_e, put_e3: the values
#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f, parse_real
#include "lib/matrix_inverse.hpp"    // for inverse_matrice3_3
#include "lib/overflow_figures.hpp"  // for figure_f: statistics figures that stay readable
#include "model/atome_module.hpp"    // for initialize_atomtype
#include "model/cellmodule.hpp"      // for get_cell_volume
#include "shell/calcul_option.hpp"   // for property_code, DENSTYPE, potyp
#include "shell/data_files.hpp"      // for parfile_name, hklfile_name
#include "shell/errors.hpp"          // for errorw, erralloc
#include "shell/filemodule.hpp"      // for the file table
#include "shell/gridmodule.hpp"      // for the current grid and its listed items
#include "shell/reader_place.hpp"    // for the file, line and field of a failure
#include "shell/run_mode.hpp"        // for notes_stream
#include "shell/writers.hpp"         // for check, write_line

namespace grids {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Mat3;
using lib::Vec3;
namespace io = fileio;

namespace {

using filemodule::check;

// Turns density grids into Gaussian cube text and reads such text back into a map record with its
// molecule. The writers choose a title by property code, and that choice also fixes the power of
// bohr by which the values are scaled; lengths held in Angstrom are converted on the way out. In
// memory x runs fastest, while in the text z does, so both directions reorder the values. For
// reading, get_cube_info must come first: it sizes the map and leaves the stream at the first
// value, where read_cube_grid goes on.
std::string fields_f(const Vec3& v, int w, int d) {
  return fmt_f(v[0], w, d) + fmt_f(v[1], w, d) + fmt_f(v[2], w, d);
}

// Title line 2: the parameters file, the bohr length, and the reflections of a Fourier map.
std::string title_line2(std::string_view par_file_name, std::string_view refl_file_name, bool fourier) {
  // The bohr length is written into the title with six decimals, so whoever reads the cube can see
  // which factor turned Angstrom into the lengths of the header.
  std::string line = io::trim(par_file_name) + "      coordinates in Bohr=" + fmt_f(io::bohr, 9, 6) + " A";
  line = io::fit(line, 300);
  // The line is trimmed before the reflections file is added, otherwise the padding up to 300
  // characters would push that name out of the fitted line.
  if (fourier) line = io::fit(io::trim(line) + "  &  " + io::trim(refl_file_name), 300);
  return io::trim(line);
}

// Keeps the title and the scaling together, so the unit announced in the text and the factor
// applied to the values cannot be chosen apart. `power` goes to io::bohr_power; it stays 0 for
// quantities whose title names no unit.
struct CubeTitle {
  std::string text;
  int power = 0;
};

// The code is compared as four characters, padded with blanks, hence "W   ". The power follows the
// bohr exponent in the title: 3 for e/Bohr^3, 4 for the gradient, 5 for the Laplacian, 1 for the
// potential. For the two mask codes a shape title, when there is one, replaces the van der Waals
// wording.
CubeTitle grid_title(std::string_view code, std::string_view density_kind) {
  const std::string c = io::code4(code);
  const auto& opt = calcul_option::state;
  CubeTitle t;
  if (c == "W   ") {
    const std::string shape = io::shape_mask_title();
    t.text = shape.empty() ? "-- distance to Atoms / van der Waals radii" : "-- " + shape;
  } else if (c == "M   ") {
    const std::string shape = io::shape_mask_title();
    t.text = shape.empty() ? "-- Mask around van der Waals surface --" : "-- " + shape;
  } else if (c == "D   ") {
    // The words before the kind take 19 characters, so 61 characters of kind already fill the 80
    // to which the title is fitted below; a kind that long leaves no room for the unit.
    const std::string kind(density_kind.substr(0, std::min<std::size_t>(61, density_kind.size())));
    t = {"-- Static Density  " + kind + "   (e/" + "Bohr" + "^3)", 3};
  } else if (c == "G   ") {
    t = {std::string("-- Gradient of Total Electron Density  (10e/") + "Bohr" + "^4) :", 4};
  } else if (c == "L   ") {
    t = {std::string("-- Laplacian of Total Electron Density  (100e/") + "Bohr" + "^5 :", 5};
  } else if (c == "V   ") {
    t = {io::fit(opt.potyp, 3) + " -- Electrostatic Potential  (e/" + "Bohr" + ")", 1};
  } else if (c == "F   ") {
    t = {std::string("-- Fourier Density (e/") + "Bohr" + "^3)", 3};
  } else {
    t.text = "cube Map written by Qubrex ----";
  }
  t.text = io::trim(io::fit(t.text, 80));
  return t;
}

// The counterpart of grid_title for plane stacks, with fewer cases: codes other than W, D and F
// get the general title and power 0. The density kind comes from the option state here, cut to
// four characters, and not from an argument as in grid_title.
CubeTitle plane_title(std::string_view code) {
  const std::string c = io::code4(code);
  CubeTitle t;
  if (c == "W   ") {
    const std::string shape = io::shape_mask_title();
    t.text = shape.empty() ? "-- shortest distance to atoms / van der Waals radii:" : "-- " + shape;
  } else if (c == "D   ") {
    t = {"-- Static Density  " + io::fit(calcul_option::state.DENSTYPE, 4) + "   (e/" + "Bohr" + "^3)", 3};
  } else if (c == "F   ") {
    t = {std::string("-- Fourier Density (e/") + "B" + "^3) ", 3};
  } else {
    t.text = "PLan to CUbe Map written by Qubrex ----";
  }
  t.text = io::trim(io::fit(t.text, 80));
  return t;
}

}  // namespace

// Writes one value at `out` and returns the position just after it; no terminating zero is added
// here, so callers must use the returned end. `out` needs room for cube_value_width characters.
// The test looks four characters back from the end: E+05 has its E there, while a three-digit
// exponent such as -119 has its sign there.
char* put_cube_value(char* out, double v) {
  char* end = fortran::put_e(out, v, cube_value_width, 5);
  // A finite value's field is asterisks, or ends in E+xx, or in +xxx when the exponent has three
  // digits: only that last form is rewritten.
  const bool three_digit_exponent = end[-4] != 'E' && out[0] != '*' && std::isfinite(v);
  // The field is written again over the first one with one decimal less, which makes room for the
  // exponent letter in the same width. For 1.5e-120 the first form ends in -119 without an E.
  if (three_digit_exponent) end = fortran::put_e3(out, v, cube_value_width, 4);
  return end;
}

// The string is built from the two pointers, begin and end, because the field is not relied on to
// end in a zero character.
std::string cube_value(double v) {
  char field[cube_value_width];
  return std::string(field, put_cube_value(field, v));
}

// A cell whose three lengths are all zero gives volume 0 without calling get_cell_volume. One zero
// length among the three does not take this way out.
double cellvolume(const Cell& cell) {
  if (std::sqrt(cell[0] * cell[0] + cell[1] * cell[1] + cell[2] * cell[2]) == 0.0) return 0.0;
  return cellmodule::get_cell_volume({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]});
}

// Builds f2o, which takes fractions of the cell to Cartesian coordinates with a along x and b in
// the xy plane, then the step vector of each grid axis. The cell lengths and the sine of the third
// angle are divisors, so none of them may be zero. The results stay in the unit of the cell
// lengths; the caller converts them to bohr.
void get_matrix_header(const Cell& cell, const Vec3& steps, Mat3& axes, Mat3& f2o) {
  axes = {};
  f2o = {};
  const double pi = 3.141592653589793;
  const double deg = pi * (1.0 / 180.0);
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * deg), cb = std::cos(cell[4] * deg);
  const double cg = std::cos(cell[5] * deg), sg = std::sin(cell[5] * deg);
  const double volume = cellvolume(cell);
  f2o[0][0] = a;
  f2o[0][1] = b * cg;
  f2o[1][1] = b * sg;
  f2o[0][2] = c * cb;
  f2o[1][2] = c * (ca - cb * cg) / sg;
  // Volume over base area gives the height of the cell above the ab plane. With right angles and
  // lengths 10, 12 and 8 this is 960 / 120 = 8, the length of c itself.
  f2o[2][2] = volume / (a * b * sg);
  // Column i of f2o is cell axis i, and it becomes row i of `axes`, scaled by the share of the
  // axis that one step covers. A step of 0.1 along an axis of 10 takes 0.01 of that column, so
  // along x the row is (0.1, 0, 0).
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 3; ++r) axes[i][r] = steps[i] / cell[i] * f2o[r][i];
}

// The caller opens `unit`; it is closed here and the outcome of closing is returned. `atoms` must
// hold at least `natoms` entries and `values` nx*ny*nz numbers, x running fastest, since both are
// indexed without a check. The order of writing is fixed by the format: two title lines, atom
// count with origin, three axes, atoms, values.
filemodule::FileOutcome writgridcube(Stream unit, std::string_view property_code,
                                     std::string_view density_kind, std::string_view par_file_name,
                                     std::string_view refl_file_name, const Vec3& steps, const Vec3& origin,
                                     int nx, int ny, int nz, std::span<const double> values, const Cell& cell,
                                     int natoms, std::span<const grid_atom> atoms) {
  check("start writegridcube");
  const Stream msg = filemodule::notes_stream();
  const bool fourier = io::code4(property_code) == "F   ";
  const std::string line2 = title_line2(par_file_name, refl_file_name, fourier);
  const CubeTitle title = grid_title(property_code, density_kind);
  check("write .cube title  ");
  filemodule::write_line(unit, title.text);
  filemodule::write_line(unit, line2);

  Mat3 axes, f2o;
  get_matrix_header(cell, steps, axes, f2o);
  const Vec3 u{origin[0] / cell[0], origin[1] / cell[1], origin[2] / cell[2]};
  Vec3 cart_origin{};
  for (int r = 0; r < 3; ++r) cart_origin[r] = f2o[r][0] * u[0] + f2o[r][1] * u[1] + f2o[r][2] * u[2];
  check("get fract2orth and orth2fract matrix");
  check(" NX NY NZ" + fmt_i(nx, 6) + fmt_i(ny, 6) + fmt_i(nz, 6));
  std::string cell_text;
  for (double v : cell) cell_text += fmt_f(v, 9, 3);
  check(" cell" + cell_text);
  check("done fract2orth and orth2fract matrix");

  const std::array<int, 3> counts{nx, ny, nz};
  filemodule::write_line(unit, fmt_i(natoms, 5) + fields_f(cart_origin, 12, 6));
  for (int i = 0; i < 3; ++i) {
    // `axes` itself stays in Angstrom, because the check lines below print it so; only the copy
    // written to the cube is converted. A step of 0.1 Angstrom is written as 0.188973.
    const Vec3 step{axes[i][0] * io::per_bohr, axes[i][1] * io::per_bohr, axes[i][2] * io::per_bohr};
    filemodule::write_line(unit, fmt_i(counts[i], 5) + fields_f(step, 12, 6));
  }
  check("Bohr = " + fmt_f(io::bohr, 12, 6));
  for (int i = 0; i < 3; ++i) check(fmt_i(counts[i], 5) + fields_f(axes[i], 12, 6));
  check("f2ocube:");
  for (int r = 0; r < 3; ++r) check(fields_f(f2o[r], 12, 6));

  // With the kind "MAN" the atom positions are written exactly as they stand in `atoms`. For other
  // kinds they are taken as fractions of the cell, turned into Cartesian coordinates by f2o and
  // then into bohr.
  const bool read_back = io::trim(density_kind) == "MAN";
  for (int n = 0; n < natoms; ++n) {
    const grid_atom& at = atoms[static_cast<std::size_t>(n)];
    Vec3 p = at.xyz;
    if (!read_back) {
      Vec3 c{};
      for (int r = 0; r < 3; ++r)
        c[r] = (f2o[r][0] * p[0] + f2o[r][1] * p[1] + f2o[r][2] * p[2]) * io::per_bohr;
      p = c;
    }
    filemodule::write_line(unit, fmt_i(at.Z, 5) + fmt_f(at.Z, 12, 6) + fields_f(p, 12, 6));
  }

  const std::string counts_text = fmt_i(nx, 6) + fmt_i(ny, 6) + fmt_i(nz, 6);
  filemodule::write_line(msg, " writing grid cube:  NX*NY*NZ=" + counts_text);
  check(" writing grid cube:  NX*NY*NZ=" + counts_text);
  const double scale = io::bohr_power(title.power);
  // Negative counts are raised to 0 before the cast, as a cast of -1 to an unsigned size would ask
  // for an enormous number of columns.
  const auto nxs = static_cast<std::size_t>(std::max(nx, 0)), nys = static_cast<std::size_t>(std::max(ny, 0));
  const auto nzs = static_cast<std::size_t>(std::max(nz, 0));
  // Column c = i * ny + j holds the values along z of node (i, j).
  io::write_columns(
      unit, nxs * nys, nzs, 6, cube_value_width,
      [&](std::size_t c, double* out) {
        // With ny = 4, column 6 is node i = 1, j = 2. The divisor is kept at 1 or more so that an
        // empty y axis does not divide by zero.
        const std::size_t i = c / std::max<std::size_t>(nys, 1), j = c % std::max<std::size_t>(nys, 1);
        // Steps through memory by nx*ny, since z is the slowest index there and the fastest in the
        // cube. For nx = 3, ny = 4 and node (1, 2), k = 1 reads values[1 + 3 * (2 + 4)] =
        // values[19].
        for (std::size_t k = 0; k < nzs; ++k) out[k] = values[i + nxs * (j + nys * k)] * scale;
      },
      put_cube_value);
  filemodule::write_line(unit, "      ");
  const filemodule::FileOutcome closed = io::close_checked(unit, "cube file");
  filemodule::write_line(msg, "  Grid cube is written  ");
  check("end writegridcube");
  return closed;
}

// Works on the current grid of gridmodule and takes no arguments. The file name is stored in the
// grid state first and chooseoutputfile is called next; only then is anything written to
// io::grid_unit, so this order must be kept.
void writegridpl2cu() {
  check("writegridpl2cu");
  const Stream msg = filemodule::notes_stream();
  auto& fm = filemodule::state;
  const auto& g = gridmodule::state;
  gridmodule::state.gridfile_name = io::trim(fm.workdir) + "gridmap.cube";
  outputfile::chooseoutputfile({g.nx, g.ny, g.nz, cube_value_width});
  const Stream unit = io::grid_unit;

  const bool fourier = io::code4(calcul_option::state.property_code) == "F   ";
  const std::string line2 =
      title_line2(data_files::state.parfile_name, data_files::state.hklfile_name, fourier);
  const CubeTitle title = plane_title(calcul_option::state.property_code);
  filemodule::write_line(unit, title.text);
  filemodule::write_line(unit, line2);
  // The origin is written as zero, and the atom positions are therefore taken relative to `lower`
  // before they are converted to bohr.
  filemodule::write_line(unit, fmt_i(g.natoms_plane, 5) + fields_f(Vec3{0.0, 0.0, 0.0}, 12, 6));
  const std::array<int, 3> counts{g.nx, g.ny, g.nz};
  for (int i = 0; i < 3; ++i) {
    Vec3 step{};
    // Only component i is set: the three axes of a plane stack are written as perpendicular
    // vectors along x, y and z, unlike the cell axes in writgridcube.
    step[i] = g.grid_step[i] * io::per_bohr;
    filemodule::write_line(unit, fmt_i(counts[i], 5) + fields_f(step, 12, 6));
  }
  const Vec3 lower{g.grid_lim[1][0], -g.grid_lim[0][1], g.grid_lim[2][0]};
  // Limits the loop to the entries ATOMGRID really has. LATCHEM may be shorter still, and an atom
  // beyond its end is looked up with a blank symbol.
  const int listed = std::min<int>(g.natoms_plane, static_cast<int>(g.ATOMGRID.size()));
  for (int n = 0; n < listed; ++n) {
    const std::string chem =
        static_cast<std::size_t>(n) < g.LATCHEM.size() ? g.LATCHEM[static_cast<std::size_t>(n)] : "    ";
    const int z = atomchemtype::get_z_atomic_1(io::fit(chem, 4));
    const Vec3& p = g.ATOMGRID[static_cast<std::size_t>(n)];
    const Vec3 b{(p[0] - lower[0]) * io::per_bohr, (p[1] - lower[1]) * io::per_bohr,
                 (p[2] - lower[2]) * io::per_bohr};
    filemodule::write_line(unit, fmt_i(z, 5) + fmt_f(z, 12, 6) + fields_f(b, 12, 6));
  }
  const double scale = io::bohr_power(title.power);
  std::vector<double> column(static_cast<std::size_t>(std::max(g.nz, 0)));
  for (int i = 1; i <= g.nx; ++i)
    for (int j = 1; j <= g.ny; ++j) {
      // gridvalue counts its indices from 1, the column from 0. One buffer of nz values is filled
      // again for every (i, j).
      for (int k = 1; k <= g.nz; ++k)
        column[static_cast<std::size_t>(k - 1)] = gridmodule::gridvalue(i, j, k) * scale;
      io::write_values_lines(unit, column.data(), column.size(), 6, cube_value_width, put_cube_value);
      // A column that fills its last line exactly is followed by an empty line: nz = 12 gives two
      // lines of six and a blank one, nz = 10 gives lines of six and four and no blank. A reader
      // that splits words, as read_cube_grid does, does not notice it.
      if (!column.empty() && column.size() % 6 == 0) filemodule::write_line(unit, "");
    }
  filemodule::write_line(unit, " ");
  io::close_checked(unit, "cube file");
  filemodule::write_line(msg, "  Grid plan to cube is written  ");
  check("end writegridpl2cu");
}

}  // namespace grids

namespace map_ {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = grids::fileio;

namespace {

bool read_text_line(Stream unit, std::string& line) {
  if (!io::read_grid_line(unit, line)) return false;
  return true;
}

// The charge is cut to a whole number before the lookup, so 6.9 still gives "C". A charge outside
// the seven listed ones, 0 included, gives "X".
std::string atom_name_of_charge(double charge) {
  switch (static_cast<int>(charge)) {
    case 1:
      return "H";
    case 6:
      return "C";
    case 7:
      return "N";
    case 8:
      return "O";
    case 15:
      return "P";
    case 16:
      return "S";
    case 35:
      return "Br";
    default:
      return "X";
  }
}

}  // namespace

// Reads everything that stands before the grid values, from the top of the stream, and replaces
// whatever `mol` held. The stream is left just after the header. The code after each test uses the
// parsed result at once, for example head->values, so it depends on errorw not returning when
// called with 0.
void get_cube_info(Stream unit, map& m, molecule_module::molecule& mol, int verbose, Stream msg,
                   std::string_view file_name) {
  mol = molecule_module::molecule{};
  filemodule::FileStream& f = filemodule::unit(unit);
  // The state is cleared before the seek because seekg does nothing on a stream whose earlier read
  // has failed.
  f.clear();
  f.seekg(0);
  const std::string name = io::trim(file_name);
  const std::string prefix = "read_Map3D:  " + name;
  std::string line;
  std::string last;
  long line_number = 0;  // of the line last read
  auto next = [&](std::string& text) {
    if (!read_text_line(unit, text)) return false;
    ++line_number;
    return true;
  };
  // At the end of the file the missing line is named; a line that cannot be read is named itself.
  auto end_of_file = [&](std::string_view message, std::string_view field) {
    shell::errorw(0, last, prefix,
                  std::string(message) + "; " + shell::reader_place(name, line_number + 1, field));
  };
  auto unreadable = [&](std::string_view message, std::string_view field) {
    shell::errorw(0, std::string(message) + "; " + shell::reader_place(name, line_number, field), name,
                  io::trim(line));
  };

  if (!next(line)) end_of_file(" end of file in grid file while reading  title", "title");
  last = line;
  std::string title = io::trim(line);
  // The second title line is not stored in the map; it is read to move on, and kept in `last` for
  // a message. When it is absent the test below stops before trying to read again.
  const bool have_line2 = next(line);
  if (have_line2) last = line;
  if (!have_line2 || !next(line))
    end_of_file(" end of file in grid file while reading : no_atoms,orig.", "number of atoms and origin");
  last = line;
  const auto head = io::read_count_and_reals(line, 3);
  if (!head) unreadable(" error in reading no_atoms,orig. in grid file ", "number of atoms and origin");
  std::array<int, 3> n{};
  lib::Mat3 steps{};  // Angstrom
  for (int i = 0; i < 3; ++i) {
    const std::string field = "points and step of axis " + std::to_string(i + 1);
    if (!next(line)) end_of_file(" end of file in grid file while reading : map box orientation", field);
    last = line;
    const auto axis = io::read_count_and_reals(line, 3);
    if (!axis) unreadable(" error in reading map box orientation in grid file", field);
    // A negative count gives the step in Angstrom instead of bohr (the cube convention); no point at
    // all is no grid.
    if (axis->count == 0 || axis->count < -2147483647LL)
      unreadable(" error in reading map box orientation in grid file: no point along the axis", field);
    // A count of 40 with a step of 0.2 gives 40 points and 0.105835 Angstrom; a count of -40 gives
    // the same 40 points and keeps 0.2. The lower limit tested above makes sure that the negated
    // count still fits an int.
    n[i] = static_cast<int>(axis->count < 0 ? -axis->count : axis->count);
    const double to_angstrom = axis->count < 0 ? 1.0 : io::bohr;
    for (int c = 0; c < 3; ++c) steps[i][c] = to_angstrom * axis->values[static_cast<std::size_t>(c)];
  }
  // A negative atom count announces, after the atom lines, a line of orbital numbers (the orbital
  // convention of the cube format); the values are those of one orbital only when it names one.
  if (head->count < -1000000000LL || head->count > 1000000000LL)
    unreadable(" error in reading no_atoms,orig. in grid file ", "number of atoms and origin");
  // The limits just tested let the count be negated and stored as an int. A count of -3 means
  // three atom lines and then one line of orbital numbers.
  const bool orbitals = head->count < 0;
  const int natoms = static_cast<int>(orbitals ? -head->count : head->count);
  check_counts_fit(n, f, name, line_number, "numbers of points of the three axes (lines 4 to 6)");
  // Every atom line holds five numbers (at least ten characters with their separators): a count
  // beyond what the rest of the file holds is refused before the molecule is made for it.
  {
    // The position is saved and put back, since the atom lines are read from here on. The test is
    // skipped when the stream cannot tell its position, in which case tellg gives -1.
    const auto here = f.tellg();
    f.seekg(0, std::ios::end);
    const auto end = f.tellg();
    f.seekg(here);
    // The product is made in long long so that a large count cannot overflow. 500 atoms need at
    // least 5000 characters; with 3000 left they are refused.
    if (here >= 0 && end >= here && static_cast<long long>(natoms) * 10 > static_cast<long long>(end - here))
      shell::errorw(0,
                    " more atoms announced (" + std::to_string(natoms) + ") than the grid file holds; " +
                        shell::reader_place(name, 3, "number of atoms and origin"),
                    name, "");
  }
  create_map(m, n, "Cubemap");
  molecule_module::create_molecule(mol, natoms, 0, 0, 0);
  m.title = io::fit(title, 128);
  m.file_title = title;
  // Kept as it stands in the text, without conversion, while the steps in m.orient are in
  // Angstrom. write_cube_grid relies on this: it writes the origin unchanged and multiplies only
  // the steps by per_bohr.
  m.origin = {head->values[0], head->values[1], head->values[2]};
  m.nbox = n;
  m.ncell = n;
  m.orient = steps;
  // Step vectors that span no volume (parallel or zero) leave no cell, unless an axis has a single
  // point, whose step is never taken.
  const double volume = steps[0][0] * (steps[1][1] * steps[2][2] - steps[1][2] * steps[2][1]) -
                        steps[0][1] * (steps[1][0] * steps[2][2] - steps[1][2] * steps[2][0]) +
                        steps[0][2] * (steps[1][0] * steps[2][1] - steps[1][1] * steps[2][0]);
  // The comparison is negated so that a volume that is not a number, as overflowing products can
  // give, is refused together with zero.
  if (n[0] > 1 && n[1] > 1 && n[2] > 1 && !(std::abs(volume) > 0.0))
    shell::errorw(0,
                  " the three axes of the grid span no volume; " +
                      shell::reader_place(name, 6, "points and step of axes 1 to 3 (lines 4 to 6)"),
                  name, " the step vectors are parallel or zero");
  // The cell of the steps (its matrices are inverted): singular when the steps span no volume.
  try {
    do_cell_from_mat(m);
    mol.cell = {m.mcell[0], m.mcell[1], m.mcell[2]};
    mol.angles = {m.mcell[3], m.mcell[4], m.mcell[5]};
    molecule_module::set_matrix(mol);
    lib::Mat3 cell_matrix{}, inverse{};
    do_mat_from_cell(m, cell_matrix);
    // The inverse is not kept. The call is there for the Failure that a singular cell raises,
    // which the handler below turns into a message naming the axis lines.
    lib::inverse_matrice3_3(cell_matrix, inverse);
  } catch (const lib::Failure&) {
    shell::errorw(0,
                  " the three axes of the grid span no volume; " +
                      shell::reader_place(name, 6, "points and step of axes 1 to 3 (lines 4 to 6)"),
                  name, " the step vectors are parallel or zero");
  }

  for (int a = 0; a < natoms; ++a) {
    auto& atom = mol.atom[static_cast<std::size_t>(a)];
    atome_module::initialize_atomtype(atom);
    const std::string field = "atomic number, charge and position of atom " + std::to_string(a + 1);
    if (!next(line)) end_of_file(" end of file in grid file while reading : atoms coord.", field);
    last = line;
    const auto words = io::split_words(line);
    std::vector<double> v;
    // Reading stops at the first word that is not a finite number, which leaves fewer than four
    // values and gets the line refused below. For "8 8.0 0.0 0.0 1.2" the values are the charge
    // 8.0 and the position 0.0 0.0 1.2; words after the fifth are ignored.
    for (std::size_t w = 1; w < words.size() && v.size() < 4; ++w) {
      const auto x = fortran::parse_real(words[w]);
      if (!x || !std::isfinite(*x)) break;
      v.push_back(*x);
    }
    const auto z = words.empty() ? std::nullopt : fortran::parse_int(words[0]);
    if (!z || v.size() < 4) unreadable(" error in reading atoms coord. in grid file", field);
    // The atomic number is kept as given: other writers put 0.0 in the charge column (ASE does),
    // while the charge names the atom and goes to its valence population.
    atom.z_file = static_cast<int>(
        std::clamp<long long>(*z, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    atom.pop[0] = v[0];
    atom.xyz = {v[1], v[2], v[3]};
    atom.name = io::fit(atom_name_of_charge(v[0]), 5);
  }
  // This line has to be consumed here, otherwise read_cube_grid would take its numbers for the
  // first grid values.
  if (orbitals) {
    const std::string field = "number of orbitals and their numbers";
    if (!next(line)) end_of_file(" end of file in grid file while reading : orbital numbers", field);
    last = line;
    const auto words = io::split_words(line);
    const auto count = words.empty() ? std::nullopt : fortran::parse_int(words[0]);
    if (!count || *count < 1) unreadable(" error in reading the orbital numbers in grid file", field);
    if (*count != 1)
      unreadable(" a cube of " + std::to_string(*count) +
                     " orbitals holds several values per point: only a cube of one orbital is read",
                 field);
  }
  for (auto& atom : mol.atom) {
    atom.resname = "MOL";
    atom.nres = 1;
  }
  if (verbose != 0) {
    std::string cell;
    for (double c : m.mcell) cell += fmt_f(c, 8, 3);
    filemodule::write_line(msg, " Crystal cell         = " + cell);
    filemodule::write_line(msg, " No. of points/(a,b,c) = " + fmt_i(m.ncell[0], 5) + fmt_i(m.ncell[1], 5) +
                                    fmt_i(m.ncell[2], 5));
    filemodule::write_line(
        msg, " Grid nb of points    = " + fmt_i(m.nbox[0], 5) + fmt_i(m.nbox[1], 5) + fmt_i(m.nbox[2], 5));
    filemodule::write_line(msg, " Grid Origin          = " + fmt_f(m.origin[0], 7, 2) +
                                    fmt_f(m.origin[1], 7, 2) + fmt_f(m.origin[2], 7, 2));
  }
}

// Expects the stream where get_cube_info left it and m.grid already sized to the product of
// m.nbox: the size of the grid, not the text, decides how many values are read. Too few values,
// too many, or one that is not finite end in errorw; after a full read the average and standard
// deviation are stored in the map.
void read_cube_grid(Stream unit, map& m, int verbose, Stream msg, std::string_view file_name) {
  const std::string name = io::trim(file_name);
  const std::string prefix = "Read_MAP3D : " + name;
  if (verbose != 0) {
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, " Now reading density in map : ");
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, " Processing slices ... ");
  }
  const std::size_t total = m.grid.size();
  std::vector<std::string> first_words;
  std::size_t count = 0;
  const auto n1 = static_cast<std::size_t>(m.nbox[0]), n2 = static_cast<std::size_t>(m.nbox[1]),
             n3 = static_cast<std::size_t>(m.nbox[2]);
  {
    io::WordSource words(unit);
    // file order: i outermost, then j, then k; the values are read a block at a time and put in place
    std::size_t i = 0, j = 0, k = 0;
    // Moves through the nodes as the values arrive and stores each with x fastest. With 2 x 3 x 4
    // points the fifth value is node i = 0, j = 1, k = 0 and goes to m.grid[0 + 2 * 1] =
    // m.grid[2].
    const auto put = [&](double v) {
      m.grid[i + n1 * (j + n2 * k)] = v;
      if (++k == n3) {
        k = 0;
        if (++j == n2) j = 0, ++i;
      }
    };
    const auto bad_value = [&](std::string_view word) {
      const std::string field = "grid value " + std::to_string(count + 1) + " '" + std::string(word) + "'";
      const long line = shell::line_number_at(filemodule::unit(unit), words.taken_position());
      const bool number = fortran::parse_real(word).has_value();  // then NaN, infinite or out of range
      shell::errorw(0, "", prefix,
                    std::string(number ? "a grid value that is not a finite number"
                                       : "error while reading the grid values") +
                        " ; " + shell::reader_place(name, line, field));
    };
    // The first three words are kept for the message of a file that ends too soon.
    std::string_view word;
    while (count < total && first_words.size() < 3 && words.next(word)) {
      first_words.emplace_back(word);
      const auto v = fortran::parse_real(word);
      if (!v || !std::isfinite(*v)) bad_value(word);
      put(*v);
      ++count;
    }
    // Blocks hold at most 16384 values. A grid of 100000 is read as three single words, six full
    // blocks and a last one of 1693.
    std::vector<double> block(std::min<std::size_t>(total - count, std::size_t{1} << 14));
    // Fewer than three kept words with values still due means that the text ended in the first
    // loop, so no block is tried and the shortage is reported below.
    while (count < total && first_words.size() == 3) {
      const std::size_t want = std::min(block.size(), total - count);
      std::string_view bad;
      const std::size_t got = words.next_reals(block.data(), want, bad);
      // The good values before a bad one are stored and counted first, because bad_value names its
      // position as count + 1: with 3 already read and 10 good ones in the block, the bad one is
      // reported as value 14.
      for (std::size_t g = 0; g < got; ++g) put(block[g]);
      count += got;
      if (!bad.empty()) bad_value(bad);
      // A short block without a bad word means that the words have run out; the count is then
      // compared with the total below.
      if (got < want) break;
    }
    // Values beyond those the header announces mean a header that does not describe the file
    // (wrong counts, atom lines not counted): the grid would be misread.
    if (count == total && words.next(word)) {
      const long line = shell::line_number_at(filemodule::unit(unit), words.taken_position());
      const std::string field = "grid value " + std::to_string(total + 1) + " '" + std::string(word) + "'";
      shell::errorw(0, "", prefix,
                    "more values than the header announces (" + std::to_string(total) + ") ; " +
                        shell::reader_place(name, line, field));
    }
  }
  if (count == total) {
    // A file cut inside its last value still holds as many words as the header announces.
    filemodule::FileStream& f = filemodule::unit(unit);
    if (const auto cut = io::value_cut_at_end(f, total)) {
      // Reading up to the end can leave the stream in a failed state, in which tellg only returns
      // -1, so the state is cleared before the position is taken.
      f.clear();
      const auto here = f.tellg();
      f.seekg(0, std::ios::end);
      const long line = shell::line_number_at(f, static_cast<long long>(f.tellg()));
      f.seekg(here);
      shell::errorw(0, "", prefix,
                    "the file ends inside its last value '" + cut->last +
                        "', written unlike the values before it (" + cut->like +
                        "): the file is cut short ; " +
                        shell::reader_place(name, line,
                                            "grid value " + std::to_string(total) + " '" + cut->last + "'"));
    }
  }
  if (count < total) {
    std::string words;
    for (const auto& w : first_words) words += " " + w;
    filemodule::write_line(msg, "first 3 grid values=" + words);
    const std::string field = "grid value " + std::to_string(count + 1) + " of " + std::to_string(total);
    shell::errorw(0, "", prefix,
                  "error in file while reading the grid values; " +
                      shell::reader_place(name, shell::last_line_number(filemodule::unit(unit)) + 1, field));
  }
  double sum = 0.0;
  for (double v : m.grid) sum += v;
  // Dividing by 1 for an empty grid gives 0 for both figures instead of 0 / 0. The deviation
  // divides by the number of values, not by one less: values 1 and 3 give average 2 and deviation
  // 1.
  const double n = total > 0 ? static_cast<double>(total) : 1.0;
  m.average = sum / n;
  double sq = 0.0;
  for (double v : m.grid) sq += (v - m.average) * (v - m.average);
  m.std_dev = std::sqrt(sq / n);
  // The test on `total` also protects the two iterators: for an empty grid they would point at the
  // end and must not be read.
  if (verbose != 0 && total > 0) {
    const auto [lo, hi] = std::minmax_element(m.grid.begin(), m.grid.end());
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, " Map statistics ");
    filemodule::write_line(msg, "   Average density = " + lib::figure_f(m.average, 14, 8));
    filemodule::write_line(msg,
                           "  Min & Max density =" + lib::figure_f(*lo, 14, 8) + lib::figure_f(*hi, 14, 8));
    filemodule::write_line(msg, " Standard Deviation =" + lib::figure_f(m.std_dev, 14, 8));
    if (lib::overflowed(m.average) || lib::overflowed(m.std_dev))
      filemodule::write_line(msg, lib::overflow_note());
  }
}

// The caller opens the unit and closes it. With a nonzero `flag` the cells of molecule and map are
// compared before the first line is written, so a refused pair leaves nothing from this call in
// the output.
void write_cube_grid(Stream unit, const map& m, const molecule_module::molecule& mol, int flag, Stream msg) {
  if (flag != 0) {
    const double v_mol = cellmodule::get_cell_volume(mol.cell, mol.angles);
    const double v_map = grids::cellvolume(m.mcell);
    std::string c1, c2;
    for (double c : mol.cell) c1 += fmt_f(c, 9, 4);
    for (double c : mol.angles) c1 += fmt_f(c, 9, 4);
    for (double c : m.mcell) c2 += fmt_f(c, 9, 4);
    // Relative to the molecule's volume, in percent: 1000 against 1010 gives 1, above the 0.5
    // accepted below. A molecule without a cell volume counts as no discrepancy, which also avoids
    // a division by zero.
    const double d = v_mol != 0.0 ? 100.0 * std::abs(v_mol - v_map) / v_mol : 0.0;
    filemodule::write_line(msg, " Cell check : ");
    filemodule::write_line(msg, " Molecule cell =" + c1);
    filemodule::write_line(msg, " 3D map   cell =" + c2);
    filemodule::write_line(msg, " Cell volumes Discrepancy of " + fmt_f(d, 8, 3) + "%");
    if (d > 0.5) shell::errorw(0, " Cell volumes of the molecule and of the 3D map differ", "", "");
  }
  filemodule::write_line(unit, " 3D grid in Gaussian CUBE format");
  filemodule::write_line(unit, " Writen by Write_Cube_Map");
  filemodule::write_line(unit, fmt_i(mol.natom, 5) + fmt_f(m.origin[0], 12, 6) + fmt_f(m.origin[1], 12, 6) +
                                   fmt_f(m.origin[2], 12, 6));
  for (int i = 0; i < 3; ++i) {
    // The count is written as stored in the map; get_cube_info makes it positive, and a positive
    // count tells a reader that the step beside it is in bohr, which matches the conversion on the
    // next lines.
    std::string line = fmt_i(m.nbox[i], 5);
    for (int c = 0; c < 3; ++c) line += fmt_f(m.orient[i][c] * io::per_bohr, 12, 6);
    filemodule::write_line(unit, line);
  }
  for (const auto& atom : mol.atom) {
    const int z = static_cast<int>(atom.pop[0]);
    filemodule::write_line(unit, fmt_i(z, 5) + fmt_f(atom.pop[0], 12, 6) + fmt_f(atom.xyz[0], 12, 6) +
                                     fmt_f(atom.xyz[1], 12, 6) + fmt_f(atom.xyz[2], 12, 6));
  }
  std::vector<double> column(static_cast<std::size_t>(std::max(m.nbox[2], 0)));
  io::FieldLines lines(unit);
  for (int i = 1; i <= m.nbox[0]; ++i)
    for (int j = 1; j <= m.nbox[1]; ++j) {
      // `value` is called with indices from 1, and z runs innermost to give the order in which
      // read_cube_grid expects the numbers. The same buffer serves every column, so each must be
      // handed to `lines` before the next is filled.
      for (int k = 1; k <= m.nbox[2]; ++k) column[static_cast<std::size_t>(k - 1)] = value(m, i, j, k);
      lines.add(column.data(), column.size(), 6, grids::cube_value_width, grids::put_cube_value);
    }
}

}  // namespace map_
