// The basin integration engine on analytic Gaussian "atoms": populations against closed-form box
// integrals, the symmetric split of two identical atoms, a partial selection, the parts of the box
// that reach no basin kept in the total, and two nuclei on one point (an atom on a special position,
// and two atoms in one cell).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "basins/analytic_fields.hpp"
#include "basins/basin_engine.hpp"
#include "basins/inte_basin_steps.hpp"
#include "basins/near_grid_partition.hpp"
#include "integration/dispatcher.hpp"
#include "lib/random_numbers.hpp"
#include "shell/calcul_option.hpp"
#include "support/session.hpp"

namespace {

using basins::BasinRun;
using basins_testing::gaussian_atoms;
using basins_testing::gaussian_box_integral;
using basins_testing::gaussian_cube_run;
using basins_testing::gaussian_field;

double box_integral(double half) {
  double sum = 0.0;
  for (const auto& a : gaussian_atoms())
    sum += gaussian_box_integral(a, {-half, -half, -half}, {half, half, half});
  return sum;
}

TEST(BasinEngine, TwoIdenticalAtomsSplitAtTheMidPlaneWithEqualPopulations) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}};
  BasinRun run = gaussian_cube_run(31, 3.0);
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  ASSERT_EQ(r.basin_sum.size(), 2u);
  const double total = box_integral(3.0);
  // By symmetry each basin holds half of the box integral and half of its volume.
  EXPECT_NEAR(r.basin_sum[0], 0.5 * total, 2e-3 * total);
  EXPECT_NEAR(r.basin_sum[1], 0.5 * total, 2e-3 * total);
  EXPECT_NEAR(r.basin_vol[0], 108.0, 1.0);
  EXPECT_NEAR(r.basin_vol[1], 108.0, 1.0);
  EXPECT_NEAR(r.sum, total, 1e-3 * total);
  EXPECT_DOUBLE_EQ(r.sum, r.basin_sum[0] + r.basin_sum[1] + r.unassigned);
  EXPECT_NEAR(r.basin_vol[0] + r.basin_vol[1], 216.0, 1e-6 + 216.0 * std::abs(r.unassigned) / total);
}

// Two equal atoms 1.4 A apart in a box of 6 A, the second one's basin not chosen.
basins::BasinResult second_atom_not_chosen() {
  gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}};
  BasinRun run = gaussian_cube_run(31, 3.0);
  run.atoms[1].selected = 0;
  return basins::topo_integor5zoom4x3basc(run);
}

TEST(BasinEngine, UnselectedNeighbourGetsOnlyItsSharedBorderCells) {
  testing_support::Session s;
  const basins::BasinResult r = second_atom_not_chosen();
  const double total = box_integral(3.0);
  EXPECT_NEAR(r.basin_sum[0], 0.5 * total, 2e-3 * total);
  EXPECT_GT(r.basin_sum[1], 0.0);
  EXPECT_LT(r.basin_sum[1], 0.1 * total);
  // Only the selected basin carries the mark.
  EXPECT_EQ(s.console.output.find(" QQQQ"), s.console.output.rfind(" QQQQ"));
  EXPECT_NE(s.console.output.find(" QQQQ"), std::string::npos);
}

// The basin not chosen is integrated only in its border cells; what the rest of it holds is on a line
// of its own (the cells not integrated, by the rules of the chosen ones), so the box adds up without
// it being in the total or in the unassigned part.
TEST(BasinEngine, WhatTheBasinsNotChosenHoldIsReportedApart) {
  testing_support::Session s;
  const basins::BasinResult r = second_atom_not_chosen();
  const double total = box_integral(3.0);
  EXPECT_GT(r.cells_not_integrated, 0);
  EXPECT_NEAR(r.sum + r.not_integrated, total, 2e-3 * total);
  EXPECT_NEAR(r.not_integrated, 0.5 * total - r.basin_sum[1], 2e-3 * total);
  EXPECT_NE(s.console.output.find(" Not integrated (basins not chosen), at order 5 :"), std::string::npos);
  // With every basin chosen there is nothing to report.
  const std::size_t before = s.console.output.size();
  BasinRun both = gaussian_cube_run(31, 3.0);
  const basins::BasinResult r2 = basins::topo_integor5zoom4x3basc(both);
  EXPECT_EQ(r2.cells_not_integrated, 0);
  EXPECT_EQ(s.console.output.find(" Not integrated", before), std::string::npos);
}

// A sharp peak (a nucleus's cusp) in a basin not chosen, on the centre of a cell, between the
// centres or on a node: one point a cell would count the peak as if it filled the cell (4 times its
// integral) or miss it; the cells not integrated are summed by the rules, and the box adds up to its
// closed-form integral. The order-1 line, one point a cell at its lower corner, misses or doubles
// such a peak, and a line says by how much; without it the line is within 1 % and nothing is said.
TEST(BasinEngine, TheCellsNotIntegratedHoldTheirPeaksAndTheOrder1LineSaysWhereItIsOff) {
  const struct {
    const char* name;
    lib::Vec3 peak;  // the second atom's
    double height;   // of its sharp peak
  } cases[] = {
      {"on a cell centre", {0.7, 0.1, 0.1}, 1000.0},
      {"between the centres", {0.75, 0.05, 0.02}, 1000.0},
      {"on a node", {0.6, 0.0, 0.0}, 1000.0},
      {"no peak", {0.7, 0.1, 0.1}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::Session s;
    gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {c.peak, 10.0, 2.0}, {c.peak, c.height, 200.0}};
    BasinRun run = gaussian_cube_run(31, 3.0);
    run.atoms.pop_back();  // the peak is the second atom's
    run.atoms[1].selected = 0;
    const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
    const double total = box_integral(3.0);
    EXPECT_NEAR(r.sum + r.not_integrated, total, 2e-3 * total);
    const bool off = std::abs(r.order1 - total) > 0.01 * total;
    EXPECT_EQ(off, c.height > 0.0) << r.order1 << " " << total;
    EXPECT_EQ(
        s.console.output.find(" The integration at order 1 (one point a cell, at its lower corner) is ") !=
            std::string::npos,
        off)
        << s.console.output;
  }
}

// Basins of a field that is exactly 0 away from the atom: traces from the outer cells stall and
// reach no basin. Those cells are counted and the integrand over them stays in the total.
TEST(BasinEngine, CellsWithoutBasinAreCountedAndKeptInTheTotal) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.0, 0.0, 0.0}, 3.0, 0.5}};
  BasinRun run = gaussian_cube_run(25, 3.0);
  run.fbasin = &basins_testing::compact_field;
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  EXPECT_GT(r.cells_without_basin, 0);
  const double total = box_integral(3.0);
  EXPECT_NEAR(r.sum, total, 1e-3 * total);
  EXPECT_GT(r.unassigned, 0.05 * total);
  EXPECT_DOUBLE_EQ(r.sum, r.basin_sum[0] + r.unassigned);
  EXPECT_NE(s.console.output.find(" Cells without basin (in the unassigned part) :"), std::string::npos);
}

// A basin function that has died away into the noise of its last digits over most of the box (a
// model whose populations are all 0 leaves such a density): every path that starts there is lost
// within one window of steps instead of wandering to the step cap. The work is bounded by the
// evaluations of the basin function; the lost paths are counted and reported, and what the cells
// without basin hold stays in the total.
TEST(BasinEngine, ADeadBasinFunctionEndsInBoundedWorkWithItsLostPathsReported) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.0, 0.0, 0.0}, 10.0, 3.0}};
  BasinRun run = gaussian_cube_run(13, 6.0);
  run.fbasin = &basins_testing::ridged_floor_field;
  basins_testing::floor_evaluations() = 0;
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  const long long evaluations = basins_testing::floor_evaluations().load();
  EXPECT_GT(r.traces_faded, 1000);
  EXPECT_EQ(r.traces_cut, 0);
  EXPECT_GT(r.cells_without_basin, 0);
  // About 2.3e7 evaluations; paths left to creep along the ridge to the step cap or out of the grid
  // took over 1e9.
  EXPECT_LT(evaluations, 50000000LL);
  const double total = box_integral(6.0);
  EXPECT_NEAR(r.sum, total, 1e-3 * total);
  EXPECT_NEAR(r.basin_sum[0], total, 1e-3 * total);
  EXPECT_NE(
      s.console.output.find(" Gradient paths lost where the basin function is negligible (given no basin) :"),
      std::string::npos);
  EXPECT_NE(s.console.output.find(" Cells without basin (in the unassigned part) :"), std::string::npos);
}

TEST(BasinEngine, RepeatedRunsGiveTheSameNumbers) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.7, 0.1, 0.0}, 10.0, 2.0}, {{0.75, 0.0, 0.2}, 8.0, 1.5}};
  BasinRun first = gaussian_cube_run(21, 2.5);
  BasinRun second = first;
  random_numbers::reset();
  const basins::BasinResult a = basins::topo_integor5zoom4x3basc(first);
  random_numbers::reset();
  const basins::BasinResult b = basins::topo_integor5zoom4x3basc(second);
  EXPECT_EQ(a.basin_sum, b.basin_sum);
  EXPECT_EQ(first.frame.basin_label, second.frame.basin_label);
}

// Cells are traced and integrated on all threads and their shares added in cell order: labels,
// populations and the console lines are the same, bit for bit, on one thread and on eight.
TEST(BasinEngine, OneThreadAndEightGiveTheSameNumbers) {
  testing_support::Session s;
  gaussian_atoms() = {
      {{-0.7, 0.1, 0.0}, 10.0, 2.0}, {{0.75, 0.0, 0.2}, 8.0, 1.5}, {{0.1, 0.9, -0.3}, 3.0, 2.5}};
  auto run = [&](int threads, std::string& console) {
    omp_set_num_threads(threads);
    const std::size_t before = s.console.output.size();
    BasinRun r = gaussian_cube_run(15, 2.5);
    basins::BasinResult result = basins::topo_integor5zoom4x3basc(r);
    console = s.console.output.substr(before);
    return std::pair{result, r.frame.basin_label};
  };
  std::string console1, console8;
  const auto [one, labels1] = run(1, console1);
  const auto [eight, labels8] = run(8, console8);
  omp_set_num_threads(omp_get_num_procs());
  ASSERT_GT(one.nzoom1, 0);  // border cells, zooms and traces all take part
  EXPECT_EQ(labels1, labels8);
  EXPECT_EQ(one.basin_sum, eight.basin_sum);
  EXPECT_EQ(one.basin_vol, eight.basin_vol);
  EXPECT_EQ(one.unassigned, eight.unassigned);
  EXPECT_EQ(console1, console8);
}

// The list of a molecule on a special position: atom X under 55501 and under 55502 on one nucleus
// (the field holds X once: the two images' halves added), atom Y beside it. The file's own image
// holds the basin X grows; the other image's row is 0 and a line says where its density is. Without
// the merge the 55502 image, the higher-numbered, took the nucleus cell and X's whole basin, which,
// unchosen, was never integrated: about half the box vanished from the table and from the total.
TEST(BasinEngine, ImagesOfOneAtomOnOneNucleusGiveTheFileImageTheWholeBasin) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}};
  BasinRun run = gaussian_cube_run(31, 3.0);
  run.atoms[0].atom = 1;
  run.atoms[1].atom = 2;
  basins::BasinAtom image = run.atoms[0];
  image.ortep = "55502";
  image.selected = 0;
  run.atoms.insert(run.atoms.begin() + 1, image);
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  const double total = box_integral(3.0);
  EXPECT_NEAR(r.basin_sum[0], 0.5 * total, 2e-3 * total);
  EXPECT_EQ(r.basin_sum[1], 0.0);
  EXPECT_EQ(r.basin_vol[1], 0.0);
  EXPECT_NEAR(r.basin_sum[2], 0.5 * total, 2e-3 * total);
  EXPECT_NEAR(r.sum, total, 1e-3 * total);
  EXPECT_DOUBLE_EQ(r.sum, r.basin_sum[0] + r.basin_sum[1] + r.basin_sum[2] + r.unassigned);
  EXPECT_NE(
      s.console.output.find(" X 55502 stands on the nucleus of X 55501 (an atom on a special position)"),
      std::string::npos)
      << s.console.output;
}

// Two distinct atoms in one cell: the higher-numbered holds the cell and the basin, as always. When
// only the other is chosen, a line names the holder, whose basin (not chosen: its border shares in the
// table) has the chosen atom's density; the rest of it is on the line of what was not integrated.
TEST(BasinEngine, AnUnchosenAtomHoldingAChosenNucleusIsNamed) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}};
  BasinRun run = gaussian_cube_run(31, 3.0);
  run.atoms[0].atom = 1;
  run.atoms[1].atom = 3;
  basins::BasinAtom other = run.atoms[0];
  other.atom = 2;
  other.name = "Z    ";
  other.position[0] += 0.01;  // in the same cell of 0.2 A
  other.selected = 0;
  run.atoms.insert(run.atoms.begin() + 1, other);
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  const double total = box_integral(3.0);
  EXPECT_EQ(r.basin_sum[0], 0.0);
  EXPECT_GT(r.basin_sum[1], 0.0);
  EXPECT_LT(r.basin_sum[1], 0.1 * total);
  EXPECT_NEAR(r.basin_sum[2], 0.5 * total, 2e-3 * total);
  EXPECT_NEAR(r.sum + r.not_integrated, total, 2e-3 * total);
  EXPECT_NE(s.console.output.find(" Z 55501 holds the nucleus cell of X 55501 (two nuclei in one cell)"),
            std::string::npos)
      << s.console.output;
}

TEST(BasinEngine, NuclearDensityIntegratesNothing) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.0, 0.0, 0.0}, 10.0, 2.0}};
  BasinRun run = gaussian_cube_run(11, 2.0);
  run.nuclear_only = true;
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
  EXPECT_FALSE(r.ran);
  EXPECT_EQ(r.sum, 0.0);
}

}  // namespace

namespace {

// Two unlike atoms, whose zero-flux surface is curved: the engine's populations against the
// near-grid partition of the same field sampled at 0.05 A.
TEST(BasinEngine, UnlikeAtomsAgreeWithAReferenceSteepestAscentPartition) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.55, 0.05, 0.0}, 30.0, 3.0}, {{0.6, 0.3, -0.1}, 1.5, 1.2}};
  BasinRun run = gaussian_cube_run(21, 2.0);
  const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);

  basins_testing::NodeGrid g;
  const int n = 81;
  g.n = {n, n, n};
  g.origin = {-2.0, -2.0, -2.0};
  g.step = {0.05, 0.05, 0.05};
  for (const auto& a : gaussian_atoms()) g.nuclei.push_back(a.centre);
  g.values.resize(static_cast<std::size_t>(n) * n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        g.values[(static_cast<std::size_t>(i) * n + j) * n + k] =
            gaussian_field({-2.0 + 0.05 * i, -2.0 + 0.05 * j, -2.0 + 0.05 * k});
  const std::vector<double> ref = basins_testing::near_grid_populations(g);
  // The node sum of the reference counts the box faces fully: compare shares of the total.
  const double ref_total = ref[0] + ref[1];
  EXPECT_NEAR(r.basin_sum[1] / r.sum, ref[1] / ref_total, 0.002);
  EXPECT_NEAR(r.basin_sum[0] / r.sum, ref[0] / ref_total, 0.002);
}

}  // namespace

namespace {

// The dispatcher's call may give fewer basin flags than atoms, or an atom count beyond its list: the
// engine takes one row per list entry present and a flag of 0 for an entry without one.
TEST(BasinEngine, DispatcherCallWithCountsThatDisagreeStaysInBounds) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}};
  atom_contrib::contrib_list list(2);
  list[0].xyz = gaussian_atoms()[0].centre;
  list[1].xyz = gaussian_atoms()[1].centre;
  integration::EngineInput input;
  input.grid.n = {15, 15, 15};
  input.grid.start = {-2.1, -2.1, -2.1};
  input.grid.step = {0.3, 0.3, 0.3};
  input.dV = 0.027;
  calcul_option::state.DENSTYPE = "TOT ";
  calcul_option::state.potyp = "UNI";
  const std::vector<int> flags{1};
  integration::BasinCall call{&gaussian_field, &gaussian_field, &gaussian_field, &input, flags, 5, &list};
  const double sum = basins::inte_basin_steps().engine(call);
  // The first basin whole, and the border cells the second shares with it.
  EXPECT_GT(sum, 0.5 * box_integral(2.1));
  EXPECT_LT(sum, 0.7 * box_integral(2.1));
  const std::string& out = s.console.output;
  EXPECT_EQ(out.find(" QQQQ"), out.rfind(" QQQQ"));  // only the entry with a flag is marked
}

}  // namespace
