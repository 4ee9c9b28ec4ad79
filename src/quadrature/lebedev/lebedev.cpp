// Lebedev-Laikov rules: the orbit-by-orbit construction shared by the 32 routines, and the rules kept
// once built.
#include "quadrature/lebedev/lebedev.hpp"

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>

#include "quadrature/lebedev/gen_oh.hpp"          // for gen_oh
#include "quadrature/lebedev/lebedev_tables.hpp"  // for lebedev_tables, build_from_orbits

namespace quadrature {

void build_from_orbits(std::span<const LebedevOrbit> orbits, double* x, double* y, double* z, double* w,
                       int& n) {
  // n is the position (from 1) of the next free element; gen_oh moves it past each orbit.
  double a = 0.0;
  double b = 0.0;
  double v = 0.0;
  n = 1;
  for (const LebedevOrbit& orbit : orbits) {
    // Every value gen_oh reads is set here: what it wrote back for the previous orbit is not reused.
    v = orbit.v;
    if (orbit.code == 4 || orbit.code == 5) a = orbit.a;
    if (orbit.code == 6) {
      a = orbit.a;
      b = orbit.b;
    }
    const int first = n - 1;
    gen_oh(orbit.code, n, x + first, y + first, z + first, w + first, a, b, v);
  }
  n -= 1;
}

const LebedevRule& lebedev_rule(int points) {
  static constexpr std::size_t rule_count = 32;
  static std::array<LebedevRule, rule_count> rules;
  static std::array<std::once_flag, rule_count> built;

  const std::span<const LebedevTable> tables = lebedev_tables();
  for (std::size_t k = 0; k < tables.size() && k < rule_count; ++k) {
    if (tables[k].points != points) continue;
    std::call_once(built[k], [&] {
      LebedevRule& rule = rules[k];
      rule.x.resize(points);
      rule.y.resize(points);
      rule.z.resize(points);
      rule.w.resize(points);
      build_from_orbits(tables[k].orbits, rule.x.data(), rule.y.data(), rule.z.data(), rule.w.data(), rule.n);
    });
    return rules[k];
  }
  throw std::out_of_range("no Lebedev-Laikov rule of " + std::to_string(points) + " points");
}

}  // namespace quadrature
