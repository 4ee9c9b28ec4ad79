// The statistics block of a map command against the map file it writes, for every map kind: the
// report's mean, sum and summation over volume are those of the values the file holds, summed here
// from the file itself (its own counts, steps and units), and on whole cells and closed boxes the
// volume sum is the model's number of electrons.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::library_in_ini;
using testing_support::Session;
namespace fs = std::filesystem;

const fs::path source(QUBREX_SOURCE_DIR);
const fs::path data(QUBREX_TEST_DATA);
constexpr double bohr = 0.52917706;  // Angstrom per bohr, as the cube and Tessaloid files count it

// The values of a map file in the report's unit, and the volume of one node (A^3; 0 for a file that
// is no 3D grid).
struct Written {
  std::vector<double> values;
  double node_volume = 0.0;
};

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::istringstream in(Session::read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// X-PLOR: fixed fields (a negative value may touch the one before it); the node volume is the
// cell's over the intervals per edge.
Written read_xplor(const fs::path& path) {
  const auto lines = lines_of(path);
  std::size_t at = 1;
  at += 1 + static_cast<std::size_t>(std::stoi(lines[at]));
  std::array<int, 9> g{};
  for (int f = 0; f < 9; ++f) g[static_cast<std::size_t>(f)] = std::stoi(lines[at].substr(8 * f, 8));
  ++at;
  std::array<double, 6> cell{};
  for (int f = 0; f < 6; ++f) cell[static_cast<std::size_t>(f)] = std::stod(lines[at].substr(12 * f, 12));
  at += 2;  // the cell, then ZYX
  const double rad = std::numbers::pi / 180.0;
  const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad), cg = std::cos(cell[5] * rad);
  const double volume =
      cell[0] * cell[1] * cell[2] * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  Written w;
  w.node_volume = volume / (static_cast<double>(g[0]) * g[3] * g[6]);
  const std::size_t section =
      static_cast<std::size_t>(g[2] - g[1] + 1) * static_cast<std::size_t>(g[5] - g[4] + 1);
  for (int k = g[7]; k <= g[8]; ++k) {
    EXPECT_EQ(std::stoi(lines[at++]), k - g[7]) << path;
    const std::size_t end = w.values.size() + section;
    while (w.values.size() < end) {
      const std::string& line = lines.at(at++);
      for (std::size_t c = 0; c + 12 <= line.size() && w.values.size() < end; c += 12)
        w.values.push_back(std::stod(line.substr(c, 12)));
    }
  }
  EXPECT_EQ(std::stoi(lines.at(at)), -9999) << path;
  return w;
}

// Gaussian cube: the voxel vectors in bohr; values of the power of bohr of the density.
Written read_cube(const fs::path& path, double to_report) {
  std::istringstream in(Session::read_file(path));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int natoms = 0;
  double x = 0;
  in >> natoms >> x >> x >> x;
  std::array<std::array<double, 3>, 3> voxel{};
  std::array<int, 3> n{};
  for (int a = 0; a < 3; ++a) in >> n[a] >> voxel[a][0] >> voxel[a][1] >> voxel[a][2];
  for (int a = 0; a < std::abs(natoms); ++a) in >> x >> x >> x >> x >> x;
  Written w;
  w.node_volume = std::abs(det3(voxel)) * bohr * bohr * bohr;
  while (in >> x) w.values.push_back(x * to_report);
  EXPECT_EQ(w.values.size(), static_cast<std::size_t>(n[0]) * n[1] * n[2]) << path;
  return w;
}

// Planar grid: every section's NX x NY values; the node of a stack is dimX/(nx-1) by dimY/(ny-1) by
// the distance of the first two sections.
Written read_planar(const fs::path& path) {
  const auto lines = lines_of(path);
  Written w;
  std::vector<double> heights;
  double dim_x = 0, dim_y = 0;
  int nx = 0, ny = 0;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.find("!  #atoms  dimX dimY dimZ") != std::string::npos) {
      std::istringstream head(line);
      int atoms = 0;
      head >> atoms >> dim_x >> dim_y;
      const auto z = lines[at - 1].rfind("; Z =");
      heights.push_back(std::stod(lines[at - 1].substr(z + 5)));
    }
    if (line.find("! NX  NY  NZ") == std::string::npos) continue;
    std::istringstream counts(line);
    counts >> nx >> ny;
    const std::size_t end = w.values.size() + static_cast<std::size_t>(nx) * ny;
    while (w.values.size() < end) {
      std::istringstream row(lines.at(++at));
      for (double v; w.values.size() < end && row >> v;) w.values.push_back(v);
    }
  }
  if (heights.size() > 1)
    w.node_volume = dim_x / (nx - 1) * dim_y / (ny - 1) * std::abs(heights[1] - heights[0]);
  return w;
}

// Tessaloid grid: Fortran sequential records (length, bytes, length): the counts, the origin, the
// three steps in bohr, then the values.
Written read_tessaloid(const fs::path& path, double to_report) {
  const std::string bytes = Session::read_file(path);
  std::size_t at = 0;
  auto record = [&]() {
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    const std::string body = bytes.substr(at + 4, static_cast<std::size_t>(length));
    at += 8 + static_cast<std::size_t>(length);
    return body;
  };
  std::array<std::int32_t, 3> n{};
  std::memcpy(n.data(), record().data(), sizeof n);
  record();
  std::array<std::array<double, 3>, 3> step{};
  for (auto& s : step) std::memcpy(s.data(), record().data(), sizeof s);
  const std::string values = record();
  Written w;
  w.node_volume = std::abs(det3(step)) * bohr * bohr * bohr;
  w.values.resize(values.size() / sizeof(double));
  std::memcpy(w.values.data(), values.data(), values.size());
  for (double& v : w.values) v *= to_report;
  EXPECT_EQ(w.values.size(), static_cast<std::size_t>(n[0]) * n[1] * n[2]) << path;
  EXPECT_EQ(at, bytes.size()) << path;
  return w;
}

// The point file: the value after its label.
Written read_point(const fs::path& path) {
  Written w;
  for (const std::string& line : lines_of(path))
    if (const auto eq = line.find("Static Density TOT = "); eq != std::string::npos)
      w.values.push_back(std::stod(line.substr(eq + 21)));
  return w;
}

// The figure after a label in the report's last statistics block (NaN when it has none).
double figure(const std::string& report, const std::string& label, std::size_t width) {
  const auto block = report.rfind(" statistic on the values : ");
  if (block == std::string::npos) return std::nan("");
  const auto at = report.find(label, block);
  return at == std::string::npos ? std::nan("") : std::stod(report.substr(at + label.size(), width));
}

struct MapCase {
  const char* name;
  std::vector<std::pair<std::string, fs::path>> inputs;  // files copied into the run's folder
  std::string commands;
  std::function<Written(const fs::path& dir)> read;
  bool volume_sum;   // the report sums the values over the volume (a 3D density map)
  double electrons;  // of the volume sum; NaN when the map does not hold the model
};

std::string source_file(const fs::path& path) { return Session::read_file(path); }

// Three hydrogen atoms about 1 A apart in a cell of beta 120 degrees: a stack of planes around them
// holds their 3 electrons, and its nodes are cubes in space whatever the cell's angles.
const char* const tilted_hydrogens =
    "! three hydrogen atoms in a monoclinic cell\n"
    "CELL 8.0 8.0 8.0 90.0 120.0 90.0 0.71073\n"
    "SYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.16  1.20\nATOMS 3\n"
    "ATOM  1  H1   HYD  1  0.100000  0.200000  0.300000  1.0  1  H\n  ZX H2 H3 MON K1\nUISO 0.030\n  1.00  "
    "0.00\n"
    "ATOM  2  H2   HYD  1  0.200000  0.200000  0.300000  1.0  1  H\n  ZX H1 H3 MON K1\nUISO 0.030\n  1.00  "
    "0.00\n"
    "ATOM  3  H3   HYD  1  0.100000  0.320000  0.300000  1.0  1  H\n  ZX H1 H2 MON K1\nUISO 0.030\n  1.00  "
    "0.00\n";

const std::string stack_planes = "PL\n\nXY\nH1\n\nH2\n\nH3\n\n-3.5 4.5\n-3.5 4.5\nS\n-4.0 4.0\n0.16\n";

std::vector<MapCase> map_cases() {
  const fs::path water = source / "examples/water.par";
  const double nan = std::nan("");
  const double per_cubic_bohr = 1.0 / (bohr * bohr * bohr);
  return {
      {"STAT_XP_box",
       {{"water.par", water}},
       "water.par\nSTAT\nTOT\nXP\n\n\n2.0\n\n\n11 11 11\n\nmap.xplor\nSTOP\n",
       [](const fs::path& d) { return read_xplor(d / "map.xplor"); },
       true,
       nan},
      // The whole cell of a P21 crystal of six hydrogen atoms (41 x 47 x 53 nodes, no plane
      // repeated, no nucleus on a node): the volume sum is the 6 electrons of the cell.
      {"STAT_XP_cell",
       {{"gauss.par", data / "reflections/gauss_p21.par"}},
       "gauss.par\nSTAT\nTOT\nXP\nAUTO\n\n\nA\n0 0 0 5.1707317 5.9702128 7.0641509\n41 47 "
       "53\n\ncell.xplor\nSTOP\n",
       [](const fs::path& d) { return read_xplor(d / "cell.xplor"); },
       true,
       6.0},
      {"STAT_CU_box",
       {{"water.par", water}},
       "water.par\nSTAT\nTOT\nCU\n\n\n2.0\n\n\n\n\n\n11 11 11\nmap.cube\nSTOP\n",
       [per_cubic_bohr](const fs::path& d) { return read_cube(d / "map.cube", per_cubic_bohr); },
       true,
       nan},
      {"STAT_IN_box",
       {{"water.par", water}},
       "water.par\nSTAT\nTOT\nIN\n\n\n2.0\n\n\n\n\n\n11 11 11\nwater.in\nSTOP\n",
       [per_cubic_bohr](const fs::path& d) { return read_tessaloid(d / "water-tot.data", per_cubic_bohr); },
       true,
       nan},
      {"STAT_PL_plane",
       {{"water.par", water}},
       "water.par\nSTAT\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n0.1\nplane.grid\n\nN\nSTOP\n",
       [](const fs::path& d) { return read_planar(d / "plane.grid"); },
       false,
       nan},
      {"STAT_PL_stack",
       {{"tilted.par", fs::path()}},
       "tilted.par\nSTAT\nTOT\n" + stack_planes + "PL\nstack.grid\n\nN\nSTOP\n",
       [](const fs::path& d) { return read_planar(d / "stack.grid"); },
       true,
       3.0},
      {"STAT_PL_stack_to_CU",
       {{"tilted.par", fs::path()}},
       "tilted.par\nSTAT\nTOT\n" + stack_planes + "CU\nstack.cube\nSTOP\n",
       [per_cubic_bohr](const fs::path& d) { return read_cube(d / "stack.cube", per_cubic_bohr); },
       true,
       3.0},
      {"STAT_PT",
       {{"water.par", water}},
       "water.par\nSTAT\nTOT\nPT\n\n\n5.3785 5.2929 5.0\n\npoint.txt\nSTOP\n",
       [](const fs::path& d) { return read_point(d / "point.txt"); },
       false,
       nan},
      {"LAPL_XP_box",
       {{"water.par", water}},
       "water.par\nLAPL\nTOT\nXP\n\n\n2.0\n\n\n11 11 11\n\nlapl.xplor\nSTOP\n",
       [](const fs::path& d) { return read_xplor(d / "lapl.xplor"); },
       false,
       nan},
      {"ELEC_XP_box",
       {{"water.par", water}},
       "water.par\nELEC\nTOT\nXP\n\n\n3.0\n\n\n12 12 12\n\npot.xplor\nSTOP\n",
       [](const fs::path& d) { return read_xplor(d / "pot.xplor"); },
       false,
       nan},
      {"ELEC_CRY_cell",
       {{"crystal.par", source / "examples/crystal.par"}, {"crystal.fdef", source / "examples/crystal.fdef"}},
       Session::read_file(source / "examples/crystal.inp"),
       [](const fs::path& d) { return read_xplor(d / "crystal_pot.xplor"); },
       false,
       nan},
      // The gradient grid holds a tenth of the norm the report gives.
      {"GRAD_XP_box",
       {{"water.par", water}},
       "water.par\nGRAD\nSTAT\nTOT\nXP\n\n\n2.0\n\n\n11 11 11\n\ngrad.xplor\nSTOP\n",
       [](const fs::path& d) {
         Written w = read_xplor(d / "grad.xplor");
         for (double& v : w.values) v *= 10.0;
         return w;
       },
       false,
       nan},
  };
}

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapStatistics : public testing::TestWithParam<MapCase> {};

TEST_P(MapStatistics, ReportGivesTheFiguresOfTheWrittenValues) {
  const MapCase& c = GetParam();
  Session s;
  library_in_ini(s);
  for (const auto& [name, from] : c.inputs)
    s.write_file(name, from.empty() ? std::string(tilted_hydrogens) : source_file(from));
  s.write_file("job.inp", c.commands);
  s.console.input.push_back("1");  // the section of a stack to plot, asked at the console
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  const Written w = c.read(s.dir);
  ASSERT_FALSE(w.values.empty());

  double sum = 0;
  for (double v : w.values) sum += v;
  const double mean = sum / static_cast<double>(w.values.size());
  // The files hold 5 to 7 significant digits, the report 7.
  const double precision = 2e-5;
  EXPECT_NEAR(figure(report, "    summ=", 14), sum, precision * std::abs(sum) + 1e-9) << report;
  EXPECT_NEAR(figure(report, "    mean=", 14), mean, precision * std::abs(mean) + 1e-9);

  const auto volume_at = report.rfind(" summation over volume :");
  EXPECT_EQ(volume_at != std::string::npos, c.volume_sum);
  if (c.volume_sum) {
    ASSERT_NE(volume_at, std::string::npos);
    const double volume_sum = std::stod(report.substr(volume_at + 24, 15));
    EXPECT_NEAR(volume_sum, sum * w.node_volume, precision * std::abs(sum * w.node_volume) + 1e-6);
    if (!std::isnan(c.electrons)) {
      EXPECT_NEAR(volume_sum, c.electrons, 0.005 * c.electrons);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMapKind, MapStatistics, testing::ValuesIn(map_cases()),
                         [](const testing::TestParamInfo<MapCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
