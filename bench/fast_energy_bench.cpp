// Time of the fast tabulated energy (ENER type FA): the table fill and the pair sum, on the water
// dimer of the examples and on two fragments of 60 water molecules each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"   // for the species' Nval
#include "energies/fast_energy.hpp"  // for fast_calc_energy
#include "lib/text_routines.hpp"     // for fit
#include "model/params.hpp"          // for the molecule
#include "symmetry/symmmodule.hpp"   // for the kept operations

namespace {

// n water molecules per fragment on a grid of 3.1 A steps in a 60 A cell (the geometry of the
// shipped water model), fragment A on one side of the cell, B next to it.
void water_fragments(int n_per_fragment) {
  auto& mol = params::mol;
  const double cell = 60.0;
  mol.cell = {cell, cell, cell};
  mol.angles = {90, 90, 90};
  mol.kappa.assign(2, {});
  mol.kappa[0].kap[0] = 0.98;
  mol.kappa[1].kap[0] = 1.16;
  auto& chem = atomtypemodule::state.chemicallist;
  chem.assign(2, {});
  chem[0].chemtype = "O   ";
  chem[0].nval = 6;
  chem[1].chemtype = "H   ";
  chem[1].nval = 1;
  mol.atom.clear();
  mol.maskatom.clear();
  mol.maskelec.clear();
  const std::array<std::array<double, 3>, 3> water = {{{0, 0, 0}, {0.757, 0.586, 0}, {-0.757, 0.586, 0}}};
  for (int fragment = 0; fragment < 2; ++fragment)
    for (int m = 0; m < n_per_fragment; ++m) {
      const double x = 3.1 * (m % 4), y = 3.1 * ((m / 4) % 4) + 13.0 * fragment, z = 3.1 * (m / 16);
      for (int k = 0; k < 3; ++k) {
        atome_module::atomtype a;
        a.name = lib::fit(std::string(k == 0 ? "O" : "H") + std::to_string(m), 5);
        a.chem = k == 0 ? "O   " : "H   ";
        a.nchem = k == 0 ? 1 : 2;
        a.nkap = k == 0 ? 1 : 2;
        a.occ = 1.0;
        a.amu = 1.0;
        a.pop[0] = k == 0 ? 6.32 : 0.84;
        const auto& w = water[static_cast<std::size_t>(k)];
        a.xyz = {(10.0 + x + w[0]) / cell, (10.0 + y + w[1]) / cell, (10.0 + z + w[2]) / cell};
        mol.atom.push_back(a);
        mol.maskatom.push_back(fragment == 0 ? 1 : 0);
        mol.maskelec.push_back(fragment == 1 ? 1 : 0);
      }
    }
  mol.natom = static_cast<int>(mol.atom.size());
  symmmodule::FragmentSet identity;
  identity.nsym = 1;
  identity.rot = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  identity.trans = {{0, 0, 0}};
  identity.ortep = {lib::fit("55501", 16)};
  symmmodule::state.den = identity;
  symmmodule::state.pot = identity;
}

void fast_energy(benchmark::State& state, const char* d, const char* p) {
  const int molecules = static_cast<int>(state.range(0));
  water_fragments(molecules);
  for (auto _ : state) {
    double e = 0.0;
    energies::fast_calc_energy(params::mol, d, p, e);
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations() * 9 * molecules * molecules);  // items = atom pairs
}

void BM_FastNeutral(benchmark::State& state) { fast_energy(state, "NEU", "NEU"); }
void BM_FastDeformation(benchmark::State& state) { fast_energy(state, "DFS", "DFS"); }
void BM_FastMixed(benchmark::State& state) { fast_energy(state, "NEU", "DFS"); }
// 1: the example's water dimer; 60: two fragments of 180 atoms each.
BENCHMARK(BM_FastNeutral)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDeformation)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastMixed)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
