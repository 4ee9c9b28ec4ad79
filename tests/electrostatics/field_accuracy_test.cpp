// The electric field E = -grad V of ELEX, ELEY, ELEZ and ELEP against fields computed apart from the
// program: a lone spherical ion against Gauss's law (the charge within r over r^2, the enclosed
// electrons from scipy's incomplete gamma functions), and molecules with multipoles against central
// differences of the closed-form potential of tools/potential_accuracy.py (numpy and scipy, no
// table). The guide states the field within 1e-4 of |E| from 0.1 Angstrom of the nuclei on; the
// potential's 0.1 Angstrom tables read by parabolas gave it a sawtooth of several per cent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "electrostatics/closed_form.hpp"
#include "electrostatics/electrostatic_maps.hpp"  // for field_component
#include "electrostatics/potential.hpp"
#include "shell/calcul_option.hpp"  // for potyp
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;
using Point = std::array<double, 3>;

constexpr double field_tolerance = 1e-4;  // of |E|: the guide's figure
// Where the field passes through 0 (the ion's at 1.02 A) a relative figure means nothing: the
// tolerance keeps a floor far below the field's digits.
constexpr double field_floor = 1e-7;  // e/A^2

std::string library_arguments() {
  const std::string lib = testing_support::shipped_library().string();
  return "'" + lib + "/kelpo.tab' '" + lib + "/WAVEF'";
}

std::string point_text(const Point& p) {
  std::ostringstream out;
  out.precision(10);
  out << p[0] << " " << p[1] << " " << p[2];
  return out.str();
}

// The field of the installed potential at p (the components ELEP gives, in full precision).
Point program_field(const Point& p) {
  return {electrostatics::field_component(p, 0), electrostatics::field_component(p, 1),
          electrostatics::field_component(p, 2)};
}

double norm(const Point& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// An O- ion (Pval 7, kappa 1) alone in a 20 A cell at the fraction x, y, z.
std::string ion_model(const std::string& fractions) {
  return "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.0  1.0\nATOMS 1\n"
         "ATOM  1  O1   ION  1  " +
         fractions + "  1.0  1  O\n  XY 0 0 MON K1\nUISO 0.020\n  7.0  0.0\n";
}

// Gauss's law for the lone ion: at r from it the field is radial, (Z - electrons within r) / r^2,
// outward. From 0.1 A to 8 A (across the 0.1 A table nodes, where the field jumped, and 2 to 5 A,
// where the ion's -1/r^2 dominates), along three directions, the ion written in the cell and a cell
// away: within 1e-4 of |E| (the tables for the field's use give some 1e-6). The field that ELEP
// writes to its point file is the same, to its five decimals.
TEST(FieldAccuracy, LoneIonFollowsGaussLaw) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  std::vector<double> radii;
  for (double r = 0.1; r < 8.0; r += 0.0437) radii.push_back(std::stod(std::to_string(r)));
  const std::vector<Point> directions = {{0.6, 0.8, 0.0}, {-0.48, 0.36, 0.8}, {0.0, 0.0, -1.0}};
  std::vector<double> exact;
  {
    Session s;
    std::string arguments = "--enclosed " + library_arguments() + " O";
    for (double r : radii) arguments += " " + std::to_string(r);
    const closed_form::Output gauss = closed_form::run(s.dir, arguments);
    ASSERT_EQ(gauss.rows.size(), radii.size() + 1);
    for (std::size_t k = 0; k < radii.size(); ++k) {
      const std::vector<double>& row = gauss.rows[k + 1];  // r, core and valence electrons within r
      exact.push_back((8.0 - row.at(1) - 7.0 * row.at(2)) / (radii[k] * radii[k]));
    }
  }
  for (const auto& [fractions, centre] : {std::pair{std::string("0.5 0.5 0.5"), Point{10.0, 10.0, 10.0}},
                                          std::pair{std::string("1.5 -0.5 0.5"), Point{30.0, -10.0, 10.0}}}) {
    SCOPED_TRACE(fractions);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("ion.par", ion_model(fractions));
    const Point written{centre[0] + 1.2, centre[1] + 1.6, centre[2]};
    s.write_file("run.inp", "ion.par\nELEP\nTOT\nPT\n\nA\n" + point_text(written) + "\n\nfield.txt\nSTOP\n");
    ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
    double largest = 0.0;
    for (std::size_t k = 0; k < radii.size(); ++k) {
      for (const Point& u : directions) {
        const Point p{centre[0] + radii[k] * u[0], centre[1] + radii[k] * u[1], centre[2] + radii[k] * u[2]};
        const Point e = program_field(p);
        const Point expected{exact[k] * u[0], exact[k] * u[1], exact[k] * u[2]};
        const Point error{e[0] - expected[0], e[1] - expected[1], e[2] - expected[2]};
        largest = std::max(largest, norm(error) / std::abs(exact[k]));
        ASSERT_LT(norm(error), field_tolerance * std::abs(exact[k]) + field_floor) << radii[k];
      }
    }
    EXPECT_GT(largest, 0.0);
    // The point file: " ELEX ELEY ELEZ" over the three values at 2 A from the ion along (0.6, 0.8, 0).
    const std::string file = Session::read_file(s.dir / "field.txt");
    std::istringstream values(file.substr(file.find('\n') + 1));
    Point printed{};
    values >> printed[0] >> printed[1] >> printed[2];
    const Point e = program_field(written);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(printed[static_cast<std::size_t>(c)], e[static_cast<std::size_t>(c)], 6e-6);
  }
}

// The field of a molecule at points, by the closed form: per point TOT, its field and that of MUL.
struct ClosedFormField {
  std::vector<Point> total, multipoles;
};

ClosedFormField closed_form_field(const Session& s, const std::string& model,
                                  const std::vector<Point>& points) {
  std::string text;
  for (const Point& p : points) text += point_text(p) + "\n";
  s.write_file("points.txt", text);
  const closed_form::Output out =
      closed_form::run(s.dir, "--field '" + (s.dir / model).string() + "' " + library_arguments() + " '" +
                                  (s.dir / "points.txt").string() + "'");
  ClosedFormField field;
  EXPECT_EQ(out.rows.size(), points.size());
  for (const std::vector<double>& row : out.rows) {  // x y z, nearest, TOT, E (3), E of MUL (3)
    EXPECT_EQ(row.size(), 11u);
    if (row.size() != 11u) break;
    field.total.push_back({row[5], row[6], row[7]});
    field.multipoles.push_back({row[8], row[9], row[10]});
  }
  return field;
}

// The values of a planar grid file (one section): nx x ny, x fastest; `atoms` receives the lines of
// its atoms (name and position over the plane's dimensions).
std::vector<double> planar_grid_values(const std::string& text, std::vector<std::string>& atoms) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // title
  std::getline(lines, line);
  const int natoms = std::stoi(line);
  for (int a = 0; a < natoms && std::getline(lines, line); ++a) atoms.push_back(line);
  std::getline(lines, line);  // NX NY NZ
  std::vector<double> values;
  while (std::getline(lines, line) && line.find("--End") == std::string::npos) {
    std::istringstream words(line);
    for (double v; words >> v;) values.push_back(v);
  }
  return values;
}

// The guide's plane of examples/water.par (XY through O1, H1, H2) 0.1 A above the molecule on its
// default limits, -2 to 3 A, with nodes 0.05 A apart: origin O1, the first axis towards H1, the
// second in the plane towards H2, the normal their cross product (the molecule lies in z = 5 A of its
// 10 A cell). Its nodes in the order of a planar grid file, x fastest.
struct WaterPlane {
  Point axes[3];
  std::vector<Point> nodes;
};

WaterPlane water_plane() {
  const Point o1{5.0, 5.0, 5.0}, h1{5.75702, 5.5858, 5.0};
  const double l1 = norm({h1[0] - o1[0], h1[1] - o1[1], 0.0});
  const Point e1{(h1[0] - o1[0]) / l1, (h1[1] - o1[1]) / l1, 0.0};
  WaterPlane plane{{e1, {-e1[1], e1[0], 0.0}, {0.0, 0.0, 1.0}}, {}};
  const Point& e2 = plane.axes[1];
  for (int j = 0; j <= 100; ++j) {
    for (int i = 0; i <= 100; ++i) {
      const double x = -2.0 + 0.05 * i, y = -2.0 + 0.05 * j;
      plane.nodes.push_back({o1[0] + x * e1[0] + y * e2[0], o1[1] + x * e1[1] + y * e2[1], o1[2] + 0.1});
    }
  }
  return plane;
}

// The commands of a plane map of examples/water.par on the guide's plane: `word` with the answers
// that precede the plane, then the plane's limits, then `after`.
std::string water_plane_commands(const std::string& before, const std::string& after) {
  return before + "XY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n0.05\n" + after;
}

// Runs a commands file on examples/water.par: its first line, then `commands`.
void run_on_water(Session& s, const std::string& commands) {
  testing_support::library_in_ini(s);
  s.write_file("water.par",
               Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  s.write_file("run.inp", "water.par\n" + commands);
  ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
}

// On the guide's plane: ELEX, ELEY and ELEZ at each of the 101 x 101 nodes against the closed-form
// field there. Every node, 0.1 A from a nucleus at the nearest, is within 1e-4 of |E|; the tables'
// sawtooth put 1.2 % into the median node and up to 96 % where the field is weak.
TEST(FieldAccuracy, WaterPlaneAboveTheMoleculeHasNoScatter) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  Session s;
  std::string commands;
  for (const char* word : {"ELEX", "ELEY", "ELEZ"})
    commands += water_plane_commands(std::string(word) + "\nTOT\nPL\n\n",
                                     std::string(word) + ".grid\n" + word + ".ps\nN\n");
  run_on_water(s, commands + "STOP\n");
  if (HasFatalFailure()) return;

  const WaterPlane plane = water_plane();
  const std::vector<Point>& nodes = plane.nodes;
  const ClosedFormField exact = closed_form_field(s, "water.par", nodes);
  ASSERT_EQ(exact.total.size(), nodes.size());
  const Point(&axes)[3] = plane.axes;
  const char* words[3] = {"ELEX", "ELEY", "ELEZ"};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(words[c]);
    std::vector<std::string> atoms;
    const std::vector<double> map =
        planar_grid_values(Session::read_file(s.dir / (std::string(words[c]) + ".grid")), atoms);
    ASSERT_EQ(map.size(), nodes.size());
    // H1 on the first axis at 0.9572 A: 2.9572 / 5 of the plane's width.
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_NE(atoms[1].find("0.5914       0.4000"), std::string::npos) << atoms[1];
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const Point& e = exact.total[k];
      const double component = e[0] * axes[c][0] + e[1] * axes[c][1] + e[2] * axes[c][2];
      ASSERT_NEAR(map[k], component, field_tolerance * norm(e) + field_floor) << point_text(nodes[k]);
    }
  }
}

// GRAD of the potential on the same plane: the file holds 0.1 |grad V| by sixth-order differences
// with steps of 0.07 A, against |E| of the closed form. Their reach across 0.21 A limits the map near
// the nuclei: the guide's 0.6 % from 0.3 A on, 0.05 % from 0.5 A and 0.01 % from 1 A; the tables'
// sawtooth had put up to 9 % into it.
TEST(FieldAccuracy, GradientNormOfTheWaterPotential) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  Session s;
  run_on_water(s, water_plane_commands("GRAD\nELEC\nTOT\nPL\n\n", "\n0\ngrad.grid\ngrad.ps\nN\nSTOP\n"));
  if (HasFatalFailure()) return;
  const WaterPlane plane = water_plane();
  const ClosedFormField exact = closed_form_field(s, "water.par", plane.nodes);
  ASSERT_EQ(exact.total.size(), plane.nodes.size());
  std::vector<std::string> atoms;
  const std::vector<double> map = planar_grid_values(Session::read_file(s.dir / "grad.grid"), atoms);
  ASSERT_EQ(map.size(), plane.nodes.size());
  const std::vector<Point> nuclei = {{5.0, 5.0, 5.0}, {5.75702, 5.5858, 5.0}, {4.24298, 5.5858, 5.0}};
  for (std::size_t k = 0; k < map.size(); ++k) {
    double nearest = 1e9;
    for (const Point& a : nuclei) {
      const Point& p = plane.nodes[k];
      nearest = std::min(nearest, norm({p[0] - a[0], p[1] - a[1], p[2] - a[2]}));
    }
    if (nearest < 0.3) continue;
    const double e = norm(exact.total[k]);
    const double within = nearest < 0.5 ? 6e-3 : nearest < 1.0 ? 5e-4 : 1e-4;
    ASSERT_NEAR(10.0 * map[k], e, within * e) << point_text(plane.nodes[k]);
  }
}

// The same molecule written in the cell and a cell away (x + 1, y - 1, z + 1): a formic-acid-like
// crystal in Pna2(1), multipoles to l = 4 and four kappa sets apart from 1, with the symmetry answer
// 55501. At 60 points 0.3 to 3 A from its atoms the field of TOT, and of the multipole terms alone
// (MUL, whose radial tables had the sawtooth too), is within 1e-4 of its |E| of the closed form, and
// the molecule a cell away has the same field at the points moved with it.
TEST(FieldAccuracy, CrystalMoleculeInTheCellAndACellAway) {
  QUBREX_REQUIRE_TOOL(closed_form::python());
  const std::string model =
      Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "topology/formic_pna21.par");
  // The model moved by (1, -1, 1): every atom's fractions.
  std::istringstream in(model);
  std::string moved;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (!w.empty() && w[0] == "ATOM" && w.size() == 11) {
      line = "ATOM  " + w[1] + "  " + w[2] + "   " + w[3] + "  " + w[4];
      for (int k = 0; k < 3; ++k) line += "  " + std::to_string(std::stod(w[5 + k]) + (k == 1 ? -1.0 : 1.0));
      line += "  " + w[8] + "  " + w[9] + "  " + w[10];
    }
    moved += line + "\n";
  }
  const Point cell{10.4, 3.9, 5.6}, shift{10.4, -3.9, 5.6};
  const std::vector<Point> atoms = {{-0.008487, 0.383010, 0.348634},
                                    {0.179619, 0.368950, 0.541109},
                                    {0.107413, 0.334810, 0.350911},
                                    {0.152087, 0.258848, 0.182970},
                                    {0.124159, 0.437643, 0.674256}};
  std::vector<Point> points;
  unsigned long long seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  while (points.size() < 60) {
    const Point p{-2.0 + 5.0 * next(), -1.0 + 5.0 * next(), -1.0 + 6.0 * next()};
    double nearest = 1e9;
    for (const Point& a : atoms)
      nearest =
          std::min(nearest, norm({p[0] - a[0] * cell[0], p[1] - a[1] * cell[1], p[2] - a[2] * cell[2]}));
    if (nearest >= 0.3 && nearest <= 3.0) points.push_back(p);
  }
  std::vector<Point> in_cell_total, in_cell_multipoles;
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "a cell away" : "in the cell");
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("model.par", away ? moved : model);
    std::vector<Point> at = points;
    if (away)
      for (Point& p : at)
        for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(k)] += shift[static_cast<std::size_t>(k)];
    s.write_file("run.inp", "model.par\nELEP\nTOT\nPT\n\nA\n" + point_text(at[0]) + "\n\n\nSTOP\n");
    ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
    const ClosedFormField exact = closed_form_field(s, "model.par", at);
    ASSERT_EQ(exact.total.size(), at.size());
    for (const char* kind : {"TOT", "MUL"}) {
      calcul_option::state.potyp = kind;
      const bool total = kind == std::string("TOT");
      for (std::size_t k = 0; k < at.size(); ++k) {
        const Point e = program_field(at[k]), x = total ? exact.total[k] : exact.multipoles[k];
        const Point error{e[0] - x[0], e[1] - x[1], e[2] - x[2]};
        ASSERT_LT(norm(error), field_tolerance * norm(x) + field_floor) << kind << " " << point_text(at[k]);
        std::vector<Point>& first = total ? in_cell_total : in_cell_multipoles;
        if (!away) {
          first.push_back(e);
        } else {
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(e[static_cast<std::size_t>(c)], first[k][static_cast<std::size_t>(c)],
                        1e-9 * norm(e) + 1e-12);
        }
      }
    }
  }
}

}  // namespace
