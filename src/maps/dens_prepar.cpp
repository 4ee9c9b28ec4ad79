// The preparation of a density grid run, from the symmetry choice to the density set-up.
#include "maps/dens_prepar.hpp"

#include <utility>
#include <vector>

#include "density/density_setup.hpp"        // for density_setup
#include "grids/prepargrid.hpp"             // for prepargrid
#include "shell/writers.hpp"                // for write_line
#include "symmetry/contributing_atoms.hpp"  // for contributing_list
#include "symmetry/kept_symmetry.hpp"       // for prepar_sym

namespace maps {

void dens_prepar(std::string_view keyword) {
  filemodule::write_line(filemodule::Stream::check, "start Dens_prepar");
  symmetry::prepar_sym(keyword);
  grids::prepargrid();
  atom_contrib::contrib_list list;
  int count = 0;
  symmetry::contributing_list(list, count, keyword);
  density::density_setup(std::move(list), count);
  filemodule::write_line(filemodule::Stream::check, "done Dens_prepar");
}

}  // namespace maps
