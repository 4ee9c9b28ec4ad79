// The radial and angular rules of the spherical pair integration.
#include "energies/pair_grids.hpp"

#include <cmath>

namespace energies {
namespace {

struct ScaleFactor {
  const char* symbol;
  float xi;  // single-precision table values, widened when used
};

// Radial scale factors of the Treutler-Ahlrichs table for H to Kr, in the order of comparison.
constexpr ScaleFactor scale_factors[] = {
    {"H", 0.8f},  {"He", 0.9f}, {"Li", 1.8f}, {"Be", 1.4f}, {"B", 1.3f},  {"C", 1.1f},
    {"N", 0.9f},  {"O", 0.9f},  {"F", 0.9f},  {"Ne", 0.9f}, {"Na", 1.4f}, {"Mg", 1.3f},
    {"Al", 1.3f}, {"Si", 1.2f}, {"P", 1.1f},  {"S", 1.0f},  {"Cl", 1.0f}, {"Ar", 1.0f},
    {"K", 1.5f},  {"Ca", 1.4f}, {"Sc", 1.3f}, {"Ti", 1.2f}, {"V", 1.2f},  {"Cr", 1.2f},
    {"Mn", 1.2f}, {"Fe", 1.2f}, {"Co", 1.2f}, {"Ni", 1.1f}, {"Cu", 1.1f}, {"Zn", 1.1f},
    {"Ga", 1.1f}, {"Ge", 1.0f}, {"As", 0.9f}, {"Se", 0.9f}, {"Br", 0.9f}, {"Kr", 0.9f}};

// The result has exactly four characters, so "C" and "C   " compare equal. Names longer than four
// characters are compared by their first four only.
std::string padded4(std::string_view text) {
  std::string s(text.substr(0, std::min<std::size_t>(4, text.size())));
  s.resize(4, ' ');
  return s;
}

}  // namespace

RadialGrid radial_weighting_scheme(std::string_view species) {
  double xi0 = 1.0;
  const std::string name = padded4(species);
  for (const ScaleFactor& f : scale_factors) {
    if (padded4(f.symbol) == name) {
      // Widening keeps the single-precision rounding: 0.8f becomes about 0.800000012, so the nodes
      // differ slightly from those of a double 0.8.
      xi0 = static_cast<double>(f.xi);
      break;
    }
  }
  constexpr double bohr = 0.529177249;
  constexpr double step = 0.031104877758314782;  // pi / 101
  constexpr double inv_ln2 = 1.442695040888964;
  constexpr double ln2 = 0.693147180559945;
  constexpr double pi = 3.141592653589793;
  const double xi = xi0 * bohr;
  RadialGrid g;
  for (int k = 1; k <= radial_points; ++k) {
    // k runs from 1 to 100 of 101 steps, so x stays strictly between 1 and -1. Both the logarithm
    // and the divisions by 1 - x and 1 + x need that.
    const double theta = k * pi / 101.0;
    const double x = std::cos(theta);
    const double s = std::sin(theta);
    const double L = ln2 - std::log(1.0 - x);
    const double scale = xi * inv_ln2 * std::pow(1.0 + x, 0.6);
    const double r = scale * L;
    // Product rule on (1 + x)^0.6 * L, where L = ln(2 / (1 - x)) has the derivative 1 / (1 - x).
    const double drdx = scale * (1.0 / (1.0 - x) + 0.6 * L / (1.0 + x));
    g.r[static_cast<std::size_t>(k - 1)] = r;
    // The factor s turns equal steps in theta into steps in x, since |dx| = sin(theta) dtheta.
    g.w[static_cast<std::size_t>(k - 1)] = step * s * r * r * drdx;
  }
  return g;
}

PairGrids make_pair_grids(const std::vector<std::string>& species_names) {
  PairGrids grids;
  grids.angular = &quadrature::lebedev_rule(1202);
  // One grid is added per name, repeated names included, to keep species q at index q-1.
  for (const std::string& name : species_names) grids.radial.push_back(radial_weighting_scheme(name));
  return grids;
}

}  // namespace energies
