// What the nodes of a grid miss of an atom's spherical densities with its nucleus where it lies,
// against the same sums made apart in numpy from the shapes' exact terms: on an oblique lattice, at
// a kappa, with the nucleus on a node, between nodes and anywhere. The most the nodes can miss
// wherever the nucleus lies (the table of node_error.cpp) holds every one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grids/node_error.hpp"
#include "grids/node_miss_at.hpp"
#include "grids/radial_shapes.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

// numpy's sum over the nodes within 15 A of the nucleus of kappa^3 f(kappa r) / (4 pi), f the terms,
// times the node volume, less 1.
const char* numpy_sum = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split("\n")
kappa = float(lines[0]); steps = np.array([float(x) for x in lines[1].split()]).reshape(3, 3)
origin = np.array([float(x) for x in lines[2].split()]); r0 = np.array([float(x) for x in lines[3].split()])
terms = [tuple(float(x) for x in l.split()) for l in lines[4:] if l.strip()]
g = np.linalg.solve(steps, r0 - origin)
half = [int(np.ceil(15.0 * np.linalg.norm(row))) + 1 for row in np.linalg.inv(steps)]
axes = [np.arange(int(np.floor(g[t])) - half[t], int(np.floor(g[t])) + half[t] + 2) for t in range(3)]
total = 0.0
for i in axes[0]:
    J, K = np.meshgrid(axes[1], axes[2], indexing="ij")
    d = steps @ np.stack([np.full(J.shape, i) - g[0], J - g[1], K - g[2]]).reshape(3, -1)
    r = np.sqrt((d * d).sum(axis=0)) * kappa
    v = np.zeros_like(r)
    for m, a, c in terms:
        v += c * r**m * np.exp(-a * r)
    total += v[r < 15.0 * kappa].sum()
print("%.12e" % (total * kappa**3 / (4 * np.pi) * abs(np.linalg.det(steps)) - 1.0))
)";

TEST(NodeMissAt, AgreesWithNumpyOnAnObliqueLatticeWhereverTheNucleusLies) {
  const testing_support::OutsideTool python = testing_support::python_with("numpy");
  QUBREX_REQUIRE_TOOL(python);
  Session s;
  const std::string script = s.write_file("sum.py", numpy_sum).string();
  // Nodes 0.26, 0.24 and 0.25 A apart along the axes of a cell with beta 100 degrees.
  const double beta = 100.0 * M_PI / 180.0;
  grids::NodeLattice lattice;
  lattice.steps = {{{0.26, 0.0, 0.25 * std::cos(beta)}, {0.0, 0.24, 0.0}, {0.0, 0.0, 0.25 * std::sin(beta)}}};
  lattice.origin = {0.1, -0.2, 0.05};
  const auto oxygen = grids::radial_shapes(8), carbon = grids::radial_shapes(6),
             hydrogen = grids::radial_shapes(1);
  ASSERT_TRUE(oxygen && carbon && hydrogen);
  const struct {
    const char* name;
    std::span<const grids::RadialTerm> terms;
    double kappa;
    lib::Vec3 at;
  } cases[] = {
      {"O core on a node", oxygen->core, 1.0, {0.1, -0.2, 0.05}},
      {"O valence at kappa 0.97 between nodes", oxygen->valence, 0.97, {0.1 + 0.13, -0.2 + 0.12, 0.05}},
      {"C core anywhere", carbon->core, 1.0, {1.234, 0.567, -0.891}},
      {"H at kappa 1.16 anywhere", hydrogen->valence, 1.16, {-2.01, 3.3, 0.4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream input;
    input.precision(17);
    input << c.kappa << "\n";
    for (int r = 0; r < 3; ++r)
      for (int t = 0; t < 3; ++t) input << lattice.steps[r][t] << " ";
    input << "\n" << lattice.origin[0] << " " << lattice.origin[1] << " " << lattice.origin[2] << "\n";
    input << c.at[0] << " " << c.at[1] << " " << c.at[2] << "\n";
    for (const grids::RadialTerm& t : c.terms) input << t.m << " " << t.a << " " << t.c << "\n";
    const std::string data = s.write_file("shape.txt", input.str()).string();
    FILE* pipe = ::popen((python.command + " " + script + " " + data).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    const double expected = std::stod(line);
    const double miss = grids::node_miss_at(grids::SphericalDensity(c.terms, c.kappa), lattice, c.at);
    EXPECT_NEAR(miss, expected, 1e-5 + 1e-4 * std::abs(expected));
  }
}

// The most the nodes can miss wherever the nucleus lies bounds what they miss where it lies: the
// valence and core densities of C and O on nodes 0.3 A apart, at many places of the nucleus, and
// with the nucleus on a node the most is nearly reached.
TEST(NodeMissAt, StaysWithinTheMostTheNodesCanMissWhereverTheNucleusLies) {
  grids::NodeLattice lattice;
  lattice.steps = {{{0.3, 0.0, 0.0}, {0.0, 0.3, 0.0}, {0.0, 0.0, 0.3}}};
  for (int z : {6, 8}) {
    const auto shapes = grids::radial_shapes(z);
    const auto most = grids::node_miss_per_electron(z, 0.3);
    ASSERT_TRUE(shapes && most);
    const grids::SphericalDensity core(shapes->core, 1.0), valence(shapes->valence, 1.0);
    double largest_core = 0.0;
    for (int n = 0; n < 27; ++n) {
      const lib::Vec3 at{0.3 * (n % 3) / 6.0, 0.3 * (n / 3 % 3) / 6.0, 0.3 * (n / 9) / 6.0};
      const double c = grids::node_miss_at(core, lattice, at);
      EXPECT_LE(std::abs(c), most->core * 1.001) << z << " " << n;
      EXPECT_LE(std::abs(grids::node_miss_at(valence, lattice, at)), most->valence * 1.001) << z << " " << n;
      largest_core = std::max(largest_core, c);
    }
    EXPECT_GT(largest_core, 0.9 * most->core) << z;  // the nucleus on the node
  }
}

}  // namespace
