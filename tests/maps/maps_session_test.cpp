// Whole sessions on the shipped water model: the commands file tests/data/maps/water_tour.inp runs
// STAT (total density to a cube, deformation density on a plane), LAPL, NCI and MASK and writes
// their grids.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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

// The masks' map-kind question also takes XD, PT and GR, and the Laplacian family's XD and PT: the
// grid is computed, no file is written and no file or plot question asked, the report says so, and
// the next command runs in step. The gradient map writes its point file as the density map does.
TEST(MapsSession, KindsWithoutAFileAskNoFileQuestion) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // note in the report, dialogue, file written
      {" no file is written for a mask of map kind GR", "PLAN\nGR\n\n4\n1 0 0 0\n", ""},
      {" no file is written for a mask of map kind XD", "MASK\nXD\n\n\n2.0\n\n\n8 8 8\n\nD\n0 1\n", ""},
      {" no file is written for a mask of map kind PT",
       "CYLI\nPT\n\nA\n5.2 5.3 5.0\n\n1 0 0 5\n0 0 1 5\n1.0\n", ""},
      // The kinds named are those the Laplacian family's map-kind question takes and writes.
      {" no file is written for this map of map kind PT: it is written for PL, XP and CU\n",
       "LAPL\n\nPT\n\nA\n5.2 5.3 5.0\n\n", ""},
      {" no file is written for this map of map kind XD: it is written for PL, XP and CU\n",
       "NCI\n\nXD\n\n\n2.0\n\n\n8 8 8\n\n", ""},
      {"", "GRAD\n\n\nPT\n\nA\n5.2 5.3 5.0\n\n\n", "pt.txt"},
  };
  for (const auto& [note, dialogue, written] : cases) {
    SCOPED_TRACE(dialogue);
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", std::string("water.par\n") + dialogue +
                                "PLAN\nCU\n\n\n2.0\n\n\n\n\n\n\n0 0 1 5\nplan.cube\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_EQ(report.find("does not exist"), std::string::npos) << report;
    if (*note != '\0') {
      EXPECT_NE(report.find(note), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(s.dir / "plan.cube"));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(s.dir))
      files.push_back(e.path().filename().string());
    std::vector<std::string> expected{"job.inp", "job.out", "plan.cube", "qubrex.check", "water.par"};
    if (*written != '\0') {
      expected.push_back(written);
      EXPECT_NE(Session::read_file(s.dir / written).find("Gradient"), std::string::npos);
    }
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
  }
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

namespace {

// Segment lines of the contour lines of a plot file, by the colour word that precedes them.
std::map<std::string, int> contour_segments(const std::filesystem::path& ps) {
  std::istringstream in(Session::read_file(ps));
  std::map<std::string, int> n;
  std::string line, colour;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "% --- Contouring ---") inside = true;
    if (line == "% --- Contouring Finished ---") break;
    if (!inside) continue;
    if (line.size() == 6 && line[0] == ' ' && std::isalpha(static_cast<unsigned char>(line[1])))
      colour = line.substr(1);
    else if (line.size() > 4 && line.compare(line.size() - 4, 4, " l s") == 0)
      ++n[colour];
  }
  return n;
}

// The masks drawn at once on a plane: each is titled by what it holds and contoured from its own
// values (+1 and -1 for PLAN and CYLI, 1 and 0 for the MASK shell), not from a map before it.
TEST(MapsSession, MaskPlanesAreTitledByTheirShapeAndContouredFromTheirValues) {
  struct Case {
    const char* command;
    const char* answers;  // after the plane dialogue
    const char* title;
    const char* minimum;
    bool negative_lines;
  };
  const std::vector<Case> cases = {
      {"PLAN", "1 0 0 0\n", "-- plane mask, +1 on one side and -1 on the other side",
       "(MIN=       -1.0000) show", true},
      {"CYLI", "1 0 0 0\n0 1 0 0\n1.0\n", "-- cylinder mask, -1 inside and +1 outside",
       "(MIN=       -1.0000) show", true},
      {"MASK", "D\n0 1\n", "-- Mask around van der Waals surface --", "(MIN=        0.0000) show", false},
  };
  const std::string plane = "PL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    // A density map first: its extremes and title must not reach the mask's plot.
    s.write_file("job.inp", "water.par\nSTAT\nTOT\n" + plane + "tot.grid\ntot.ps\nN\n" + c.command + "\n" +
                                plane + c.answers + "mask.grid\nmask.ps\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string grid = Session::read_file(s.dir / "mask.grid");
    EXPECT_EQ(grid.substr(0, grid.find("  ; Z =")), c.title);
    const std::string plot = Session::read_file(s.dir / "mask.ps");
    EXPECT_NE(plot.find("(" + std::string(c.title) + ") show"), std::string::npos);
    EXPECT_NE(plot.find(c.minimum), std::string::npos) << plot.substr(0, 3000);
    EXPECT_EQ(plot.find("(e/A3) show"), std::string::npos);  // the density's unit is not the mask's
    const auto lines = contour_segments(s.dir / "mask.ps");
    EXPECT_GT(lines.count("blue ") ? lines.at("blue ") : 0, 20);
    EXPECT_EQ(lines.count("red  ") && lines.at("red  ") > 0, c.negative_lines);
  }
}

// The X-PLOR and cube files of the plane and cylinder masks say which mask they hold.
TEST(MapsSession, MaskFilesNameTheirShape) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  const std::string cube = "CU\n\n\n2.0\n\n\n\n\n\n20 20 20\n", xplor = "XP\n\n\n2.0\n\n\n8 8 8\n\n";
  const std::string plane = "PL\n\n\nO1\n\nH1\n\nH2\n\n\n\n\n\n0.2\n";
  s.write_file("job.inp",
               "water.par\n"
               "CYLI\n" +
                   xplor +
                   "1 0 0 5\n0 0 1 5\n1.0\ncyl.xplor\n"
                   "PLAN\n" +
                   cube +
                   "0 0 1 5\nplan.cube\n"
                   "MASK\n" +
                   cube +
                   "D\n0 0\ndist.cube\n"
                   "MASK\n" +
                   xplor +
                   "D\n0 1\nshell.xplor\n"
                   "MASK\n" +
                   cube +
                   "EM\n0 1\nenv.cube\n"
                   "MASK\n" +
                   cube +
                   "H\n0 1\nh.cube\n"
                   "MASK\n" +
                   xplor +
                   "Z\n0 1\nz.xplor\n"
                   "MASK\n" +
                   cube +
                   "DZ\n0 0\ndz.cube\n"
                   "MASK\n" +
                   plane + "DM\n0 0\n1.0\ndm.grid\ndm.ps\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::pair<const char*, const char*> files[] = {
      {"cyl.xplor", "REMARK cylinder mask, -1 inside and +1 outside: "},
      {"plan.cube", "-- plane mask, +1 on one side and -1 on the other side\n"},
      {"dist.cube", "-- distance to Atoms / van der Waals radii\n"},
      {"shell.xplor", "REMARK Mask around van der waals surface: "},
      {"env.cube", "-- molecular envelope, -1.5 inside and +1.5 outside\n"},
      {"h.cube", "-- hydrogen shape at the middle node of the grid\n"},
      {"z.xplor", "REMARK atomic number of the closest atom: "},
      {"dz.cube", "-- atomic number of the closest atom\n"},
      {"dm.grid", "-- atomic number of the closest atom, hydrogen and oxygen shaped  ; Z ="},
  };
  for (const auto& [name, title] : files)
    EXPECT_NE(Session::read_file(s.dir / name).find(title), std::string::npos)
        << name << Session::read_file(s.dir / name).substr(0, 200);
}

}  // namespace
