// The potential of a neutral spherical atom from the 0.1 Angstrom tables, against the integral of
// the same atom's density (numpy, over the Clementi-Roetti functions of LibKelpo/WAVEF with each
// orbital normalised), at the distances the guide's table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"
#include "electrostatics/closed_form.hpp"
#include "electrostatics/potential.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

TEST(SphericalAtomAccuracy, NeutralOxygenAgainstTheIntegralOfItsDensity) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("o.par",
               "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.0  1.0\nATOMS 1\n"
               "ATOM  1  O1   MOL  1  0.5 0.5 0.5  1.0  1  O\n  XY 0 0 MON K1\nUISO 0.020\n  6.0  0.0\n");
  struct Case {
    double distance, numpy;  // Angstrom, e/Angstrom
  };
  const Case cases[] = {{0.3, 8.578254}, {1.0, 0.1482924}, {2.0, 1.185624e-3}, {3.0, 1.646984e-5}};
  std::string commands = "o.par\n";
  for (const Case& c : cases)
    commands += "ELEC\nNEU\nPT\n\n\n" + std::to_string(10.0 + c.distance) + " 10.0 10.0\n\n\n";
  s.write_file("run.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0);
  const std::string report = Session::read_file(s.dir / "run.out");
  const std::string key = "Electrostatic potential NEU =";
  auto at = report.find(key);
  for (const Case& c : cases) {
    ASSERT_NE(at, std::string::npos) << c.distance;
    const double value = std::strtod(report.c_str() + at + key.size(), nullptr);
    at = report.find(key, at + 1);
    const double error = value - c.numpy, r4 = c.distance * c.distance * c.distance * c.distance;
    // Always too positive; 1.0 % at 0.3 Angstrom and 0.54 % at 1 Angstrom, then within 4e-4 N / r^4
    // (N = 8 electrons): 7.9 % at 2 Angstrom, 112 % at 3 Angstrom.
    EXPECT_GT(error, 0.0) << c.distance;
    if (c.distance <= 1.0)
      EXPECT_LT(error / c.numpy, 0.011) << c.distance;
    else
      EXPECT_LT(error, 4e-4 * 8 / r4) << c.distance;
  }
}

// The per-atom bound the guide gives for the spherical atoms, against the program's own tables: from
// 1 Angstrom out the core of a species and its valence cloud of one electron, read at r, are too
// positive by at most 5e-4 N / r^4 (N the core's electrons, or 1) and too negative by at most
// 2e-4 N / r^4, for species of every row of the library (Br's valence errs most the other way): at
// the radii where a parabola through three table rows errs most (0.058 A past a row), just below the
// rows (where it errs the other way), and every 0.01 A from 1 to 3 A, where the valence clouds of
// Li to B, Na to Ca and Ga to Kr still bend. The largest share comes within a tenth of the bound.
TEST(SphericalAtomAccuracy, EverySpeciesTablesStayWithinThePerAtomBound) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  const std::vector<std::string> species = {"H", "Li", "C",  "N", "O",  "F",  "Na", "Si",
                                            "P", "S",  "Cl", "K", "Ca", "Fe", "Br"};
  constexpr double above = 5e-4, below = 2e-4;
  Session s;
  testing_support::library_in_ini(s);
  std::string model =
      "CELL 60.0 60.0 60.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.0  1.0\nATOMS " +
      std::to_string(species.size()) + "\n";
  for (std::size_t i = 0; i < species.size(); ++i) {
    const std::string n = std::to_string(i + 1), x = std::to_string(0.03 + 0.06 * static_cast<double>(i));
    model += "ATOM  " + n + "  X" + n + "   MOL  1  " + x + " 0.5 0.5  1.0  1  " + species[i] +
             "\n  XY 0 0 MON K1\nUISO 0.020\n  1.0  0.0\n";
  }
  s.write_file("m.par", model);
  s.write_file("run.inp", "m.par\nELEC\nNEU\nPT\n\n\n1.0 1.0 1.0\n\n\nSTOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
  ASSERT_NE(electrostatics::state.prepared, nullptr);
  const electrostatics::Prepared& prep = *electrostatics::state.prepared;
  const auto& chem = atomtypemodule::state.chemicallist;
  ASSERT_EQ(chem.size(), species.size());

  std::vector<double> radii;
  for (int j = 11; j <= 60; ++j) {  // the rows at 0.01 + 0.1 (j - 1) A
    const double row = 0.01 + 0.1 * (j - 1);
    radii.push_back(row + 0.1 / std::sqrt(3.0));
    if (j <= 30) radii.push_back(row - 0.0004);
  }
  for (int k = 0; k <= 200; ++k) radii.push_back(1.0 + 0.01 * k + 0.0013);
  std::string arguments = "--spherical '" + (testing_support::shipped_library() / "kelpo.tab").string() +
                          "' '" + (testing_support::shipped_library() / "WAVEF").string() + "' ";
  for (std::size_t i = 0; i < species.size(); ++i) arguments += (i ? "," : "") + species[i];
  for (double r : radii) arguments += " " + std::to_string(r);
  const closed_form::Output reference = closed_form::run(s.dir, arguments);
  ASSERT_EQ(reference.rows.size(), species.size() * (radii.size() + 1));

  double largest_share = 0.0;
  for (std::size_t q = 0; q < species.size(); ++q) {
    SCOPED_TRACE(species[q]);
    const std::size_t head = q * (radii.size() + 1);
    ASSERT_EQ(reference.names[head], species[q]);
    ASSERT_EQ(chem[q].chemtype.substr(0, species[q].size()), species[q]);
    const double core_electrons = reference.rows[head].at(0);
    for (std::size_t k = 0; k < radii.size(); ++k) {
      const std::vector<double>& row = reference.rows[head + 1 + k];  // r, core, valence of one electron
      const double r = std::stod(std::to_string(radii[k])), r4 = r * r * r * r;
      const double core =
          electrostatics::potentialspheric(prep, r, static_cast<int>(q + 1), 1.0, 0.0, 1.0, "COR", nullptr);
      const double valence =
          electrostatics::potentialspheric(prep, r, static_cast<int>(q + 1), 1.0, 1.0, 1.0, "NVA", nullptr);
      for (const auto& [error, electrons] :
           {std::pair{core - row.at(1), core_electrons}, std::pair{valence - row.at(2), 1.0}}) {
        if (electrons == 0.0) continue;
        EXPECT_LE(error, above * electrons / r4) << r;
        EXPECT_GE(error, -below * electrons / r4) << r;
        largest_share = std::max(largest_share, error * r4 / electrons);
      }
    }
  }
  EXPECT_GT(largest_share, 0.9 * above);
}

}  // namespace
