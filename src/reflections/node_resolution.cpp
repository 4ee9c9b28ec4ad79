// The resolution that the nodes of a cell map carry, by the class of its density (node_resolution.hpp).
#include "reflections/node_resolution.hpp"

#include <array>

namespace reflections {

namespace {

struct KindClass {
  std::string_view kind;
  MapDensity density;
};

constexpr std::array<KindClass, 21> kind_classes{{
    {"TOT", MapDensity::with_core},   {"SPH", MapDensity::with_core},   {"NEU", MapDensity::with_core},
    {"NCV", MapDensity::with_core},   {"COR", MapDensity::with_core},   {"C+N", MapDensity::with_core},
    {"VAL", MapDensity::valence},     {"NVA", MapDensity::valence},     {"DEF", MapDensity::deformation},
    {"DFS", MapDensity::deformation}, {"DPS", MapDensity::deformation}, {"DFV", MapDensity::deformation},
    {"MUL", MapDensity::deformation}, {"P00", MapDensity::deformation}, {"DIP", MapDensity::deformation},
    {"QUA", MapDensity::deformation}, {"OCT", MapDensity::deformation}, {"HEX", MapDensity::deformation},
    {"32P", MapDensity::deformation}, {"64P", MapDensity::deformation}, {"L>4", MapDensity::deformation},
}};

}  // namespace

MapDensity map_density_of_kind(std::string_view kind) {
  for (const KindClass& c : kind_classes)
    if (c.kind == kind) return c.density;
  return MapDensity::unknown;
}

CarriedResolution carried_resolution(MapDensity density, double spacing) {
  if (!(spacing > 0.0)) return {0.0, density != MapDensity::unknown};
  // The lower envelope of the measured crystals (urea, formic acid, formamide, alanine; nuclei off the
  // nodes), per class: up to 0.1 A a rule c / h, which the measured 0.1 A maps pass, and beyond it the
  // largest s that every measured map of that spacing or coarser keeps.
  switch (density) {
    case MapDensity::with_core:
      // The cusps of the cores: 0.60 A^-1 at 0.1 A; at 0.15 A already no shell within 5 %.
      return {spacing <= 0.1 ? 0.06 / spacing : 0.0, true};
    case MapDensity::valence:
      // The inner lobes of the valence s shells: 0.65 at 0.1 A, 0.25 from 0.15 to 0.2 A, none at 0.23 A.
      return {spacing <= 0.1 ? 0.065 / spacing : spacing <= 0.2 ? 0.25 : 0.0, true};
    case MapDensity::deformation:
      // No cusp, weak reflections: 0.12 / h (0.12 A^-1 A) up to 0.3 A, none at 0.4 A.
      return {spacing <= 0.3 ? 0.12 / spacing : 0.0, true};
    case MapDensity::unknown:
      break;
  }
  return {0.25 / spacing, false};
}

}  // namespace reflections
