// The crystal of XTAL and AUTO on every side of a molecule whose operations put it across the cell's
// faces: the nitrile alcohol in Cc of tools/make_nitrile_alcohol_cc_par.py, its molecule at a mean
// fractional y of 0.80, so that the glide X,-Y,1/2+Z puts its image at y = -0.80 and that image's
// neighbour at y = 2.20 has atoms 5.4 A from the molecule. Five settings of the one crystal: the file
// as it is and its molecule moved by x + 1, y - 1, z + 1 and by the centring vector (1/2, 1/2, 0).
// Against the crystal computed apart in numpy, its images chosen by their distance alone
// (tests/symmetry/crystal_points.py) or, for the potential, the block that AUTO keeps defined as a
// window of places (tests/symmetry/crystal_potential.py).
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
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;
using Frac = std::array<double, 3>;

const fs::path kModel = fs::path(QUBREX_TEST_DATA) / "topology/nitrile_alcohol_cc.par";

struct Setting {
  const char* name;
  Frac shift;
};
const Setting kSettings[] = {{"as written", {0, 0, 0}},
                             {"x + 1", {1, 0, 0}},
                             {"y - 1", {0, -1, 0}},
                             {"z + 1", {0, 0, 1}},
                             {"moved by the centring vector", {0.5, 0.5, 0}}};

// Points 4.0, 5.0 and 5.9 A from the molecule's centre (fractional 0.3 0.8 0.4, as the file writes
// it) towards five images of its neighbours beyond the face y = 1: the glide's image at y = 2.2
// (7.4 A away) first. The crystal's density there ranges from 5e-4 to 1.6 e/A^3.
const std::vector<Frac> kNearPoints = {
    {0.300000, 1.561148, 0.671839}, {0.300000, 1.751435, 0.739798}, {0.300000, 1.922693, 0.800962},
    {0.489840, 1.521390, 0.589839}, {0.537299, 1.701737, 0.637299}, {0.580013, 1.864050, 0.680013},
    {0.300000, 1.561148, 0.128161}, {0.300000, 1.751435, 0.060202}, {0.300000, 1.922693, -0.000962},
    {0.119235, 1.486907, 0.580765}, {0.074044, 1.658633, 0.625956}, {0.033372, 1.813187, 0.666628},
    {0.480765, 1.486907, 0.219235}, {0.525956, 1.658633, 0.174044}, {0.566628, 1.813187, 0.133372}};

// Points 1.25 to 2.1 A from the nearest nucleus of the crystal, around the molecule as written.
const std::vector<Frac> kPotentialPoints = {
    {0.275406, 0.301620, 0.244642}, {0.260623, 1.073392, 0.602920}, {0.154146, 0.960353, 0.561784},
    {0.070480, 1.042738, 0.119311}, {0.543295, 1.020116, 0.518896}, {0.393443, 0.571037, 0.002777},
    {0.497894, 0.630280, 0.242294}, {0.460906, 1.049902, 0.400262}, {0.468180, 0.300104, 0.782974}};

std::string text_of(const Frac& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6f %.6f %.6f", p[0], p[1], p[2]);
  return text;
}

Frac moved(const Frac& p, const Frac& shift) { return {p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]}; }

// One run of the setting's model: `command` (STAT or ELEC) TOT PT with the symmetry answer at each
// point in turn; the values the report prints, as text ("0.712660E-02"), and the report.
struct PointRun {
  std::vector<std::string> values;
  std::string report;
};

PointRun values_at(const Setting& setting, const std::string& command, const std::string& symmetry,
                   const std::vector<Frac>& points) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("m.par", testing_support::moved_model_by(Session::read_file(kModel), setting.shift));
  std::string job = "m.par\n";
  for (const Frac& p : points) job += command + "\nTOT\nPT\n" + symmetry + "\nF\n" + text_of(p) + "\n\n\n";
  s.write_file("job.inp", job + "STOP\n");
  PointRun run;
  EXPECT_EQ(s.run({"job.inp"}), 0) << setting.name << "\n" << s.console.output;
  run.report = Session::read_file(s.dir / "job.out");
  const std::string key = command == "STAT" ? "Static Density TOT =" : "Electrostatic potential TOT =";
  std::istringstream in(run.report);
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(key); at != std::string::npos) {
      std::istringstream value(line.substr(at + key.size()));
      std::string word;
      value >> word;
      run.values.push_back(word);
    }
  EXPECT_EQ(run.values.size(), points.size()) << setting.name << "\n" << run.report;
  return run;
}

// The numpy values at the points (the script's first word of each line).
std::vector<double> numpy_values(const char* script, const std::string& option,
                                 const std::vector<Frac>& points) {
  Session s;
  std::string line = testing_support::python_with("scipy").command + " '" + QUBREX_SOURCE_DIR +
                     "/tests/symmetry/" + script + "' '" + kModel.string() + "' '" + QUBREX_SOURCE_DIR +
                     "/LibKelpo/kelpo.tab' '" + QUBREX_SOURCE_DIR + "/LibKelpo/WAVEF' " + option;
  for (const Frac& p : points) line += " " + text_of(p);
  const std::string out = (s.dir / "numpy.txt").string();
  EXPECT_EQ(std::system((line + " > '" + out + "' 2>&1").c_str()), 0) << Session::read_file(out);
  std::vector<double> values;
  std::istringstream in(Session::read_file(out));
  for (std::string text; std::getline(in, text);) values.push_back(std::strtod(text.c_str(), nullptr));
  EXPECT_EQ(values.size(), points.size()) << Session::read_file(out);
  return values;
}

// Half a unit of the last of the six significant digits of a value printed as 0.712660E-02.
double half_unit(const std::string& printed) {
  return 0.5e-6 * std::pow(10.0, std::stoi(printed.substr(printed.find('E') + 1)));
}

// XTAL is the crystal around the molecule, without it, in every setting: at the points moved with
// the molecule each value is the numpy one to within half a unit of its sixth significant digit (and
// 1e-9 e/A^3 for the numpy model's tails), in each of the five settings, and no line warns. The
// translations -2..+2 about no translation would keep the glide's images up to y = 1.2 only: 5.1e-4
// where the crystal has 0.266 e/A^3, 5.9 A from the molecule, and 3 % too little at 4 A.
TEST(CrystalAroundTheMolecule, XtalIsTheCrystalAroundTheMoleculeInEverySetting) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  const auto numpy = numpy_values("crystal_points.py", "xtal", kNearPoints);
  for (const Setting& setting : kSettings) {
    std::vector<Frac> points;
    for (const Frac& p : kNearPoints) points.push_back(moved(p, setting.shift));
    const PointRun run = values_at(setting, "STAT", "XTAL", points);
    EXPECT_EQ(run.report.find("### warning"), std::string::npos) << setting.name;
    for (std::size_t k = 0; k < run.values.size() && k < numpy.size(); ++k)
      EXPECT_NEAR(std::stod(run.values[k]), numpy[k], half_unit(run.values[k]) + 1e-9)
          << setting.name << ", point " << k << " " << text_of(points[k]);
  }
}

// AUTO is the crystal two cells deep beyond every face of the cell, in every setting: at the same
// points (up to 0.92 cell beyond the face y = 1) each density is the crystal's, numpy's to within
// half a unit of its sixth digit. The potential at points 1.25 to 2.1 A from the nearest nucleus is
// that of the block AUTO keeps, numpy's to within the guide's 0.01 e/A; without the images beyond
// y = 1.2 it would be 0.08 e/A off. (The potential of a polar crystal depends on the shape
// of the block summed: the molecules within 35 A give 0.6 e/A more negative values.)
TEST(CrystalAroundTheMolecule, AutoIsTheCrystalBeyondEveryFaceInEverySetting) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  const auto density = numpy_values("crystal_points.py", "", kNearPoints);
  const auto potential = numpy_values("crystal_potential.py", "block", kPotentialPoints);
  for (const Setting& setting : kSettings) {
    const PointRun rho = values_at(setting, "STAT", "AUTO", kNearPoints);
    for (std::size_t k = 0; k < rho.values.size() && k < density.size(); ++k)
      EXPECT_NEAR(std::stod(rho.values[k]), density[k], half_unit(rho.values[k]) + 1e-9)
          << setting.name << ", point " << k << " " << text_of(kNearPoints[k]);
    const PointRun v = values_at(setting, "ELEC", "AUTO", kPotentialPoints);
    for (std::size_t k = 0; k < v.values.size() && k < potential.size(); ++k)
      EXPECT_NEAR(std::stod(v.values[k]), potential[k], 0.01)
          << setting.name << ", point " << k << " " << text_of(kPotentialPoints[k]);
    EXPECT_EQ(rho.report.find("### warning"), std::string::npos) << setting.name;
  }
}

}  // namespace
