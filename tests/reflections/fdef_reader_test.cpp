// The FDEF reader: comment and absent lines, the potential scaling of the coefficients, the s range
// and the copy of the list as read; the amplitude and phase of complex numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/params.hpp"
#include "reflections/datamodule.hpp"
#include "reflections/fdef_reader.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

TEST(PhaseDb, HandWorkedPhases) {
  double a = 0, p = 0;
  const struct {
    double re, im, amplitude, phase;
  } cases[] = {{-1, 0, 1, 180},
               {0, -1, 1, -90},
               {-1, -1, std::sqrt(2.0), 225},
               {1, -0.95, std::hypot(1, 0.95), -43.531},
               {-0.3, -0.99, std::hypot(0.3, 0.99), 253.142},
               {0, 0, 1e-8, 0}};
  for (const auto& c : cases) {
    reflections::phase_db(c.re, c.im, a, p);
    EXPECT_NEAR(a, c.amplitude, 1e-8 * c.amplitude + 1e-15) << c.re << " " << c.im;
    EXPECT_NEAR(p, c.phase, 1e-3) << c.re << " " << c.im;
  }
}

// A potential list: 000 and comments passed over, an all-zero line discarded, a coefficient of
// magnitude 2 pi at s = 0.5 stored as 2 with its phase (DEF: Fdefsph - Fmul), a line longer than
// the 70-character window read from its window.
TEST(FdefReader, PotentialCoefficientsAndBookkeeping) {
  Session s;
  params::mol.nsym = 2;
  s.console.input = {"DEF"};
  const std::string path =
      s.write_file("x.fdef",
                   "! deformation factors\n"
                   "   0   0   0  0.0000   9.0   0.0   9.0   0.0   9.0   0.0\n"
                   "   1   0   0  0.5000   6.2831853  30.0   0.0   0.0   1.0   0.0\n"
                   "   0   1   0  0.2500   0.0   0.0   0.0   0.0   0.0   0.0\n"
                   "   0   0   2  0.7500   0.0   0.0   1.5  90.0   0.0   0.0     trailing words\n"
                   "\n");
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, path, filemodule::OpenMode::old));
  std::string choice;
  reflections::readdata_fdef("CRY", choice);
  const auto& dm = datamodule::state;
  EXPECT_EQ(choice, "DEF");
  EXPECT_EQ(dm.coef_m, -1.0);
  EXPECT_EQ(dm.coef_n, 1.0);
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV.size(), 2u);  // the reflections, no room kept for symmetry images
  const auto& r = dm.OBSERV[0];
  EXPECT_EQ(r.h, 1);
  EXPECT_NEAR(std::hypot(r.Fo, r.Fc), 2.0, 1e-6);
  EXPECT_NEAR(r.phi, 30.0, 1e-4);
  EXPECT_EQ(r.sigFo, 10000.0);
  EXPECT_EQ(r.key, 1000000);
  // -Fmul at 90 degrees over 4 pi s^2.
  const auto& r2 = dm.OBSERV[1];
  EXPECT_NEAR(r2.Fo, 0.0, 1e-7);
  EXPECT_NEAR(r2.Fc, -1.5 / (4 * M_PI * 0.75 * 0.75), 1e-7);
  EXPECT_EQ(dm.sint_min, 0.5);
  EXPECT_EQ(dm.sint_max, 0.75);
  ASSERT_EQ(dm.OBSERV_orig.size(), 2u);
  EXPECT_EQ(dm.OBSERV_orig[1].l, 2);
}

// A density list keeps the coefficients unscaled; a line at s = 0 has no potential coefficient and
// is left out of a potential list with a message.
TEST(FdefReader, DensityListAndLinesAtZeroS) {
  Session s;
  params::mol.nsym = 1;
  const std::string text =
      "   1   1   0  0.0000   2.0   0.0   0.0   0.0   0.0   0.0\n"
      "   2   0   0  0.4000   2.0   0.0   0.0   0.0   0.0   0.0\n";
  const std::string path = s.write_file("y.fdef", text);
  s.console.input = {"SPH"};
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, path, filemodule::OpenMode::old));
  std::string choice;
  reflections::readdata_fdef("DEN", choice);
  EXPECT_EQ(datamodule::state.Nhkl, 2);
  EXPECT_NEAR(datamodule::state.OBSERV[1].Fo, -2.0, 1e-6);
  s.console.input = {"DFS"};
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, path, filemodule::OpenMode::old));
  reflections::readdata_fdef("POT", choice);
  ASSERT_EQ(datamodule::state.Nhkl, 1);
  EXPECT_EQ(datamodule::state.OBSERV[0].h, 2);
  EXPECT_NEAR(datamodule::state.OBSERV[0].Fo, 2.0 / (4 * M_PI * 0.16), 1e-6);
}

}  // namespace
