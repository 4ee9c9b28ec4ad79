// The GRASP potential grid: 65 x 65 x 65 potential values around the molecule in a formatted file.
#include <string>

#include "electrostatics/electrostatic_maps.hpp"
#include "grids/grid_file_io.hpp"  // for grid_unit, trim, write_failed
#include "lib/fortran_format.hpp"  // for fmt_es, free_real
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for open_unit and the working directory
#include "shell/gridmodule.hpp"    // for the current grid
#include "shell/path_text.hpp"     // for diremove
#include "shell/run_mode.hpp"      // for interactive
#include "shell/writers.hpp"       // for write_free, write_line

namespace electrostatics {

namespace {

using filemodule::Stream;

constexpr int grasp_points = 65;

std::string bare_name(std::string name) {
  shell::diremove(name);
  return name;
}

}  // namespace

void elegrasp() {
  auto& fm = filemodule::state;
  auto& gm = gridmodule::state;
  const bool interactive = filemodule::interactive();
  filemodule::write_free(Stream::report, "Grasp Grid file 65*65*65 ");
  if (interactive) filemodule::write_free(Stream::check, "Grasp Grid file 65*65*65 ");
  filemodule::write_line(Stream::report, " writing pot.fmt file ");
  // The file has a fixed name, asked of no one, that GRASP reads; it goes to the working directory
  // with every output. Written under a temporary name: an older pot.fmt stays whole until the new
  // grid is complete, and is then kept under a dated name.
  const Stream unit = grids::fileio::grid_unit;
  const std::string name = grids::fileio::trim(fm.workdir) + "pot.fmt";
  if (const filemodule::FileOutcome opened = filemodule::open_unit(unit, name, filemodule::OpenMode::fixed);
      !opened)
    shell::errorw(0, "qubrex program cannot open the GRASP grid file: " + name, " " + opened.words,
                  " check the directory and its rights");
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
  std::string kept;
  const filemodule::FileOutcome closed = filemodule::close_unit_keeping_older(unit, kept);
  if (!closed) grids::fileio::write_failed(name, "GRASP grid file", closed);
  // An older pot.fmt the folder keeps from this run (another user's, in a folder with the sticky
  // bit) stays: the grid took a dated name beside it, which the lines of every dated name told.
  const std::string written = closed.taken.empty() ? std::string("pot.fmt") : bare_name(closed.name);
  filemodule::write_line(Stream::report, "written " + written + " file ");
  const std::string older = kept.empty() ? std::string() : " the older pot.fmt is kept as " + kept;
  if (!older.empty()) filemodule::write_line(Stream::report, older);
  if (interactive) {
    filemodule::write_free(Stream::console, "written " + written + " file ");
    if (!older.empty()) filemodule::write_line(Stream::console, older);
    filemodule::write_free(Stream::console, " end of  Grasp Elec  ");
  }
  gm.gridfile_name = "GRASP";
  gm.GRIDVALUE = std::vector<double>{};
}

}  // namespace electrostatics
