// The GRASP potential grid: 65 x 65 x 65 potential values around the molecule in a formatted file.
#include <fstream>
#include <string>

#include "electrostatics/electrostatic_maps.hpp"
#include "grids/grid_file_io.hpp"  // for grid_unit, trim
#include "grids/output_file.hpp"   // for chooseoutputfile
#include "lib/fortran_format.hpp"  // for fmt_es, free_real
#include "shell/errors.hpp"        // for erralloc
#include "shell/filemodule.hpp"    // for the streams and the working directory
#include "shell/gridmodule.hpp"    // for the current grid

namespace electrostatics {

namespace {
constexpr int grasp_points = 65;
}

void elegrasp() {
  using filemodule::Stream;
  auto& fm = filemodule::state;
  auto& gm = gridmodule::state;
  const bool interactive = fm.inpexist != 1;
  filemodule::write_free(Stream::report, "Grasp Grid file 65*65*65 ");
  if (interactive) filemodule::write_free(Stream::check, "Grasp Grid file 65*65*65 ");
  filemodule::write_line(Stream::report, " writing pot.fmt file ");
  gm.nx = gm.ny = gm.nz = grasp_points;
  gm.GRIDVALUE.assign(static_cast<std::size_t>(grasp_points) * grasp_points * grasp_points, 0.0);
  ele3d("ELEC");
  // The file goes through the output-file dialogue like every grid: into the working directory,
  // under a name the user sees and may change.
  fm.gridfile_name = grids::fileio::trim(fm.workdir) + "pot.fmt";
  outputfile::chooseoutputfile();
  const Stream unit = grids::fileio::grid_unit;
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
  filemodule::close_unit(unit);
  filemodule::write_line(Stream::report, "written pot.fmt file ");
  if (interactive) {
    filemodule::write_free(Stream::console, "written pot.fmt file ");
    filemodule::write_free(Stream::console, " end of  Grasp Elec  ");
  }
  fm.gridfile_name = "GRASP";
  gm.GRIDVALUE = std::vector<double>{};
}

}  // namespace electrostatics
