// The floor of an energy of whole atoms from the scatter law of its atom pairs.
#include "energies/energy_floor.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace energies {

// Estimates how large an energy must be to be told from zero, by adding one scatter term per pair
// of atom images. floor_kinds tells whether the law applies to the two codes, a test left to the
// caller. energy_floor weights each atomic number, measures the distances and sums pair_floor,
// whose terms are magnitudes and so never cancel.
bool floor_kinds(std::string_view d, std::string_view p) {
  const auto whole = [](std::string_view k) {
    const std::string_view c = k.substr(0, std::min<std::size_t>(3, k.size()));
    return c == "TOT" || c == "NEU" || c == "SPH";
  };
  return whole(d) && whole(p);
}

double pair_floor(double za, double zb, double r) {
  const double d = std::max(r, floor_nearest);
  const double coefficient = r < near_floor_distance ? near_floor_coefficient : floor_coefficient;
  return coefficient * std::abs(za * zb) / (d * d * d * d);
}

double energy_floor(const electrostatics::Prepared& atoms, std::span<const density::Contributor> a,
                    std::span<const density::Contributor> b, double reach) {
  const auto weighted_z = [&](const density::Contributor& c) {
    // Atom and species numbers are 1-based; one out of range weighs 0, so its pairs add nothing.
    if (c.atom < 1 || c.atom > static_cast<int>(atoms.atoms.size())) return 0.0;
    const electrostatics::PotentialAtom& atom = atoms.atoms[static_cast<std::size_t>(c.atom - 1)];
    if (atom.species < 1 || atom.species > static_cast<int>(atoms.species_z.size())) return 0.0;
    // A multiplicity of 0 counts as 1, as the energy engines take it.
    const double weight = std::isfinite(atom.q_over_mul) ? atom.q_over_mul : 1.0;
    return atoms.species_z[static_cast<std::size_t>(atom.species - 1)] * weight;
  };
  double floor = 0.0;
  for (const density::Contributor& i : a) {
    const double zi = weighted_z(i);
    if (zi == 0.0) continue;
    for (const density::Contributor& j : b) {
      const double r = std::hypot(j.xyz[0] - i.xyz[0], j.xyz[1] - i.xyz[1], j.xyz[2] - i.xyz[2]);
      if (r <= reach) floor += pair_floor(zi, weighted_z(j), r);
    }
  }
  return floor;
}

}  // namespace energies
