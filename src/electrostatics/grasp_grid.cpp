// The GRASP potential grid: 65 x 65 x 65 potential values around the molecule in a formatted file.
#include <filesystem>
#include <fstream>
#include <string>

#include "electrostatics/electrostatic_maps.hpp"
#include "grids/grid_file_io.hpp"  // for grid_unit, trim
#include "lib/fortran_format.hpp"  // for fmt_es, free_real
#include "shell/askopenfile.hpp"   // for open_new_file
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for the streams and the working directory
#include "shell/gridmodule.hpp"    // for the current grid

namespace electrostatics {

namespace {

using filemodule::Stream;

constexpr int grasp_points = 65;

// Opens the fixed-name file for writing from its start. An existing file is never emptied without a
// person agreeing: a commands file gets a dated sibling, the console is asked. A console answer to
// append is undone (a GRASP grid after an older one could not be read), and nothing is opened.
bool open_grasp_file(Stream unit, std::string& name) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(name, ec);
  const std::uintmax_t old_size = existed ? std::filesystem::file_size(name, ec) : 0;
  if (shell::open_new_file(unit, name)) {
    std::fstream& f = filemodule::unit(unit);
    f.flush();
    if (f.tellp() <= 0) return true;
    filemodule::close_unit(unit);
    std::filesystem::resize_file(name, old_size, ec);
  } else if (!existed) {
    shell::errorw(0, "qubrex program cannot open the GRASP grid file:", name,
                  " check the directory and its rights");
  }
  filemodule::write_line(grids::fileio::message_unit(),
                         " " + name + " is kept as it was: no GRASP grid is written");
  return false;
}

}  // namespace

void elegrasp() {
  auto& fm = filemodule::state;
  auto& gm = gridmodule::state;
  const bool interactive = fm.inpexist != 1;
  filemodule::write_free(Stream::report, "Grasp Grid file 65*65*65 ");
  if (interactive) filemodule::write_free(Stream::check, "Grasp Grid file 65*65*65 ");
  filemodule::write_line(Stream::report, " writing pot.fmt file ");
  // The file has a fixed name, asked of no one; it goes to the working directory with every output.
  const Stream unit = grids::fileio::grid_unit;
  std::string name = grids::fileio::trim(fm.workdir) + "pot.fmt";
  if (!open_grasp_file(unit, name)) {
    gm.GRIDVALUE = std::vector<double>{};
    return;
  }
  gm.nx = gm.ny = gm.nz = grasp_points;
  gm.GRIDVALUE.assign(static_cast<std::size_t>(grasp_points) * grasp_points * grasp_points, 0.0);
  ele3d("ELEC");
  std::string line;
  std::size_t n_in_line = 0;
  for (double v : gm.GRIDVALUE) {
    line += fortran::fmt_es(v, 14, 5);
    if (++n_in_line == 5) {
      filemodule::write_line(unit, line);
      line.clear();
      n_in_line = 0;
    }
  }
  if (!line.empty()) filemodule::write_line(unit, line);
  filemodule::write_free(unit, fortran::free_real(gm.grid_interval) + " " + fortran::free_real(0.0) + " " +
                                   fortran::free_real(0.0) + " " + fortran::free_real(0.0));
  filemodule::write_line(Stream::report, "written pot.fmt file ");
  if (interactive) {
    filemodule::write_free(Stream::console, "written pot.fmt file ");
    filemodule::write_free(Stream::console, " end of  Grasp Elec  ");
  }
  filemodule::close_unit(unit);
  fm.gridfile_name = "GRASP";
  gm.GRIDVALUE = std::vector<double>{};
}

}  // namespace electrostatics
