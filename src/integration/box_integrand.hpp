// The integrand of the box engines (types O1, Z5, O7, N7): the density of the current kind times the
// potential of the current kind, negated for an energy run; a kind "UNI" makes its factor 1 without
// calling (or needing) its evaluator.
//
// Usual usage (an engine):
//   BoxIntegrand f = box_integrand(input.integrand_kind);
//   ... f.value(r) at every point, from any number of threads ...
//   f.finish();   // adds the negative total densities met to calcul_option
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "density/prepared.hpp"          // for density::Prepared
#include "electrostatics/potential.hpp"  // for electrostatics::Prepared
#include "integration/cell_rules.hpp"    // for Integrand, Vec3

namespace integration {

struct BoxIntegrand {
  std::shared_ptr<const density::Prepared> density;  // null: the factor is 1
  std::shared_ptr<const electrostatics::Prepared> potential;
  std::string potyp = "UNI";
  double sign = 1.0;
  bool count_negative = false;  // the kind is the total density: negative values are counted
  std::shared_ptr<std::atomic<long long>> negatives = std::make_shared<std::atomic<long long>>(0);

  double density_at(const Vec3& r) const;
  double potential_at(const Vec3& r) const;
  // sign times density times potential, the density evaluated first.
  double value(const Vec3& r) const { return sign * density_at(r) * potential_at(r); }
  Integrand function() const;
  // Adds the negative total densities met since the last call to calcul_option's count.
  void finish() const;
};

// From calcul_option's DENSTYPE and potyp and the installed evaluators; a kind other than UNI whose
// evaluator was never set up ends the run with a clear message.
BoxIntegrand box_integrand(std::string_view integrand_kind);

// The total density of the prepared density list, or of the potential list in a potential run (the
// electron count of the O1 engine); prepared once per call.
std::shared_ptr<const density::Prepared> total_density_for_count();

}  // namespace integration
