// The closest-atom grid file written by the mask command.
#include "grids/closest_atom_grid.hpp"

#include <string>

#include "grids/grid_file_io.hpp"  // for trim, close_checked
#include "lib/fortran_format.hpp"  // for fmt_i
#include "lib/text_routines.hpp"   // for printdatim, trim_right
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for workdir, unit files
#include "shell/writers.hpp"       // for write_line

namespace grids {

using filemodule::Stream;
using fortran::fmt_i;
namespace io = fileio;

// Writes a grid of whole numbers as a text map: two remark lines, the three counts, then one block
// for each z section, headed by its index counted from 0. The numbers are taken with x running
// fastest, then y, then z, and go through unit 65, which is opened here and closed through
// close_checked after a last line with -9999. `values` is indexed without a check, so it must hold
// nx*ny*nz numbers.
void write_grid_xp_int(int nx, int ny, int nz, std::span<const int> values) {
  filemodule::write_line(Stream::check, " start write_grid_xp_int");
  const std::string name = io::trim(filemodule::state.workdir) + "zatomic.grd";
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, " writing grid file: " + name);
  const Stream unit{65};
  if (const filemodule::FileOutcome opened = filemodule::open_unit(unit, name, filemodule::OpenMode::fixed);
      !opened)
    io::write_failed(name, "closest-atom grid", opened);
  filemodule::write_line(unit, "REMARK Z atomic number of closest atoms: integer");
  filemodule::write_line(
      unit, "REMARK " + std::string(lib::trim_right("  Map written by Qubrex ---- " + lib::printdatim())));
  filemodule::write_line(unit, fmt_i(nx, 5) + fmt_i(ny, 5) + fmt_i(nz, 5));
  filemodule::write_line(unit, "ZYX");
  const std::size_t section = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  for (int k = 0; k < nz; ++k) {
    filemodule::write_line(unit, " " + std::to_string(k));
    std::string line;
    for (std::size_t p = 0; p < section; ++p) {
      line += fmt_i(values[section * static_cast<std::size_t>(k) + p], 3);
      // The second condition writes the short line that ends a section, so no line runs on into
      // the next section: 8 points give a line of 6 and a line of 2.
      if ((p + 1) % 6 == 0 || p + 1 == section) {
        filemodule::write_line(unit, line);
        line.clear();
      }
    }
  }
  filemodule::write_line(unit, fmt_i(-9999, 8));
  filemodule::write_line(unit, " ");
  io::close_checked(unit, "closest-atom grid");
  filemodule::write_line(Stream::check, " end write_grid_xp_int");
}

}  // namespace grids
