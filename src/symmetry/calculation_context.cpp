// The run options and map frame as the symmetry routines see them.
//
// The property commands and the grid preparation do not exist in this build yet; until they do,
// their state is kept here with the initial values they will have, and the map-kind question
// keeps the map kind the caller has set.
#include "symmetry/calculation_context.hpp"

namespace symmetry::context {
namespace {

struct Options {
  std::string property_code = "    ";
  std::string potyp = "   ";
  char calc_class = 'M';
  int integr_per_atom = 1;
  std::string map_kind = "  ";
  char transform_choice = 'S';
  Mat3 vecpl{};
  Vec3 origin{};
  Vec3 box_low{}, box_high{};
};

Options options;

std::string fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::string property_code() { return options.property_code; }
std::string potyp() { return options.potyp; }
char calc_class() { return options.calc_class; }
int integr_per_atom() { return options.integr_per_atom; }
std::string map_kind() { return options.map_kind; }
void set_map_kind(std::string_view kind) { options.map_kind = fit(kind, 2); }
void ask_map_kind(std::string_view) {}
char transform_choice() { return options.transform_choice; }

const Mat3& vecpl() { return options.vecpl; }
const Vec3& origin() { return options.origin; }
const Vec3& contrib_box_low() { return options.box_low; }
const Vec3& contrib_box_high() { return options.box_high; }

void set_options(std::string_view property_code, char calc_class, std::string_view map_kind,
                 std::string_view potyp, int integr_per_atom) {
  options.property_code = fit(property_code, 4);
  options.calc_class = calc_class;
  options.map_kind = fit(map_kind, 2);
  options.potyp = fit(potyp, 3);
  options.integr_per_atom = integr_per_atom;
}

void set_frame(const Mat3& vecpl, const Vec3& origin) {
  options.vecpl = vecpl;
  options.origin = origin;
}

void set_contrib_box(const Vec3& low, const Vec3& high) {
  options.box_low = low;
  options.box_high = high;
}

void reset() { options = Options{}; }

}  // namespace symmetry::context
