// The box engines and the dispatcher against hand-worked volumes, exact polynomial integrals, the
// nuclei-term box and a serial run of the same engine.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "density/density_module.hpp"
#include "density/fast_density.hpp"
#include "electrostatics/potential.hpp"
#include "integration/box_engines.hpp"
#include "integration/dispatcher.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/errors.hpp"
#include "shell/gridmodule.hpp"
#include "support/session.hpp"

namespace {

using integration::EngineInput;
using integration::Vec3;

EngineInput box(std::array<int, 3> n, Vec3 step, Vec3 start = {0.0, 0.0, 0.0}) {
  EngineInput in;
  in.inpexist = 1;
  in.grid.n = n;
  in.grid.step = step;
  in.grid.start = start;
  in.dV = step[0] * step[1] * step[2];
  return in;
}

void unit_kinds() {
  calcul_option::state.DENSTYPE = "UNI ";
  calcul_option::state.potyp = "UNI";
}

TEST(BoxEngines, UnitIntegrandGivesTheBoxVolumeAsEachEngineCountsIt) {
  testing_support::Session session;
  unit_kinds();
  EngineInput in = box({5, 4, 3}, {0.1, 0.2, 0.3});
  const double dV = in.dV;
  const double nodes = 60, cells = 4 * 3 * 2;
  for (const char* kind : {"STAT", "ENER"}) {
    in.integrand_kind = kind;
    const double s = std::string(kind) == "ENER" ? -1.0 : 1.0;
    double electrons = -1.0;
    // O1: every node fully, also on the faces.
    EXPECT_NEAR(integration::integration_xp(in, electrons), s * nodes * dV, 1e-14) << kind;
    // Z5: the cells only.
    EXPECT_NEAR(integration::integor5zoom4x3(in), s * cells * dV, 1e-14) << kind;
    // O7 and N7: the mean of the node sum and the middle sum.
    EXPECT_NEAR(integration::integration7(in), s * (nodes + cells) / 2 * dV, 1e-14) << kind;
    EXPECT_NEAR(integration::int3or7(in), s * (nodes + cells) / 2 * dV, 1e-14) << kind;
  }
  // The density kind NUC: nothing is integrated.
  calcul_option::state.DENSTYPE = "NUC ";
  double electrons = 0.0;
  EXPECT_EQ(integration::integration_xp(in, electrons), 0.0);
  EXPECT_EQ(integration::integor5zoom4x3(in), 0.0);
  EXPECT_EQ(integration::integration7(in), 0.0);
  EXPECT_EQ(integration::int3or7(in), 0.0);
}

TEST(BoxEngines, SingleNodeAxisHasNoCellAndNoDivisionByZero) {
  testing_support::Session session;
  unit_kinds();
  const EngineInput in = box({1, 4, 3}, {0.1, 0.2, 0.3});
  EXPECT_EQ(integration::integor5zoom4x3(in), 0.0);
  const double o7 = integration::integration7(in);
  const double n7 = integration::int3or7(in);
  EXPECT_NEAR(o7, 12 * in.dV / 2, 1e-14);
  EXPECT_NEAR(n7, 12 * in.dV / 2, 1e-14);
}

// The exact integral of a quintic over a box, by products of one-dimensional integrals.
double integral_power(double lo, double hi, int p) {
  return (std::pow(hi, p + 1) - std::pow(lo, p + 1)) / (p + 1);
}

TEST(BoxEngines, Order5ZoomEngineIsExactOnQuinticsWhetherCellsAreZoomedOrNot) {
  testing_support::Session session;
  unit_kinds();
  const EngineInput in = box({6, 5, 4}, {0.3, 0.25, 0.4}, {-0.8, -0.5, -0.6});
  const Vec3 lo = in.grid.start;
  const Vec3 hi{lo[0] + 5 * 0.3, lo[1] + 4 * 0.25, lo[2] + 3 * 0.4};
  const auto f = [](const Vec3& r) {
    return 2.0 + std::pow(r[0], 5) - 3.0 * r[0] * r[0] * std::pow(r[1], 3) + r[0] * r[1] * std::pow(r[2], 3);
  };
  auto I = [&](int a, int b, int c) {
    return integral_power(lo[0], hi[0], a) * integral_power(lo[1], hi[1], b) *
           integral_power(lo[2], hi[2], c);
  };
  const double exact = 2.0 * I(0, 0, 0) + I(5, 0, 0) - 3.0 * I(2, 3, 0) + I(1, 1, 3);
  const double got = integration::integor5zoom4x3(in, f, nullptr);
  EXPECT_NEAR(got, exact, 1e-6 * std::abs(exact));
  // The polynomial's spread sends cells through both zooms: zoomed and plain cells agree.
  EXPECT_GT(integration::last_counts().zoomed, 0);
  EXPECT_LT(integration::last_counts().zoomed, integration::last_counts().cells);
}

TEST(BoxEngines, Order7CellEstimatesAreExactToTheirDegree) {
  // A cell away from the origin, with unequal steps.
  const Vec3 lower{0.2, -0.4, 0.7}, step{0.3, 0.5, 0.4};
  const Vec3 h{step[0] / 2, step[1] / 2, step[2] / 2};
  const Vec3 c{lower[0] + h[0], lower[1] + h[1], lower[2] + h[2]};
  const integration::Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  auto mean_power = [](double lo, double d, int p) {
    return (std::pow(lo + d, p + 1) - std::pow(lo, p + 1)) / ((p + 1) * d);
  };
  for (int a = 0; a <= 7; ++a)
    for (int b = 0; a + b <= 7; ++b)
      for (int cc = 0; a + b + cc <= 7; ++cc) {
        const auto f = [&](const Vec3& r) {
          return std::pow(r[0], a) * std::pow(r[1], b) * std::pow(r[2], cc);
        };
        double m = 0.0;
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
              m += f({lower[0] + i * step[0], lower[1] + j * step[1], lower[2] + k * step[2]});
        m /= 8.0;
        const double exact = mean_power(lower[0], step[0], a) * mean_power(lower[1], step[1], b) *
                             mean_power(lower[2], step[2], cc);
        double fc = 0.0;
        const double tol = 1e-12 * std::max(1.0, std::abs(exact));
        EXPECT_NEAR(integration::order7_cell_mean(f, identity, c, h, m, true, fc), exact, tol)
            << a << b << cc;
        if (a + b + cc <= 5) {
          EXPECT_NEAR(integration::order7_cell_mean(f, identity, c, h, m, false, fc), exact, tol)
              << a << b << cc;
        }
      }
}

// A sharp function that makes every engine refine and zoom.
double peaks(const Vec3& r) {
  const double d1 =
      (r[0] - 0.31) * (r[0] - 0.31) + (r[1] - 0.27) * (r[1] - 0.27) + (r[2] - 0.33) * (r[2] - 0.33);
  const double d2 =
      (r[0] - 0.72) * (r[0] - 0.72) + (r[1] - 0.61) * (r[1] - 0.61) + (r[2] - 0.58) * (r[2] - 0.58);
  return 40.0 * std::exp(-60.0 * d1) - 15.0 * std::exp(-25.0 * d2) + 0.1 * r[0];
}

TEST(BoxEngines, ResultsDoNotDependOnTheThreadCount) {
  testing_support::Session session;
  unit_kinds();
  const EngineInput in = box({11, 10, 9}, {0.1, 0.11, 0.12});
  auto run = [&](int threads) {
    omp_set_num_threads(threads);
    std::array<double, 4> r{integration::integor5zoom4x3(in, peaks, nullptr),
                            integration::integration7(in, peaks), integration::int3or7(in, peaks),
                            integration::node_pass(peaks, in.grid).s1};
    return r;
  };
  const auto one = run(1);
  const auto four = run(4);
  omp_set_num_threads(omp_get_num_procs());
  for (int e = 0; e < 4; ++e) EXPECT_EQ(one[e], four[e]) << e;  // bit for bit
}

TEST(BoxEngines, AdaptiveEnginesConvergeOnASharpFunction) {
  testing_support::Session session;
  unit_kinds();
  const EngineInput coarse = box({11, 11, 11}, {0.1, 0.1, 0.1});
  const double z5 = integration::integor5zoom4x3(coarse, peaks, nullptr);
  const double n7 = integration::int3or7(coarse, peaks);
  // Analytic over the unit box: each Gaussian a product of error-function integrals, the linear term 0.05.
  const double pi = 3.141592653589793;
  auto g = [&](double a, const Vec3& c) {
    double p = 1.0;
    for (double x : c)
      p *= 0.5 * std::sqrt(pi / a) * (std::erf(std::sqrt(a) * (1.0 - x)) + std::erf(std::sqrt(a) * x));
    return p;
  };
  const double exact = 40.0 * g(60.0, {0.31, 0.27, 0.33}) - 15.0 * g(25.0, {0.72, 0.61, 0.58}) + 0.05;
  EXPECT_NEAR(z5, exact, 1e-4 * std::abs(exact));
  EXPECT_NEAR(n7, exact, 2e-2 * std::abs(exact));
}

TEST(Dispatcher, RunKindsAndUnitFactors) {
  struct Case {
    const char* den;
    const char* pot;
    integration::RunKind kind;
    const char* integrand;
    double factor;
  };
  for (const Case& c : {Case{"TOT", "UNI", integration::RunKind::density, "STAT", 1.0},
                        Case{"UNI", "NEU", integration::RunKind::potential, "STAT", 14.3994},
                        Case{"DEF", "TOT", integration::RunKind::energy, "ENER", 1389.33},
                        Case{"UNI", "UNI", integration::RunKind::volume, "STAT", 1.0}}) {
    const auto s = integration::run_setting(c.den, c.pot);
    EXPECT_EQ(s.kind, c.kind) << c.den << c.pot;
    EXPECT_EQ(s.integrand_kind, c.integrand);
    EXPECT_EQ(s.unit_factor, c.factor);
  }
}

// A grid of the current grid module in a triclinic cell, and a carbon atom list in module state.
void triclinic_grid(std::array<int, 3> n, Vec3 step) {
  auto& mol = params::mol;
  mol.cell = {8.0, 9.0, 10.0};
  mol.angles = {80.0, 95.0, 105.0};
  auto& gm = gridmodule::state;
  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
  for (int k = 0; k < 3; ++k) gm.grid_lim[k] = {0.5 * k, 0.5 * k + (n[k] - 1) * step[k]};
  gm.grid_step = step;
  calcul_option::state.map_kind = "GR";
  gm.grid_interval = step[0];
}

TEST(Dispatcher, CellVolumeIsTheTriclinicStepParallelepiped) {
  testing_support::Session session;
  triclinic_grid({4, 3, 5}, {0.2, 0.2, 0.2});
  calcul_option::state.map_kind = "XP";
  // matricedimopt takes the XP steps from xpmodule.
  xpmodule::state.duxyz = {0.2, 0.25, 0.3};
  unit_kinds();
  calcul_option::state.integration_type = "O1";
  double result = 0.0, electrons = 0.0;
  integration::integration("UNI", "UNI", result, electrons, {}, 0, {});
  const double d2r = 3.141592653589793 / 180.0;
  const double ca = std::cos(80 * d2r), cb = std::cos(95 * d2r), cg = std::cos(105 * d2r);
  const double dv = 0.2 * 0.25 * 0.3 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  EXPECT_NEAR(result, 60 * dv, 1e-12);
  EXPECT_EQ(gridmodule::state.GRIDVALUE.size(), 1u);  // the grid values make way for one element
}

TEST(Dispatcher, ZeroVolumeCellsAreRefusedAndATypeWithoutAnEngineKeepsTheResult) {
  testing_support::Session session;
  unit_kinds();
  triclinic_grid({4, 3, 5}, {0.2, 0.2, 0.2});
  calcul_option::state.map_kind = "XP";
  xpmodule::state.duxyz = {0.2, 0.0, 0.2};
  calcul_option::state.integration_type = "O1";
  double result = 0.0, electrons = 0.0;
  EXPECT_THROW(integration::integration("UNI", "UNI", result, electrons, {}, 0, {}), shell::RunEnd);
  EXPECT_NE(session.console.output.find("the grid cell has no volume"), std::string::npos);
  // A type without an engine keeps the caller's value.
  triclinic_grid({4, 3, 5}, {0.2, 0.2, 0.2});
  calcul_option::state.integration_type = "AT";
  result = 7.5;
  integration::integration("UNI", "UNI", result, electrons, {}, 0, {});
  EXPECT_EQ(result, 7.5);
}

TEST(Dispatcher, BasinRunsIntegrateOneDensityKindInGridAndZoom) {
  testing_support::Session session;
  std::vector<integration::BasinCall> seen;
  const integration::BasinEngine engine = [&seen](const integration::BasinCall& call) {
    seen.push_back(call);
    return 1.0;
  };
  calcul_option::state.property_code = "D   ";
  calcul_option::state.potyp = "UNI";
  for (const char* type : {"ZC", "ZV"})
    for (const char* kind : {"TOT ", "DEF ", "NEU "}) {
      triclinic_grid({3, 3, 3}, {0.2, 0.2, 0.2});
      calcul_option::state.integration_type = type;
      calcul_option::state.DENSTYPE = kind;
      double result = 0.0, electrons = 0.0;
      integration::integration(std::string(kind).substr(0, 3), "UNI", result, electrons, {}, 0, {}, engine);
      EXPECT_EQ(result, 1.0);
    }
  ASSERT_EQ(seen.size(), 6u);
  const integration::Evaluator fast = &density::topo_fastrho, exact = &density_module::density;
  // ZC: the asked kind, exactly, in both passes (the fast density's tables miss the cores).
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(seen[c].fgrid, exact) << c;
    EXPECT_EQ(seen[c].fzoom, exact) << c;
  }
  EXPECT_EQ(seen[0].fbasin, fast);   // TOT: the basins of the fast total density
  EXPECT_EQ(seen[1].fbasin, fast);   // DEF: the basins stay those of the total density
  EXPECT_EQ(seen[2].fbasin, exact);  // NEU: the neutral atoms' own basins
  EXPECT_EQ(seen[3].fgrid, exact);   // ZV
}

TEST(Dispatcher, NucleiCountInsideTheTruncatedBoxAndMultiplicityZeroIsRefused) {
  testing_support::Session session;
  auto& mol = params::mol;
  mol.natom = 1;
  mol.atom.resize(1);
  mol.atom[0].chem = "C   ";
  mol.atom[0].occ = 1.0;
  mol.atom[0].amu = 1.0;
  calcul_option::state.potyp = "UNI";  // the potential 1 at every nucleus
  electrostatics::state.prepared = std::make_shared<electrostatics::Prepared>();
  EngineInput in = box({5, 5, 5}, {0.5, 0.5, 0.5}, {1.0, 1.0, 1.0});
  in.unit_factor = 1389.33;
  auto& ac = atom_contrib::state;
  ac.contrib_dens.assign(4, {});
  // Along the first axis: 0.9 step below the lowest node (counts), 1.0 step below (does not),
  // 0.9 step beyond the highest (counts), and 1.1 steps beyond (does not).
  const double xs[4] = {1.0 - 0.45, 1.0 - 0.5, 3.0 + 0.45, 3.0 + 0.55};
  for (int a = 0; a < 4; ++a) {
    ac.contrib_dens[a].natom = 1;
    ac.contrib_dens[a].xyz = {xs[a], 2.0, 2.0};
  }
  ac.ncontrib_dens = 4;
  EXPECT_NEAR(integration::energy_nucleus("TOT", in), 2 * 6 * 1389.33, 1e-9);
  EXPECT_EQ(integration::energy_nucleus("DEF", in), 0.0);
  mol.atom[0].amu = 0.0;
  EXPECT_THROW(integration::energy_nucleus("NEU", in), shell::RunEnd);
}

}  // namespace
