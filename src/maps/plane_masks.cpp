// The plane and cylinder mask commands and the preparation of every mask grid.
#include "maps/plane_masks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "atomtypes/set_library.hpp"        // for set_library
#include "grids/checked_answer.hpp"         // for answer_values
#include "grids/grid_axes.hpp"              // for matricedimopt
#include "grids/prepargrid.hpp"             // for prepargrid
#include "maps/map_output.hpp"              // for write_map
#include "model/params.hpp"                 // for the molecule
#include "shell/calcul_option.hpp"          // for the property code and class
#include "shell/dialogue.hpp"               // for askanswer_real, warn_answer
#include "shell/gridmodule.hpp"             // for the current grid
#include "shell/kind_menus.hpp"             // for menu_dimap
#include "shell/writers.hpp"                // for write_line, flush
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

// The mask at distance d from the plane and at reduced distance t from the cylinder's axis. A NaN
// passes none of the comparisons: the plane's mask is then 10 d, itself NaN, and the cylinder's -1,
// as at a node on the line of a cylinder of radius 0, where t = 0 x inf.
double plane_value(double d) {
  if (d >= 0.1) return 1.0;
  if (d <= -0.1) return -1.0;
  return 10.0 * d;
}

double cylinder_value(double t) {
  if (t >= 1.0) return 1.0;
  if (t > 0.8 && t < 1.0) return 10.0 * (t - 0.9);
  return -1.0;
}

std::string number_text(double v) { return grids::answer_values(std::span<const double>(&v, 1)); }

bool zero_normal(const std::array<double, 4>& p) { return p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0; }

// Normals whose cross product vanishes (either of them 0 0 0 included): the planes meet in no line.
bool parallel_normals(const std::array<double, 4>& first, const std::array<double, 4>& second) {
  const double cx = first[1] * second[2] - first[2] * second[1];
  const double cy = first[2] * second[0] - first[0] * second[2];
  const double cz = first[0] * second[1] - first[1] * second[0];
  const double n1 = std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]);
  const double n2 = std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2]);
  return std::sqrt(cx * cx + cy * cy + cz * cz) <= 1.0e-10 * n1 * n2;
}

// What the cylinder's formula gives when its geometry defines no cylinder; empty when it does.
std::string degenerate_cylinder(const std::array<double, 4>& p1, const std::array<double, 4>& p2,
                                double radius) {
  const double inverse = 1.0 / radius;
  if (std::isinf(inverse) && inverse > 0.0)
    return "the radius " + number_text(radius) +
           " makes 1/R infinite, so every node holds +1 but those on both planes (t = 0 x inf, undefined), "
           "which hold -1";
  if (inverse < 0.0)
    return "the radius " + number_text(radius) + " is below 0, so t is never above 0 and every node holds -1";
  if (zero_normal(p1) && zero_normal(p2))
    return "both normals are 0 0 0, so t is the same at every node and every node holds " +
           number_text(cylinder_value(std::sqrt(p1[3] * p1[3] + p2[3] * p2[3]) * inverse));
  if (zero_normal(p1) || zero_normal(p2))
    return std::string("the normal of plane ") + (zero_normal(p1) ? "1" : "2") +
           " is 0 0 0, so the planes meet in no line and the mask is a slab along the other plane: -1 "
           "where sqrt(d1**2+d2**2) <= 0.8 R, +1 where it is R or more";
  if (parallel_normals(p1, p2))
    return "the planes are parallel, so they meet in no line and the mask is a slab along them: -1 where "
           "sqrt(d1**2+d2**2) <= 0.8 R, +1 where it is R or more";
  return {};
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
  shell::askanswer_real(hklu, "(4F10.4)", preset, " H K L  U  [ 1. 0. 0. 0. ]  : ", " H K L U  =  ");
  const double h = hklu[0], kk = hklu[1], l = hklu[2], u = hklu[3];
  // Without a normal d = -U at every node: one value everywhere.
  if (zero_normal(hklu))
    shell::warn_answer("degenerate plane: the normal H K L is 0 0 0",
                       "d = -U at every node, and every node holds " + number_text(plane_value(0.0 - u)));
  fill_grid_coordinates(
      [&](double x, double y, double z) { return plane_value(h * x + kk * y + l * z - u); });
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
  shell::askanswer_real(p1, "(4F10.4)", preset, " H1 K1 L1  A1  equation of plane1: ", " H1 K1 L1  A1 =  ");
  shell::askanswer_real(p2, "(4F10.4)", preset, " H2 K2 L2  A2  equation of plane2: ", " H2 K2 L2  A2 =  ");
  shell::askanswer_real(radius, "(F10.4)", preset_radius, " radius of cylinder ? ", " radius =  ");
  if (const std::string why = degenerate_cylinder(p1, p2, radius[0]); !why.empty())
    shell::warn_answer("degenerate cylinder", why);
  const double inverse_radius = 1.0 / radius[0];
  fill_grid_coordinates([&](double x, double y, double z) {
    const double d1 = p1[0] * x + p1[1] * y + p1[2] * z - p1[3];
    const double d2 = p2[0] * x + p2[1] * y + p2[2] * z - p2[3];
    return cylinder_value(std::sqrt(d1 * d1 + d2 * d2) * inverse_radius);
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
