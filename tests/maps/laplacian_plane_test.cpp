// Plane maps of the Laplacian family (LAPL, LAPF, LMIN, LMED, LMAX, NCI) on the shipped water model:
// between the fill and the grid file each one runs the critical-point dialogue of the density; the
// Laplacian maps list the points it finds with the atoms in the planar grid file and mark them on
// the plot, the eigenvalue and NCI maps list and mark none.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

void prepare(Session& s) {
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream ini(s.home / ".config/kelpo/kelpo.ini");
  ini << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
}

// One answer per question, in the order the command asks them on a plane.
std::string plane_map(const std::string& command, const std::string& cp_type) {
  std::string text = command + "\n";
  text += "\n";                      // density kind: TOT
  text += "PL\n";                    // map kind
  text += "\n";                      // kept symmetry: 55501
  text += "XY\nO1\n\nH1\n\nH2\n\n";  // plane of O1, H1, H2 with their symmetry codes
  text += "-1.5 1.5\n-1.5 1.5\n";    // X and Y limits
  text += "\n\n0.1\n";               // one plane, elevation 0, interval 0.1 A
  text += command + ".cp\n";         // critical-point file
  text += cp_type + "\n";            // type of critical points
  if (cp_type != "0") {
    text += "\n\n";              // around and to every atom
    text += "\n";                // maximum number of iterations
    text += command + ".gcp\n";  // energy-density file
  }
  text += command + ".grid\n";   // planar grid file
  text += command + ".ps\nN\n";  // plot file, no viewer
  return text;
}

struct Item {
  std::string label;
  double x = 0.0, y = 0.0;
  int sign = 0;
};

// The atoms and critical points listed in the header of a planar grid file.
std::map<std::string, Item> listed_items(const std::string& grid) {
  std::istringstream in(grid);
  std::string line;
  std::getline(in, line);  // title
  std::getline(in, line);
  const int n = std::stoi(line);
  std::map<std::string, Item> items;
  for (int k = 0; k < n && std::getline(in, line); ++k) {
    std::istringstream fields(line);
    Item item;
    double z = 0.0;
    fields >> item.label >> item.x >> item.y >> z >> item.sign;
    items[item.label] = item;
  }
  return items;
}

TEST(LaplacianPlane, EveryCommandSearchesTheBondPointsAndTheLaplacianMapsListThem) {
  const std::vector<std::string> commands{"LAPL", "LAPF", "LMIN", "LMED", "LMAX", "NCI"};
  Session s;
  prepare(s);
  std::string job = "water.par\n";
  for (const auto& c : commands) job += plane_map(c, "B");
  job += "STOP\n";
  s.write_file("job.inp", job);
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(report.find("does not exist"), std::string::npos);
  EXPECT_EQ(count(report, "2 real Critical Points Found."), commands.size());
  for (const auto& c : commands) {
    SCOPED_TRACE(c);
    // Every command searches the plane and writes the points it finds.
    EXPECT_EQ(count(Session::read_file(s.dir / (c + ".cp")), "(3,-1)"), 2u);
    const auto items = listed_items(Session::read_file(s.dir / (c + ".grid")));
    ASSERT_EQ(items.count("O1") + items.count("H1") + items.count("H2"), 3u);
    const std::string plot = Session::read_file(s.dir / (c + ".ps"));
    EXPECT_NE(plot.find("(O1) show"), std::string::npos);
    if (c != "LAPL" && c != "LAPF") {
      // Maps of the eigenvalues and of NCI list and draw the atoms only.
      EXPECT_EQ(items.size(), 3u);
      EXPECT_EQ(count(plot, "(cp1) show") + count(plot, "(cp2) show"), 0u);
      continue;
    }
    ASSERT_EQ(items.count("cp1") + items.count("cp2"), 2u);
    // Each bond point is a saddle lying on its O-H bond, nearer the hydrogen atom.
    const Item& o = items.at("O1");
    for (const char* cp : {"cp1", "cp2"}) {
      const Item& p = items.at(cp);
      EXPECT_EQ(p.sign, -1);
      const Item& h = std::hypot(p.x - items.at("H1").x, p.y - items.at("H1").y) <
                              std::hypot(p.x - items.at("H2").x, p.y - items.at("H2").y)
                          ? items.at("H1")
                          : items.at("H2");
      const double bond = std::hypot(h.x - o.x, h.y - o.y);
      const double to_o = std::hypot(p.x - o.x, p.y - o.y), to_h = std::hypot(p.x - h.x, p.y - h.y);
      EXPECT_NEAR(to_o + to_h, bond, 1e-3 * bond);
      EXPECT_LT(to_h, to_o);
    }
    EXPECT_EQ(count(plot, "(cp1) show"), 1u);
    EXPECT_EQ(count(plot, "(cp2) show"), 1u);
  }
}

// The answer 0 searches nothing: no further critical-point question, the plane is still written
// and drawn, with its atoms only.
TEST(LaplacianPlane, AnswerZeroSkipsTheSearchAndStillWritesThePlane) {
  Session s;
  prepare(s);
  s.write_file("job.inp", "water.par\n" + plane_map("LMIN", "0") + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const auto items = listed_items(Session::read_file(s.dir / "LMIN.grid"));
  EXPECT_EQ(items.size(), 3u);
  EXPECT_EQ(items.count("cp1"), 0u);
  EXPECT_NE(Session::read_file(s.dir / "LMIN.ps").find("(O1) show"), std::string::npos);
}

}  // namespace
