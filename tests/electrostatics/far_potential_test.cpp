// The far potential: the atoms of one image fade together, by the distance of the image's nearest
// atom, so a neutral image adds the potential of its charges and moments up to 34.5 Angstrom from its
// nearest atom however far its other atoms lie; an image wholly within 34.5 Angstrom is unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "density/density_fixtures.hpp"
#include "electrostatics/electrostatic_maps.hpp"
#include "electrostatics/point_multipoles.hpp"
#include "electrostatics/potential.hpp"
#include "shell/calcul_option.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using namespace density_fixtures;
using electrostatics::potential_value;

double distance(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The fade of the evaluator's reach: 1 up to 34.5 Angstrom, a half cosine to 0 at 35.
double fade(double d) {
  if (d <= 34.5) return 1.0;
  if (d >= 35.0) return 0.0;
  return 0.5 * (1 + std::cos(2 * std::numbers::pi * (d - 34.5)));
}

// A neutral chain of eight point charges (kind COU reads Pval as the charge), 21 Angstrom long, and a
// second image of it 12 Angstrom aside: each image's Coulomb sum, faded by its nearest atom.
TEST(FarPotential, TheChargesOfAnImageFadeTogether) {
  testing_support::Session s;
  std::vector<CartesianAtom> atoms(8);
  const double charges[8] = {0.4, -0.3, 0.2, -0.5, 0.5, -0.2, 0.3, -0.4};
  for (int i = 0; i < 8; ++i) {
    atoms[i] = {"C" + std::to_string(i + 1),
                1,
                1,
                1,
                {3.0 * i, 0.3 * (i % 2), 0.0},
                1 + (i + 1) % 8,
                1 + (i + 2) % 8,
                "+ZX"};
    atoms[i].pop[0] = charges[i];
  }
  auto model = place_in_cell(atoms, identity(), {heavy_species("C   ", 4.0)}, {{1, 1, 1, 1, 1, 1, 1, 1}});
  std::vector<density::Contributor> list = images_of(model);
  for (int i = 0; i < 8; ++i) list.push_back({{3.0 * i, 12.0 + 0.3 * (i % 2), 0.0}, i + 1, 2, 1});
  electrostatics::prepare(model, {6}, list, {identity(), identity()});
  const auto& prep = *electrostatics::state.prepared;
  ASSERT_EQ(prep.images.size(), 2u);
  calcul_option::state.potyp = "COU";
  // Along the chain beyond its last atom (x = 21): the first image's nearest atom at 21 + t.
  for (double t : {5.0, 20.0, 30.0, 34.4, 34.5, 34.6, 34.75, 34.9, 35.0, 35.1, 50.0}) {
    for (const Vec3& r : {Vec3{21.0 + t, 0.0, 0.0}, Vec3{21.0 + 0.8 * t, -0.6 * t, 0.0}}) {
      double expected = 0.0;
      for (int image = 0; image < 2; ++image) {
        double coulomb = 0.0, nearest = 1e9;
        for (int i = 0; i < 8; ++i) {
          const double d = distance(r, list[8 * image + i].xyz);
          coulomb += charges[i] / d;
          nearest = std::min(nearest, d);
        }
        expected += fade(nearest) * coulomb;
      }
      EXPECT_NEAR(potential_value(prep, r, "COU", nullptr), expected, 1e-12 * std::abs(expected) + 1e-16)
          << t << " at " << r[0] << " " << r[1];
    }
  }
  // 25 A beyond the chain its first atom is 46 A away and still counts: the field is the whole
  // chains' Coulomb field.
  const Vec3 r{46.0, 1.0, 0.5};
  Vec3 field{};
  for (const auto& c : list) {
    const double d = distance(r, c.xyz), q = charges[c.atom - 1];
    for (int k = 0; k < 3; ++k) field[k] += q * (r[k] - c.xyz[k]) / (d * d * d);
  }
  ASSERT_GT(distance(r, list[0].xyz), 35.0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(electrostatics::field_component(r, k), field[k], 1e-6 * std::abs(field[k])) << k;
}

// A molecule with multipoles fades as a whole: at every kind its value is its full value times the
// fade of its nearest atom, down to nothing once that atom is 35 A away. The full value comes from a
// ghost atom of the same image (no nucleus, no electron) placed near the points, which keeps the
// image whole there and adds exactly nothing.
TEST(FarPotential, AMoleculeFadesByItsNearestAtom) {
  testing_support::Session s;
  std::mt19937 gen(3);
  std::vector<CartesianAtom> atoms = small_molecule(gen);
  const Vec3 dir = unit({1.0, 0.2, -0.1});
  CartesianAtom ghost{"Q1", 4, 1, 1, {20 * dir[0], 20 * dir[1], 20 * dir[2]}, 1, 2, "+ZX"};
  atoms.push_back(ghost);
  auto species = small_species();
  density::RadialSpecies nothing = hydrogen_species();
  nothing.name = "Q   ";
  nothing.nval = nothing.pop_val = 0.0;
  nothing.orbital = {};
  for (double& c : nothing.slater_c) c = 0.0;
  species.push_back(nothing);
  const auto model = place_in_cell(atoms, frac2orth(20, 20, 20, 90, 90, 90), species, small_kappas());
  const auto with_ghost = images_of(model);
  const std::vector<density::Contributor> molecule(with_ghost.begin(), with_ghost.end() - 1);
  electrostatics::prepare(model, {6, 8, 1, 0}, with_ghost, {});
  const auto whole = electrostatics::state.prepared;
  electrostatics::prepare(model, {6, 8, 1, 0}, molecule, {});
  const auto& faded = *electrostatics::state.prepared;
  for (const char* kind : {"TOT", "DEF", "NEU", "MUL", "DIP", "QUA", "COU", "NUC"}) {
    for (double t = 33.0; t <= 36.0; t += 0.05) {
      const Vec3 r{t * dir[0], t * dir[1], t * dir[2]};
      double nearest = 1e9;
      for (const auto& c : molecule) nearest = std::min(nearest, distance(r, c.xyz));
      const double full = potential_value(*whole, r, kind, nullptr);
      ASSERT_NE(full, 0.0) << kind;
      const double v = potential_value(faded, r, kind, nullptr);
      if (nearest >= 35.0)
        EXPECT_EQ(v, 0.0) << kind << " " << t;
      else
        EXPECT_NEAR(v, fade(nearest) * full, 1e-12 * std::abs(full)) << kind << " " << t;
    }
  }
}

// Images wholly within 34.5 A of the point keep the values of atoms fading one by one, bit for bit,
// for every kind; an image across the fading shell does not.
TEST(FarPotential, ImagesWithinTheSwitchAreUnchanged) {
  testing_support::Session s;
  std::mt19937 gen(5);
  auto model =
      place_in_cell(small_molecule(gen), frac2orth(20, 20, 20, 90, 90, 90), small_species(), small_kappas());
  std::vector<density::Contributor> list = images_of(model);
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i)
    list.push_back(
        {{list[i].xyz[0] + 20.0, list[i].xyz[1], list[i].xyz[2]}, list[i].atom, 2, list[i].species});
  std::vector<int> one_per_atom(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) one_per_atom[i] = static_cast<int>(i);
  electrostatics::prepare(model, {6, 8, 1}, list, {identity(), identity()}, one_per_atom);
  const auto atoms_apart = electrostatics::state.prepared;
  electrostatics::prepare(model, {6, 8, 1}, list, {identity(), identity()});
  const auto& molecules = *electrostatics::state.prepared;
  ASSERT_EQ(molecules.images.size(), 2u);
  const std::vector<std::string> kinds = {"TOT", "DEF", "DPS", "DFS", "DFV", "VAL", "SPH", "NEU",
                                          "NVA", "NCV", "NUC", "COR", "C+N", "MUL", "COU", "P00",
                                          "DIP", "QUA", "OCT", "HEX", "32P", "64P", "UNI"};
  for (const Vec3& r : {Vec3{0.7, 0.9, 1.4}, Vec3{10.0, -12.0, 4.0}, Vec3{-5.0, 15.0, -5.0}, list[2].xyz}) {
    for (const auto& c : list) ASSERT_LT(distance(r, c.xyz), 34.5);
    for (const std::string& kind : kinds)
      EXPECT_EQ(potential_value(molecules, r, kind, nullptr), potential_value(*atoms_apart, r, kind, nullptr))
          << kind << " at " << r[0];
  }
  // The second image straddles the shell here: its atoms nearer than 34.5 A carry the farther ones.
  const Vec3 across{-13.8, 0.0, 0.0};
  double nearest = 1e9, farthest = 0;
  for (std::size_t i = n; i < list.size(); ++i) {
    nearest = std::min(nearest, distance(across, list[i].xyz));
    farthest = std::max(farthest, distance(across, list[i].xyz));
  }
  ASSERT_LT(nearest, 34.5);
  ASSERT_GT(farthest, 34.5);
  EXPECT_NE(potential_value(molecules, across, "TOT", nullptr),
            potential_value(*atoms_apart, across, "TOT", nullptr));
}

// The shipped water and a neutral chain 20 A long, prepared by ELEC: on both sides of the fading shell
// the potential of every kind is that of the atoms' point multipoles (point_multipoles.hpp), faded by
// the molecule's nearest atom, and the field is theirs; atoms beyond 35 A count fully while the
// molecule's nearest atom is within 34.5 A.
TEST(FarPotential, NeutralMoleculesKeepTheirMultipoles) {
  namespace pm = point_multipoles;
  struct Case {
    const char* name;
    pm::Model model;
    std::vector<double> distances;  // from the centre
  };
  const std::vector<Case> cases = {{"water", pm::water(), {20.0, 30.0, 34.0, 34.6, 34.8, 35.2, 35.4, 36.0}},
                                   {"chain", pm::chain(), {20.0, 30.0, 40.0, 44.0, 44.6, 45.0, 45.4, 46.0}}};
  for (const Case& c : cases) {
    testing_support::Session s;
    testing_support::library_in_ini(s);
    const std::filesystem::path source(QUBREX_SOURCE_DIR);
    s.write_file("model.par", c.name == std::string("water")
                                  ? testing_support::Session::read_file(source / "examples/water.par")
                                  : pm::parameters_file(c.model));
    s.write_file("job.inp", "model.par\nELEC\nTOT\nPT\n\nA\n0 0 0\n\npt.txt\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0)
        << testing_support::Session::read_file(s.dir / "job.out");
    const auto& prep = *electrostatics::state.prepared;
    ASSERT_EQ(prep.list.size(), c.model.atoms.size());
    const Vec3 centre{c.model.cell / 2, c.model.cell / 2, c.model.cell / 2};
    bool beyond_reach = false;
    for (const Vec3& dir : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0.6, 0.48, -0.64}}) {
      for (double t : c.distances) {
        const Vec3 r{centre[0] + t * dir[0], centre[1] + t * dir[1], centre[2] + t * dir[2]};
        const double nearest = pm::nearest_atom(c.model, r);
        for (const auto& a : c.model.atoms)
          beyond_reach = beyond_reach || (nearest < 34.5 && distance(r, a.xyz) > 35.0);
        const double w = pm::fade(nearest);
        const std::string where = std::string(c.name) + " at " + std::to_string(t) + " along " +
                                  std::to_string(dir[0]) + " " + std::to_string(dir[1]);
        const double tolerance = pm::table_error(c.model, r, false);
        const double tot = w * pm::potential(c.model, r);
        EXPECT_NEAR(potential_value(prep, r, "TOT", nullptr), tot, tolerance) << where;
        EXPECT_NEAR(potential_value(prep, r, "DEF", nullptr), tot, tolerance) << where;
        const double dip = w * pm::potential(c.model, r, pm::dipoles_only);
        EXPECT_NEAR(potential_value(prep, r, "DIP", nullptr), dip, tolerance) << where;
        const double qua = w * pm::potential(c.model, r, pm::quadrupoles_only);
        EXPECT_NEAR(potential_value(prep, r, "QUA", nullptr), qua, tolerance) << where;
        if (nearest < 34.5) {
          const pm::Vec3 e = pm::field(c.model, r);
          for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(electrostatics::field_component(r, k), e[static_cast<std::size_t>(k)],
                        pm::table_error(c.model, r, true))
                << where << " component " << k;
        }
      }
    }
    EXPECT_TRUE(beyond_reach) << c.name;
  }
}

}  // namespace
