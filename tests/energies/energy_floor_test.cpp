// The floor of the energies of whole atoms: ENER TOT of pairs of neutral spherical atoms against the
// closed form of tools/pair_energy_accuracy.py (numpy and scipy, no table, no angular grid). Each
// pair's error lies within the floor law of the guide, 0.42 Z_A Z_B / R^4 kJ/mol, and the report says
// in one line where an energy lies within its floor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "energies/energy_floor.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

// A pair of neutral spherical atoms, one residue each (residues 2k - 1 and 2k), R apart along a
// direction, the pairs 50 Angstrom apart in a 400 Angstrom cell.
struct Pair {
  const char* a;
  const char* b;
  double r;
  double direction[3];
  double cells = 0.0;  // the whole pair moved this many cells along a
};

const std::map<std::string, int> nval = {{"H", 1}, {"C", 4}, {"N", 5}, {"O", 6}};
const std::map<std::string, int> z = {{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}};
constexpr double cell = 400.0;

std::string model(const std::vector<Pair>& pairs) {
  std::string text =
      "! pairs of neutral spherical atoms\nCELL 400.0 400.0 400.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\n"
      "KAPPA 1\n  1.000000  1.000000\nATOMS " +
      std::to_string(2 * pairs.size()) + "\n";
  int number = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const Pair& p = pairs[k];
    const double norm = std::hypot(p.direction[0], p.direction[1], p.direction[2]);
    const double first[3] = {0.1 + p.cells, 0.1 + 50.0 * static_cast<double>(k) / cell, 0.5};
    for (int side = 0; side < 2; ++side) {
      const char* element = side == 0 ? p.a : p.b;
      const char* other = side == 0 ? p.b : p.a;
      double f[3];
      for (int i = 0; i < 3; ++i) f[i] = first[i] + (side == 0 ? 0.0 : p.r * p.direction[i] / norm / cell);
      ++number;
      const int partner = side == 0 ? number + 1 : number - 1;
      char atom[400];
      std::snprintf(
          atom, sizeof atom,
          "ATOM %2d  %s%-3d MOL %2d  %.8f  %.8f  %.8f  1.0  1  %s\n  ZX %s%d %s%d MON K1\nUISO 0.030\n"
          "  %d.000  0.000\n",
          number, element, number, static_cast<int>(2 * k) + side + 1, f[0], f[1], f[2], element, other,
          partner, other, partner, nval.at(element));
      text += atom;
    }
  }
  return text;
}

// The closed-form energy (kJ/mol) of each pair.
std::vector<double> closed_form(const Session& s, const std::vector<Pair>& pairs) {
  std::vector<double> energies;
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tools/pair_energy_accuracy.py";
  const auto library = testing_support::shipped_library();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const std::string out = (s.dir / ("closed_form" + std::to_string(k) + ".txt")).string();
    const std::string line = testing_support::python_with("scipy").command + " '" + script + "' '" +
                             (library / "kelpo.tab").string() + "' '" + (library / "WAVEF").string() + "' " +
                             pairs[k].a + " " + pairs[k].b + " " + std::to_string(pairs[k].r) + " > '" + out +
                             "' 2>&1";
    const int status = std::system(line.c_str());
    const std::string text = Session::read_file(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::istringstream words(text);
    double r = 0.0, e = NAN;
    words >> r >> e;
    energies.push_back(e);
  }
  return energies;
}

std::string ener(std::size_t k, const char* type) {
  return "ENER\nTOT\nZONE " + std::to_string(2 * k + 1) + "\nFINI\n55501\nZONE " + std::to_string(2 * k + 2) +
         "\nFINI\n55501\n" + type + "\n";
}

TEST(EnergyFloor, PairsOfNeutralAtomsStayWithinTheFloorAndTheReportSaysWhereAnEnergyLiesWithinIt) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  // The scan of the O...O pair about 5 Angstrom, a C...N pair with N on a row of the tables (the
  // worst place), an H...O pair in a general direction, and the first pair a cell away.
  const std::vector<Pair> pairs = {
      {"O", "O", 4.90, {1, 0, 0}},      {"O", "O", 4.95, {1, 0, 0}}, {"O", "O", 4.99, {1, 0, 0}},
      {"O", "O", 5.01, {1, 0, 0}},      {"C", "N", 3.01, {1, 0, 0}}, {"H", "O", 2.05, {0.3, 0.5, 0.81}},
      {"O", "O", 4.90, {1, 0, 0}, 1.0},
  };
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("pairs.par", model(pairs));
  std::string commands = "pairs.par\n";
  for (std::size_t k = 0; k < pairs.size(); ++k) commands += ener(k, "SP");
  // BU: the pair at 4.90 is integrated, the one at 5.01 takes the multipole road (0 for neutral atoms).
  commands += ener(0, "BU") + ener(3, "BU");
  s.write_file("run.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  const auto sp = testing_support::values_after(report, " The ENERGY DENS_TOT * POT_TOT is :");
  ASSERT_EQ(sp.size(), pairs.size() + 2) << report;
  const std::vector<double> exact = closed_form(s, pairs);
  ASSERT_EQ(exact.size(), pairs.size());
  const std::string warning = " ### warning: the energy DENS_TOT * POT_TOT, ";
  std::size_t within = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const Pair& p = pairs[k];
    SCOPED_TRACE(std::string(p.a) + "..." + p.b + " " + std::to_string(p.r));
    const double floor = energies::pair_floor(z.at(p.a), z.at(p.b), p.r);
    EXPECT_LE(std::abs(sp[k] - exact[k]), floor) << sp[k] << " against " << exact[k];
    if (std::abs(sp[k]) < floor) ++within;
  }
  // A cell away the pair has the same energy.
  EXPECT_EQ(sp[6], sp[0]);
  EXPECT_EQ(sp[pairs.size()], sp[0]);  // BU integrates the pair at 4.90
  EXPECT_EQ(sp[pairs.size() + 1], 0.0);
  // The O...O energies (both roads at 4.90 and a cell away) lie within their floors; the others not.
  EXPECT_EQ(within, 5u);
  EXPECT_EQ(testing_support::count(report, warning), within + 1) << report;
  EXPECT_TRUE(testing_support::has(report, warning +
                                               "-0.01381 kJ/mol, lies within the floor of SP for its atom "
                                               "pairs, 0.04663 kJ/mol"))
      << report;
  EXPECT_TRUE(testing_support::has(report, warning + "-0.01381 kJ/mol, lies within the floor of BU"));
}

TEST(EnergyFloor, TheLawAndTheKindsItHolds) {
  EXPECT_NEAR(energies::pair_floor(8, 8, 5.0), 0.42 * 64 / 625, 1e-15);
  EXPECT_NEAR(energies::pair_floor(1, 8, 2.0), 0.85 * 8 / 16, 1e-15);           // closer than 3 A
  EXPECT_EQ(energies::pair_floor(8, 8, 0.0), energies::pair_floor(8, 8, 1.5));  // closer pairs held at 1.5 A
  for (const char* d : {"TOT", "NEU", "SPH"})
    for (const char* p : {"TOT", "NEU", "SPH"}) EXPECT_TRUE(energies::floor_kinds(d, p)) << d << p;
  for (const char* k : {"DEF", "DFS", "MUL", "UNI", "NUC", "COU"}) {
    EXPECT_FALSE(energies::floor_kinds(k, "TOT")) << k;
    EXPECT_FALSE(energies::floor_kinds("TOT", k)) << k;
  }
}

}  // namespace
