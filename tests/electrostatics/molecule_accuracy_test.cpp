// The potential of a molecule of several atoms with multipoles against the closed-form potential of
// the same density, 1.2 to 3 Angstrom from its atoms (the region of an ESP surface): the figures the
// user guide gives for the accuracy of ELEC. The reference values are those of
// tools/potential_accuracy.py on tests/data/electrostatics/urea_p1.par (numpy and scipy's
// incomplete gamma functions, no table), for the kinds TOT and MUL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "electrostatics/closed_form.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

TEST(MoleculePotentialAccuracy, UreaAgainstTheClosedFormPotentialOfItsDensity) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("urea.par",
               Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "electrostatics/urea_p1.par"));
  struct Case {
    const char* point;  // Angstrom
    double distance;    // to the nearest atom, Angstrom
    double tot, mul;    // closed form, e/Angstrom
  };
  const Case cases[] = {
      // the largest error of 400 points: 1.29 A from O1, between the second and third table nodes
      {"10.6054 11.3303 11.1371", 1.2901, -1.41871036e-01, -3.93165594e-02},
      {"10.9669 10.3106 11.2396", 1.5965, -5.74944110e-02, -4.50374767e-02},
      {"6.7631 7.6103 10.2312", 2.2001, 7.28409753e-02, 1.35640558e-02},
      {"10.4898 11.8336 12.7997", 2.8995, -4.78259790e-02, -1.43711232e-02},
  };
  std::string commands = "urea.par\n";
  for (const char* kind : {"TOT", "MUL"})
    for (const Case& c : cases) commands += "ELEC\n" + std::string(kind) + "\nPT\n\n\n" + c.point + "\n\n\n";
  s.write_file("run.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  const auto tot = testing_support::values_after(report, "Electrostatic potential TOT =");
  const auto mul = testing_support::values_after(report, "Electrostatic potential MUL =");
  ASSERT_EQ(tot.size(), 4u) << report;
  ASSERT_EQ(mul.size(), 4u) << report;
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(cases[k].point);
    // The spherical atoms' tables make the potential too positive, by at most 1.1e-3 e/A (at 1.29 A
    // from O1) and less farther out: the guide's table for this molecule.
    const double error = tot[k] - cases[k].tot;
    EXPECT_GT(error, 0.0);
    EXPECT_LT(error, cases[k].distance < 1.5 ? 1.2e-3 : cases[k].distance < 2.0 ? 7e-4 : 3e-4);
    // The multipole terms' tables: within 3e-5 e/A.
    EXPECT_NEAR(mul[k], cases[k].mul, 3e-5);
  }
}

// The guide's bound of the error for the molecules users bring: each atom's spherical tables add at
// most 5e-4 (Q/MUL) (Ncore + Pval / kappa'^3) / d^4 e/A, too positive (2e-4 of the same too
// negative), and each multipole level at most 4.5e-4 C(l+3, 3) / (kappa'' d)^3 of its own term: the
// script sums the bound over the atoms at each point beside the closed-form potential. Four
// molecules of 3 to 17 atoms, each at the points of its largest error and of its largest share of
// the bound among 1000 random points 1.2 to 3 A from the atoms, and two more points per shell of
// half an Angstrom. The error stays below the 0.0016 e/A the guide gives for them.
TEST(MoleculePotentialAccuracy, FourMoleculesStayWithinTheBoundSummedOverTheirAtoms) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  const std::filesystem::path source(QUBREX_SOURCE_DIR), data(QUBREX_TEST_DATA);
  struct Molecule {
    std::filesystem::path model;
    std::vector<std::string> points;  // Angstrom along a, b, c (orthogonal cells)
  };
  const Molecule molecules[] = {
      {source / "examples/water.par",
       {"5.0324 4.2275 3.9752", "8.2855 4.0447 4.6494", "3.1435 4.8417 4.3623", "5.9476 3.9539 4.5646",
        "6.4169 5.5607 3.4972", "4.1027 7.0784 4.1896", "2.2767 5.0612 5.6949", "7.2292 6.0321 6.4140",
        "6.7168 3.1873 3.5001", "6.8156 4.8567 7.4761"}},
      {data / "electrostatics/urea_p1.par",
       {"10.9811 10.3071 10.8123", "9.8194 11.7432 12.7910", "10.4795 11.2999 11.2306",
        "7.4356 9.2585 11.0667", "7.8506 7.2069 8.8830", "12.6870 11.4742 9.5396", "10.4795 6.7118 11.5920",
        "12.9083 7.8012 11.4029", "6.8210 12.3294 10.1011", "7.8300 5.9982 9.8339"}},
      {data / "electrostatics/formamide_p1.par",
       {"11.0029 10.5144 9.3621", "11.8721 6.3183 11.8737", "7.9501 9.5863 9.4674", "9.1478 8.1472 9.4155",
        "13.4580 9.4582 8.9680", "11.6300 10.7797 11.1048", "10.0348 11.7220 7.9422",
        "11.5428 10.2332 12.1131", "11.9210 6.6738 11.8011", "14.0349 10.8934 11.2523"}},
      // A tri-peptide in P2(1)/c: the molecule of the file (the default symmetry answer 55501).
      {source / "examples/peptide.par",
       {"5.0518 1.6381 4.8449", "10.3657 -0.7208 9.4763", "7.6946 1.4357 6.3339", "3.8113 5.3533 5.4653",
        "9.7204 4.7880 6.9873", "2.4206 3.4299 5.6046", "4.0358 6.2085 2.9342", "7.9566 5.9688 4.3667",
        "-0.7840 5.2586 4.7931", "8.9550 -0.8420 9.7573"}},
  };
  for (const Molecule& m : molecules) {
    SCOPED_TRACE(m.model.filename().string());
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("model.par", Session::read_file(m.model));
    std::string commands = "model.par\n", points;
    for (const std::string& p : m.points) {
      commands += "ELEC\nTOT\nPT\n\n\n" + p + "\n\n\n";
      points += p + "\n";
    }
    s.write_file("run.inp", commands + "STOP\n");
    s.write_file("points.txt", points);
    ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
    const auto tot =
        testing_support::values_after(Session::read_file(s.dir / "run.out"), "Electrostatic potential TOT =");
    const auto reference =
        closed_form::run(s.dir, "'" + (s.dir / "model.par").string() + "' '" +
                                    (testing_support::shipped_library() / "kelpo.tab").string() + "' '" +
                                    (testing_support::shipped_library() / "WAVEF").string() + "' '" +
                                    (s.dir / "points.txt").string() + "'");
    ASSERT_EQ(tot.size(), m.points.size());
    ASSERT_EQ(reference.rows.size(), m.points.size());
    for (std::size_t k = 0; k < tot.size(); ++k) {
      SCOPED_TRACE(m.points[k]);
      const std::vector<double>& row = reference.rows[k];  // x y z, nearest, TOT, ..., above, below
      ASSERT_EQ(row.size(), 10u);
      const double error = tot[k] - row[4], above = row[8], below = row[9];
      EXPECT_LE(error, above);
      EXPECT_GE(error, -below);
      EXPECT_LT(error, 1.6e-3);
    }
  }
}

}  // namespace
