// INTE POT with ZC: the potential integrated in the basins of the density is a potential, in V*A^3 on
// the order-1, order-5 and closing lines alike, as the box run (Z5) of the same potential says it;
// here the neutral carbon atom, whose one basin holds the whole box, against that box run and
// against the closed form of its potential's integral.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

#include "density/density_module.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::lines_with;
using testing_support::Session;
using testing_support::value_after;

TEST(PotentialInBasins, LabelledAndScaledAsTheBoxRunOfTheSamePotential) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_TEST_DATA) / "integration/carbon.par", s.dir / "carbon.par");
  // The neutral-atom potential of C1 in its basin of the density (ZC), then over the box of 4 A around
  // it (Z5), then the neutral density at a point (which leaves it set up for the moment below).
  s.write_file("job.inp",
               "carbon.par\n"
               "INTE\nPOT\nNEU\nATOM\nC1\nEND\n\nZC\nALL\nEND\n4.0\n0.2\n\nN\n"
               "INTE\nPOT\nNEU\nATOM\nC1\nEND\n\nZ5\n4.0\nA\n\n41 41 41\n\n"
               "STAT\nNEU\nPT\n\n\n20.0 20.0 20.0\n\n\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string basins = report.substr(0, report.find(" Integration order 5 cube: "));

  // Every integral of the basin run in V*A^3, none as an energy.
  std::string unit1, unit5, closing;
  const double order1 = value_after(basins, " Integration at order 1 :", &unit1);
  const double order5 = value_after(basins, " Integration at order 5  : ", &unit5);
  const double total = value_after(basins, " The integrated potential NEU  is : ", &closing);
  EXPECT_EQ(unit1, " V*A^3");
  EXPECT_EQ(unit5, " V*A^3");
  EXPECT_EQ(closing, " Volt*Angstrom^3");
  EXPECT_NE(basins.find(" Calculation at order 1 : "), std::string::npos);
  EXPECT_NE(lines_with(basins, " Calculation at order 1 : ").find(" V*A^3\n"), std::string::npos);
  for (const std::string& text : {basins, s.console.output}) {
    EXPECT_EQ(text.find("kJ/mol"), std::string::npos);
    EXPECT_EQ(text.find("e^2/A"), std::string::npos);
  }
  EXPECT_NEAR(order5, total, 1e-6);

  // The box run of the same potential, and the closed form: for a neutral spherical charge the
  // integral of V over space is -(2 pi / 3) times the second moment of the charge; the nucleus adds
  // nothing, the electrons count negative: in e/A times A^3, then V A^3 with 14.3994.
  const double box = value_after(report, " Integration order 5 cube: ");
  ASSERT_TRUE(density_module::state.prepared);
  double moment = 0.0;
  const int n = 20000;
  const double rmax = 8.0, h = rmax / n;
  for (int i = 0; i <= n; ++i) {  // Simpson along a ray
    const double r = i * h;
    const double rho = density_module::density_value({20.0 + r, 20.0, 20.0});
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    moment += w * 4.0 * std::numbers::pi * std::pow(r, 4) * rho;
  }
  moment *= h / 3.0;
  const double closed = 2.0 * std::numbers::pi / 3.0 * moment * 14.3994;
  EXPECT_NEAR(box, closed, 2e-3 * closed);
  EXPECT_NEAR(order5, closed, 5e-3 * closed) << order5 << " " << closed;
  EXPECT_NEAR(order5, box, 1e-3 * box) << order5 << " " << box;
  // The order-1 estimate of the same cells in the same unit: near the order-5 value, not 14.4 times
  // below it.
  EXPECT_NEAR(order1, order5, 0.1 * order5) << order1 << " " << order5;
}

}  // namespace
