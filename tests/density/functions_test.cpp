// The energy density evaluator: -rho V, zero where either is zero, sign opposite to rho V.
#include <gtest/gtest.h>

#include "density/density_module.hpp"
#include "density/functions.hpp"
#include "density_fixtures.hpp"
#include "shell/errors.hpp"

namespace {

// With V equal to x, the expected energy density is simply -(x rho), and the plane x = 0 gives a
// potential of exactly zero.
double potential_of_x(const std::array<double, 3>& r) { return r[0]; }

TEST(Functions, EnergyDensityIsMinusRhoTimesV) {
  using namespace density_fixtures;
  std::mt19937 gen(70);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  density::prepare(model, images_of(model), {}, "TOT ");
  functions::state.potential = potential_of_x;
  // The x values 0.4, -0.3 and 0.0 cover both signs and the zero of the potential; at the last,
  // -(0 * rho) is minus zero, which compares equal to 0.0.
  for (const std::array<double, 3> p :
       {std::array<double, 3>{0.4, 0.1, 0.2}, {-0.3, 0.2, 0.1}, {0.0, 0.5, 0.5}}) {
    const double rho = density_module::density_value(p);
    EXPECT_EQ(functions::energy(p), -(p[0] * rho));
  }
  // The potential is still x, 0.4 at this point, so the zero must come from the density.
  density::prepare(model, images_of(model), {}, "NUC ");
  EXPECT_EQ(functions::energy({0.4, 0.1, 0.2}), 0.0);
  functions::reset();
  EXPECT_THROW(functions::energy({0.4, 0.1, 0.2}), shell::RunEnd);
}

}  // namespace

#include "shell/calcul_option.hpp"
#include "support/session.hpp"

namespace {

TEST(Functions, KindChoosingRoutinesSetTheCodeAndAskTheKind) {
  for (auto routine : {&functions::laplacian_prev, &functions::lapl_fast_prev, &functions::density_prev}) {
    testing_support::Session s;
    s.console.input.push_back("VAL");
    routine();
    // The three-letter answer is stored padded with a blank to four characters.
    EXPECT_EQ(calcul_option::state.DENSTYPE, "VAL ");
    const std::string code = calcul_option::state.property_code;
    EXPECT_EQ(code, routine == &functions::density_prev ? "D   " : "L   ");
  }
}

}  // namespace
