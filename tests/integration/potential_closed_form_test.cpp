// The potential of a neutral spherical atom integrated over a box around it against its closed form,
// (2 pi / 3) times the second radial moment of its electron density, and the spherical weighting
// scheme against the properties of an angular quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "density/density_module.hpp"
#include "integration/spherical_weighting.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;
namespace fs = std::filesystem;
using testing_support::value_after;

TEST(InteSession, PotentialOfANeutralAtomIntegratesToItsClosedForm) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_TEST_DATA) / "integration/carbon.par", s.dir / "carbon.par");
  // The neutral-atom potential over a box of 4 A around the atom, then the neutral density at a point
  // (which leaves the neutral density of the atom set up for the radial moment below).
  s.write_file("job.inp",
               "carbon.par\nINTE\nPOT\nNEU\nATOM\nC1\nEND\n\nZ5\n4.0\nA\n\n41 41 41\n\n"
               "STAT\nNEU\nPT\n\n\n20.0 20.0 20.0\n\n\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const double integral = value_after(report, " Integration order 5 cube: ");
  ASSERT_TRUE(std::isfinite(integral)) << report;
  ASSERT_TRUE(density_module::state.prepared);
  // For a neutral spherical charge the integral of V over space is -(2 pi / 3) times the second
  // moment of the charge; the nucleus adds nothing, the electrons count negative: in e/A times A^3,
  // then V A^3 with 14.3994.
  const double centre[3] = {20.0, 20.0, 20.0};
  double moment = 0.0;
  const int n = 20000;
  const double rmax = 8.0, h = rmax / n;
  for (int i = 0; i <= n; ++i) {  // Simpson along a ray
    const double r = i * h;
    const double rho = density_module::density_value({centre[0] + r, centre[1], centre[2]});
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    moment += w * 4.0 * 3.141592653589793 * std::pow(r, 4) * rho;
  }
  moment *= h / 3.0;
  const double closed = 2.0 * 3.141592653589793 / 3.0 * moment * 14.3994;
  EXPECT_GT(closed, 1.0);
  EXPECT_NEAR(integral, closed, 2e-3 * closed) << integral << " " << closed;
}

TEST(SphericalWeighting, UnitVectorsAndWeightsSummingToOne) {
  const auto a = integration::spherical_weighting_scheme();
  ASSERT_EQ(a.xyz.size(), 1202u);
  double sum = 0.0;
  for (std::size_t i = 0; i < a.xyz.size(); ++i) {
    sum += a.w[i];
    EXPECT_NEAR(std::hypot(a.xyz[i][0], a.xyz[i][1], a.xyz[i][2]), 1.0, 1e-12);
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The mean of z^2 over the sphere is 1/3.
  double z2 = 0.0;
  for (std::size_t i = 0; i < a.xyz.size(); ++i) z2 += a.w[i] * a.xyz[i][2] * a.xyz[i][2];
  EXPECT_NEAR(z2, 1.0 / 3.0, 1e-12);
  const auto b = integration::spherical_weighting_scheme();
  EXPECT_EQ(a.xyz, b.xyz);
  EXPECT_EQ(a.w, b.w);
}

}  // namespace
