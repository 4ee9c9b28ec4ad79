// Points per second of the density evaluators, and of the potential, on a crystal of ~30 atoms with
// populations to l = 4, summed over every image of four symmetry operations and 125 lattice translations.
#include <benchmark/benchmark.h>

#include <random>

#include "density/density_fixtures.hpp"  // for the hand-made species and frames of the tests
#include "density/density_module.hpp"    // for prepare, evaluate, evaluate_plain
#include "density/fast_density.hpp"      // for prepare_fast, fast_density
#include "density/laplacian.hpp"         // for laplacian
#include "electrostatics/potential.hpp"  // for the potential of the same crystal

namespace {

using namespace density_fixtures;

// A species whose spherical densities have the size of a double-zeta Hartree-Fock basis: the pair
// terms of 6 s and 4 p Slater functions (21 + 10 terms, each with core and valence coefficients),
// and one exponent for the radial functions of all multipole levels.
density::RadialSpecies hartree_fock_like(const density::RadialSpecies& base) {
  density::RadialSpecies sp = base;
  const double s_zeta[6] = {10.9, 6.1, 3.0, 2.3, 1.5, 1.1};
  const int s_n[6] = {1, 1, 2, 2, 2, 2};
  const double p_zeta[4] = {3.6, 2.0, 1.2, 0.9};
  sp.orbital = {};
  for (int a = 0; a < 6; ++a)
    for (int b = a; b < 6; ++b)
      sp.orbital[0].push_back(
          {s_n[a] + s_n[b] - 2, (s_zeta[a] + s_zeta[b]) * 1.8897, 0.01 * (a + 1), 0.002 * (b + 1)});
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b)
      sp.orbital[1].push_back({2, (p_zeta[a] + p_zeta[b]) * 1.8897, 0.0, 0.003 * (a + b + 1)});
  // One Slater exponent for every multipole level, as the atomic tables give them.
  for (int l = 0; l < 7; ++l) {
    sp.slater_zeta[l] = 3.9;
    sp.slater_c[l] = std::pow(3.9, sp.slater_n[l] + 3) / density_fixtures::factorial(sp.slater_n[l] + 2);
  }
  for (double z : s_zeta) sp.basis_zeta[0].push_back(z * 1.8897);
  for (double z : p_zeta) sp.basis_zeta[1].push_back(z * 1.8897);
  return sp;
}

struct Crystal {
  density::DensityModel model;
  std::vector<density::Contributor> list;
  std::vector<int> images;  // per entry: its image, one operation at one lattice translation
  std::vector<density::Mat3> vsmat;
  std::vector<density::Vec3> points;
};

// P2_1/c cell with 30 atoms (heavy atoms with basis-sized spherical densities) of a molecule (C, O and H),
// images of the four operations at lattice translations -2..2 along each axis, as the automatic choice of
// images gives.
const Crystal& crystal() {
  static const Crystal c = [] {
    Crystal c;
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> u(-2.6, 2.6);
    std::vector<CartesianAtom> atoms;
    while (atoms.size() < 30) {
      const density::Vec3 x = {u(gen), u(gen), 0.8 * u(gen)};
      bool clash = false;
      for (const auto& a : atoms) {
        const double d2 = (a.xyz[0] - x[0]) * (a.xyz[0] - x[0]) + (a.xyz[1] - x[1]) * (a.xyz[1] - x[1]) +
                          (a.xyz[2] - x[2]) * (a.xyz[2] - x[2]);
        clash = clash || d2 < 1.1 * 1.1;
      }
      if (clash) continue;
      CartesianAtom a;
      a.name = "A" + std::to_string(atoms.size() + 1);
      a.species = atoms.size() % 3 == 2 ? 3 : 1 + static_cast<int>(atoms.size() % 2);
      a.level = a.species == 3 ? 3 : 5;
      a.kappa_set = a.species;
      a.xyz = x;
      atoms.push_back(a);
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      atoms[i].axis_atom1 = static_cast<int>((i + 1) % atoms.size()) + 1;
      atoms[i].axis_atom2 = static_cast<int>((i + 2) % atoms.size()) + 1;
      random_populations(atoms[i], gen);
    }
    const density::Mat3 cell = frac2orth(7.5, 9.2, 11.3, 90, 101, 90);
    auto species = small_species();
    species[0] = hartree_fock_like(species[0]);
    species[1] = hartree_fock_like(species[1]);
    // One multipole kappa per set, the usual refinement.
    const std::vector<std::array<double, 8>> kappas = {{0.98, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
                                                       {1.02, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9},
                                                       {1.1, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}};
    c.model = place_in_cell(atoms, cell, species, kappas);
    // Molecule centred at the cell centre.
    for (auto& a : c.model.atoms) a.frac = {a.frac[0] + 0.5, a.frac[1] + 0.5, a.frac[2] + 0.5};
    const density::Mat3 ops[4] = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                  {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
                                  {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
                                  {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}};
    const density::Vec3 shifts[4] = {{0, 0, 0}, {0, 0.5, 0.5}, {0, 0, 0}, {0, 0.5, 0.5}};
    const density::Mat3 inv_cell = inverse(cell);
    for (int s = 0; s < 4; ++s) {
      c.vsmat.push_back(mat_mul(cell, mat_mul(inverse(ops[s]), inv_cell)));
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
          for (int k = -2; k <= 2; ++k)
            for (std::size_t a = 0; a < c.model.atoms.size(); ++a) {
              density::Vec3 f = mat_vec(ops[s], c.model.atoms[a].frac);
              f = {f[0] + shifts[s][0] + i, f[1] + shifts[s][1] + j, f[2] + shifts[s][2] + k};
              c.list.push_back({mat_vec(cell, f), static_cast<int>(a) + 1, s + 1, c.model.atoms[a].species});
              c.images.push_back(((s * 5 + i + 2) * 5 + j + 2) * 5 + k + 2);
            }
    }
    std::uniform_real_distribution<double> p(0.0, 1.0);
    for (int n = 0; n < 4096; ++n) c.points.push_back(mat_vec(cell, {p(gen), p(gen), p(gen)}));
    return c;
  }();
  return c;
}

void BM_TotalDensity(benchmark::State& state) {
  const Crystal& c = crystal();
  density::prepare(c.model, c.list, c.vsmat, "TOT ");
  const auto& prep = *density_module::state.prepared;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(density::evaluate(prep, c.points[i++ % c.points.size()]));
  state.SetItemsProcessed(state.iterations());
  state.counters["images"] = static_cast<double>(c.list.size());
}

void BM_TotalDensityPlainLoop(benchmark::State& state) {
  const Crystal& c = crystal();
  density::prepare(c.model, c.list, c.vsmat, "TOT ");
  const auto& prep = *density_module::state.prepared;
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(density::evaluate_plain(prep, c.points[i++ % c.points.size()]));
  state.SetItemsProcessed(state.iterations());
}

void BM_Laplacian(benchmark::State& state) {
  const Crystal& c = crystal();
  density::prepare(c.model, c.list, c.vsmat, "TOT ");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(density::laplacian(c.points[i++ % c.points.size()]));
  state.SetItemsProcessed(state.iterations());
}

void BM_FastDensity(benchmark::State& state) {
  const Crystal& c = crystal();
  density::prepare_fast(c.model, c.list, c.vsmat, "TOT ");
  const auto& prep = *density_module::state.prepared;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(density::fast_density(prep, c.points[i++ % c.points.size()]));
  state.SetItemsProcessed(state.iterations());
}

// A potential of the same crystal per point: every image whose nearest atom lies within 35 Angstrom
// contributes, each atom with its spherical terms and seven multipole levels from the radial tables.
template <class Evaluate>
void potential_per_point(benchmark::State& state, Evaluate evaluate) {
  const Crystal& c = crystal();
  electrostatics::prepare(c.model, {6, 8, 1}, c.list, c.vsmat, c.images);
  const auto& prep = *electrostatics::state.prepared;
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(evaluate(prep, c.points[i++ % c.points.size()], "TOT", nullptr));
  state.SetItemsProcessed(state.iterations());
  state.counters["images"] = static_cast<double>(c.list.size());
}

// The total potential, its tables read by parabolas.
void BM_TotalPotential(benchmark::State& state) {
  potential_per_point(state, electrostatics::potential_value);
}

// The same potential for the derivative's use (field components, critical points, gradient maps):
// its radial functions from the quintic tables.
void BM_SmoothPotential(benchmark::State& state) {
  potential_per_point(state, electrostatics::smooth_potential_value);
}

// One potential set-up of the crystal (every potential command runs one): the radial tables, those
// for the derivative's use among them, the multipoles and the images.
void BM_PotentialSetup(benchmark::State& state) {
  const Crystal& c = crystal();
  for (auto _ : state) electrostatics::prepare(c.model, {6, 8, 1}, c.list, c.vsmat, c.images);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_TotalDensity);
BENCHMARK(BM_TotalPotential);
BENCHMARK(BM_SmoothPotential);
BENCHMARK(BM_PotentialSetup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalDensityPlainLoop);
BENCHMARK(BM_Laplacian);
BENCHMARK(BM_FastDensity);

BENCHMARK_MAIN();
