// The evaluators called with no session and no report open: each returns its value and hands what
// it noticed (a negative total density, a nucleus within 0.05 A) to the caller's record, checked
// against hand-worked values of a one-atom model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "density/density_fixtures.hpp"
#include "density/density_module.hpp"
#include "density/functions.hpp"
#include "density/notices.hpp"
#include "electrostatics/potential.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for is_open

namespace {

using namespace density_fixtures;
using Kind = notices::Notice::Kind;

// A hydrogen-like atom at the origin whose valence population is -0.5: its total density is
// -0.5 z^3 / (8 pi) exp(-z d) (z = 3.78, no core, kappa' 1, no multipoles), negative everywhere.
density::DensityModel negative_atom() {
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"H1", 1, 1, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0, 0, 1}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  atoms[0].pop[0] = -0.5;
  auto model = place_in_cell(atoms, identity(), {hydrogen_species()}, {{1, 1, 1, 1, 1, 1, 1, 1}});
  model.atoms.resize(1);
  return model;
}

double hand_density(double d) {
  return -0.5 * std::pow(3.78, 3) / (8.0 * std::numbers::pi) * std::exp(-3.78 * d);
}

TEST(EvaluatorNotices, EvaluatorsWithoutASessionReturnTheirValueAndWhatTheyNoticed) {
  ASSERT_FALSE(filemodule::is_open(filemodule::Stream::check));
  ASSERT_FALSE(filemodule::is_open(filemodule::Stream::report));
  const auto model = negative_atom();
  density::prepare(model, images_of(model), {}, "TOT ");
  electrostatics::prepare(model, {1}, images_of(model), {});
  auto& opt = calcul_option::state;
  const int count_before = opt.neg_density_count;

  // The density: the value, and the point with the value among the notices of the total density.
  const Vec3 r{0.4, 0.0, 0.0};
  notices::Record record;
  double rho = 0.0;
  {
    notices::Recording on(record);
    rho = density_module::density(r);
  }
  EXPECT_NEAR(rho, hand_density(0.4), 1e-14);
  ASSERT_EQ(record.kept().size(), 1u);
  EXPECT_EQ(record.kept()[0].notice.kind, Kind::negative_density);
  EXPECT_EQ(record.kept()[0].notice.r, r);
  EXPECT_EQ(record.kept()[0].notice.value, rho);
  // Noticing counts nothing: the count is the report's, made when the caller writes the notices.
  EXPECT_EQ(opt.neg_density_count, count_before);
  // Without a record open the same value, nothing kept; a deformation density is negative here too
  // ((Pval - Nval) rho_val) but is no notice.
  EXPECT_EQ(density_module::density(r), rho);
  density::prepare(model, images_of(model), {}, "DEF ");
  record.clear();
  {
    notices::Recording on(record);
    EXPECT_NEAR(density_module::density(r), 3.0 * hand_density(0.4), 1e-14);
  }
  EXPECT_TRUE(record.empty());

  // The potential of the nucleus (Z = 1) within 0.05 A: 1 / 0.05 with the distance noticed; DEF
  // meets the nucleus twice (in the charged and in the neutral atom); 0.06 A away nothing.
  opt.potyp = "NUC";
  record.clear();
  {
    notices::Recording on(record);
    EXPECT_NEAR(electrostatics::potentials({0.03, 0.0, 0.0}), 20.0, 1e-12);
    EXPECT_NEAR(electrostatics::potentials({0.0, 0.06, 0.0}), 1.0 / 0.06, 1e-12);
  }
  ASSERT_EQ(record.kept().size(), 1u);
  EXPECT_EQ(record.kept()[0].notice.kind, Kind::short_distance);
  EXPECT_DOUBLE_EQ(record.kept()[0].notice.value, 0.03);
  opt.potyp = "DEF";
  record.clear();
  {
    notices::Recording on(record);
    electrostatics::potentials({0.0, 0.0, 0.02});
  }
  ASSERT_EQ(record.kept().size(), 2u);
  EXPECT_DOUBLE_EQ(record.kept()[1].notice.value, 0.02);

  // The energy density -rho V: the density's notice first, then the potential's.
  density::prepare(model, images_of(model), {}, "TOT ");
  opt.potyp = "NUC";
  functions::state.potential = &electrostatics::potentials;
  record.clear();
  {
    notices::Recording on(record);
    EXPECT_NEAR(functions::energy({0.03, 0.0, 0.0}), -(20.0 * hand_density(0.03)), 1e-12);
  }
  ASSERT_EQ(record.kept().size(), 2u);
  EXPECT_EQ(record.kept()[0].notice.kind, Kind::negative_density);
  EXPECT_NEAR(record.kept()[0].notice.value, hand_density(0.03), 1e-14);
  EXPECT_EQ(record.kept()[1].notice.kind, Kind::short_distance);
  functions::reset();
}

// A record opened inside another takes the notices of its scope; the outer one gets the others.
TEST(EvaluatorNotices, RecordsNestAndRestore) {
  notices::Record outer, inner;
  {
    notices::Recording on(outer);
    notices::note({Kind::short_distance, {}, 1.0});
    {
      notices::Recording on_inner(inner);
      notices::note({Kind::short_distance, {}, 2.0});
    }
    notices::note({Kind::short_distance, {}, 3.0});
  }
  EXPECT_FALSE(notices::recording());
  notices::note({Kind::short_distance, {}, 4.0});  // no record open: dropped
  ASSERT_EQ(outer.kept().size(), 2u);
  EXPECT_EQ(outer.kept()[0].notice.value, 1.0);
  EXPECT_EQ(outer.kept()[1].notice.value, 3.0);
  ASSERT_EQ(inner.kept().size(), 1u);
  EXPECT_EQ(inner.kept()[0].notice.value, 2.0);
}

}  // namespace
