// Benchmarks of the grid files: each writer and reader (cube, X-PLOR, planar grid, plane stack) on
// 100 x 100 x 100 values, in values per second on one thread; and the listing
// of the atom images of a cube box for a crystal with lattice-translated kept operations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "grids/cube_file.hpp"           // for writgridcube, get_cube_info, read_cube_grid
#include "grids/grid_files_fixture.hpp"  // for FilesSession, fill_grid
#include "grids/grid_output.hpp"         // for grid_atoms_in_box
#include "grids/map2d.hpp"               // for write_map2d, read_map2d
#include "grids/planar_grid_file.hpp"    // for writegrid2d
#include "grids/plane_stack.hpp"         // for write_map_plans, read_map_plans
#include "grids/xplor_file.hpp"          // for writgridxp, get_xplor_info, read_xplor_grid
#include "model/molecule_module.hpp"     // for molecule
#include "shell/calcul_option.hpp"       // for the property code of the titles
#include "shell/data_files.hpp"          // for parfile_name

namespace {

// Values along each axis. The first factor of kValues is widened to std::size_t, so the whole
// product, 1000000, is formed in that type and not in int.
constexpr int kEdge = 100;
constexpr std::size_t kValues = static_cast<std::size_t>(kEdge) * kEdge * kEdge;

// A density-like field: smooth, positive, from about 1e3 down to 1e-9, with a few negative values.
double sample(std::size_t v) {
  // The first index runs fastest: v = 12345 splits into 45, 23 and 1, which gives x = -5, y = -27,
  // z = -49 about the centre. Each remainder is cast to double before 50 is taken off, since an
  // unsigned difference would wrap below zero.
  const double x = static_cast<double>(v % kEdge) - 50.0, y = static_cast<double>((v / kEdge) % kEdge) - 50.0,
               z = static_cast<double>(v / (kEdge * kEdge)) - 50.0;
  // Every 97th value is lowered by 1e-3, which turns it negative only where the Gaussian has
  // dropped below that, at about 70 steps from the centre. At v = 0 the squared distance is 7500,
  // the Gaussian gives about 7.6e-7 and the result is about -1e-3, so the signed fields are
  // exercised too.
  return 1e3 * std::exp(-0.0028 * (x * x + y * y + z * z)) - (v % 97 == 0 ? 1e-3 : 0.0);
}

const std::vector<double>& values() {
  // Filled once, on the first call, and then shared by reference; a benchmark that needs values of
  // its own takes a copy.
  static const std::vector<double> v = [] {
    std::vector<double> out(kValues);
    for (std::size_t i = 0; i < kValues; ++i) out[i] = sample(i);
    return out;
  }();
  return v;
}

void values_per_second(benchmark::State& state) {
  // An iteration-invariant rate is multiplied by the number of iterations and divided by the
  // elapsed time: 10 passes in 2 s give 5 million values/s. Each pass must therefore handle
  // exactly kValues values.
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(kValues), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CubeWriter(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  for (auto _ : state) {
    // Opened anew in each pass, so the time includes the opening of the file.
    const filemodule::Stream unit = s.open_out(31, "bench.cube");
    grids::writgridcube(unit, "D   ", "TOT ", "mol.par", "", {0.1, 0.1, 0.1}, {0, 0, 0}, kEdge, kEdge, kEdge,
                        values(), {10, 10, 10, 90, 90, 90}, 0, {});
  }
  values_per_second(state);
}
// Wall time, because waiting for the disk does not show in processor time; the values/s counter is
// divided by the same clock.
BENCHMARK(BM_CubeWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XplorWriter(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  for (auto _ : state) {
    const filemodule::Stream unit = s.open_out(31, "bench.xplor");
    // The index limits are inclusive: 0 to 99 makes the 100 points per axis that the three counts
    // state.
    grids::writgridxp(unit, 'D', "mol.par", "", {kEdge, kEdge, kEdge}, {0, 0, 0},
                      {kEdge - 1, kEdge - 1, kEdge - 1}, kEdge, kEdge, kEdge, values(),
                      {10, 10, 10, 90, 90, 90});
    // Closed inside the timed loop, so the cost of closing counts and unit 31 is free for the next
    // pass.
    filemodule::close_unit(unit);
  }
  values_per_second(state);
}
BENCHMARK(BM_XplorWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanarGridWriter(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  // writegrid2d takes no arguments: the names, the codes and the grid must all stand in the module
  // states before the call.
  data_files::state.parfile_name = "mol.par";
  calcul_option::state.property_code = "D   ";
  calcul_option::state.DENSTYPE = "TOT ";
  auto& g = gridmodule::state;
  for (auto _ : state) {
    // The call below uses up both the grid and the command input, so each pass must supply them
    // again, with the clock stopped.
    state.PauseTiming();
    s.commands({""});  // the file-name question keeps its default
    grid_files_testing::fill_grid(kEdge, kEdge, kEdge, [](int i, int j, int k) {
      // The indices come in from 1, so each is lowered by one before the flat index is formed:
      // (46, 24, 2) gives 45 + 100 * (23 + 100) = 12345, the same order as in values().
      return sample(static_cast<std::size_t>(i - 1) +
                    kEdge * (static_cast<std::size_t>(j - 1) + kEdge * (k - 1)));
    });
    g.grid_lim = {{{-5.0, 5.0}, {-5.0, 5.0}, {-5.0, 5.0}}};
    g.grid_step = {0.1, 0.1, 0.1};
    state.ResumeTiming();
    grids::writegrid2d();  // releases the grid values
    state.PauseTiming();
    filemodule::state.cmdfile.close();
    state.ResumeTiming();
  }
  values_per_second(state);
}
BENCHMARK(BM_PlanarGridWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the record that both plane stack benchmarks use. The label and the position share the key
// 1, and grdval receives a full copy of the values.
map_plans_::map_plans stack_record(const grid_files_testing::FilesSession& s) {
  map_plans_::map_plans m;
  m.file_name = s.path("bench.stack");
  m.nx = m.ny = m.nz = kEdge;
  m.dimx = m.dimy = m.dimz = 10.0;
  m.labat.emplace(1, "C1   ");
  m.atomxyz.emplace(1, std::array<double, 3>{0.0, 0.0, 0.0});
  m.grdval = values();
  return m;
}

void BM_PlaneStackWriter(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  // Built once ahead of the loop, so that copying a million values is not timed.
  map_plans_::map_plans m = stack_record(s);
  for (auto _ : state) map_plans_::write_map_plans(filemodule::Stream{32}, m);
  values_per_second(state);
}
BENCHMARK(BM_PlaneStackWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CubeReader(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  {
    const filemodule::Stream unit = s.open_out(31, "bench.cube");
    grids::writgridcube(unit, "D   ", "TOT ", "mol.par", "", {0.1, 0.1, 0.1}, {0, 0, 0}, kEdge, kEdge, kEdge,
                        values(), {10, 10, 10, 90, 90, 90}, 0, {});
  }
  for (auto _ : state) {
    // The file is written once above; each pass opens it again to start from its first line.
    const filemodule::Stream unit = s.open_in(33, "bench.cube");
    map_::map m;
    molecule_module::molecule mol;
    // The header has to be read first: the values follow it on the same unit, and the grid reader
    // works on the map that this call has filled in.
    map_::get_cube_info(unit, m, mol, 0, filemodule::Stream::report, "bench.cube");
    map_::read_cube_grid(unit, m, 0, filemodule::Stream::report, "bench.cube");
    filemodule::close_unit(unit);
    benchmark::DoNotOptimize(m.grid.data());
  }
  values_per_second(state);
}
BENCHMARK(BM_CubeReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XplorReader(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  {
    const filemodule::Stream unit = s.open_out(31, "bench.xplor");
    grids::writgridxp(unit, 'D', "mol.par", "", {kEdge, kEdge, kEdge}, {0, 0, 0},
                      {kEdge - 1, kEdge - 1, kEdge - 1}, kEdge, kEdge, kEdge, values(),
                      {10, 10, 10, 90, 90, 90});
    filemodule::close_unit(unit);
  }
  for (auto _ : state) {
    const filemodule::Stream unit = s.open_in(33, "bench.xplor");
    map_::map m;
    // As for the cube, the header comes before the values on one unit, into a map that is new in
    // each pass.
    map_::get_xplor_info(unit, m, 0, filemodule::Stream::report);
    map_::read_xplor_grid(unit, m, 0, filemodule::Stream::report);
    filemodule::close_unit(unit);
    benchmark::DoNotOptimize(m.grid.data());
  }
  values_per_second(state);
}
BENCHMARK(BM_XplorReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// One plane of 1000 x 1000 values (the planar grid file holds one section).
void BM_PlanarGridReader(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  const auto record = [&] {
    map2d_::map2d m;
    m.file_name = s.path("bench.grd");
    // 1000 x 1000 equals kValues, so values() fills the plane exactly and the shared rate counter
    // holds here as well.
    m.nx = m.ny = 1000;
    m.labat.emplace(1, "C1   ");
    m.atomxyz.emplace(1, std::array<double, 3>{0.0, 0.0, 0.0});
    m.grdval = values();
    return m;
  };
  map2d_::map2d written = record();
  // Agrees with the single entry in labat and in atomxyz.
  written.natoms = 1;
  map2d_::write_map2d(filemodule::Stream{35}, written);
  for (auto _ : state) {
    state.PauseTiming();  // the record the caller gives is not part of the reading
    map2d_::map2d m = record();
    state.ResumeTiming();
    map2d_::read_map2d(filemodule::Stream{36}, m);
    benchmark::DoNotOptimize(m.grdval->data());
  }
  values_per_second(state);
}
BENCHMARK(BM_PlanarGridReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneStackReader(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  map_plans_::map_plans written = stack_record(s);
  // Written once before the loop; stack_record gives the same path again for each record to be
  // read.
  map_plans_::write_map_plans(filemodule::Stream{32}, written);
  for (auto _ : state) {
    state.PauseTiming();  // the record the caller gives is not part of the reading
    map_plans_::map_plans m = stack_record(s);
    state.ResumeTiming();
    map_plans_::read_map_plans(filemodule::Stream{34}, m);
    benchmark::DoNotOptimize(m.grdval->data());
  }
  values_per_second(state);
}
BENCHMARK(BM_PlaneStackReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImagesInBox(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  const int natoms = static_cast<int>(state.range(0));
  std::vector<grid_testing::AtomSpec> atoms;
  // The moduli 71, 53 and 89 have no common factor, so no two of the 200 atoms coincide, and every
  // coordinate stays below 1 (at most 0.011 * 88 = 0.968).
  for (int a = 0; a < natoms; ++a)
    atoms.push_back({"C" + std::to_string(a % 1000), {0.013 * (a % 71), 0.017 * (a % 53), 0.011 * (a % 89)}});
  grid_testing::make_model(atoms, {12, 13, 14});
  const lib::Mat3 one = grid_testing::unit_matrix();
  const lib::Mat3 inv{lib::Vec3{-1, 0, 0}, lib::Vec3{0, -1, 0}, lib::Vec3{0, 0, -1}};
  std::vector<std::pair<lib::Mat3, lib::Vec3>> ops;
  // Six operations: the identity shifted by -1, 0 and 1 along the first axis, and the inversion
  // shifted likewise along the second. 50 atoms thus have 300 images under the kept operations,
  // 200 atoms 1200.
  for (int t = -1; t <= 1; ++t) {
    ops.push_back({one, {double(t), 0, 0}});
    ops.push_back({inv, {0, double(t), 0}});
  }
  grid_testing::keep_operations(ops, "AUTO");
  filemodule::state.check.close();  // the listing lines are not part of the measure
  for (auto _ : state)
    benchmark::DoNotOptimize(grids::grid_atoms_in_box({-1.0, -1.0, -1.0}, {2.0, 2.0, 2.0}));
}
// Two model sizes, a factor of four apart, show how the time grows with the number of atoms.
BENCHMARK(BM_ImagesInBox)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
