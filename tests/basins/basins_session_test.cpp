// Whole sessions on the shipped water model: BASI's basin-function cube read back by ASE, the atomic
// basins of INTE ZC against an independent zero-flux partition of the model's density, and INTE ZV
// on any number of threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "basins/near_grid_partition.hpp"
#include "basins/zero_flux_reference.hpp"
#include "density/density_module.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const fs::path source(QUBREX_SOURCE_DIR);
constexpr double bohr = 0.529177210903;  // Angstrom

// A cube file: counts, origin and steps in Angstrom (axes along x, y, z), nuclei, values (x slowest).
struct Cube : basins_testing::NodeGrid {};

Cube read_cube(const fs::path& path) {
  std::istringstream in(Session::read_file(path));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  Cube c;
  c.value_to_per_cubic_angstrom = 1.0 / (bohr * bohr * bohr);  // e/bohr^3 in the file
  int natoms = 0;
  in >> natoms >> c.origin[0] >> c.origin[1] >> c.origin[2];
  for (double& o : c.origin) o *= bohr;
  for (int a = 0; a < 3; ++a) {
    std::array<double, 3> axis{};
    in >> c.n[a] >> axis[0] >> axis[1] >> axis[2];
    c.step[a] = axis[a] * bohr;
  }
  for (int a = 0; a < natoms; ++a) {
    double z = 0, q = 0;
    std::array<double, 3> p{};
    in >> z >> q >> p[0] >> p[1] >> p[2];
    for (double& x : p) x *= bohr;
    c.nuclei.push_back(p);
  }
  double x = 0;
  while (in >> x) c.values.push_back(x);
  return c;
}

// The integrated property column of the atomic basin table rows in a report, by atom name.
std::map<std::string, double> basin_table(const std::string& report) {
  std::map<std::string, double> rows;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string species, name, ortep;
    double value = 0, volume = 0;
    if (words >> species >> name >> ortep >> value >> volume && ortep == "55501") rows[name] = value;
  }
  return rows;
}

double model_density(const lib::Vec3& r) { return density_module::density_value(r); }

// INTE ZC on the shipped water model against the zero-flux partition of the same density, found
// apart from the basin code: the surface of each hydrogen basin bisected along rays from its
// nucleus (each point classified by a steepest ascent of the exact density to within 0.05 A of a
// nucleus), the density integrated along the rays and over a Lebedev rule of directions (paths in
// steps of 0.015 A and bisection to 1e-5 A change it by 1e-5 e). The oxygen holds the rest of the
// model's 10 electrons; the box of the run (margin 3 A) loses less than 1e-3 e of them. The neutral
// spherical atoms (NEU) have basins of their own, other than those of the total density; their two
// hydrogens are mirror images, and the edge where the three basins meet needs more directions (974
// agree with 1454 to 1e-4 e; for TOT 110 agree with 974).
TEST(BasinsSession, ZcPopulationsOfWaterAgreeWithTheZeroFluxPartition) {
  struct Case {
    std::string kind;
    std::string step;  // A
    int directions;
    bool mirror;  // the second hydrogen's basin is the mirror image of the first's
  };
  for (const Case& c : {Case{"TOT", "0.2", 110, false}, Case{"NEU", "0.25", 974, true}}) {
    SCOPED_TRACE(c.kind);
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", "water.par\nINTE\nDEN\n" + c.kind + "\nALL\nEND\n\nZC\nALL\nEND\n3.0\n" + c.step +
                                "\n\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::map<std::string, double> table = basin_table(Session::read_file(s.dir / "job.out"));
    ASSERT_EQ(table.size(), 3u);
    const double o = table.at("O1"), h1 = table.at("H1"), h2 = table.at("H2");
    EXPECT_NEAR(o + h1 + h2, 10.0, 1e-3);

    // The nuclei of water.par (fractional coordinates in its 10 A cubic cell) and the density of
    // the run, still installed.
    basins_testing::ZeroFluxReference ref;
    ref.f = &model_density;
    ref.nuclei = {{5.0, 5.0, 5.0}, {5.75702, 5.5858, 5.0}, {4.24298, 5.5858, 5.0}};
    const double ref_h1 = basins_testing::basin_population(ref, 1, c.directions);
    const double ref_h2 = c.mirror ? ref_h1 : basins_testing::basin_population(ref, 2, c.directions);
    EXPECT_NEAR(h1, ref_h1, 0.005);
    EXPECT_NEAR(h2, ref_h2, 0.005);
    EXPECT_NEAR(o, 10.0 - ref_h1 - ref_h2, 0.005);
  }
}

// The water of the examples with H1's basin alone chosen, at a step of 0.3 A, where a cell centre
// falls on the oxygen nucleus: the line of what was not integrated holds the rest of the molecule's
// 10 electrons (the box misses 2e-4 of them), where one point a cell gave 64.77 e for 8.28. The
// order-1 line, one point a cell at its corner, misses the oxygen's core and says so.
TEST(BasinsSession, WhatWasNotIntegratedIsTheRestOfTheMoleculeWhereANucleusMeetsACellCentre) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nATOM H1\nEND\n3.0\n0.3\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::map<std::string, double> table = basin_table(report);
  ASSERT_EQ(table.size(), 3u);
  double sum = 0.0;
  for (const auto& [atom, value] : table) sum += value;
  auto after = [&](const std::string& label) {
    const auto at = report.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(report.substr(at + label.size()));
  };
  const double left = after(" Not integrated (basins not chosen), at order 5 :");
  EXPECT_NEAR(sum + after(" Unassigned density :") + left, 10.0, 5e-3);
  EXPECT_GT(left, 8.0);
  EXPECT_NE(report.find(" The integration at order 1 (one point a cell, at its lower corner) is "),
            std::string::npos)
      << report;
}

// A grid step below the question's minimum (0.01 A) is refused like any answer out of range: in a
// commands file the default step 0.2 A is kept, and the basins are integrated on that grid.
TEST(BasinsSession, ZcStepBelowTheMinimumKeepsTheDefault) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n1.0\n-0.2\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find(" corresponding grid step :  0.19608  0.20000  0.20000"), std::string::npos)
      << report;
  EXPECT_EQ(basin_table(report).size(), 3u);
}

// BASI around the oxygen written as a cube: ASE reads the grid and the atoms; the basin function is
// positive where the density falls away from the oxygen and negative on the oxygen's side of a
// hydrogen, where it rises again.
TEST(BasinsSession, BasiCubeIsReadByAse) {
  const testing_support::OutsideTool python = testing_support::python_with("ase");
  QUBREX_REQUIRE_TOOL(python);
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nBASI\nSTAT\nTOT\nCU\n\nO1\n1.5\n\n\n\n\n\n\nbasin.cube\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const fs::path cube = s.dir / "basin.cube";
  ASSERT_TRUE(fs::exists(cube));
  const std::string script = (source / "tests/grids/read_cube_ase.py").string();
  const std::string out = (s.dir / "ase.txt").string();
  ASSERT_EQ(
      std::system((python.command + " " + script + " " + cube.string() + " > " + out + " 2>&1").c_str()), 0)
      << Session::read_file(out);
  std::istringstream in(Session::read_file(out));
  std::string word;
  int n1 = 0, n2 = 0, n3 = 0, natoms = 0;
  in >> word >> n1 >> n2 >> n3 >> word >> natoms;
  ASSERT_EQ(n1, 31);
  ASSERT_EQ(n2, 31);
  ASSERT_EQ(n3, 31);
  ASSERT_EQ(natoms, 3);
  double z = 0, x = 0, y = 0, zz = 0;
  for (int a = 0; a < natoms; ++a) in >> z >> x >> y >> zz;
  std::vector<std::string> origin_words(4);
  for (auto& w : origin_words) in >> w;
  std::vector<double> values;
  while (in >> x) values.push_back(x);
  ASSERT_EQ(values.size(), 31u * 31u * 31u);
  const Cube mine = read_cube(cube);
  for (std::size_t v = 0; v < values.size(); ++v)
    ASSERT_NEAR(values[v], mine.values[v], 1e-9 * (1 + std::abs(values[v])));
  // Oxygen at node (15, 15, 15) from 0; H1 at +(0.757, 0.586, 0) A.
  EXPECT_GT(mine.at(20, 15, 15), 0.0);  // 0.5 A along +x, away from both hydrogens' sides
  EXPECT_LT(mine.at(21, 20, 15), 0.0);  // 0.6, 0.5 A: just short of H1 on the oxygen's side
}

// A dummy atom is a centre as good as an atom: its position places the basin grid and is where the
// radial direction of the basin function starts. Centred on a dummy atom at the oxygen, the map is
// the oxygen's own, node for node.
TEST(BasinsSession, BasiAroundADummyAtomIsTheMapAroundTheAtomItSitsOn) {
  Session s;
  testing_support::library_in_ini(s);
  std::string model = Session::read_file(source / "examples/water.par");
  const std::string symmetry = "SYMM 1 P\n X,Y,Z\n";
  ASSERT_NE(model.find(symmetry), std::string::npos);
  model.replace(model.find(symmetry), symmetry.size(),
                symmetry + "DUMMY 1\nDUMY  0.50000  0.50000  0.50000   DCEN\n");
  s.write_file("water.par", model);
  s.write_file("job.inp",
               "water.par\nBASI\nSTAT\nTOT\nXP\n\nO1\n0.5\n1.0\n\natom.xplor\n"
               "BASI\nSTAT\nTOT\nXP\n\nDCEN\n0.5\n1.0\n\ndummy.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  // Every line but the remark with the date and time of writing.
  const auto without_date = [](const std::string& text) {
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
      if (line.find("Map written by") == std::string::npos) kept += line + "\n";
    return kept;
  };
  const std::string atom = without_date(Session::read_file(s.dir / "atom.xplor"));
  ASSERT_NE(atom.find("      20       8      12      20       8      12      20       8      12"),
            std::string::npos)
      << atom;
  EXPECT_EQ(without_date(Session::read_file(s.dir / "dummy.xplor")), atom);
}

// BASI on the Fourier synthesis of a reflection file: the evaluator is set up from the file, the
// basin function of the Gaussian crystal is written around H1 (positive where the density falls
// away from the atom), and the evaluator's tables are released after the fill.
TEST(BasinsSession, BasinFunctionOfAFourierSynthesis) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("fourier.par", Session::read_file(source / "examples/fourier.par"));
  s.write_file("fourier.fcal", Session::read_file(source / "examples/fourier.fcal"));
  // The reflection dialogue (file, kind, range, merge status, simple transform), the map kind, the
  // images, the centre atom, step and size, the contributing-atom margin and the file name.
  s.write_file(
      "job.inp",
      "fourier.par\nBASI\nFOUR\nfourier.fcal\n\nN\nT\nS\nXP\n\nH1\n0.1\n1.0\n\nbasin_four.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  std::istringstream in(Session::read_file(s.dir / "basin_four.xplor"));
  std::string line;
  for (int n = 0; n < 7; ++n) std::getline(in, line);  // header, cell and ZYX lines
  std::vector<double> values;
  while (std::getline(in, line)) {
    if (line.size() < 12) continue;  // plane numbers and the end
    for (std::size_t at = 0; at + 12 <= line.size(); at += 12)
      values.push_back(std::stod(line.substr(at, 12)));
  }
  ASSERT_GE(values.size(), 21u * 21u * 21u);
  values.resize(21u * 21u * 21u);
  EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
  // The six nodes next to the centre node (10, 10, 10) lie on the slopes of H1's own peak.
  auto at = [&](int i, int j, int k) { return values[static_cast<std::size_t>(i + 21 * (j + 21 * k))]; };
  for (const auto& [i, j, k] : std::vector<std::array<int, 3>>{
           {9, 10, 10}, {11, 10, 10}, {10, 9, 10}, {10, 11, 10}, {10, 10, 9}, {10, 10, 11}})
    EXPECT_GT(at(i, j, k), 0.0) << i << " " << j << " " << k;
  EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("call charj2_basin FOUR &"), std::string::npos);
}

}  // namespace

namespace {

// A model whose populations are all 0 keeps only the oxygen core: beyond an Angstrom of the oxygen
// the fast density is its interpolation's last digits, along whose ridges an uphill path would creep
// for the whole step cap (in the example's box, for hours). Each such path is lost within a window
// of steps instead: no path reaches the cap, the lost paths and the cells without basin are reported, and the
// oxygen's basin holds the 2 core electrons (1s^2, all of them within the box).
TEST(BasinsSession, ZcOfAModelWithoutPopulationsEndsWithItsLostPathsReported) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_TEST_DATA) / "basins/water_zero_populations.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n1.0\n0.25\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::map<std::string, double> table = basin_table(report);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NEAR(table.at("O1"), 2.0, 1e-3);
  EXPECT_NEAR(table.at("H1"), 0.0, 1e-6);
  EXPECT_NEAR(table.at("H2"), 0.0, 1e-6);
  for (const std::string& line : {std::string(" Cells without basin (in the unassigned part) :"),
                                  std::string(" Gradient paths lost where the basin function is negligible"),
                                  std::string(" Unassigned density :       0.000000")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(s.console.output.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(report.find(" Gradient paths cut after"), std::string::npos) << report;
  // Progress of the cell pass, on the console only.
  EXPECT_NE(s.console.output.find(" Integrated cells :      1120 of      1120"), std::string::npos);
  EXPECT_EQ(report.find(" Integrated cells :"), std::string::npos);
}

}  // namespace

namespace {

using testing_support::lines_with;

// INTE ZV of the water model: the potential over the potential's own basins, then the density in the
// oxygen's potential basin. Gradient paths of the potential climb onto its nuclei and creep around
// them within 0.05 A, noting the short distance at every step (a million times here): each command
// lists ten of them and closes with their count and the shortest, so the check file stays small. On
// one, two and eight threads the basin tables, the progress lines and those counts are the same.
TEST(BasinsSession, ZvOfWaterIsTheSameOnAnyNumberOfThreadsAndItsCheckFileStaysSmall) {
  const int threads_before = omp_get_max_threads();
  std::string tables, shorts, progress;
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp",
                 "water.par\n"
                 "INTE\nPOT\nTOT\nALL\nEND\n\nZV\nALL\nEND\n1.0\n0.35\n\nN\n"
                 "INTE\nDEN\nTOT\nALL\nEND\n\nZV\nATOM\nO1\nEND\n1.0\n0.35\n\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const std::string check = Session::read_file(s.dir / "qubrex.check");
    const std::string these_tables =
        lines_with(report, " 55501          ") + lines_with(report, " Unassigned density");
    const std::string these_shorts = lines_with(check, "short Distance for POT calc");
    const std::string these_progress = lines_with(s.console.output, " Integrated cells :");
    EXPECT_EQ(testing_support::count(these_tables, "\n"), 8u) << these_tables;
    EXPECT_EQ(testing_support::count(these_shorts, " short Distance for POT calc "), 20u) << these_shorts;
    EXPECT_EQ(testing_support::count(these_shorts, " in all, the first 10 listed; the shortest "), 2u)
        << these_shorts;
    EXPECT_LT(check.size(), 200'000u);
    if (threads == 1) {
      tables = these_tables;
      shorts = these_shorts;
      progress = these_progress;
      continue;
    }
    EXPECT_EQ(these_tables, tables);
    EXPECT_EQ(these_shorts, shorts);
    EXPECT_EQ(these_progress, progress);
  }
  omp_set_num_threads(threads_before);
}

}  // namespace

namespace {

// INTE ZV of a density: the density is integrated inside the basins of the potential, and its
// integrals are electrons, as those of ZC, on the order-1, order-5 and closing lines alike.
TEST(BasinsSession, ZvOfADensityCountsElectrons) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZV\nATOM\nH1\nEND\n0.5\n0.4\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  for (const std::string& text : {report, s.console.output}) {
    EXPECT_NE(text.find(" Integration at order 1 :"), std::string::npos);
    EXPECT_NE(testing_support::lines_with(text, " Integration at order 1 :").find(" electrons "),
              std::string::npos)
        << text;
    const std::string order5 = testing_support::lines_with(text, " Integration at order 5 ");
    EXPECT_EQ(testing_support::count(order5, "\n"), 1u) << order5;  // no second line in another unit
    EXPECT_NE(order5.find(" e "), std::string::npos) << order5;
    EXPECT_EQ(text.find("kJ/mol"), std::string::npos);
    EXPECT_EQ(text.find("e^2/A"), std::string::npos);
  }
  EXPECT_NE(report.find(" Calculation at order 1 : "), std::string::npos);
  EXPECT_NE(testing_support::lines_with(report, " Calculation at order 1 : ").find(" electrons\n"),
            std::string::npos);
  // The same integral on the engine's line, the dispatcher's and the closing block's.
  const std::string order5 = testing_support::lines_with(report, " Integration at order 5  : ");
  const std::string dispatcher = testing_support::lines_with(report, " integrated density TOT  is : ");
  ASSERT_FALSE(order5.empty());
  ASSERT_FALSE(dispatcher.empty());
  EXPECT_NEAR(std::stod(order5.substr(27)), std::stod(dispatcher.substr(30)), 1e-6);
  EXPECT_NE(report.find(" electrons in TOT density "), std::string::npos);
}

}  // namespace
