// Benchmarks of the symmetry hot paths: the contributing-atom list of a 30-atom P21/c crystal with
// all images of AUTO, and the decoding and duplicate check of a large shell of codes.
#include <benchmark/benchmark.h>

#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/calculation_context.hpp"
#include "symmetry/contributing_atoms.hpp"
#include "symmetry/kept_symmetry.hpp"
#include "symmetry/model_fixture.hpp"

namespace {

// A P21/c model of 30 atoms with the AUTO operations kept (125 x 4); reports closed, so the
// listings cost only their formatting.
void prepare_auto_model(testing_support::Session& s) {
  std::vector<symmetry_testing::AtomSpec> atoms;
  for (int i = 0; i < 30; ++i)
    atoms.push_back({"C" + std::to_string(i + 1), {0.03 * i, 0.5 - 0.01 * i, 0.02 * (i % 7)}, 1 + i % 3});
  symmetry_testing::make_model({"X,Y,Z", "-X,1/2+Y,1/2-Z"}, 'P', true, atoms);
  symmetry::context::set_options("D   ", 'M', "XP");
  symmetry::context::set_frame(params::mol.frac2orth, {0, 0, 0});
  run_mode::state.inpexist = 1;
  testing_support::open_stream(filemodule::state.cmdfile, s.write_file("run.inp", "AUTO\n"), std::ios::in);
  symmetry::symtokeep();
}

void BM_Symopatome2Auto(benchmark::State& state) {
  testing_support::Session s;
  prepare_auto_model(s);
  const auto& k = symmmodule::state;
  const auto& mol = params::mol;
  for (auto _ : state) {
    atom_contrib::contrib_list list;
    int count = 0;
    symmetry::symopatome2(k.nkeep, mol, list, count, "CONTRIB", k.kwdsym, mol.natom * k.nkeep, mol.maskatom,
                          k.rot_keep, k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep);
    benchmark::DoNotOptimize(list.data());
    s.console.output.clear();
  }
  state.SetItemsProcessed(state.iterations() * mol.natom * k.nkeep);
}
BENCHMARK(BM_Symopatome2Auto)->Unit(benchmark::kMillisecond);

// A shell of width 20 around two references: 2 x (41^3 - 39^3) = 19204 codes decoded and checked
// for repeats.
void BM_SymtokeepLineShell(benchmark::State& state) {
  testing_support::Session s;
  symmetry_testing::make_p21c();
  run_mode::state.inpexist = 1;
  const std::string line = "SHEL 55501 55502 1 0 0 0 1 0 0 0 1 20 20";
  for (auto _ : state) {
    symmetry::symtokeep_line(line, static_cast<int>(line.size()));
    s.console.output.clear();
  }
  state.SetItemsProcessed(state.iterations() * symmmodule::state.nkeep);
}
BENCHMARK(BM_SymtokeepLineShell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
