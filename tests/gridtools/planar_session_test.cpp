// GRID on planar grid files, and the arithmetic of plane stacks, against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "gridtools/planar_arithmetic.hpp"
#include "gridtools_fixture.hpp"
#include "shell/errors.hpp"
#include "support/session.hpp"

namespace {

using gridtools_test::planar_text;
using gridtools_test::planar_values;
using testing_support::Session;

using gridtools_test::run_grid;

// The quarter offset keeps every node off zero, since 0.5 * i - j is a multiple of one half; a
// relative tolerance on a quotient of these values therefore never shrinks to zero.
double plane(int i, int j, int) { return 0.5 * i - j + 0.25; }

TEST(PlanarGrid, DifferenceDivisionLogAndScaleOfPlanes) {
  Session s;
  s.write_file("p.grid", planar_text(4, 3, 1, plane));
  // The first column holds a tiny negative divisor and the rest 2.0, so one file drives both the
  // ordinary and the near-zero branch of DIVI and LOG.
  s.write_file("z.grid", planar_text(4, 3, 1, [](int i, int, int) { return i == 0 ? -1.0e-13 : 2.0; }));
  // Four operations share one run, each opened by its own GRID line. The blank answer in DIFF
  // stands for the first file again, as the title checked below shows.
  ASSERT_EQ(run_grid(s,
                     "GRID\nPL\nDIFF\np.grid\n\nd.grid\n"
                     "GRID\nPL\nDIVI\np.grid\nz.grid\nq.grid\n"
                     "GRID\nPL\nLOG\nz.grid\nl.grid\n"
                     "GRID\nPL\nSCAL\np.grid\n2.5\ns.grid\n"),
            0)
      << Session::read_file(s.dir / "job.out");
  const std::string d = Session::read_file(s.dir / "d.grid");
  EXPECT_EQ(d.substr(0, d.find('\n')), "p.grid - p.grid");
  for (double v : planar_values(d)) EXPECT_EQ(v, 0.0);
  const auto q = planar_values(Session::read_file(s.dir / "q.grid"));
  ASSERT_EQ(q.size(), 12u);
  // Values run with i fastest, four to a row. A divisor of -1.0e-13 counts as +1.0e-12: node (0,
  // 0) gives 0.25 * 1.0e12, with the sign of the numerator kept.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(q[i + 4 * j], i == 0 ? plane(i, j, 0) * 1.0e12 : plane(i, j, 0) / 2.0,
                  1e-5 * std::abs(q[i + 4 * j]));
  // Equal first and last positions mean one warning at most, though three nodes have a tiny
  // divisor. Both would also be npos without a warning, so the next check is needed too.
  EXPECT_EQ(s.console.output.find("Warning: division by 0!"),
            s.console.output.rfind("Warning: division by 0!"));
  EXPECT_NE(s.console.output.find("Warning: division by 0!"), std::string::npos);
  const auto l = planar_values(Session::read_file(s.dir / "l.grid"));
  // The logarithm of the tiny negative value comes out as that of 1.0e-9.
  EXPECT_NEAR(l[0], -9.0, 1e-6);
  EXPECT_NEAR(l[1], std::log10(2.0), 1e-6);
  const std::string sc = Session::read_file(s.dir / "s.grid");
  EXPECT_EQ(sc.substr(0, sc.find('\n')), "p.grid * 2.50");
  // Index 5 is node (1, 1): 2.5 * -0.25 = -0.625.
  EXPECT_NEAR(planar_values(sc)[5], 2.5 * plane(1, 1, 0), 1e-6);
}

TEST(PlanarGrid, StatisticsOfAPlaneWithItselfAndRefusedOperations) {
  Session s;
  s.write_file("p.grid", planar_text(4, 3, 1, plane));
  ASSERT_EQ(run_grid(s, "GRID\nPL\nSTAT\np.grid\np.grid\n"), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  const auto at = report.find(" correlation map1*map2 = ");
  ASSERT_NE(at, std::string::npos) << report;
  // The label is 25 characters long, so the number is read from the 15 characters after it.
  EXPECT_NEAR(std::stod(report.substr(at + 25, 15)), 1.0, 1e-5);

  // A second session keeps the report of the refused run apart from the first.
  Session t;
  t.write_file("p.grid", planar_text(4, 3, 1, plane));
  EXPECT_NE(run_grid(t, "GRID\nPL\nSWAP\np.grid\nXZ\nout.grid\n"), 0);
  EXPECT_NE(Session::read_file(t.dir / "job.out").find("is not defined for planar grids"), std::string::npos);
}

TEST(PlaneStacks, SumsEveryPlaneAndRefusesStacksOfOtherDepths) {
  Session s;
  // Each node gets its own value, so a swapped axis or plane would show: node (2, 1, 2) holds 212,
  // and 210 after adding -2.
  const auto stack = [](int i, int j, int p) { return i + 10.0 * j + 100.0 * p; };
  s.write_file("a.grid", planar_text(3, 2, 3, stack));
  s.write_file("b.grid", planar_text(3, 2, 3, [](int, int, int p) { return -1.0 * p; }));
  s.write_file("c.grid", planar_text(3, 2, 4, stack));
  gridtools::grid_manip_planes("PLUS", (s.dir / "a.grid").string(), (s.dir / "b.grid").string(),
                               (s.dir / "sum.grid").string(), filemodule::Stream{70}, filemodule::Stream{71},
                               filemodule::Stream{72}, 1.0);
  const auto v = planar_values(Session::read_file(s.dir / "sum.grid"));
  ASSERT_EQ(v.size(), 18u);
  for (int p = 0; p < 3; ++p)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i + 3 * (j + 2 * p)], stack(i, j, p) - p, 1e-4);
  // Three planes against four: the call throws instead of returning a status, and its message goes
  // to the console that the session captures.
  EXPECT_THROW(gridtools::grid_manip_planes("DIFF", (s.dir / "a.grid").string(), (s.dir / "c.grid").string(),
                                            (s.dir / "d.grid").string(), filemodule::Stream{70},
                                            filemodule::Stream{71}, filemodule::Stream{72}, 1.0),
               shell::RunEnd);
  EXPECT_NE(s.console.output.find(" The 2 map NZ  dimensions do not conform !"), std::string::npos);
}

}  // namespace
