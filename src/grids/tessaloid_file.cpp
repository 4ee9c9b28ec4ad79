// The Tessaloid input files: atom list (text) and grid (Fortran sequential unformatted records).
#include "grids/tessaloid_file.hpp"

#include <cstdint>
#include <fstream>

#include "grids/grid_file_io.hpp"  // for per_bohr, bohr_power, close_checked
#include "lib/fortran_format.hpp"  // for fmt_f, fmt_i
#include "lib/text_routines.hpp"   // for uc2lc
#include "shell/filemodule.hpp"    // for the file table
#include "shell/path_text.hpp"     // for dirget
#include "shell/run_mode.hpp"      // for notes_stream
#include "shell/writers.hpp"       // for write_line

namespace grids {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = fileio;

namespace {

// One record as a Fortran sequential unformatted file holds it: its byte length before and after.
void write_record(std::ostream& out, const void* data, std::size_t bytes) {
  // The same 4-byte length stands on both sides of the data, so three 4-byte counts (12 bytes)
  // take 20 bytes in the file.
  const auto length = static_cast<std::int32_t>(bytes);
  out.write(reinterpret_cast<const char*>(&length), sizeof length);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  out.write(reinterpret_cast<const char*>(&length), sizeof length);
}

// The power of length in the unit of the property, which bohr_power turns into a factor: 3 for a
// density per volume, one more for its gradient, two more for its Laplacian, 1 for the potential.
// Any other code gives 0. The code is compared after code4, hence the padded literals.
int power_of(std::string_view code) {
  const std::string c = io::code4(code);
  if (c == "D   " || c == "F   ") return 3;
  if (c == "G   ") return 4;
  if (c == "L   ") return 5;
  if (c == "V   ") return 1;
  return 0;
}

}  // namespace

// Later blanks stay, and a text without a blank is unchanged.
void fill_underscore(std::string& text) {
  const auto p = text.find(' ');
  if (p != std::string::npos) text[p] = '_';
}

// 7 gives "7" and two blanks, so the caller trims the finished name.
std::string transform_character(int n) {
  if (n < 0 || n > 999) return "***";
  return io::fit(std::to_string(n), 3);
}

// The directory is split off before the last dot is looked for, so a dot in a directory name
// cannot cut the path. "run.v2.par" with kind "STA" gives "run.v2-sta.data".
std::string tessaloid_binary_name(std::string_view par_file_name, std::string_view density_kind) {
  std::string file = io::trim(par_file_name);
  std::string dir;
  shell::dirget(file, dir);
  const auto dot = file.rfind('.');
  std::string base = file;
  // A name whose only dot comes first would be cut to nothing, so its first character is kept.
  if (dot != std::string::npos) base = dot == 0 ? file.substr(0, 1) : file.substr(0, dot);
  std::string kind = io::trim(density_kind);
  lib::uc2lc(kind);
  return dir + base + "-" + kind + ".data";
}

// Writes and closes the text atom list first, then builds the binary grid under its own name, so a
// failure in the first leaves the second unstarted.
void writegrid_tessaloid(Stream unit, std::string_view property_code, std::string_view density_kind,
                         std::string_view par_file_name, std::string_view /*refl_file_name*/,
                         const lib::Vec3& steps, const lib::Vec3& origin, int nx, int ny, int nz,
                         std::span<const double> values, const Cell& cell, int natoms,
                         std::span<const grid_atom> atoms) {
  filemodule::write_line(Stream::check, "writegrid_tessaloid");
  const Stream msg = filemodule::notes_stream();
  filemodule::write_line(unit, io::trim(par_file_name) + " tessaloid");
  filemodule::write_line(unit, "1.00000");
  const int power = power_of(property_code);
  lib::Mat3 axes, f2o;
  // axes supplies the three step vectors of the grid file, f2o the matrix that is applied to each
  // atom position.
  get_matrix_header(cell, steps, axes, f2o);
  for (int i = 1; i <= natoms; ++i) {
    const grid_atom& at = atoms[static_cast<std::size_t>(i - 1)];
    // The name is two characters of symbol and the atom's number: "C" becomes "C_" and atom 7 is
    // "C_7", while "CL" keeps both letters and gives "CL7".
    std::string name = io::fit(at.chem, 4) + " ";
    fill_underscore(name);
    // indices beyond 999 keep all their digits
    name = name.substr(0, 2) + (i <= 999 ? transform_character(i) : std::to_string(i));
    name = std::string(lib::trim_right(name));
    const char first = at.chem.empty() ? ' ' : at.chem[0];
    // An empty symbol counts as a blank and takes the general value 0.1.
    const float rmin = first == 'H' ? 0.09f : first == 'O' ? 0.3f : 0.1f;
    std::string position;
    for (int r = 0; r < 3; ++r)
      position += fmt_f(
          (f2o[r][0] * at.xyz[0] + f2o[r][1] * at.xyz[1] + f2o[r][2] * at.xyz[2]) * io::per_bohr, 12, 5);
    filemodule::write_line(unit, "!ATOM  NAME='" + name + "'  R=" + position + " RMIN= " + fmt_f(rmin, 4, 2) +
                                     " MOL= " + std::to_string(at.nres) + " MULT =  " + fmt_f(at.amu, 9, 6) +
                                     "!END");
  }
  filemodule::write_line(unit, "!EOB ");
  io::close_checked(unit, "Tessaloid atom list");

  const std::string binary = tessaloid_binary_name(par_file_name, density_kind);
  filemodule::FileStream out;
  // A file that cannot be made fails at its close, named with the reason.
  const filemodule::FileOutcome staged = filemodule::stage_fixed_file(out, binary);
  const std::int32_t counts[3] = {nx, ny, nz};
  write_record(out, counts, sizeof counts);
  write_record(out, origin.data(), 3 * sizeof(double));
  // One record of three doubles per grid axis, converted to bohr; the check lines further down
  // show the same vectors unconverted.
  for (int i = 0; i < 3; ++i) {
    const double step[3] = {axes[i][0] * io::per_bohr, axes[i][1] * io::per_bohr, axes[i][2] * io::per_bohr};
    write_record(out, step, sizeof step);
  }
  filemodule::write_line(Stream::check, "Bohr = " + fmt_f(io::bohr, 12, 6));
  for (int i = 0; i < 3; ++i)
    filemodule::write_line(Stream::check, fmt_i(counts[i], 5) + fmt_f(axes[i][0], 12, 6) +
                                              fmt_f(axes[i][1], 12, 6) + fmt_f(axes[i][2], 12, 6));
  const double scale = io::bohr_power(power);
  std::vector<double> ordered;
  ordered.reserve(values.size());
  const auto sx = static_cast<std::size_t>(nx), sy = static_cast<std::size_t>(ny);
  // The input has x running fastest, but the record needs z fastest, so k is the inner loop. With
  // nx = 2 and ny = 3 the first two values written come from indices 0 and 6.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k)
        ordered.push_back(values[static_cast<std::size_t>(i) + sx * (j + sy * k)] * scale);
  // The whole grid is a single record, which is why the reordered copy is built in memory first.
  write_record(out, ordered.data(), ordered.size() * sizeof(double));
  // Tested before the close so that a failed staging is reported with its own outcome.
  if (!staged) io::write_failed(binary, "Tessaloid grid file", staged);
  io::close_checked(out, binary, "Tessaloid grid file");
  filemodule::write_line(msg, " Binary Grid for TEssaloid is written: " + binary);
  filemodule::write_line(Stream::check, "end of writegrid_tessaloid  " + binary);
}

}  // namespace grids
