// The plane and cylinder mask commands and the preparation of every mask grid.
#include "maps/plane_masks.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "atomtypes/set_library.hpp"        // for set_library
#include "grids/checked_answer.hpp"         // for ask_checked: planes and radii that define nothing
#include "grids/grid_axes.hpp"              // for matricedimopt
#include "grids/prepargrid.hpp"             // for prepargrid
#include "maps/map_output.hpp"              // for write_map
#include "model/params.hpp"                 // for the molecule
#include "shell/calcul_option.hpp"          // for the property code and class
#include "shell/filemodule.hpp"             // for the trace lines
#include "shell/gridmodule.hpp"             // for the current grid
#include "shell/kind_menus.hpp"             // for menu_dimap
#include "symmetry/atom_contrib.hpp"        // for the contributing atoms
#include "symmetry/contributing_atoms.hpp"  // for symopatome2
#include "symmetry/kept_symmetry.hpp"       // for prepar_sym
#include "symmetry/symmmodule.hpp"          // for the kept operations

namespace maps {
namespace {

using filemodule::Stream;

void trace(std::string_view line) {
  filemodule::write_line(Stream::check, line);
  filemodule::flush(Stream::check);
}

// Fills every node from its grid coordinates (k outer, then j, then i).
template <class Value>
void fill_grid_coordinates(Value value) {
  auto& gm = gridmodule::state;
  std::fill(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end(), 0.0);
  double x0 = 0, y0 = 0;
  grids::matricedimopt(x0, y0);
  for (int k = 1; k <= gm.nz; ++k) {
    const double z = gm.grid_lim[2][0] + (k - 1) * gm.grid_step[2];
    for (int j = 1; j <= gm.ny; ++j) {
      const double y = y0 + (j - 1) * gm.grid_step[1];
      for (int i = 1; i <= gm.nx; ++i)
        gridmodule::gridvalue(i, j, k) = value(x0 + (i - 1) * gm.grid_step[0], y, z);
    }
  }
}

std::string vector_text(std::span<const double> v) { return grids::answer_values(v.first(3)); }

// A normal of 0 0 0 leaves every node at the same distance from the "plane": the mask is constant.
std::string no_normal(std::span<const double> v, std::string_view names) {
  if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0) return {};
  return "the normal " + std::string(names) + " is 0 0 0: the answer defines no plane";
}

// Planes whose normals are parallel meet in no line: the cylinder around it is not defined.
std::string no_line(std::span<const double> first, std::span<const double> second) {
  const double cx = first[1] * second[2] - first[2] * second[1];
  const double cy = first[2] * second[0] - first[0] * second[2];
  const double cz = first[0] * second[1] - first[1] * second[0];
  const double n1 = std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]);
  const double n2 = std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2]);
  if (std::sqrt(cx * cx + cy * cy + cz * cz) > 1.0e-10 * n1 * n2) return {};
  return "the normal " + vector_text(second) + " of plane 2 is parallel to the normal " + vector_text(first) +
         " of plane 1: the planes meet in no line, and the cylinder has no axis";
}

}  // namespace

void prepar_vdwr() {
  auto& mol = params::mol;
  trace("start prepar_vdwr");
  symmetry::prepar_sym("SVDW");
  const auto& k = symmmodule::state;
  const int capacity = mol.natom * k.nkeep;
  grids::prepargrid();
  atom_contrib::contrib_list list;
  int count = 0;
  symmetry::symopatome2(k.nkeep, mol, list, count, "CONTRIB", k.kwdsym, capacity, mol.maskatom, k.rot_keep,
                        k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep);
  atom_contrib::state.contrib_dens = std::move(list);
  atom_contrib::state.ncontrib_dens = count;
  trace("done prepar_vdwr");
}

void charj2_plan_mask() {
  trace("start charj2_plan_mask");
  std::array<double, 4> hklu{};
  const std::array<double, 4> preset{1.0, 0.0, 0.0, 0.0};
  grids::ask_checked(std::span<double>(hklu), "(4F10.4)", preset, " H K L  U  [ 1. 0. 0. 0. ]  : ",
                     " H K L U  =  ", [](std::span<const double> v) { return no_normal(v, "(H K L)"); });
  const double h = hklu[0], kk = hklu[1], l = hklu[2], u = hklu[3];
  fill_grid_coordinates([&](double x, double y, double z) {
    const double d = h * x + kk * y + l * z - u;
    if (d >= 0.1) return 1.0;
    if (d <= -0.1) return -1.0;
    return 10.0 * d;
  });
  trace(" end charj2_plan_mask  ");
}

void charj2_cyli_mask() {
  trace("start charj2_cyli_mask");
  filemodule::write_line(Stream::console, " line = intersection of 2 planes   ");
  filemodule::write_line(Stream::console, " enter two planes equations   hx+ky+lz=a   ");
  std::array<double, 4> p1{}, p2{};
  std::array<double, 1> radius{};
  const std::array<double, 4> preset{1.0, 1.0, 1.0, 0.0};
  const std::array<double, 1> preset_radius{1.0};
  grids::ask_checked(std::span<double>(p1), "(4F10.4)", preset,
                     " H1 K1 L1  A1  equation of plane1: ", " H1 K1 L1  A1 =  ",
                     [](std::span<const double> v) { return no_normal(v, "(H1 K1 L1)"); });
  grids::ask_checked(std::span<double>(p2), "(4F10.4)", preset, " H2 K2 L2  A2  equation of plane2: ",
                     " H2 K2 L2  A2 =  ", [&p1](std::span<const double> v) {
                       const std::string zero = no_normal(v, "(H2 K2 L2)");
                       return zero.empty() ? no_line(p1, v) : zero;
                     });
  grids::ask_checked(std::span<double>(radius), "(F10.4)", preset_radius, " radius of cylinder ? ",
                     " radius =  ", [](std::span<const double> v) {
                       return v[0] > 0.0 ? std::string()
                                         : "the radius " + grids::answer_values(v) +
                                               " is not above 0: the cylinder encloses no point";
                     });
  const double inverse_radius = 1.0 / radius[0];
  fill_grid_coordinates([&](double x, double y, double z) {
    const double d1 = p1[0] * x + p1[1] * y + p1[2] * z - p1[3];
    const double d2 = p2[0] * x + p2[1] * y + p2[2] * z - p2[3];
    const double t = std::sqrt(d1 * d1 + d2 * d2) * inverse_radius;
    if (t >= 1.0) return 1.0;
    if (t > 0.8 && t < 1.0) return 10.0 * (t - 0.9);
    return -1.0;
  });
  trace(" end charj2_cyli_mask  ");
}

void record_mask_extremes() {
  auto& gm = gridmodule::state;
  const auto [least, greatest] = std::minmax_element(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end());
  gm.grid_min = least != gm.GRIDVALUE.end() ? *least : 0.0;
  gm.grid_max = greatest != gm.GRIDVALUE.end() ? *greatest : 0.0;
  gm.min_position = {};
  gm.max_position = {};
}

void pro_plan_mask(std::string_view command) {
  auto& opt = calcul_option::state;
  opt.property_code = "W   ";
  opt.mask_shape = std::string(command.substr(0, 4));
  opt.calc_class = "M";
  species::set_library();
  prepar_vdwr();
  if (command.substr(0, 4) == "PLAN")
    charj2_plan_mask();
  else if (command.substr(0, 4) == "CYLI")
    charj2_cyli_mask();
  record_mask_extremes();
  write_map(OutputVariant::mask);
}

}  // namespace maps
