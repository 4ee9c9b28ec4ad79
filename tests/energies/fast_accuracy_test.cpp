// The fast method against the program's exact pairwise energy: dimers (two atoms in a large P1
// cell) of H, C, N, O and S, for every kind pair the fast method serves, each pair integrated on its
// spherical grid (SP).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>  // for snprintf
#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

struct Element {
  const char* symbol;
  double nval;  // valence electrons of the neutral species in the shipped tables
};

// Two atoms on the z axis of a 40 A cube, kappa' = 1 (the fits know no kappa outside the
// hydrogen pairs of the deformation term); the first carries q = -0.2, the second q = +0.3.
std::string dimer(const Element& a, const Element& b, double r) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "! dimer\nSC     1  1.000000\nFM   0.0\nUO   0.0\nSO   0.0 0.0\nEX   0.0\n"
                "CELL 40.0 40.0 40.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n  1.00  1.00\n"
                "  1.00  1.00\nATOMS 2\n"
                "ATOM  1  %s1   MOL  1  0.500000  0.500000  0.500000  1.0  1  %s\n  ZX %s2 %s2 MON K1\n"
                "UISO 0.020\n  %.4f  0.00\n"
                "ATOM  2  %s2   MOL  2  0.500000  0.500000  %.8f  1.0  1  %s\n  ZX %s1 %s1 MON K2\n"
                "UISO 0.020\n  %.4f  0.00\n",
                a.symbol, a.symbol, b.symbol, b.symbol, a.nval - 0.2, b.symbol, 0.5 + r / 40.0, b.symbol,
                a.symbol, a.symbol, b.nval + 0.3);
  return text;
}

// The kinds the fast method serves, each as an ENER energy kind with one run.
const std::vector<std::string> kinds = {"NEU", "DFS", "NDS", "DSN"};

// SP then FA for each kind: the eight energies of the report, in that order.
std::vector<double> sp_and_fa(const std::string& par) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("model.par", par);
  std::string commands = "model.par\n";
  for (const auto& kind : kinds)
    for (const char* type : {"SP", "FA"})
      commands += "ENER\n" + kind + "\nZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n" + type + "\n";
  s.write_file("run.inp", commands + "STOP\n");
  EXPECT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  std::vector<double> e;
  for (auto at = report.find(" The ENERGY DENS_"); at != std::string::npos;
       at = report.find(" The ENERGY DENS_", at + 1)) {
    const auto v = report.find(" is :", at) + 5;
    e.push_back(std::stod(report.substr(v, 19)));
  }
  return e;
}

struct Pair {
  Element a, b;
  double closest;                            // Angstrom: the contact range of the pair
  std::vector<std::string> checked = kinds;  // the kinds whose coefficients are the published ones
};

// Tolerance: 10 % of the exact energy plus 0.01 kJ/mol from the contact distance to 10 A. The
// published coefficients meet it with a margin of about two: their worst cases are the mixed terms
// of the heavy pairs at 3-4 A (O-O, DFS x NEU at 3 A: 0.0407 exact, 0.0325 fast) and C-O NEU at 4 A
// (0.100 exact, 0.109 fast); the fitted ones stay within 8 % plus 0.005 kJ/mol.
void expect_fast_meets_exact(const Pair& pair) {
  const double relative = 0.10, absolute = 0.01;
  for (double r : {pair.closest, 3.5, 4.0, 6.0, 10.0}) {
    const auto e = sp_and_fa(dimer(pair.a, pair.b, r));
    ASSERT_EQ(e.size(), 2 * kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (std::find(pair.checked.begin(), pair.checked.end(), kinds[k]) == pair.checked.end()) continue;
      const double sp = e[2 * k], fa = e[2 * k + 1];
      EXPECT_NEAR(fa, sp, relative * std::abs(sp) + absolute)
          << pair.a.symbol << "-" << pair.b.symbol << " at " << r << " A, " << kinds[k];
    }
  }
}

TEST(FastAccuracy, DimersAgreeWithTheExactPairIntegrals) {
  const Element h{"H", 1}, c{"C", 4}, n{"N", 5}, o{"O", 6}, sulfur{"S", 6};
  // The pairs whose coefficients are the published ones in every group, each atom in turn in A.
  const std::vector<Pair> pairs = {{h, h, 2.5},
                                   {h, c, 2.5},
                                   {c, h, 2.5},
                                   {h, n, 2.5},
                                   {n, h, 2.5},
                                   {h, o, 2.5},
                                   {o, h, 2.5},
                                   {c, c, 3.0},
                                   {c, o, 3.0},
                                   {o, c, 3.0},
                                   {n, n, 3.0},
                                   {o, o, 3.0},
                                   {sulfur, sulfur, 3.0, {"NEU", "DFS", "DSN"}}};
  for (const Pair& pair : pairs) expect_fast_meets_exact(pair);
}

// The coefficients file says in its first line whether it is still the provisional one (stated rows
// and copies of them), on which only the stated pairs can be held to the exact energies.
bool provisional_coefficients() {
  const std::string text =
      Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "src/fasttables/fast_coefficients.dat");
  return text.substr(0, text.find('\n')).find("PROVISIONAL") != std::string::npos;
}

// The fitted pairs of sulfur and iron, one case each (each pair's exact integrals take a second or
// so of processor time).
class FittedPairs : public testing::TestWithParam<Pair> {};

TEST_P(FittedPairs, AgreeWithTheExactPairIntegrals) {
  if (provisional_coefficients()) GTEST_SKIP() << "the coefficients file is the provisional one";
  expect_fast_meets_exact(GetParam());
}

std::vector<Pair> fitted_pairs() {
  const Element h{"H", 1}, c{"C", 4}, n{"N", 5}, o{"O", 6}, sulfur{"S", 6}, fe{"Fe", 8};
  return {{sulfur, h, 2.5},      {h, sulfur, 2.5},  {sulfur, c, 3.0}, {n, sulfur, 3.0}, {sulfur, o, 3.0},
          {sulfur, sulfur, 3.0}, {fe, h, 2.5},      {h, fe, 2.5},     {c, fe, 3.0},     {fe, n, 3.0},
          {fe, o, 3.0},          {fe, sulfur, 3.0}, {fe, fe, 3.0}};
}

INSTANTIATE_TEST_SUITE_P(SulfurAndIron, FittedPairs, testing::ValuesIn(fitted_pairs()),
                         [](const testing::TestParamInfo<Pair>& info) {
                           return std::string(info.param.a.symbol) + "_" + info.param.b.symbol;
                         });

}  // namespace
