// Time of the critical-point searches: every bond critical point of a 29-atom molecule (nonane,
// spherical atoms of the shipped atomic tables, type B), and every critical point of benzene
// (tests/data/maps/benzene.par, multipoles up to hexadecapoles, type A) for the total and the
// neutral spherical density: the whole CRIT command run in-process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"  // for an in-process run of the program

namespace {

using testing_support::Session;

struct Site {
  std::string name, element;
  double x, y, z;
};

// A zigzag carbon chain with its hydrogen atoms, centred in a 30 A cubic cell.
std::string nonane_parameters() {
  std::vector<Site> sites;
  const int n = 9;
  for (int i = 0; i < n; ++i) {
    const double side = i % 2 == 0 ? 1.0 : -1.0;
    const double x = (i - 4) * 1.26, y = 0.44 * side;
    sites.push_back({"C" + std::to_string(i + 1), "C", x, y, 0.0});
    sites.push_back({"H" + std::to_string(2 * i + 1), "H", x, y + 0.63 * side, 0.89});
    sites.push_back({"H" + std::to_string(2 * i + 2), "H", x, y + 0.63 * side, -0.89});
  }
  sites.push_back({"H19", "H", -4 * 1.26 - 1.09, 0.44, 0.0});
  sites.push_back({"H20", "H", 4 * 1.26 + 1.09, 0.44, 0.0});
  std::ostringstream par;
  par << "! nonane with spherical atoms\nSC     1  1.000000\nFM   0.0\nUO   0.0\nSO   0.0 0.0\nEX   0.0\n"
      << "CELL 30.0 30.0 30.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.00  1.00\n"
      << "ATOMS " << sites.size() << "\n";
  par.setf(std::ios::fixed);
  par.precision(6);
  for (std::size_t k = 0; k < sites.size(); ++k) {
    const auto& s = sites[k];
    const auto& a = sites[(k + 1) % sites.size()];
    const auto& b = sites[(k + 2) % sites.size()];
    par << "ATOM " << k + 1 << "  " << s.name << "  MOL  1  " << s.x / 30.0 + 0.5 << "  " << s.y / 30.0 + 0.5
        << "  " << s.z / 30.0 + 0.5 << "  1.0  1  " << s.element << "\n  ZX " << a.name << " " << b.name
        << " MON K1\nUISO 0.020\n  " << (s.element == "C" ? "4.00" : "1.00") << "  0.00\n";
  }
  return par.str();
}

void BM_BondCriticalPointsOfNonane(benchmark::State& state) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  const std::string parameters = nonane_parameters();
  int bonds = 0;
  for (auto _ : state) {
    Session s;
    std::filesystem::create_directories(s.home / ".config/kelpo");
    std::ofstream(s.home / ".config/kelpo/kelpo.ini")
        << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
        << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
    s.write_file("nonane.par", parameters);
    s.write_file("job.inp", "nonane.par\nCRIT\nSTAT\nTOT\n\ncp.dat\nB\n\n\n\nGcp_Vcp.dat\nSTOP\n");
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("CRIT failed");
    const std::string cp = Session::read_file(s.dir / "cp.dat");
    bonds = 0;
    for (auto at = cp.find("(3,-1)"); at != std::string::npos; at = cp.find("(3,-1)", at + 1)) ++bonds;
  }
  state.counters["bond_points"] = bonds;
}
BENCHMARK(BM_BondCriticalPointsOfNonane)->Unit(benchmark::kMillisecond)->Iterations(3);

// CRIT type A on benzene; the argument picks the density (0 TOT, 1 NEU). Counters: the points of
// cp.dat by signature.
void BM_AllCriticalPointsOfBenzene(benchmark::State& state) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  const std::string parameters = Session::read_file(source / "tests/data/maps/benzene.par");
  const std::string kind = state.range(0) == 0 ? "TOT" : "NEU";
  std::string cp;
  for (auto _ : state) {
    Session s;
    std::filesystem::create_directories(s.home / ".config/kelpo");
    std::ofstream(s.home / ".config/kelpo/kelpo.ini")
        << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
        << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
    s.write_file("benzene.par", parameters);
    s.write_file("job.inp", "benzene.par\nCRIT\nSTAT\n" + kind + "\n\ncp.dat\nA\n\n\n\nGcp_Vcp.dat\nSTOP\n");
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("CRIT failed");
    cp = Session::read_file(s.dir / "cp.dat");
  }
  auto count = [&](const char* signature) {
    int n = 0;
    for (auto at = cp.find(signature); at != std::string::npos; at = cp.find(signature, at + 1)) ++n;
    return n;
  };
  state.counters["bonds"] = count("(3,-1)");
  state.counters["rings"] = count("(3,+1)");
  state.SetLabel(kind);
}
BENCHMARK(BM_AllCriticalPointsOfBenzene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
