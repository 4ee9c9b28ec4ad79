// The crystal of AUTO wherever the parameters file puts its molecule: a map of the unit cell made
// with AUTO is the same, node for node, whether the file writes its molecule in the cell or a cell
// or two away, and it is the density of the crystal computed apart in numpy
// (tests/symmetry/cell_map_nodes.py: every image within 9 A of the cell, chosen by distance alone).
// Three crystals with hydrogen bonds: the formamide-like crystal of the critical-point tests (P2(1)/n;
// the file's molecule has its centre at y = -0.11, below the cell), a formic-acid-like one in
// Pna2(1) (no centre of symmetry; its glides mirror the atoms' local frames) and a nitrile alcohol in
// Cc (a glide and the C-centring; the molecule at y = 0.80, whose glide image lies at y = -0.80),
// the last also moved by the centring vector.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/moved_model.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;
using Shift = std::array<double, 3>;

struct Crystal {
  const char* file;               // under tests/data
  std::array<double, 3> abc;      // the cell edges (A)
  std::array<int, 3> nodes;       // along a, b and c
  std::vector<Shift> placements;  // of the molecule, fractions of the cell edges
};

// The density values of an X-PLOR map as written (E12.5 fields), the sections of c in turn, a
// fastest within each, the fields kept as text.
std::vector<std::string> xplor_fields(const std::string& text) {
  std::istringstream in(text.substr(text.find("ZYX")));
  std::vector<std::string> fields;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.find("-9999") != std::string::npos) break;
    if (line.size() < 12) continue;  // a section's index
    for (std::size_t at = 0; at + 12 <= line.size(); at += 12) fields.push_back(line.substr(at, 12));
  }
  return fields;
}

// STAT TOT over the unit cell with AUTO: an X-PLOR map of the given nodes, each plane once.
std::string stat_cell(const Crystal& c, const std::string& file) {
  char corner[128];
  std::snprintf(corner, sizeof corner, "%.6f %.6f %.6f", c.abc[0] * (c.nodes[0] - 1) / c.nodes[0],
                c.abc[1] * (c.nodes[1] - 1) / c.nodes[1], c.abc[2] * (c.nodes[2] - 1) / c.nodes[2]);
  return "STAT\nTOT\nXP\nAUTO\nY\n\nA\n0 0 0 " + std::string(corner) + "\n" + std::to_string(c.nodes[0]) +
         " " + std::to_string(c.nodes[1]) + " " + std::to_string(c.nodes[2]) + "\n\n" + file + "\n";
}

// The numpy densities at the nodes, in the map's order.
std::vector<double> numpy_nodes(const Session& s, const Crystal& c) {
  const std::string out = (s.dir / "numpy.txt").string();
  const std::string line =
      testing_support::python_with("scipy").command + " '" + QUBREX_SOURCE_DIR +
      "/tests/symmetry/cell_map_nodes.py' '" + QUBREX_TEST_DATA + "/" + c.file + "' '" + QUBREX_SOURCE_DIR +
      "/LibKelpo/kelpo.tab' '" + QUBREX_SOURCE_DIR + "/LibKelpo/WAVEF' " + std::to_string(c.nodes[0]) + " " +
      std::to_string(c.nodes[1]) + " " + std::to_string(c.nodes[2]) + " > '" + out + "' 2>&1";
  EXPECT_EQ(std::system(line.c_str()), 0) << Session::read_file(out);
  std::vector<double> values;
  std::istringstream in(Session::read_file(out));
  for (int i, j, k; in >> i >> j >> k;) {
    double rho = 0;
    in >> rho;
    values.push_back(rho);
  }
  return values;
}

// The map of the crystal written as it is, with every x + 1, y + 1, x - 1 and y + 2 (the Cc crystal:
// x + 1, y - 1, z + 1 and the centring vector 1/2 1/2 0). Each is the map of the file as it is,
// field for field; each field is the numpy density to within half a unit of its fifth significant
// digit (and 1e-7 e/A^3 for the numpy model's own rounding). No line warns.
TEST(CrystalACellAway, AutoMapOfTheCellIsTheSameWhereverTheMoleculeIsWritten) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  const std::vector<Shift> cells = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 2, 0}};
  const Crystal crystals[] = {{"topology/formamide.par", {3.6, 9.04, 6.99}, {4, 8, 6}, cells},
                              {"topology/formic_pna21.par", {10.4, 3.9, 5.6}, {8, 4, 6}, cells},
                              {"topology/nitrile_alcohol_cc.par",
                               {10.8, 4.5, 7.6},
                               {10, 4, 8},
                               {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.5, 0.5, 0}}}};
  for (const Crystal& c : crystals) {
    const std::string model = Session::read_file(fs::path(QUBREX_TEST_DATA) / c.file);
    std::vector<std::vector<std::string>> maps;
    std::vector<double> numpy;
    for (const Shift& d : c.placements) {
      const std::string what = std::string(c.file) + " moved " + std::to_string(d[0]) + " " +
                               std::to_string(d[1]) + " " + std::to_string(d[2]);
      Session s;
      testing_support::library_in_ini(s);
      s.write_file("m.par", testing_support::moved_model_by(model, d));
      s.write_file("job.inp", "m.par\n" + stat_cell(c, "m.xplor") + "STOP\n");
      ASSERT_EQ(s.run({"job.inp"}), 0) << what << "\n" << s.console.output;
      EXPECT_EQ(Session::read_file(s.dir / "job.out").find("### warning"), std::string::npos) << what;
      maps.push_back(xplor_fields(Session::read_file(s.dir / "m.xplor")));
      EXPECT_EQ(maps.back(), maps.front()) << what;
      if (numpy.empty()) numpy = numpy_nodes(s, c);
    }
    const auto& as_is = maps.front();
    ASSERT_EQ(as_is.size(), numpy.size()) << c.file;
    for (std::size_t n = 0; n < numpy.size(); ++n) {
      const double value = std::stod(as_is[n]);
      const double half_unit = 0.5e-5 * std::pow(10.0, std::stoi(as_is[n].substr(as_is[n].find('E') + 1)));
      EXPECT_NEAR(value, numpy[n], half_unit + 1e-7) << c.file << " node " << n;
    }
  }
}

}  // namespace
