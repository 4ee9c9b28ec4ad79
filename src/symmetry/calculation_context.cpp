// The run options and map frame as the symmetry routines see them: calcul_option, planmodule and
// gridmodule, which the property commands and the grid preparation fill.
#include "symmetry/calculation_context.hpp"

#include "lib/text_routines.hpp"    // for fit
#include "shell/calcul_option.hpp"  // for the run options
#include "shell/gridmodule.hpp"     // for contrib_box
#include "shell/kind_menus.hpp"     // for menu_dimap
#include "shell/planmodule.hpp"     // for VECPL, ORIG

namespace symmetry::context {
namespace {

using lib::fit;

// One corner of the contributing box, from the grid's limits (row j: lower, upper along axis j + 1).
Vec3 box_corner(std::size_t side) {
  Vec3 corner{};
  for (std::size_t j = 0; j < 3; ++j) corner[j] = gridmodule::state.contrib_box[j][side];
  return corner;
}

}  // namespace

std::string property_code() { return fit(calcul_option::state.property_code, 4); }
std::string potyp() { return fit(calcul_option::state.potyp, 3); }
char calc_class() {
  return calcul_option::state.calc_class.empty() ? ' ' : calcul_option::state.calc_class[0];
}
int integr_per_atom() { return calcul_option::state.integr_per_atom; }
std::string map_kind() { return fit(calcul_option::state.map_kind, 2); }
void set_map_kind(std::string_view kind) { calcul_option::state.map_kind = fit(kind, 2); }
void ask_map_kind(std::string_view task) { shell::menu_dimap(task); }

const Mat3& vecpl() { return planmodule::state.VECPL; }
const Vec3& origin() { return planmodule::state.ORIG; }
Vec3 contrib_box_low() { return box_corner(0); }
Vec3 contrib_box_high() { return box_corner(1); }
char transform_choice() { return calcul_option::state.fourier_transform_choice; }

void set_options(std::string_view property_code, char calc_class, std::string_view map_kind,
                 std::string_view potyp, int integr_per_atom) {
  auto& st = calcul_option::state;
  st.property_code = fit(property_code, 4);
  st.calc_class = std::string(1, calc_class);
  st.map_kind = fit(map_kind, 2);
  st.potyp = fit(potyp, 3);
  st.integr_per_atom = integr_per_atom;
}

void set_frame(const Mat3& vecpl, const Vec3& origin) {
  planmodule::state.VECPL = vecpl;
  planmodule::state.ORIG = origin;
}

void set_contrib_box(const Vec3& low, const Vec3& high) {
  for (std::size_t j = 0; j < 3; ++j) gridmodule::state.contrib_box[j] = {low[j], high[j]};
}

}  // namespace symmetry::context
