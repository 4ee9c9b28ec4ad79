// The potential of a molecule of several atoms with multipoles against the closed-form potential of
// the same density, 1.2 to 3 Angstrom from its atoms (the region of an ESP surface): the figures the
// user guide gives for the accuracy of ELEC. The reference values are those of
// tools/potential_accuracy.py on tests/data/electrostatics/urea_p1.par (numpy and scipy's
// incomplete gamma functions, no table), for the kinds TOT and MUL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
