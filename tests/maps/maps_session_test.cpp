// Whole sessions on the shipped water model: the commands file tests/data/maps/water_tour.inp runs
// STAT (total density to a cube, deformation density on a plane), LAPL, NCI and MASK and writes
// their grids.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// The numbers of a cube file: atom count, grid counts and the values.
struct Cube {
  int natoms = 0;
  std::vector<int> n;
  std::vector<double> values;
};

Cube read_cube(const std::filesystem::path& path) {
  std::istringstream in(Session::read_file(path));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  Cube c;
  double x = 0;
  in >> c.natoms >> x >> x >> x;
  for (int a = 0; a < 3; ++a) {
    int n = 0;
    in >> n >> x >> x >> x;
    c.n.push_back(n);
  }
  for (int a = 0; a < std::abs(c.natoms); ++a) in >> x >> x >> x >> x >> x;
  while (in >> x) c.values.push_back(x);
  return c;
}

using testing_support::count;

TEST(MapsSession, ShippedExampleWritesEveryGrid) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("water.inp",
               Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "maps/water_tour.inp"));
  ASSERT_EQ(s.run({(s.dir / "water.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "water.out");

  // STAT TOT to a cube: grid extremes, statistics, and a volume sum near the 10 electrons of water.
  const Cube density = read_cube(s.dir / "gridmap.cube");
  ASSERT_EQ(density.n.size(), 3u);
  EXPECT_EQ(density.natoms, 3);
  EXPECT_EQ(density.values.size(), static_cast<std::size_t>(density.n[0]) * density.n[1] * density.n[2]);
  EXPECT_EQ(count(report, " min & max  of grid"), 2u);
  EXPECT_EQ(count(report, " statistic on the values : "), 4u);  // STAT twice, LAPL, NCI
  const auto at = report.find(" summation over volume :");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(report.substr(at + 24, 15)), 10.0, 0.3);
  // STAT DEF on a plane: the planar grid file, drawn at once as the default plot file.
  EXPECT_TRUE(std::filesystem::exists(s.dir / "grid"));
  EXPECT_NE(Session::read_file(s.dir / "plot1.ps").find("%%Trailer"), std::string::npos);
  // LAPL, NCI and MASK.
  const Cube laplacian = read_cube(s.dir / "lapl.cube");
  EXPECT_EQ(laplacian.values.size(), density.values.size());
  EXPECT_TRUE(std::filesystem::exists(s.dir / "nci.xplor"));
  const Cube mask = read_cube(s.dir / "mask.cube");
  ASSERT_FALSE(mask.values.empty());
  for (double v : mask.values) EXPECT_TRUE(v == 0.0 || v == 1.0) << v;
  EXPECT_NE(report.find("cut-offs around surface:     0.00     1.00"), std::string::npos);
}

TEST(MapsSession, LaplacianPointAndMaskSquarePlaneAreWritten) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp",
               "water.par\n"
               "LAPL\n\nPT\n\nA\n5.2 5.3 5.0\n\n\n"
               "PLAN\nGR\n\n4\n1 0 0 0\nsquare.grid\n"
               "STOP\n");
  const int status = s.run({(s.dir / "job.inp").string()});
  const std::string report = Session::read_file(s.dir / "job.out");
  ASSERT_EQ(status, 0) << report;
  EXPECT_TRUE(std::filesystem::exists(s.dir / "pt.txt"));
  EXPECT_NE(Session::read_file(s.dir / "pt.txt").find("Laplacian"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "square.grid"));
}

// The value of a one-point map is the density at that point: on the oxygen nucleus it is the
// core peak (hundreds of e/A^3), 4 A from every atom it is nearly nothing.
TEST(MapsSession, PointMapIsEvaluatedAtTheGivenPoint) {
  for (const auto& [point, low, high] :
       {std::tuple{"5.0 5.0 5.0", 100.0, 1e4}, std::tuple{"1.0 1.0 5.0", 0.0, 1e-3}}) {
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", std::string("water.par\nSTAT\nTOT\nPT\n\nA\n") + point + "\n\n\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string pt = Session::read_file(s.dir / "pt.txt");
    const auto at = pt.find("Static Density TOT =");
    ASSERT_NE(at, std::string::npos) << pt;
    const double value = std::stod(pt.substr(at + 20));
    EXPECT_GE(value, low) << point;
    EXPECT_LE(value, high) << point;
  }
}

TEST(MapsSession, PlaneStackAsCubeWritesNoPlanarFile) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file(
      "job.inp",
      "water.par\nSTAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\nS\n-0.4 0.4\n0.2\nCU\nstack.cube\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const Cube stack = read_cube(s.dir / "stack.cube");
  ASSERT_EQ(stack.n.size(), 3u);
  EXPECT_EQ(stack.values.size(), 26u * 26u * 5u);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "grid"));
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find(" summation over volume :"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "plot1.ps"));  // a stack of planes is not drawn
}

// The whole STAT command to a cube on one thread and on eight: the same report and the same cube
// file, byte for byte (the grid is filled, summed and written in blocks on all threads).
TEST(MapsSession, StatCubeIsTheSameOnOneAndEightThreads) {
  auto run = [](int threads) {
    Session s;
    library_in_ini(s);
    s.write_file("benzene.par",
                 Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "maps/benzene.par"));
    s.write_file("job.inp", "benzene.par\nSTAT\nTOT\nCU\n\n\n1.0\n\n\n\n\n\n45 46 47\n\nSTOP\n");
    omp_set_num_threads(threads);
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    omp_set_num_threads(omp_get_num_procs());
    // The files name the session's own directories.
    auto text = [&](const char* name) {
      std::string t = Session::read_file(s.dir / name);
      const std::string dir = s.dir.parent_path().string();
      for (auto at = t.find(dir); at != std::string::npos; at = t.find(dir, at))
        t.replace(at, dir.size(), "DIR");
      return t;
    };
    return std::make_pair(text("job.out"), text("gridmap.cube"));
  };
  const auto serial = run(1);
  const auto parallel = run(8);
  EXPECT_NE(serial.first.find(" summation over volume :"), std::string::npos);
  EXPECT_GT(serial.second.size(), 1000000u);  // some twenty blocks of the writer
  EXPECT_TRUE(serial.first == parallel.first);
  EXPECT_TRUE(serial.second == parallel.second);
}

}  // namespace
