// The preparation of a density grid run, from the symmetry choice to the density set-up.
#include "maps/dens_prepar.hpp"

#include <utility>
#include <vector>

#include "density/density_setup.hpp"        // for density_setup
#include "grids/prepargrid.hpp"             // for prepargrid
#include "model/params.hpp"                 // for params::mol
#include "shell/filemodule.hpp"             // for write_line
#include "symmetry/contributing_atoms.hpp"  // for symopatome2
#include "symmetry/kept_symmetry.hpp"       // for prepar_sym
#include "symmetry/symmmodule.hpp"          // for the kept operations

namespace maps {

void dens_prepar(std::string_view keyword) {
  filemodule::write_line(filemodule::Stream::check, "start Dens_prepar");
  symmetry::prepar_sym(keyword);
  const auto& kept = symmmodule::state;
  const int capacity = params::mol.natom * kept.nkeep;
  grids::prepargrid();
  const std::vector<int> selection = params::mol.maskatom;
  atom_contrib::contrib_list list;
  int count = 0;
  symmetry::symopatome2(kept.nkeep, params::mol, list, count, "CONTRIB", kept.kwdsym, capacity, selection,
                        kept.rot_keep, kept.trans_keep, kept.itrans_keep, kept.itrans_ABCI_keep,
                        kept.ortep_keep);
  density::density_setup(std::move(list), count);
  filemodule::write_line(filemodule::Stream::check, "done Dens_prepar");
}

}  // namespace maps
