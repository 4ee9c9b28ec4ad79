// The current grid of a property command, prepared by map kind.
#include "grids/prepargrid.hpp"

#include <array>
#include <string>
#include <vector>

#include "grids/checked_answer.hpp"         // for ask_checked_or_warned
#include "grids/grid_limits.hpp"            // for the limit dialogues
#include "grids/grid_math.hpp"              // for padded, trimmed
#include "grids/map_frame.hpp"              // for planvec, transformatrix
#include "grids/map_points.hpp"             // for atomorig2d, atomoriggr, atomorigxp
#include "lib/fortran_format.hpp"           // for fmt_i, fmt_f
#include "model/params.hpp"                 // for the atoms and their selection
#include "shell/calcul_option.hpp"          // for map kind and class
#include "shell/dialogue.hpp"               // for askanswer_real
#include "shell/gridmodule.hpp"             // for gridmodule
#include "shell/writers.hpp"                // for write_line, write_free
#include "symmetry/atom_contrib.hpp"        // for the display lists of a plane map
#include "symmetry/contributing_atoms.hpp"  // for symopatome2, symopdummy
#include "symmetry/symmmodule.hpp"          // for the kept operations

namespace grids {
namespace {

using filemodule::Stream;
using lib::Vec3;

void frame_and_matrices() {
  const auto& k = symmmodule::state;
  planvec();
  transformatrix(k.rot_keep, k.trans_keep, k.nkeep);
}

// The atom and dummy-atom images a plane map may show.
void plane_display_lists(std::vector<Vec3>& dummy_positions, std::vector<int>& dummy_numbers) {
  const auto& k = symmmodule::state;
  const auto& mol = params::mol;
  auto& ac = atom_contrib::state;
  const int atom_capacity = mol.natom * k.nkeep;
  const int dummy_capacity = mol.ndummy * k.nkeep;
  const std::vector<int> flags = mol.maskatom;
  symmetry::symopatome2(k.nkeep, mol, ac.contrib_visible, ac.ncontrib_visible, "VISIBLE", "AUTO",
                        atom_capacity, flags, k.rot_keep, k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep,
                        k.ortep_keep);
  int count = 0;
  symmetry::symopdummy(k.nkeep, dummy_positions, dummy_numbers, count, k.kwdsym, dummy_capacity);
  atom_contrib::create_atomcontrib(ac.contrib_dummy, count);
  ac.ncontrib_dummy = count;
  atom_contrib::set_coord_atomcontrib(ac.contrib_dummy, dummy_positions, count);
  atom_contrib::set_natom_atomcontrib(ac.contrib_dummy, dummy_numbers, count);
}

void gradient_square() {
  auto& gm = gridmodule::state;
  double size = 0.0;
  atomoriggr(size);
  frame_and_matrices();
  const double d0 = size + 8.0;
  const std::array<double, 1> def{d0};
  const std::array<double, 2> limits{0.0, 0.0};
  std::array<double, 1> answer{};
  // A side of 0 gives a square of no extent: asked again at the console, taken with a warning from a
  // commands file.
  ask_checked_or_warned(
      std::span<double>(answer), "(F9.2)", def,
      detail::padded(
          "  Grid cube dimension (Angstrom) ?  [ " + detail::trimmed(fortran::fmt_f(d0, 9, 2)) + " ] : ",
          100),
      "  Dimensions : ",
      [](std::span<const double> v) {
        return v[0] > 0.0 ? std::string() : std::string("the grid cube dimension is 0");
      },
      "taken as given: a square of no extent, every point at its centre", limits, "MIN");
  const double d = answer[0];
  gm.grid_interval = d / 64.0;
  gm.grid_lim[0] = {-d / 2.0, d / 2.0};
  gm.grid_lim[1] = {-d / 2.0, d / 2.0};
  gm.grid_lim[2][0] = -d / 2.0;
}

}  // namespace

void prepargrid() {
  const auto& k = symmmodule::state;
  const auto& co = calcul_option::state;
  const auto& mol = params::mol;
  const char cls = co.calc_class.empty() ? ' ' : co.calc_class[0];
  const std::string kind = detail::padded(co.map_kind, 2);

  const auto work_size = static_cast<std::size_t>(std::max(mol.ndummy * k.nkeep, 0));
  std::vector<Vec3> dummy_positions(work_size);
  std::vector<int> dummy_numbers(work_size);
  filemodule::write_line(Stream::check, "start prepargrid " + fortran::fmt_i(k.nkeep, 3) + k.kwdsym);

  Vec3 xmax{}, xmin{};
  if (kind == "PL") {
    atomorig2d();
    limitgrid2d();
    frame_and_matrices();
    plane_display_lists(dummy_positions, dummy_numbers);
  } else if (kind == "XP" || kind == "XD") {
    atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    if (cls == 'B') {
      filemodule::write_free(Stream::console, "property = basin ");
      limitgridxp_basin(xmin, xmax);
    } else {
      limitgridxp(xmin, xmax);
    }
    frame_and_matrices();
    limitxp_bx();
  } else if (kind == "PT") {
    atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    limitgridxp(xmin, xmax);
    frame_and_matrices();
    limitxp_bx();
  } else if (kind == "CU" || kind == "IN") {
    atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    limitgridcube(xmin, xmax);
    frame_and_matrices();
  } else if (kind == "GR") {
    gradient_square();
    // The square keeps the point counts of the grid before it; a fill on them needs their values,
    // which the grid before may have released (the GRASP grid does).
    allocate_missing_values("prepargrid");
  }

  if (cls != 'C') {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, detail::padded(" Computing  " + kind + "  Grid ... ", 25));
  }
  filemodule::write_line(Stream::check, "  done prepargrid ");
}

}  // namespace grids
