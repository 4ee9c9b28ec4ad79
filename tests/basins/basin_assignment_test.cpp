// Gradient tracing and the labelling of the cells: failures of a trace, the seeds and borders of the
// assignment, a two-atom labelling against the nearer-nucleus rule that holds for equal atoms, and
// the images of one atom that stand on one nucleus.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "basins/analytic_fields.hpp"
#include "basins/basin_assignment.hpp"
#include "basins/gradient_trace.hpp"
#include "basins/zero_flux_reference.hpp"
#include "quadrature/lebedev/lebedev.hpp"
#include "support/session.hpp"

namespace {

using basins::BasinFrame;
using basins::Cell;
using basins_testing::gaussian_atoms;
using basins_testing::gaussian_field;

BasinFrame cube_frame(int n, double half) {
  BasinFrame f;
  f.nx = f.ny = f.nz = n;
  const double step = 2.0 * half / (n - 1);
  f.origin = {-half, -half, -half};
  f.step = {step, step, step};
  f.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  basins::prepare_frame(f);
  return f;
}

double constant_value = 0.0;
double constant_field(const lib::Vec3&) { return constant_value; }
double rising_along_x(const lib::Vec3& r) { return 1.0 + r[0]; }

TEST(GradientTrace, FailedTracesGiveMinusOne) {
  testing_support::Session s;
  BasinFrame f = cube_frame(11, 1.0);
  std::fill(f.basin_label.begin(), f.basin_label.end(), 1);
  // A negligible flat field stalls at once; a field rising out of the grid leaves it.
  constant_value = 5e-5;
  EXPECT_EQ(basins::topo_tracegrad(&constant_field, {0.0, 0.0, 0.0}, f), -1);
  // A path into settled labelled cells stops in the first one it enters.
  EXPECT_EQ(basins::topo_tracegrad(&rising_along_x, {0.0, 0.0, 0.0}, f), 1);
  // A flat field above the stall limit is kicked forward until it arrives in a settled cell.
  constant_value = 1.0;
  EXPECT_EQ(basins::topo_tracegrad(&constant_field, {0.0, 0.0, 0.0}, f), 1);
  // With no labelled cell on the way the path leaves the grid.
  std::fill(f.basin_label.begin(), f.basin_label.end(), 0);
  EXPECT_EQ(basins::topo_tracegrad(&rising_along_x, {0.0, 0.0, 0.0}, f), -1);
}

// Where the field has died away into its last digits the path has nothing to climb: it is given up
// as lost (label -1) after one window of steps, where it would otherwise creep along the ridge of
// those digits for thousands of steps (some 60000 evaluations from this start). Each step costs at
// most 25 evaluations (four gradients and the value).
TEST(GradientTrace, PathInTheNoiseOfADeadFieldIsLostWithinOneWindow) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.0, 0.0, 0.0}, 10.0, 3.0}};
  BasinFrame f = cube_frame(17, 8.0);
  basins_testing::floor_evaluations() = 0;
  basins::TraceLog log;
  EXPECT_EQ(basins::topo_tracegrad(&basins_testing::ridged_floor_field, {-4.5, 2.0, -3.0}, f, log), -1);
  EXPECT_TRUE(log.faded);
  EXPECT_FALSE(log.cut);
  EXPECT_LE(basins_testing::floor_evaluations().load(), 25 * basins::faint_window + 1);
  // The counting overload counts it.
  EXPECT_EQ(basins::topo_tracegrad(&basins_testing::ridged_floor_field, {-4.5, 2.0, -3.0}, f), -1);
  EXPECT_EQ(f.traces_faded, 1);
  EXPECT_EQ(f.traces_cut, 0);
}

// A real tail is no noise: a path that starts where the field is 1e-26 climbs more than a window of
// steps through negligible values (below 1e-4 out to 1.96 A) and still reaches its atom.
TEST(GradientTrace, PathUpALongNegligibleTailReachesItsAtom) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.0, 0.0, 0.0}, 10.0, 3.0}};
  BasinFrame f = cube_frame(21, 5.0);
  for (int k = 1; k < f.nz; ++k)
    for (int j = 1; j < f.ny; ++j)
      for (int i = 1; i < f.nx; ++i)
        if (lib::norme(basins::topo_getrxyz(f, {i, j, k})) < 1.0) f.basin_label[basins::at(f, {i, j, k})] = 1;
  basins::TraceLog log;
  EXPECT_EQ(basins::topo_tracegrad(&gaussian_field, {4.4, 0.6, -0.5}, f, log), 1);
  EXPECT_FALSE(log.faded);
  EXPECT_FALSE(log.cut);
}

TEST(GradientTrace, StepFollowsTheUnitGradient) {
  lib::Vec3 next{};
  int flat = -1;
  basins::topo_grstep(&rising_along_x, {0.2, 0.3, 0.4}, next, flat);
  EXPECT_EQ(flat, 0);
  EXPECT_NEAR(next[0], 0.25, 1e-12);
  EXPECT_NEAR(next[1], 0.3, 1e-12);
  constant_value = 2.0;
  basins::topo_grstep(&constant_field, {0.2, 0.3, 0.4}, next, flat);
  EXPECT_EQ(flat, 1);
}

TEST(GradientTrace, CellConversionsRoundTrip) {
  BasinFrame f = cube_frame(9, 1.0);
  for (const Cell c : {Cell{1, 1, 1}, Cell{8, 3, 7}, Cell{5, 8, 1}}) {
    const Cell back = basins::topo_getgco(f, basins::topo_getrxyz(f, c));
    EXPECT_EQ(back, c);
  }
  // A point on a face belongs to the higher cell; points outside give indices outside the grid.
  EXPECT_EQ(basins::topo_getgco(f, {-0.75, -1.0, -1.0}), (Cell{2, 1, 1}));
  EXPECT_FALSE(basins::inside(f, basins::topo_getgco(f, {1.5, 0.0, 0.0})));
}

// A path that starts on the mirror plane of two equal atoms climbs to the saddle between them and
// comes to rest there (shorter and shorter steps), instead of hopping across it until the step cap;
// in a cell without a label that gives no basin.
TEST(GradientTrace, PathOnASaddleComesToRestThere) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.8, 0.0, 0.0}, 10.0, 1.5}, {{0.8, 0.0, 0.0}, 10.0, 1.5}};
  BasinFrame f = cube_frame(26, 2.5);
  EXPECT_EQ(basins::topo_tracegrad(&gaussian_field, {0.0, -0.6, -0.8}, f), -1);
  EXPECT_EQ(f.traces_cut, 0);
}

// Paths that start just inside a curved zero-flux surface run along it to the saddle before they
// turn to their own atom: the tracer must follow their bend, not cut across it. The surface of the
// smaller atom is found independently (bisection along rays, each point classified by a finely
// stepped steepest ascent); points 0.001 A inside and outside it must reach their own basins.
TEST(GradientTrace, PointsBesideACurvedZeroFluxSurfaceReachTheirOwnBasins) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.6, 0.0, 0.0}, 10.0, 2.0}, {{0.9, 0.1, 0.0}, 4.0, 3.0}};
  BasinFrame f = cube_frame(31, 2.0);
  const std::vector<lib::Vec3> nuclei{gaussian_atoms()[0].centre, gaussian_atoms()[1].centre};
  basins::topo_gridbasin(&gaussian_field, f, nuclei);
  basins_testing::ZeroFluxReference ref;
  ref.f = &gaussian_field;
  ref.nuclei = nuclei;
  ref.capture = 0.1;  // the smooth maxima lie a little off the centres
  ref.reach = 1.0;    // inside the grid
  const quadrature::LebedevRule& rule = quadrature::lebedev_rule(302);
  const lib::Vec3& b = nuclei[1];
  int tested = 0, wrong = 0;
  for (int i = 0; i < rule.n; ++i) {
    const std::size_t n = static_cast<std::size_t>(i);
    const lib::Vec3 u{rule.x[n], rule.y[n], rule.z[n]};
    const double radius = basins_testing::basin_radius(ref, 1, u);
    if (radius >= ref.reach) continue;  // this ray stays in the basin
    ++tested;
    for (const auto& [offset, atom] : {std::pair{-0.001, 2}, std::pair{0.001, 1}}) {
      const double t = radius + offset;
      if (basins::topo_tracegrad(&gaussian_field, {b[0] + t * u[0], b[1] + t * u[1], b[2] + t * u[2]}, f) !=
          atom)
        ++wrong;
    }
  }
  EXPECT_GT(tested, 50);
  EXPECT_EQ(wrong, 0);
}

// A path that climbs onto a maximum in a cell that cannot accept it (its probes see other labels)
// comes to rest there, and takes that cell's label rather than being kicked out of it.
TEST(GradientTrace, PathEndingOnAMaximumTakesItsCell) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.125, 0.125, 0.125}, 10.0, 2.0}};
  BasinFrame f = cube_frame(9, 1.0);
  std::fill(f.basin_label.begin(), f.basin_label.end(), 2);
  f.basin_label[basins::at(f, basins::topo_getgco(f, {0.125, 0.125, 0.125}))] = 1;
  EXPECT_EQ(basins::topo_tracegrad(&gaussian_field, {0.45, 0.2, 0.1}, f), 1);
}

TEST(BasinAssignment, NoAtomLeavesEveryCellUnassigned) {
  testing_support::Session s;
  BasinFrame f = cube_frame(6, 1.0);
  const basins::BasinAssignment a = basins::topo_gridbasin(&gaussian_field, f, {});
  EXPECT_EQ(a.unassigned, static_cast<long long>(f.basin_label.size()));
  EXPECT_EQ(a.cycles, 1);
}

// Two equal atoms: every cell whose centre is clearly nearer one nucleus belongs to it, and the only
// border cells are those at the mid-plane.
TEST(BasinAssignment, TwoEqualAtomsAreLabelledByTheNearerNucleus) {
  testing_support::Session s;
  gaussian_atoms() = {{{-0.8, 0.1, 0.0}, 10.0, 1.5}, {{0.8, 0.1, 0.0}, 10.0, 1.5}};
  BasinFrame f = cube_frame(27, 2.6);  // the mid-plane is a face between cells
  const basins::BasinAssignment a =
      basins::topo_gridbasin(&gaussian_field, f, {gaussian_atoms()[0].centre, gaussian_atoms()[1].centre});
  EXPECT_EQ(a.unassigned, 0);
  EXPECT_EQ(a.no_basin, 0);
  EXPECT_EQ(a.unsettled, 0);
  EXPECT_EQ(f.traces_cut, 0);
  int wrong = 0, borders_off_plane = 0;
  for (int k = 1; k < f.nz; ++k)
    for (int j = 1; j < f.ny; ++j)
      for (int i = 1; i < f.nx; ++i) {
        const lib::Vec3 c = basins::topo_getrxyz(f, {i, j, k});
        const std::size_t o = basins::at(f, {i, j, k});
        if (std::abs(c[0]) > 0.15 && f.basin_label[o] != (c[0] < 0 ? 1 : 2)) ++wrong;
        if (std::abs(c[0]) > 0.15 && f.basin_border[o] != 0) ++borders_off_plane;
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(borders_off_plane, 0);
}

// Images of one atom within 0.01 A of each other are one nucleus, held by the file's own image (else
// the first of them); distinct atoms, and images farther apart, keep their own.
TEST(BasinAssignment, CoincidingImagesOfOneAtomAreOneNucleus) {
  struct Case {
    const char* what;
    std::vector<lib::Vec3> nuclei;
    std::vector<int> atom;
    std::vector<char> own;
    std::vector<int> owner;
  };
  const std::vector<Case> cases = {
      {"own image first", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {1, 1, 2}, {1, 0, 1}, {1, 1, 3}},
      {"own image listed after its image", {{0, 0, 0.004}, {0, 0, 0}}, {1, 1}, {0, 1}, {2, 2}},
      {"no own image: the first holds",
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1.005}},
       {3, 3, 3},
       {0, 0, 0},
       {1, 1, 1}},
      {"images 0.02 A apart", {{0, 0, 0}, {0, 0, 0.02}}, {1, 1}, {1, 0}, {1, 2}},
      {"distinct atoms on one point", {{0, 0, 0}, {0, 0, 0}}, {1, 2}, {1, 1}, {1, 2}},
      {"unknown atoms", {{0, 0, 0}, {0, 0, 0}}, {0, 0}, {1, 0}, {1, 2}},
      {"two sites of one atom",
       {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 0}},
       {1, 1, 1, 1},
       {0, 0, 1, 0},
       {1, 3, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(basins::nucleus_owners(c.nuclei, c.atom, c.own), c.owner) << c.what;
}

// Two images of one atom on one nucleus: the image the nuclei list holds alone seeds the whole basin;
// the merged entry's label appears nowhere, where without the merge it would take every cell.
TEST(BasinAssignment, AMergedImageLabelsNoCell) {
  testing_support::Session s;
  gaussian_atoms() = {{{0.05, 0.02, 0.0}, 10.0, 1.5}};
  const lib::Vec3 nucleus = gaussian_atoms()[0].centre;
  for (const bool merged : {false, true}) {
    BasinFrame f = cube_frame(15, 1.5);
    basins::topo_gridbasin(&gaussian_field, f, {nucleus, nucleus},
                           merged ? std::vector<int>{1, 1} : std::vector<int>{});
    int first = 0, second = 0;
    for (int v : f.basin_label) {
      if (v == 1) ++first;
      if (v == 2) ++second;
    }
    EXPECT_EQ(first == 0, !merged) << merged;
    EXPECT_EQ(second == 0, merged) << merged;
  }
}

}  // namespace
