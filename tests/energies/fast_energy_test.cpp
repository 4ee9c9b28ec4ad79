// The fast tabulated energy on hand-made fragments: the worked pair values of the published
// coefficients, the weights, the images and short distances, the kinds it leaves alone, and the
// guards on the fitted range, the vanishing screening and atomic numbers without tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"  // for the species' Nval
#include "energies/fast_energy.hpp"
#include "fasttables/fast_calc.hpp"  // for max_distance and the tables
#include "lib/text_routines.hpp"     // for fit
#include "model/params.hpp"          // for the molecule
#include "support/session.hpp"
#include "symmetry/symmmodule.hpp"  // for the kept operations

namespace {

using testing_support::Session;
using Frac = std::array<double, 3>;

struct Atom {
  const char* species;
  double nval;   // valence electrons of the neutral species
  double q;      // Pval + P00 - Nval, given through Pval
  double kappa;  // kappa' of its own kappa set
  Frac xyz;      // fractional
  int fragment;  // 1: A (density), 2: B (potential), 3: both
  double occ = 1.0, amu = 1.0;
  const char* name = nullptr;
};

// The model of the atoms in a cubic cell of edge a, each with its own species and kappa set, and the
// kept operations of A and B as lattice translations (identity rotation).
void model(double a, const std::vector<Atom>& atoms, const std::vector<Frac>& ops_a = {{0, 0, 0}},
           const std::vector<Frac>& ops_b = {{0, 0, 0}}) {
  auto& mol = params::mol;
  mol.cell = {a, a, a};
  mol.angles = {90, 90, 90};
  mol.natom = static_cast<int>(atoms.size());
  mol.atom.assign(atoms.size(), {});
  mol.kappa.assign(atoms.size(), {});
  mol.maskatom.assign(atoms.size(), 0);
  mol.maskelec.assign(atoms.size(), 0);
  auto& chem = atomtypemodule::state.chemicallist;
  chem.assign(atoms.size(), {});
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Atom& in = atoms[i];
    auto& at = mol.atom[i];
    at.name = lib::fit(in.name ? in.name : ("A" + std::to_string(i + 1)).c_str(), 5);
    at.chem = lib::fit(in.species, 4);
    at.nchem = static_cast<int>(i + 1);
    at.nkap = static_cast<int>(i + 1);
    at.xyz = in.xyz;
    at.occ = in.occ;
    at.amu = in.amu;
    at.pop[0] = in.nval + in.q;
    mol.kappa[i].kap[0] = in.kappa;
    chem[i].chemtype = at.chem;
    chem[i].nval = in.nval;
    mol.maskatom[i] = in.fragment & 1 ? 1 : 0;
    mol.maskelec[i] = in.fragment & 2 ? 1 : 0;
  }
  const auto kept = [](const std::vector<Frac>& ops) {
    symmmodule::FragmentSet set;
    set.nsym = static_cast<int>(ops.size());
    for (std::size_t k = 0; k < ops.size(); ++k) {
      set.rot.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
      set.trans.push_back(ops[k]);
      set.ortep.push_back(lib::fit(k == 0 ? "55501" : "65501", 16));
    }
    return set;
  };
  symmmodule::state.den = kept(ops_a);
  symmmodule::state.pot = kept(ops_b);
}

double fast(const char* d, const char* p, double start = 0.0) {
  double e = start;
  energies::fast_calc_energy(params::mol, d, p, e);
  return e;
}

double single(const char* text) { return static_cast<double>(std::strtof(text, nullptr)); }

// A exp(-B R^P) + C exp(-D R^P) of published coefficients, evaluated by hand.
double exponential_form(const std::array<const char*, 5>& c, double r) {
  const double x = std::pow(r, single(c[4]));
  return single(c[0]) * std::exp(-single(c[1]) * x) + single(c[2]) * std::exp(-single(c[3]) * x);
}

const std::array<const char*, 5> dfs_neu_h_o = {"36171.1", "3.94785", "0.114858", "0.739017", "0.928553"};
const std::array<const char*, 5> neu_dfs_h_o = {"4379.6", "3.32592", "0.00644775", "0.653903", "1.03689"};
const std::array<const char*, 5> dfs_neu_h_h = {"2277.27", "2.66168", "0.00958057", "0.490914", "1.097"};
const std::array<const char*, 5> neu_dfs_h_h = {"2060.74", "2.58474", "0.00343538", "0.483856", "1.11394"};

// Along x in a 100 A cell: fractional offset of a distance.
Frac at(double r) { return {0.1 + r / 100.0, 0.1, 0.1}; }
const Frac origin{0.1, 0.1, 0.1};

struct Worked {
  const char* what;
  const char* d;
  std::vector<Atom> atoms;
  double expected, tolerance;
};

TEST(FastEnergy, WorkedPairValues) {
  const std::vector<Worked> cases = {
      {"H-H neutral, 2 A", "NEU", {{"H", 1, 0, 1, origin, 1}, {"H", 1, 0, 1, at(2), 2}}, -5.93374, 1e-5},
      {"occupancy 0.5 enters squared",
       "NEU",
       {{"H", 1, 0, 1, origin, 1, 0.5}, {"H", 1, 0, 1, at(2), 2}},
       -5.93374 / 4,
       1e-5},
      {"multiplicity 2 enters squared",
       "NEU",
       {{"H", 1, 0, 1, origin, 1}, {"H", 1, 0, 1, at(2), 2, 1.0, 2.0}},
       -5.93374 / 4,
       1e-5},
      {"H-H deformation with kappa",
       "DFS",
       {{"H", 1, 0.1, 1.05, origin, 1}, {"H", 1, 0.1, 1.05, at(2), 2}},
       7.0331,
       1e-4},
      {"H-H deformation, kappa' 1",
       "DFS",
       {{"H", 1, 0.1, 1, origin, 1}, {"H", 1, 0.1, 1, at(2), 2}},
       6.8509,
       1e-4},
      {"H-O pair term",
       "DFS",
       {{"H", 1, -0.2, 1.2, origin, 1}, {"O", 6, 0.3, 0.98, at(2), 2}},
       -40.2857,
       1e-4},
      {"O-H is ordered as H-O",
       "DFS",
       {{"O", 6, 0.3, 0.98, origin, 1}, {"H", 1, -0.2, 1.2, at(2), 2}},
       -40.2857,
       1e-4},
      {"H-O screened term alone",
       "DFS",
       {{"H", 1, -0.2, 1, origin, 1}, {"O", 6, 0.3, 1, at(2), 2}},
       -41.3875,
       1e-4},
      {"kappa correction without charges",
       "DFS",
       {{"H", 1, 0, 1.1, origin, 1}, {"H", 1, 0, 1.15, at(2.5), 2}},
       -0.0702589,
       1e-7},
      {"H-He unscreened", "DFS", {{"H", 1, 1, 1, origin, 1}, {"He", 2, 1, 1, at(2), 2}}, 694.665, 1e-3},
      {"H-H screened at 0.5 A",
       "DFS",
       {{"H", 1, 1, 1, origin, 1}, {"H", 1, 1, 1, at(0.5), 2}},
       26.0228,
       1e-4},
      {"H-H screened at 1 A", "DFS", {{"H", 1, 1, 1, origin, 1}, {"H", 1, 1, 1, at(1), 2}}, 627.016, 1e-3},
      {"H-H screened at 2 A", "DFS", {{"H", 1, 1, 1, origin, 1}, {"H", 1, 1, 1, at(2), 2}}, 685.092, 1e-3},
      {"H-C has no kappa term",
       "DFS",
       {{"H", 1, 0.1, 1.3, origin, 1}, {"C", 4, -0.1, 0.9, at(2), 2}},
       -0.1 * 0.1 * 1389.33 / (single("6.23934") / std::pow(2.0, single("7.11474")) + 2.0),
       1e-4},
      // The kappa correction carries the occupancy weights like the screened term: a quarter of all.
      {"kappa term weighted",
       "DFS",
       {{"H", 1, 0.1, 1.05, origin, 1, 0.5}, {"H", 1, 0.1, 1.05, at(2), 2}},
       7.0331 / 4,
       3e-5},
  };
  for (const Worked& c : cases) {
    Session s;
    model(100.0, c.atoms);
    EXPECT_NEAR(fast(c.d, c.d), c.expected, c.tolerance) << c.what;
  }
}

TEST(FastEnergy, KappaCorrectionTellsTheAtomsApart) {
  // H-H at 2.5 A: the correction is -0.167459 with the first atom in A, -0.169528 exchanged.
  Session s;
  const Atom one{"H", 1, -0.1, 1.1, origin, 1}, two{"H", 1, -0.15, 1.15, at(2.5), 2};
  model(100.0, {one, two});
  const double forward = fast("DFS", "DFS");
  Atom one_b = one, two_a = two;
  one_b.fragment = 2;
  two_a.fragment = 1;
  model(100.0, {one_b, two_a});
  const double exchanged = fast("DFS", "DFS");
  EXPECT_NEAR(forward - exchanged, -0.167459 + 0.169528, 2e-6);
}

TEST(FastEnergy, MixedTermsTakeTheChargeAndTheFitOfTheDeformedAtom) {
  // The deformed atom is B's for a neutral density in a deformation potential, A's the other way.
  // A neutral X with a deformed Y has one energy whichever side is the density.
  const double r = 2.3;
  struct Mixed {
    const char* what;
    const char* d;
    const char* p;
    Atom a, b;
    const std::array<const char*, 5>& coefficients;
    double q;
  };
  const Atom h_a{"H", 1, -0.2, 1, origin, 1}, o_b{"O", 6, 0.3, 1, at(r), 2};
  const Atom o_a{"O", 6, 0.3, 1, origin, 1}, h_b{"H", 1, -0.2, 1, at(r), 2};
  const Atom h1{"H", 1, 0.3, 1, origin, 1}, h2{"H", 1, -0.1, 1, at(r), 2};
  const std::vector<Mixed> cases = {
      {"neutral O, deformed H", "NEU", "DFS", o_a, h_b, dfs_neu_h_o, -0.2},
      {"neutral H, deformed O", "NEU", "DFS", h_a, o_b, neu_dfs_h_o, 0.3},
      {"deformed H, neutral O", "DFS", "NEU", h_a, o_b, dfs_neu_h_o, -0.2},
      {"deformed O, neutral H", "DFS", "NEU", o_a, h_b, neu_dfs_h_o, 0.3},
      {"H-H, deformed in B", "NEU", "DFS", h1, h2, dfs_neu_h_h, -0.1},
      {"H-H, deformed in A", "DFS", "NEU", h1, h2, neu_dfs_h_h, 0.3},
  };
  for (const Mixed& c : cases) {
    Session s;
    model(100.0, {c.a, c.b});
    EXPECT_NEAR(fast(c.d, c.p), -exponential_form(c.coefficients, r) * c.q, 1e-9) << c.what;
  }
}

TEST(FastEnergy, ImagesShortDistancesAndEmptyFragments) {
  Session s;
  // Two kept operations in each fragment, H-He unscreened: four image terms of 1389.33 q1 q2 / R.
  model(10.0, {{"H", 1, 0.5, 1, {0.5, 0.5, 0.5}, 1}, {"He", 2, -0.4, 1, {0.5, 0.5, 0.7}, 2}},
        {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}});
  double expected = 0.0;
  for (double r : {2.0, std::sqrt(104.0), std::sqrt(104.0), std::sqrt(204.0)})
    expected += single("1389.33") * 0.5 * -0.4 / r;
  EXPECT_NEAR(fast("DFS", "DFS"), expected, 1e-9);

  // Exactly 0.01 A apart contributes; 0.0099 A is reported and skipped.
  model(1.0, {{"H", 1, 1, 1, {0, 0, 0}, 1, 1, 1, "H1"}, {"He", 2, 1, 1, {0.01, 0, 0}, 2, 1, 1, "HE2"}});
  EXPECT_NEAR(fast("DFS", "DFS"), single("1389.33") / 0.01, 1e-6);
  EXPECT_EQ(s.console.output.find("small or zero distance"), std::string::npos);
  model(1.0, {{"H", 1, 1, 1, {0, 0, 0}, 1, 1, 1, "H1"}, {"He", 2, 1, 1, {0.0099, 0, 0}, 2, 1, 1, "HE2"}});
  EXPECT_EQ(fast("DFS", "DFS"), 0.0);
  EXPECT_NE(s.console.output.find("H1    55501" + std::string(14, ' ') + "HE2   55501\n"), std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find("0.00990 small or zero distance between two atoms in Eelec calculation"),
            std::string::npos);

  // One atom in both fragments: its self pair is one warning at 0.00000 and adds nothing.
  model(10.0, {{"H", 1, 0, 1, {0.5, 0.5, 0.5}, 3}});
  EXPECT_EQ(fast("NEU", "NEU", 7.0), 0.0);
  EXPECT_NE(s.console.output.find("0.00000 small or zero distance"), std::string::npos);

  // An empty fragment, or no kept operation: 0 for the served kinds.
  model(10.0, {{"H", 1, 0, 1, {0.5, 0.5, 0.5}, 1}, {"H", 1, 0, 1, {0.5, 0.5, 0.7}, 1}});
  EXPECT_EQ(fast("NEU", "DFS", 7.0), 0.0);
  model(10.0, {{"H", 1, 0, 1, {0.5, 0.5, 0.5}, 1}, {"H", 1, 0, 1, {0.5, 0.5, 0.7}, 2}}, {});
  EXPECT_EQ(fast("DFS", "NEU", 7.0), 0.0);
}

TEST(FastEnergy, OtherKindsKeepTheEnergyAndFillNothing) {
  Session s;
  model(100.0, {{"H", 1, 0.1, 1, origin, 1}, {"H", 1, 0.1, 1, at(2), 2}});
  for (const auto& [d, p] :
       std::vector<std::pair<const char*, const char*>>{{"TOT", "TOT"}, {"NEU", "DEF"}}) {
    EXPECT_EQ(fast(d, p, 7.0), 7.0) << d << " x " << p;
    for (const auto& t : fast_calc::state.tables)
      for (double v : t.values) ASSERT_EQ(v, 0.0);
  }
  // A deformation fill between two neutral ones changes nothing of the second.
  const double first = fast("NEU", "NEU");
  fast("DFS", "DFS");
  EXPECT_EQ(fast("NEU", "NEU"), first);
}

TEST(FastEnergy, ExponentialTermsEndWithTheFittedRange) {
  // K-K has a growing second exponential (D < 0): 3e8 kJ/mol at 200 A if summed there.
  Session s;
  model(1000.0, {{"K", 1, 0, 1, {0.1, 0.1, 0.1}, 1}, {"K", 1, 0, 1, {0.3, 0.1, 0.1}, 2}});
  EXPECT_EQ(fast("NEU", "NEU"), 0.0);
  const double limit = fast_calc::max_distance;
  const std::array<const char*, 5> h_h = {"757.964", "2.1025", "0.000595063", "0.257801", "1.20589"};
  for (double r : {limit - 0.25, limit + 0.25}) {
    model(100.0, {{"H", 1, 0, 1, origin, 1}, {"H", 1, 0, 1, at(r), 2}});
    EXPECT_EQ(fast("NEU", "NEU", 7.0), r < limit ? -exponential_form(h_h, r) : 0.0) << r;
    model(100.0, {{"H", 1, 0, 1, origin, 1}, {"O", 6, 0.3, 1, at(r), 2}});
    EXPECT_NEAR(fast("NEU", "DFS", 7.0), r < limit ? -exponential_form(neu_dfs_h_o, r) * 0.3 : 0.0, 1e-18)
        << r;
  }
}

TEST(FastEnergy, VanishingScreeningIsSkippedWithAWarning) {
  // K-K: a / R^b + R is negative below 1.22159 A.
  Session s;
  model(100.0, {{"K", 1, 0.5, 1, origin, 1, 1, 1, "K1"}, {"K", 1, 0.5, 1, at(1.0), 2, 1, 1, "K2"}});
  EXPECT_EQ(fast("DFS", "DFS", 7.0), 0.0);
  EXPECT_NE(s.console.output.find("K1    55501" + std::string(14, ' ') + "K2    55501\n"), std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find("1.00000 screened charge term undefined"), std::string::npos);
  model(100.0, {{"K", 1, 0.5, 1, origin, 1}, {"K", 1, 0.5, 1, at(2.0), 2}});
  const double denominator = single("-7.33628") / std::pow(2.0, single("8.95673")) + 2.0;
  EXPECT_NEAR(fast("DFS", "DFS"), 0.25 * single("1389.33") / denominator, 1e-9);
}

TEST(FastEnergy, AtomicNumbersWithoutTablesAreRefused) {
  Session s;
  // Xe is 54; a species name that is no element and no species gives -1.
  model(100.0, {{"H", 1, 0, 1, origin, 1}, {"Xe", 8, 0, 1, at(3), 2, 1, 1, "XE1"}});
  EXPECT_NE(energies::fast_energy_refusal(params::mol).find("atom XE1 of species Xe has atomic number 54"),
            std::string::npos);
  EXPECT_EQ(fast("NEU", "NEU", 7.0), 7.0);
  model(100.0, {{"Zz", 1, 0, 1, origin, 1, 1, 1, "Z1"}, {"H", 1, 0, 1, at(3), 2}});
  atomtypemodule::state.chemicallist[0].chemtype = "Yy  ";
  EXPECT_NE(energies::fast_energy_refusal(params::mol).find("atom Z1 of species Zz has atomic number -1"),
            std::string::npos);
  // Atoms outside both fragments do not matter; the pseudo-element Q has tables.
  model(100.0, {{"Q", 0, 0, 1, origin, 1}, {"H", 1, 0, 1, at(3), 2}, {"Xe", 8, 0, 1, at(6), 0}});
  EXPECT_EQ(energies::fast_energy_refusal(params::mol), "");
}

}  // namespace
