// The product integrand of the box engines, read from the installed evaluators.
#include "integration/box_integrand.hpp"

#include "density/density_module.hpp"  // for the installed density
#include "density/density_setup.hpp"   // for model_from_globals
#include "shell/calcul_option.hpp"     // for DENSTYPE, potyp, neg_density_count
#include "shell/errors.hpp"            // for errorw

namespace integration {

namespace {
bool is_unit(std::string_view kind) { return kind.substr(0, 3) == "UNI"; }
}  // namespace

double BoxIntegrand::density_at(const Vec3& r) const {
  if (!density) return 1.0;
  const double rho = density::evaluate(*density, r);
  if (count_negative && rho < 0.0) negatives->fetch_add(1, std::memory_order_relaxed);
  return rho;
}

double BoxIntegrand::potential_at(const Vec3& r) const {
  if (!potential) return 1.0;
  return electrostatics::potential_value(*potential, r, potyp, nullptr);
}

Integrand BoxIntegrand::function() const {
  return [self = *this](const Vec3& r) { return self.value(r); };
}

void BoxIntegrand::finish() const { calcul_option::state.neg_density_count += negatives->exchange(0); }

BoxIntegrand box_integrand(std::string_view integrand_kind) {
  const auto& co = calcul_option::state;
  BoxIntegrand f;
  f.sign = integrand_kind.substr(0, 4) == "ENER" ? -1.0 : 1.0;
  if (!is_unit(co.DENSTYPE)) {
    f.density = density_module::state.prepared;
    if (!f.density)
      shell::errorw(0, "integration: the density to integrate was never set up",
                    "density kind " + co.DENSTYPE, "");
    f.count_negative = f.density->rule.report_negative;
  }
  f.potyp = co.potyp;
  if (!is_unit(co.potyp)) {
    f.potential = electrostatics::state.prepared;
    if (!f.potential)
      shell::errorw(0, "integration: the potential to integrate was never set up",
                    "potential kind " + co.potyp, "");
  }
  return f;
}

std::shared_ptr<const density::Prepared> total_density_for_count() {
  // A run without a density of its own (potential, volume) counts the electrons of its potential list,
  // never a density left installed by an earlier command.
  if (calcul_option::state.DENSTYPE.substr(0, 3) == "UNI") {
    const auto& pot = electrostatics::state.prepared;
    if (calcul_option::state.potyp.substr(0, 3) == "UNI" || !pot) return nullptr;
    return density::make_prepared(density::model_from_globals(), pot->list, pot->vsmat, "TOT ");
  }
  const auto& installed = density_module::state.prepared;
  if (!installed) return nullptr;
  if (installed->rule.code == "TOT ") return installed;
  return density::make_prepared(installed->model, installed->list, installed->vsmat, "TOT ");
}

}  // namespace integration
