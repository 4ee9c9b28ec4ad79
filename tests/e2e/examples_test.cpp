// Every shipped example commands file runs from a fresh copy and writes sane outputs, so the user
// guide that walks through them cannot rot. A new example needs a row in the table below.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "e2e/example_outputs.hpp"  // for check_example_outputs
#include "support/session.hpp"
#include "support/shipped_examples.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

// ---- Independent readers of the written files ------------------------------------------------

struct Cube {
  int natoms = 0;
  int n[3] = {0, 0, 0};
  double axis[3][3] = {};  // step vectors, bohr
  std::vector<double> values;
};

Cube read_cube(const fs::path& path) {
  Cube cube;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // two title lines
  std::getline(in, line);
  double origin[3];
  in >> cube.natoms >> origin[0] >> origin[1] >> origin[2];
  for (int i = 0; i < 3; ++i) in >> cube.n[i] >> cube.axis[i][0] >> cube.axis[i][1] >> cube.axis[i][2];
  for (int a = 0; a < std::abs(cube.natoms); ++a) {
    double z, charge, x, y, w;
    in >> z >> charge >> x >> y >> w;
  }
  for (double v; in >> v;) cube.values.push_back(v);
  return cube;
}

double voxel_bohr3(const Cube& c) {
  const auto& a = c.axis;
  return std::abs(a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                  a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                  a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]));
}

// The map values of an X-PLOR file: after the "ZYX" line, sections of E12.5 fields, each section
// opened by its index line, the whole ended by -9999.
std::vector<double> read_xplor_values(const fs::path& path, bool& ended) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line.rfind("ZYX", 0) != 0) {
  }
  std::vector<double> values;
  ended = false;
  while (std::getline(in, line)) {
    if (line.find('E') == std::string::npos) {
      if (line.find("-9999") != std::string::npos) ended = true;
      continue;
    }
    for (std::size_t at = 0; at + 12 <= line.size(); at += 12)
      values.push_back(std::stod(line.substr(at, 12)));
  }
  return values;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> row;
  for (std::string w; words >> w;) row.push_back(w);
  return row;
}

std::vector<std::vector<std::string>> words_by_line(const fs::path& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row = words_of(line);
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

// ---- Checks of one output file ---------------------------------------------------------------

using Check = std::function<void(const fs::path&)>;

void all_finite(const std::vector<double>& values) {
  ASSERT_FALSE(values.empty());
  for (double v : values) ASSERT_TRUE(std::isfinite(v));
}

// A cube of the whole grid with finite values within [low, high].
Check cube_within(double low, double high) {
  return [=](const fs::path& path) {
    const Cube c = read_cube(path);
    EXPECT_EQ(c.natoms, 3);
    ASSERT_EQ(c.values.size(), static_cast<std::size_t>(c.n[0]) * c.n[1] * c.n[2]);
    all_finite(c.values);
    const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
    EXPECT_GE(*lo, low);
    EXPECT_LE(*hi, high);
  };
}

// A density cube (e/bohr^3) whose values sum, over the voxels, to the model's electron count.
Check cube_electrons(double electrons, double tolerance) {
  return [=](const fs::path& path) {
    cube_within(0.0, 1e4)(path);
    const Cube c = read_cube(path);
    double sum = 0;
    for (double v : c.values) sum += v;
    EXPECT_NEAR(sum * voxel_bohr3(c), electrons, tolerance);
  };
}

// A cube of any sign (a Fourier map ripples below zero) whose values sum to the given charge.
Check cube_charge(double electrons, double tolerance) {
  return [=](const fs::path& path) {
    const Cube c = read_cube(path);
    ASSERT_EQ(c.values.size(), static_cast<std::size_t>(c.n[0]) * c.n[1] * c.n[2]);
    all_finite(c.values);
    double sum = 0;
    for (double v : c.values) sum += v;
    EXPECT_NEAR(sum * voxel_bohr3(c), electrons, tolerance);
  };
}

// A cube that takes exactly the given values, each of them somewhere.
Check cube_values(std::vector<double> expected) {
  return [=](const fs::path& path) {
    const Cube c = read_cube(path);
    ASSERT_EQ(c.values.size(), static_cast<std::size_t>(c.n[0]) * c.n[1] * c.n[2]);
    std::vector<double> seen(c.values);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, expected);
  };
}

// A cube with values from low to high, reaching both.
Check cube_spanning(double low, double high) {
  return [=](const fs::path& path) {
    cube_within(low, high)(path);
    const Cube c = read_cube(path);
    const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
    EXPECT_EQ(*lo, low);
    EXPECT_EQ(*hi, high);
  };
}

// A Laplacian cube: charge concentrated (negative) near the nuclei, depleted (positive) elsewhere.
Check laplacian_cube() {
  return [](const fs::path& path) {
    const Cube c = read_cube(path);
    all_finite(c.values);
    const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
    EXPECT_LT(*lo, 0.0);
    EXPECT_GT(*hi, 0.0);
  };
}

// The NCI indicator: finite and never negative, in a complete X-PLOR file.
Check nci_xplor() {
  return [](const fs::path& path) {
    bool ended = false;
    const auto values = read_xplor_values(path, ended);
    EXPECT_TRUE(ended);
    all_finite(values);
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0.0);
  };
}

// The planar grid file of a static density map: its title names the density kind.
Check planar_grid(const std::string& kind) {
  return [=](const fs::path& path) {
    std::ifstream in(path);
    std::string title;
    std::getline(in, title);
    EXPECT_NE(title.find(kind + "  Static Density"), std::string::npos) << title;
    const auto lines = words_by_line(path);
    EXPECT_GT(lines.size(), 100u);  // a 101 x 101 plane
  };
}

// A planar grid file of any property: a title and the rows of a plane.
Check plane_of_values() {
  return [](const fs::path& path) { EXPECT_GT(words_by_line(path).size(), 100u); };
}

// A complete X-PLOR map of n finite values.
Check xplor_of(std::size_t n) {
  return [=](const fs::path& path) {
    bool ended = false;
    const auto values = read_xplor_values(path, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(values.size(), n);
    all_finite(values);
  };
}

// The point-value file: the density at the point, positive and of the size of a bond's density.
Check point_value(double low, double high) {
  return [=](const fs::path& path) {
    for (const auto& words : words_by_line(path)) {
      if (words.size() == 5 && words[1] == "Density") {
        const double value = std::stod(words[4]);
        EXPECT_GT(value, low);
        EXPECT_LT(value, high);
        return;
      }
    }
    ADD_FAILURE() << "no density value";
  };
}

// The coordinate file: one line per atom, the positions of the parameters file times the cell
// edge of 10 Angstrom.
Check water_coordinates() {
  return [](const fs::path& path) {
    const auto lines = words_by_line(path);
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::vector<double>> expected = {
        {5.0, 5.0, 5.0}, {5.75702, 5.5858, 5.0}, {4.24298, 5.5858, 5.0}};
    const char* species[] = {"O", "H", "H"};
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(lines[i].size(), 4u);
      EXPECT_EQ(lines[i][0], species[i]);
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(lines[i][k + 1]), expected[i][k], 1e-5);
    }
  };
}

// A cube of the difference of two sibling cubes of the same run that equals a third one: each
// written value carries five digits, so the tolerance follows the size of all four.
Check cube_difference(std::string first, std::string second, std::string expected) {
  return [=](const fs::path& path) {
    const Cube c = read_cube(path);
    const Cube a = read_cube(path.parent_path() / first);
    const Cube b = read_cube(path.parent_path() / second);
    const Cube e = read_cube(path.parent_path() / expected);
    ASSERT_FALSE(c.values.empty());
    for (const Cube* other : {&a, &b, &e}) ASSERT_EQ(c.values.size(), other->values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      const double size = std::abs(a.values[i]) + std::abs(b.values[i]) + std::abs(e.values[i]);
      EXPECT_NEAR(c.values[i], e.values[i], 1e-4 * size + 1e-9) << i;
      EXPECT_NEAR(c.values[i], a.values[i] - b.values[i], 1e-4 * size + 1e-9) << i;
    }
  };
}

// The Hessian cubes of hessian.inp against the Laplacian cube of the same grid: the eigenvalues are
// ordered at every point and add up to the Laplacian (the eigenvalue cubes hold e/A^5, the Laplacian
// cube e/bohr^5), and the seven-point Laplacian of LAPF is the Laplacian. Tolerances are fractions of
// the largest magnitude, at the oxygen nucleus, where the stencils differ most.
Check hessian_cubes(std::string lapl, std::string lmin, std::string lmed, std::string lmax) {
  return [=](const fs::path& lapf_path) {
    const Cube f = read_cube(lapf_path);
    const Cube l = read_cube(lapf_path.parent_path() / lapl);
    const Cube e1 = read_cube(lapf_path.parent_path() / lmin);
    const Cube e2 = read_cube(lapf_path.parent_path() / lmed);
    const Cube e3 = read_cube(lapf_path.parent_path() / lmax);
    ASSERT_FALSE(l.values.empty());
    for (const Cube* other : {&f, &e1, &e2, &e3}) ASSERT_EQ(l.values.size(), other->values.size());
    double largest = 0.0;
    for (double v : l.values) largest = std::max(largest, std::abs(v));
    const double bohr5 = std::pow(0.52917706, 5);
    for (std::size_t i = 0; i < l.values.size(); ++i) {
      EXPECT_LE(e1.values[i], e2.values[i]) << i;
      EXPECT_LE(e2.values[i], e3.values[i]) << i;
      EXPECT_NEAR((e1.values[i] + e2.values[i] + e3.values[i]) * bohr5, l.values[i], 2e-3 * largest) << i;
      EXPECT_NEAR(f.values[i], l.values[i], 2e-2 * largest) << i;
    }
  };
}

// A text file holding each of the given pieces.
Check holds(std::vector<std::string> pieces) {
  return [=](const fs::path& path) {
    const std::string text = Session::read_file(path);
    for (const std::string& piece : pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece;
  };
}

// The report of fast_energy.inp: NEU FA, SP; DFS FA, SP; PNS FA (two), SP (two). Each fast energy
// within the tolerance of the fast method (10 % plus 0.01 kJ/mol) of its pair integrals.
Check fast_meets_pair_integrals() {
  return [](const fs::path& path) {
    const std::string text = Session::read_file(path);
    std::vector<double> e;
    for (auto at = text.find(" The ENERGY DENS_"); at != std::string::npos;
         at = text.find(" The ENERGY DENS_", at + 1))
      e.push_back(std::stod(text.substr(text.find(" is :", at) + 5, 19)));
    ASSERT_EQ(e.size(), 8u) << text;
    for (const auto& [fast, exact] : std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 6}, {5, 7}})
      EXPECT_NEAR(e[fast], e[exact], 0.1 * std::abs(e[exact]) + 0.01) << "energy " << fast + 1;
  };
}

// A whole PostScript plot holding each of the given pieces: contours between the markers, and the
// trailer.
Check postscript_plot(std::vector<std::string> pieces) {
  return [=](const fs::path& path) {
    holds(pieces)(path);
    const std::string text = Session::read_file(path);
    EXPECT_EQ(text.rfind("%!PS-Adobe-2.0 EPSF-1.2", 0), 0u);
    EXPECT_NE(text.find("% --- Contouring Finished ---"), std::string::npos);
    EXPECT_NE(text.find("%%Trailer"), std::string::npos);
    EXPECT_NE(text.find("%End-of-file"), std::string::npos);
  };
}

// The report of an INTE run: its order-5 box integral of the total density near the electron count.
Check integrated_electrons(double electrons, double tolerance) {
  return [=](const fs::path& path) {
    const std::string text = Session::read_file(path);
    const std::string label = " Integration at order 5 cube: ";
    const auto at = text.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(text.substr(at + label.size())), electrons, tolerance);
  };
}

// ---- The crystal of alanine.inp: P212121, four molecules a cell ------------------------------

// The electrons of one cell of examples/alanine.par by arithmetic on the file: four molecules, each
// the atomic numbers of its atoms minus its net charge, the charge of an atom being its neutral
// valence population less its Pval (the population line after the axis and thermal lines).
double alanine_cell_electrons(const fs::path& par) {
  const std::map<std::string, std::pair<double, double>> z_and_nval = {
      {"H", {1, 1}}, {"C", {6, 4}}, {"N", {7, 5}}, {"O", {8, 6}}};
  std::ifstream in(par);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  double molecule = 0;
  int atoms = 0;
  for (std::size_t i = 0; i + 3 < lines.size(); ++i) {
    if (lines[i].rfind("ATOM ", 0) != 0) continue;
    const std::string species = words_of(lines[i]).back();
    const double pval = std::stod(words_of(lines[i + 3]).front());
    const auto [z, nval] = z_and_nval.at(species);
    molecule += z - (nval - pval);
    ++atoms;
  }
  EXPECT_EQ(atoms, 13);
  return 4 * molecule;
}

constexpr double alanine_cell_volume = 6.0 * 12.3 * 5.8;  // orthorhombic, Angstrom^3

// The whole-cell X-PLOR map: complete, and its mean times the cell volume (its F000) the electrons
// of the cell, to within what nodes 0.15 Angstrom apart miss or add at the cusps of the nuclei.
Check alanine_cell_map(std::size_t nodes, double tolerance) {
  return [=](const fs::path& path) {
    bool ended = false;
    const auto values = read_xplor_values(path, ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(values.size(), nodes);
    double sum = 0;
    for (double v : values) sum += v;
    EXPECT_NEAR(sum / nodes * alanine_cell_volume, alanine_cell_electrons(path.parent_path() / "alanine.par"),
                tolerance);
  };
}

// The structure factors of that map: F000 is the map's own integral over the cell (to the five
// digits of its values), and the 2(1) axis along c extinguishes 0 0 l for odd l.
Check alanine_structure_factors(std::string map, std::size_t nodes) {
  return [=](const fs::path& path) {
    bool ended = false;
    const auto values = read_xplor_values(path.parent_path() / map, ended);
    ASSERT_EQ(values.size(), nodes);
    double sum = 0;
    for (double v : values) sum += v;
    const double integral = sum / nodes * alanine_cell_volume;
    int extinctions = 0;
    bool f000 = false;
    for (const auto& w : words_by_line(path)) {
      if (w.size() < 5 || w[0] == "!") continue;
      const int h = std::stoi(w[0]), k = std::stoi(w[1]), l = std::stoi(w[2]);
      const double f = std::stod(w[4]);
      if (h == 0 && k == 0 && l == 0) {
        f000 = true;
        EXPECT_NEAR(f, integral, 1e-4 * integral);
      }
      if (h == 0 && k == 0 && l % 2 != 0) {
        ++extinctions;
        EXPECT_LT(std::abs(f), 1e-3) << "0 0 " << l;
      }
    }
    EXPECT_TRUE(f000);
    EXPECT_GT(extinctions, 3);
  };
}

// The critical points of the crystal in cp.dat, counted once per asymmetric unit: a point and its
// images under the four operations of P212121 (fractional, folded into the cell) are one. With the
// 13 nuclei as the maxima, a complete set obeys Poincare-Hopf on the torus: n - b + r - c = 0. The
// pair searches miss one ring point of this crystal, 0.33 A from the H2...H4 bond point, where a
// search from its position stalls at a gradient of 6e-4 e/A^4 (their set sums to -1); the search
// completes its set by Newton's method, which finds it: the set sums to 0, and a set that changes
// shows here.
Check alanine_critical_points() {
  return [](const fs::path& path) {
    const double cell[3] = {6.0, 12.3, 5.8};
    const double rot[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
    const double trans[4][3] = {{0, 0, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.5, 0.5, 0}};
    struct Point {
      std::array<double, 3> frac;
      std::string signature;
    };
    std::vector<Point> orbits;
    int points = 0, intramolecular = 0;
    for (const auto& w : words_by_line(path)) {
      if (w.size() < 10 || w[0].rfind("cp", 0) != 0) continue;
      const auto sig =
          std::find_if(w.begin(), w.end(), [](const std::string& t) { return t.rfind("(3,", 0) == 0; });
      if (sig == w.end()) continue;
      ++points;
      if (std::find(w.begin(), w.end(), "Intramolecular") != w.end() &&
          std::find(w.begin(), w.end(), "sym55501") != w.end())
        ++intramolecular;
      const double f[3] = {std::stod(w[1]), std::stod(w[2]), std::stod(w[3])};
      bool known = false;
      for (int op = 0; op < 4 && !known; ++op) {
        std::array<double, 3> g;
        for (int i = 0; i < 3; ++i) g[i] = rot[op][i] * f[i] + trans[op][i];
        for (const Point& o : orbits) {
          double d2 = 0;
          for (int i = 0; i < 3; ++i) {
            const double d = g[i] - o.frac[i];
            d2 += std::pow((d - std::round(d)) * cell[i], 2);
          }
          if (d2 < 0.05 * 0.05) {
            EXPECT_EQ(o.signature, *sig) << w[0] << " is an image of a point of another signature";
            known = true;
            break;
          }
        }
      }
      if (!known) orbits.push_back({{f[0], f[1], f[2]}, *sig});
    }
    std::map<std::string, int> count;
    for (const Point& o : orbits) ++count[o.signature];
    // the 12 covalent bonds of the molecule: 3 C-H of the methyl, C-H, 3 N-H, C-N, 2 C-C, 2 C-O
    EXPECT_EQ(intramolecular, 12);
    EXPECT_EQ(count["(3,-1)"] > 12, true) << "no bond between molecules";
    const int n = 13 + count["(3,-3)"];
    EXPECT_EQ(count["(3,+1)"], 11);
    EXPECT_EQ(n - count["(3,-1)"] + count["(3,+1)"] - count["(3,+3)"], 0)
        << points << " points: n " << n << " b " << count["(3,-1)"] << " r " << count["(3,+1)"] << " c "
        << count["(3,+3)"];
  };
}

// A number printed after a label in a text file, within a tolerance of the cell's electrons.
Check report_cell_electrons(std::string label, double tolerance) {
  return [=](const fs::path& path) {
    const std::string text = Session::read_file(path);
    const auto at = text.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_NEAR(std::stod(text.substr(at + label.size())),
                alanine_cell_electrons(path.parent_path() / "alanine.par"), tolerance);
  };
}

// ---- The table: every example commands file and what it must write ---------------------------

struct Output {
  const char* file;
  Check check;
};

struct Example {
  const char* commands;
  std::vector<Output> outputs;
};

// The water model: O has 2 core electrons and Pval 6.32, each H Pval 0.84: 10.00 electrons. The
// cube sums miss a little at the cusps and beyond the 3 Angstrom margin.
const std::vector<Example>& examples() {
  static const std::vector<Example> table = {
      {"stat.inp",
       {{"water_tot.cube", cube_electrons(10.0, 0.2)},
        {"water_def.grid", planar_grid("DEF")},
        {"plot1.ps", postscript_plot({"(O1) show", "(H1) show", "(H2) show"})},
        {"water_point.txt", point_value(0.5, 10.0)}}},
      {"lapl.inp", {{"water_lapl.cube", laplacian_cube()}}},
      {"hessian.inp",
       {{"water_hess_lapl.cube", laplacian_cube()},
        {"water_hess_lapf.cube", hessian_cubes("water_hess_lapl.cube", "water_hess_lmin.cube",
                                               "water_hess_lmed.cube", "water_hess_lmax.cube")},
        {"water_hess_lmin.cube", cube_within(-1e6, 1e6)},
        {"water_hess_lmed.cube", cube_within(-1e6, 1e6)},
        {"water_hess_lmax.cube", cube_within(-1e6, 1e6)}}},
      {"nci.inp", {{"water_nci.xplor", nci_xplor()}}},
      {"mask.inp", {{"water_mask.cube", cube_values({0.0, 1.0})}}},
      {"axyz.inp", {{"water.xyz", water_coordinates()}}},
      {"incl.inp",
       {{"water_incl_point.txt", point_value(0.5, 10.0)}, {"water_incl.xyz", water_coordinates()}}},
      {"peptide_fragment.inp",
       {{"fragment.par", holds({"CELL", "ATOMS"})},
        {"dipole.pdb", holds({"ATOM"})},
        {"quadrupole.pdb", holds({"ATOM"})}}},
      {"crit.inp", {{"cp.dat", holds({"O1", "H1"})}, {"Gcp_Vcp.dat", holds({"O1"})}}},
      {"gradient.inp",
       {{"grad.grid", plane_of_values()},
        {"mapr.grid", plane_of_values()},
        {"grad.ps", postscript_plot({"(10e/A4) show", "(cp1) show"})},
        {"mapr.ps", postscript_plot({"(O1) show"})}}},
      {"electrostatics.inp",
       {{"pot.cube", plane_of_values()},
        {"elex.grid", plane_of_values()},
        {"elex.ps", postscript_plot({})},
        {"field.txt", holds({})},
        {"pot.xplor", plane_of_values()}}},
      {"basins.inp",
       {{"water_basin.cube", cube_within(-1e4, 1e4)},
        {"basins.out", holds({"Atomic basins", " QQQQ", " Unassigned density :"})}}},
      {"integration.inp", {{"integration.out", integrated_electrons(10.0, 2e-3)}}},
      // F000 of the example crystal is 12 electrons: the whole-cell Fo map sums to it.
      {"fourier.inp",
       {{"fourier_fc.xplor", holds({"REMARK", "-9999"})},
        {"fourier_fo.cube", cube_charge(12.0, 0.01)},
        {"fourier_diff.xplor", holds({"REMARK", "-9999"})}}},
      {"grid.inp",
       {{"water_tot.cube", cube_electrons(10.0, 0.3)},
        {"water_neu.cube", cube_electrons(10.0, 0.3)},
        {"water_def.cube", cube_within(-1.0e4, 1.0e4)},
        {"water_mask.cube", cube_values({0.0, 1.0})},
        {"water_tot_neu.cube", cube_difference("water_tot.cube", "water_neu.cube", "water_def.cube")},
        {"water_cell.xplor", holds({"ZYX"})},
        {"water_cell.hkl", holds({"!   h    k    l    sinTh/L  Fnorm", "    0    0    0    0.00"})},
        {"water_cell_back.xplor", holds({"ZYX", "-9999"})},
        {"grid.out", holds({" correlation coef=  1.0000000"})}}},
      {"plot.inp",
       {{"water_def.ps", postscript_plot({"(O1) show", "(e/A3) show"})},
        {"water_def_manual.ps", postscript_plot({"(contour incr:  0.050  min at: -0.500) show"})},
        {"water_def_paths.ps", postscript_plot({"%% bond line between atoms O1   H1   "})}}},
      {"crystal.inp", {{"crystal_pot.xplor", xplor_of(20 * 20 * 20)}}},
      // The four molecules of the alanine cell hold 192 electrons; nodes 0.15 A apart sample the
      // cusps of the nuclei to within 2 %.
      {"alanine.inp",
       {{"alanine_cell.xplor", alanine_cell_map(40 * 82 * 40, 4.0)},
        {"alanine_cell.hkl", alanine_structure_factors("alanine_cell.xplor", 40 * 82 * 40)},
        {"alanine.out", report_cell_electrons(" simple integration of map1 (order 1)   :", 4.0)},
        {"alanine_cp.dat", alanine_critical_points()}}},
      {"energy.inp", {}},
      {"fast_energy.inp", {{"fast_energy.out", fast_meets_pair_integrals()}}},
      {"vdw.inp", {{"vdw.out", holds({" The van der Waals energy is:", " kJ/mol"})}}},
      {"integration.inp", {{"integration.out", integrated_electrons(10.0, 2e-3)}}},
      {"plan.inp",
       {{"water_plane.cube", cube_spanning(-1.0, 1.0)}, {"water_cylinder.cube", cube_spanning(-1.0, 1.0)}}},
  };
  return table;
}

const Example* find_example(const std::string& name) {
  for (const Example& e : examples())
    if (name == e.commands) return &e;
  return nullptr;
}

// Each commands file is a test of its own, so that the examples run side by side; the one that takes
// minutes is run once, from the repository's top (stored_answers_test.cpp), where its outputs are
// checked as here.
class ShippedExample : public testing::TestWithParam<std::string> {};

std::vector<std::string> examples_run_here() {
  std::vector<std::string> names = testing_support::shipped_commands_files();
  std::erase(names, testing_support::kExampleRunOnceFromTheTop);
  return names;
}

TEST_P(ShippedExample, RunsFromAFreshCopyAndWritesSaneOutputs) {
  const std::string& name = GetParam();
  const Example* example = find_example(name);
  ASSERT_NE(example, nullptr) << "examples/" << name
                              << " has no row in the table of tests/e2e/examples_test.cpp";
  Session s;
  // A new user: no kelpo.ini, the library found beside the program.
  s.console.executable = QUBREX_BINARY;
  for (const auto& entry : fs::directory_iterator(fs::path(QUBREX_SOURCE_DIR) / "examples"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), s.dir / entry.path().filename());
  // Outputs of an earlier run in the source tree would make the run pick new names.
  const std::string stem = fs::path(name).stem();
  fs::remove(s.dir / (stem + ".out"));
  for (const Output& o : example->outputs) fs::remove(s.dir / o.file);

  EXPECT_EQ(s.run({name}), 0) << s.console.output;
  testing_support::check_example_outputs(name, s.dir);
}

INSTANTIATE_TEST_SUITE_P(EveryCommandsFile, ShippedExample, testing::ValuesIn(examples_run_here()),
                         testing_support::ExampleName());

// Every shipped commands file has its row, and no row is left without its file.
TEST(Examples, EveryCommandsFileHasItsRowAndEveryRowItsFile) {
  const auto names = testing_support::shipped_commands_files();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names)
    EXPECT_NE(find_example(name), nullptr)
        << "examples/" << name << " has no row in the table of tests/e2e/examples_test.cpp";
  for (const Example& e : examples())
    EXPECT_NE(std::find(names.begin(), names.end(), e.commands), names.end()) << e.commands;
}

}  // namespace

void testing_support::check_example_outputs(const std::string& name, const fs::path& folder) {
  const Example* example = find_example(name);
  ASSERT_NE(example, nullptr) << "examples/" << name
                              << " has no row in the table of tests/e2e/examples_test.cpp";
  const std::string report = Session::read_file(folder / (fs::path(name).stem().string() + ".out"));
  EXPECT_NE(report.find("  end of qubrex software "), std::string::npos);
  EXPECT_EQ(report.find("### ERROR"), std::string::npos) << report;
  for (const Output& o : example->outputs) {
    SCOPED_TRACE(o.file);
    ASSERT_TRUE(fs::exists(folder / o.file));
    o.check(folder / o.file);
  }
}
