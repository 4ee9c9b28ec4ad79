// Exact pair-energy curves of the fast-energy groups, from the program's own spherical pair integration,
// for every pair of atomic numbers that the fast method has coefficients for; the fitter reads them.
//
// Usage: fast_energy_curves OUTDIR [--threads N] [--q N ZETA] [--pairs LIST] [--reciprocity]
//   OUTDIR/neu.txt     NEU density of Z1 in the NEU potential of Z2, kJ/mol
//   OUTDIR/dfs.txt     DFS x DFS of two atoms with one extra electron each (kJ/mol per unit charges)
//   OUTDIR/mixed.txt   NEU density of the neutral atom Z1 in the DFS potential of the deformed atom Z2
//                      (one extra electron), kJ/mol per unit charge; Z2 = 0 is the Q site
// --pairs "neu:1:1,dfs:0:8,mixed:6:0" limits the work to those curves (a quick look, the Q site's choice).
// --reciprocity prints, for a few pairs, the mixed energy both ways (NEU density in the DFS potential and
// DFS density in the NEU potential), which must agree.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"          // for the species table the library fills
#include "atomtypes/set_library.hpp"        // for set_library
#include "density/density_setup.hpp"        // for model_from_globals (the species' radial data)
#include "energies/energy_calculation.hpp"  // for prepare_pair_run, integra_atompairwise_spheric
#include "shell/errors.hpp"                 // for RunEnd
#include "shell/filemodule.hpp"             // for the library file names

namespace {

namespace fs = std::filesystem;

constexpr int max_threads = 4;  // the machine is shared
// Distances (Angstrom): dense over the contacts, sparser in the tail up to the fitted range's end.
const std::vector<double> distances = {1.0,  1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.4, 2.6, 2.8, 3.0,  3.25, 3.5,
                                       3.75, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0};

// The elements with coefficients: H, Li-F, Na-Cl, K, Ca, Ti-I (no He, Ne, Ar, Sc).
std::vector<int> elements() {
  std::vector<int> z;
  for (int k = 1; k <= 53; ++k)
    if (k != 2 && k != 10 && k != 18 && k != 21) z.push_back(k);
  return z;
}

const char* const symbols[] = {"Q",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",
                               "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc",
                               "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
                               "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc",
                               "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I"};

// The radial data of species read from an atomic tables file and a wave-function file, the way a
// calculation of the program loads them.
std::vector<density::RadialSpecies> load_library(const std::vector<int>& zs, const std::string& tables,
                                                 const std::string& waves) {
  atomtypemodule::reset();
  auto& chem = atomtypemodule::state.chemicallist;
  atomchemtype::create_chem_array(static_cast<int>(zs.size()), chem);
  atomtypemodule::state.nchemlist = static_cast<int>(zs.size());
  for (std::size_t k = 0; k < zs.size(); ++k) chem[k].chemtype = atomtypemodule::chemtype4(symbols[zs[k]]);
  filemodule::state.tablfile_name = tables;
  filemodule::state.wavefile_name = waves;
  species::set_library();
  density::DensityModel m = density::model_from_globals();
  m.load_species(m);
  return m.species;
}

// The Q site: no element, a deformation density of one Slater monopole r^n exp(-zeta r) (zeta in
// 1/Angstrom) carried by P00.
density::RadialSpecies q_site(int n, double zeta) {
  density::RadialSpecies sp;
  sp.name = "Q   ";
  double factorial = 1.0;
  for (int k = 2; k <= n + 2; ++k) factorial *= k;
  for (int l = 0; l < 7; ++l) {
    sp.slater_n[l] = n;
    sp.slater_zeta[l] = zeta;
    sp.slater_c[l] = std::pow(zeta, n + 3) / factorial;
  }
  return sp;
}

struct Species {
  density::DensityModel model;  // one atom per species, atom k of species k
  std::vector<int> z;           // atomic number of species k at k-1
  std::map<int, int> index;     // atomic number -> 1-based species (and atom) number
};

Species make_species(const fs::path& root, int q_n, double q_zeta) {
  std::vector<int> light, heavy;
  for (int z : elements()) (z <= 36 ? light : heavy).push_back(z);
  Species s;
  const std::string lib = (root / "LibKelpo").string();
  auto a = load_library(light, lib + "/kelpo.tab", lib + "/WAVEF");
  auto b = load_library(heavy, (root / "tools/fast_energy/heavy_elements.tab").string(),
                        lib + "/Su_Coppens_Macchi.wfn");
  s.model.species = a;
  s.model.species.insert(s.model.species.end(), b.begin(), b.end());
  s.z = light;
  s.z.insert(s.z.end(), heavy.begin(), heavy.end());
  s.model.species.push_back(q_site(q_n, q_zeta));
  s.z.push_back(0);
  s.model.frac2orth = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  s.model.kappa = {{1, 1, 1, 1, 1, 1, 1, 1}};
  for (std::size_t k = 0; k < s.z.size(); ++k) {
    density::ModelAtom atom;
    atom.name = std::string(symbols[s.z[k]]) + "    ";
    atom.name.resize(5);
    atom.species = static_cast<int>(k) + 1;
    atom.level = 1;
    atom.local_axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // One extra electron: in the valence shell of an element, in the monopole of the Q site.
    if (s.z[k] == 0) {
      atom.pop[1] = 1.0;
    } else {
      atom.pop[0] = s.model.species[k].nval + 1.0;
    }
    s.model.atoms.push_back(atom);
    s.index[s.z[k]] = static_cast<int>(k) + 1;
  }
  return s;
}

// A direction off the axes of the angular grid, so that no grid ray meets the other nucleus.
constexpr double dir[3] = {0.6, -0.48, 0.64};

struct Curve {
  std::string group;
  int z1 = 0, z2 = 0;      // as written in the output: density atom, potential atom
  int density_atom = 0;    // 1-based
  int potential_atom = 0;  // 1-based
  std::vector<double> e;   // kJ/mol at each distance
};

// Fills every curve of one kind pair: fragment A is every species' atom at the origin, fragment B every
// species' atom at every distance.
void compute(const Species& s, const std::string& d, const std::string& p, std::vector<Curve*>& curves,
             int threads) {
  if (curves.empty()) return;
  const int nspecies = static_cast<int>(s.z.size());
  const int nr = static_cast<int>(distances.size());
  std::vector<density::Contributor> list_a, list_b;
  for (int k = 1; k <= nspecies; ++k) list_a.push_back({{0.0, 0.0, 0.0}, k, 1, k});
  for (int k = 1; k <= nspecies; ++k)
    for (double r : distances) list_b.push_back({{r * dir[0], r * dir[1], r * dir[2]}, k, 1, k});
  density::DensityModel model = s.model;
  const auto t0 = std::chrono::steady_clock::now();
  const energies::PairRun run = energies::prepare_pair_run(model, s.z, list_a, {}, list_b, {}, d, p);
  std::vector<std::pair<int, int>> work;  // (curve, distance)
  for (std::size_t c = 0; c < curves.size(); ++c) {
    curves[c]->e.assign(static_cast<std::size_t>(nr), 0.0);
    for (int k = 0; k < nr; ++k) work.push_back({static_cast<int>(c), k});
  }
  const long long n = static_cast<long long>(work.size());
  const auto t1 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic) num_threads(threads)
  for (long long w = 0; w < n; ++w) {
    Curve& c = *curves[static_cast<std::size_t>(work[static_cast<std::size_t>(w)].first)];
    const int k = work[static_cast<std::size_t>(w)].second;
    int shorts = 0;
    const int i = c.density_atom - 1;
    const int j = (c.potential_atom - 1) * nr + k;
    c.e[static_cast<std::size_t>(k)] =
        energies::integra_atompairwise_spheric(run, i, j, &shorts) * energies::kj_mol_per_e2_angstrom;
  }
  const auto t2 = std::chrono::steady_clock::now();
  std::cerr << d << " x " << p << ": set-up " << std::chrono::duration<double>(t1 - t0).count() << " s, "
            << work.size() << " integrals " << std::chrono::duration<double>(t2 - t1).count() << " s\n";
}

void write_curves(const fs::path& file, const std::string& what, const std::vector<Curve>& curves) {
  std::ofstream out(file);
  out << "# " << what << "\n# Z1 Z2 then the energy (kJ/mol) at each distance R (Angstrom):\nR";
  for (double r : distances) out << " " << r;
  out << "\n";
  char buf[64];
  for (const Curve& c : curves) {
    out << c.z1 << " " << c.z2;
    for (double e : c.e) {
      std::snprintf(buf, sizeof buf, " %.10e", e);
      out << buf;
    }
    out << "\n";
  }
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::cerr
        << "usage: fast_energy_curves OUTDIR [--threads N] [--q N ZETA] [--pairs LIST] [--reciprocity]\n";
    return 2;
  }
  const fs::path out_dir = argv[1];
  int threads = max_threads;
  // The Q site's monopole that best reproduces the stated curves of the Q rows (see the README).
  int q_n = 2;
  double q_zeta = 11.0;
  std::string only;
  bool reciprocity = false;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--threads" && a + 1 < argc) {
      threads = std::clamp(std::atoi(argv[++a]), 1, max_threads);
    } else if (arg == "--q" && a + 2 < argc) {
      q_n = std::atoi(argv[++a]);
      q_zeta = std::atof(argv[++a]);
    } else if (arg == "--pairs" && a + 1 < argc) {
      only = argv[++a];
    } else if (arg == "--reciprocity") {
      reciprocity = true;
    } else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  const fs::path root = QUBREX_SOURCE_DIR;
  const Species s = make_species(root, q_n, q_zeta);
  const auto wanted = [&](const std::string& g, int z1, int z2) {
    return only.empty() ||
           ("," + only + ",").find("," + g + ":" + std::to_string(z1) + ":" + std::to_string(z2) + ",") !=
               std::string::npos;
  };
  std::vector<Curve> neu, dfs, mixed, mixed_back;
  const std::vector<int> el = elements();
  for (std::size_t a = 0; a < el.size(); ++a)
    for (std::size_t b = a; b < el.size(); ++b)
      if (wanted("neu", el[a], el[b]))
        neu.push_back({"neu", el[a], el[b], s.index.at(el[a]), s.index.at(el[b]), {}});
  std::vector<int> with_q = {0};
  with_q.insert(with_q.end(), el.begin(), el.end());
  for (std::size_t a = 0; a < with_q.size(); ++a)
    for (std::size_t b = a; b < with_q.size(); ++b)
      if (wanted("dfs", with_q[a], with_q[b]))
        dfs.push_back({"dfs", with_q[a], with_q[b], s.index.at(with_q[a]), s.index.at(with_q[b]), {}});
  for (int x : el)
    for (int y : with_q)
      if (wanted("mixed", x, y)) mixed.push_back({"mixed", x, y, s.index.at(x), s.index.at(y), {}});
  if (reciprocity) {
    only = "neu:0:0";
    neu.clear(), dfs.clear(), mixed.clear();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {6, 8}, {8, 1}, {19, 38}, {53, 29}, {7, 0}}) {
      mixed.push_back({"mixed", x, y, s.index.at(x), s.index.at(y), {}});
      mixed_back.push_back({"mixed", x, y, s.index.at(y), s.index.at(x), {}});
    }
  }
  const auto pointers = [](std::vector<Curve>& v) {
    std::vector<Curve*> p;
    for (Curve& c : v) p.push_back(&c);
    return p;
  };
  const auto t0 = std::chrono::steady_clock::now();
  auto pn = pointers(neu), pd = pointers(dfs), pm = pointers(mixed), pb = pointers(mixed_back);
  compute(s, "NEU", "NEU", pn, threads);
  compute(s, "DFS", "DFS", pd, threads);
  compute(s, "NEU", "DFS", pm, threads);
  compute(s, "DFS", "NEU", pb, threads);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::size_t integrals =
      (neu.size() + dfs.size() + mixed.size() + mixed_back.size()) * distances.size();
  std::cerr << integrals << " pair integrals in " << seconds << " s on " << threads << " threads\n";
  if (reciprocity) {
    std::cout
        << "# neutral deformed R  NEU-density-in-DFS-potential  DFS-density-in-NEU-potential  (kJ/mol)\n";
    for (std::size_t c = 0; c < mixed.size(); ++c)
      for (std::size_t k = 0; k < distances.size(); ++k)
        std::printf("%2d %2d %5.2f %16.8e %16.8e\n", mixed[c].z1, mixed[c].z2, distances[k], mixed[c].e[k],
                    mixed_back[c].e[k]);
    return 0;
  }
  fs::create_directories(out_dir);
  char q_text[96];
  std::snprintf(q_text, sizeof q_text, "Q site: P00 = 1 in the Slater monopole r^%d exp(-%g r)", q_n, q_zeta);
  write_curves(out_dir / "neu.txt", "NEU density of Z1 in the NEU potential of Z2", neu);
  write_curves(out_dir / "dfs.txt", std::string("DFS x DFS per unit charges; ") + q_text, dfs);
  write_curves(out_dir / "mixed.txt",
               std::string("NEU density of the neutral Z1 in the DFS potential of the deformed Z2, per unit "
                           "charge; ") +
                   q_text,
               mixed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const shell::RunEnd& e) {
    std::cerr << "stopped by a fatal error of the library loading\n";
    return 1;
  }
}
