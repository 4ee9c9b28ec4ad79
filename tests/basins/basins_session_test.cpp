// Whole sessions on the shipped water model: BASI's basin-function cube read back by ASE, and the
// atomic basins of INTE ZC against an independent partition of the model's density (over the box of
// its density cube) by a near-grid steepest ascent written here.
#include <gtest/gtest.h>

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
#include "density/density_module.hpp"
#include "support/python_ase.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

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

TEST(BasinsSession, ZcPopulationsOfWaterAgreeWithAnIndependentSteepestAscentPartition) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  // The total density as a cube (margin 3 A, steps of about 0.1 A), then the basins of all atoms.
  s.write_file("job.inp",
               "water.par\n"
               "STAT\nTOT\nCU\n\n\n3.0\n\n\n\n\n\n\n\n\n"
               "INTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n3.0\n0.2\n\nN\n"
               "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::map<std::string, double> table = basin_table(Session::read_file(s.dir / "job.out"));
  ASSERT_EQ(table.size(), 3u);
  const double o = table.at("O1"), h1 = table.at("H1"), h2 = table.at("H2");
  // Ten electrons in the three basins: the basin charges add up to the model's net charge, 0.
  EXPECT_NEAR(o + h1 + h2, 10.0, 0.01);

  // The reference partition runs on the model's density sampled every 0.05 A over the box of the
  // density cube (finer than the cube: the hydrogen peaks are too sharp for the gradients of a
  // 0.1 A grid to follow), and integrates the hydrogen basins with 2 x 2 x 2 points per voxel.
  const Cube cube = read_cube(s.dir / "gridmap.cube");
  ASSERT_EQ(cube.nuclei.size(), 3u);
  basins_testing::NodeGrid fine;
  fine.nuclei = cube.nuclei;
  fine.origin = cube.origin;
  fine.step = {0.05, 0.05, 0.05};
  for (int a = 0; a < 3; ++a) fine.n[a] = static_cast<int>((cube.n[a] - 1) * cube.step[a] / 0.05) + 1;
  fine.values.resize(static_cast<std::size_t>(fine.n[0]) * fine.n[1] * fine.n[2]);
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < fine.n[0]; ++i)
    for (int j = 0; j < fine.n[1]; ++j)
      for (int k = 0; k < fine.n[2]; ++k)
        fine.values[(static_cast<std::size_t>(i) * fine.n[1] + j) * fine.n[2] + k] =
            density_module::density_value(
                {fine.origin[0] + i * 0.05, fine.origin[1] + j * 0.05, fine.origin[2] + k * 0.05});
  std::vector<int> owners;
  basins_testing::near_grid_populations(fine, &owners);
  std::array<double, 3> ref{};
  const int m = 2;
  for (int i = 0; i < fine.n[0]; ++i)
    for (int j = 0; j < fine.n[1]; ++j)
      for (int k = 0; k < fine.n[2]; ++k) {
        const int basin = owners[(static_cast<std::size_t>(i) * fine.n[1] + j) * fine.n[2] + k];
        if (basin == 0) continue;
        double sum = 0.0;
        for (int a = 0; a < m; ++a)
          for (int b = 0; b < m; ++b)
            for (int d = 0; d < m; ++d)
              sum += density_module::density_value({fine.origin[0] + (i + (a + 0.5) / m - 0.5) * 0.05,
                                                    fine.origin[1] + (j + (b + 0.5) / m - 0.5) * 0.05,
                                                    fine.origin[2] + (k + (d + 0.5) / m - 0.5) * 0.05});
        ref[static_cast<std::size_t>(basin)] += sum / (m * m * m) * 0.05 * 0.05 * 0.05;
      }
  EXPECT_NEAR(h1, ref[1], 0.02);
  EXPECT_NEAR(h2, ref[2], 0.02);
  EXPECT_NEAR(o, 10.0 - ref[1] - ref[2], 0.02);
}

using testing_support::python_with_ase;

// BASI around the oxygen written as a cube: ASE reads the grid and the atoms; the basin function is
// positive where the density falls away from the oxygen and negative on the oxygen's side of a
// hydrogen, where it rises again.
TEST(BasinsSession, BasiCubeIsReadByAse) {
  const std::string python = python_with_ase();
  if (python.empty()) GTEST_SKIP() << "python3 with ase is not available";
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nBASI\nSTAT\nTOT\nCU\n\nO1\n1.5\n\n\n\n\n\n\nbasin.cube\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const fs::path cube = s.dir / "basin.cube";
  ASSERT_TRUE(fs::exists(cube));
  const std::string script = (source / "tests/grids/read_cube_ase.py").string();
  const std::string out = (s.dir / "ase.txt").string();
  ASSERT_EQ(std::system((python + " " + script + " " + cube.string() + " > " + out + " 2>&1").c_str()), 0)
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
