// Spherical-atom radial densities: the Slater-term tables of every species, their normalisation
// to the populations, and the loading of the shipped library through set_library.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "atomtypes/atomchem.hpp"
#include "atomtypes/set_library.hpp"
#include "atomtypes_fixture.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name

namespace {

using species_testing::SpeciesSession;
constexpr double a0 = 0.52917706;  // bohr radius in Angstrom, as the program takes it
constexpr double pi = 3.14159265358979323846;

// Computed in double because the arguments reach 30 here, far beyond 64-bit integers. Arguments 0
// and 1 give 1.
double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// 4 pi * integral of sum_k c_k r^n_k exp(-a_k r) r^2 dr, analytically.
double electrons(const std::vector<double>& c, const std::vector<int>& n, const std::vector<double>& a,
                 int terms) {
  double sum = 0.0;
  for (int k = 0; k < terms; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    // Each term integrates to c (n+2)! / a^(n+3). For hydrogen, c = 2.14806, n = 0 and a = 3.77945
    // give 0.079577, and 4 pi times that is one electron. Skipping zero coefficients also avoids
    // 0/0 should an unused entry have a zero exponent.
    if (c[uk] != 0.0) sum += c[uk] * factorial(n[uk] + 2) / std::pow(a[uk], n[uk] + 3);
  }
  return 4.0 * pi * sum;
}

// Core (or valence) electrons of species i over the four orbital types.
double species_electrons(int i, bool core) {
  // Core and valence share the powers and exponents of a row and differ only in their
  // coefficients. Species numbers start at 1, rows at 0, and NTM limits the sum to the terms in
  // use.
  double sum = 0.0;
  for (int t = 0; t < 4; ++t) {
    auto arrays = atomchem::type_arrays(t);
    const auto row = static_cast<std::size_t>(i - 1);
    sum += electrons(core ? arrays.COR_CN[row] : arrays.VAL_CN[row], arrays.NT[row], arrays.A[row],
                     arrays.NTM[row]);
  }
  return sum;
}

// Valence density of species i at r (Angstrom), summed over the four orbital types.
double valence_density(int i, double r) {
  double rho = 0.0;
  for (int t = 0; t < 4; ++t) {
    auto arrays = atomchem::type_arrays(t);
    const auto row = static_cast<std::size_t>(i - 1);
    for (int k = 0; k < arrays.NTM[row]; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      // At r = 0 std::pow(0, 0) is 1, so the terms of power 0 alone make up the density at the
      // nucleus.
      rho += arrays.VAL_CN[row][uk] * std::pow(r, arrays.NT[row][uk]) * std::exp(-arrays.A[row][uk] * r);
    }
  }
  return rho;
}

// The density is the square of the orbital, so the exponent doubles to 2 / a0 = 3.77945 and the
// power is 2(n - 1) = 0. The coefficient is then the cube of that exponent over 8 pi, 2.14806.
TEST(Rhowavef, HydrogenOneSIsTheTextbookDensity) {
  std::vector<int> n{1};
  std::vector<double> zeta{1.0}, coef{1.0}, exponent(1), term(1);
  std::vector<int> power(1);
  species::rhowavef(1, 1, 1.0, n, zeta, coef, exponent, power, term, "STAT");
  EXPECT_DOUBLE_EQ(exponent[0], 3.7794533270206387);
  EXPECT_EQ(power[0], 0);
  EXPECT_NEAR(term[0], 2.14806342502, 1e-10);
  for (double r : {0.0, 0.2, 0.53, 1.5}) {
    const double textbook = std::exp(-2.0 * r / a0) / (pi * a0 * a0 * a0);
    EXPECT_NEAR(term[0] * std::exp(-exponent[0] * r) / textbook, 1.0, 2e-9) << r;  // 4 pi as 12.5663706
  }
  // Both inputs are refilled so that the second call starts from the same values whatever the
  // first did to them. "ELEC" gives the radial form, 4 pi r² times the density: the power rises
  // from 0 to 2 and the coefficient is 12.5663706 * 2.14806 = 26.9934.
  zeta = {1.0};
  coef = {1.0};
  species::rhowavef(1, 1, 1.0, n, zeta, coef, exponent, power, term, "ELEC");
  EXPECT_EQ(power[0], 2);
  EXPECT_NEAR(term[0], 26.9933610711, 1e-9);
}

TEST(Rhowavef, LargePrincipalNumbersStayFinite) {
  // (2n)! of n = 15 is beyond a 64-bit integer; the orbital still integrates to its population.
  std::vector<int> n{15, 14};
  std::vector<double> zeta{6.0, 4.0}, coef{0.6, 0.5};
  // Two functions give three products: (1,1), (1,2) and (2,2).
  std::vector<double> exponent(3), term(3);
  std::vector<int> power(3);
  species::rhowavef(2, 3, 3.0, n, zeta, coef, exponent, power, term, "STAT");
  // The factor replaces the exact 4 pi by the rounded 12.5663706. Without it the result would be
  // off by about 3e-9, far outside the tolerance of 1e-12.
  EXPECT_NEAR(electrons(term, power, exponent, 3) * 12.5663706 / (4.0 * pi), 3.0, 1e-12);
}

// The outputs start from marker values, so an unchanged 5.0 shows that nothing was written for n =
// 0. The second call has a valid n but an all-zero orbital, which cannot be scaled to a population
// and must end the run.
TEST(Rhowavef, PrincipalNumberBelowOneLeavesTheTermsAlone) {
  std::vector<int> n{0};
  std::vector<double> zeta{1.0}, coef{1.0}, exponent{7.0}, term{5.0};
  std::vector<int> power{3};
  species::rhowavef(1, 1, 1.0, n, zeta, coef, exponent, power, term, "STAT");
  EXPECT_EQ(term[0], 5.0);
  EXPECT_EQ(zeta[0], 1.0);
  std::vector<int> one{1};
  std::vector<double> zero{0.0};
  EXPECT_THROW(species::rhowavef(1, 1, 1.0, one, zeta, zero, exponent, power, term, "STAT"), shell::RunEnd);
}

// A model of the given species loaded from the shipped library.
void load_library(SpeciesSession& s, std::initializer_list<const char*> names) {
  // The order matters: the model names the species, the two paths must be set before set_library
  // reads them, and chempops builds its term tables from what was loaded.
  s.model(names);
  library_files::state.tablfile_name = QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab";
  library_files::state.wavefile_name = QUBREX_SOURCE_DIR "/LibKelpo/WAVEF";
  species::set_library();
  species::chempops();
}

TEST(Chempops, CarbonTermsFollowThePairOrderAndIntegrateToThePopulations) {
  SpeciesSession s;
  load_library(s, {"C", "H"});
  const auto& t = atomchem::state;
  // Pairs (i,j) with j >= i are stored row by row: six s functions give 6 * 7 / 2 = 21 terms and
  // four p functions give 10. The first row fills indices 0 to 5, so (2,2) is at 6 and (3,3) at
  // 11. Each power is n_i + n_j - 2, hence 0, 1 and 2.
  EXPECT_EQ(t.NTMS[0], 21);
  EXPECT_EQ(t.NTMP[0], 10);
  EXPECT_EQ(t.NTMD[0], 0);
  EXPECT_EQ(t.NTS[0][0], 0);   // (1,1)
  EXPECT_EQ(t.NTS[0][1], 0);   // (1,2)
  EXPECT_EQ(t.NTS[0][6], 0);   // (2,2): functions 1 and 2 have n = 1
  EXPECT_EQ(t.NTS[0][7], 1);   // (2,3)
  EXPECT_EQ(t.NTS[0][11], 2);  // (3,3)
  EXPECT_EQ(t.NTS[0][20], 2);  // (6,6)
  // A product's exponent is the sum of the two orbital exponents, each converted from bohr^-1 to
  // Angstrom^-1 by 1 / a0.
  EXPECT_DOUBLE_EQ(t.AS[0][1], 1.8897266635103194 * 5.43599 + 1.8897266635103194 * 9.48256);
  EXPECT_NEAR(species_electrons(1, true), 2.0, 1e-8);
  // The valence density is scaled to one electron, not to carbon's four; the core keeps its full
  // two.
  EXPECT_NEAR(species_electrons(1, false), 1.0, 1e-8);
  for (double c : t.COR_CNS[1]) EXPECT_EQ(c, 0.0);  // hydrogen has no core
  EXPECT_NEAR(species_electrons(2, false), 1.0, 1e-8);
  // the 2s and 2p orbitals carry half an electron each
  EXPECT_NEAR(electrons(t.VAL_CNS[0], t.NTS[0], t.AS[0], 21), 0.5, 1e-8);
  // the species table itself is untouched (exponents in bohr^-1)
  EXPECT_EQ(atomtypemodule::state.chemicallist[0].zeta_s[0], 5.43599);
}

// The names are read here independently of the loader, then loaded in groups of at most 20, each
// in a fresh session. The 68 species make three full groups and a last one of 8, which std::min
// clips.
TEST(Chempops, EverySpeciesOfTheShippedLibraryIntegratesToItsPopulations) {
  // the species of the library, read from its CHEM lines
  std::vector<std::string> names;
  {
    std::ifstream in(QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("CHEM ", 0) == 0) names.push_back(line.substr(5));
  }
  ASSERT_EQ(names.size(), 68u);
  for (std::size_t first = 0; first < names.size(); first += 20) {
    SpeciesSession s;
    s.model({});
    std::vector<std::string> group(names.begin() + static_cast<long>(first),
                                   names.begin() + static_cast<long>(std::min(first + 20, names.size())));
    auto& table = atomtypemodule::state;
    // The species table is filled by hand in place of the model's atoms, so its count and its
    // array must be set before set_library looks for the names.
    table.nchemlist = static_cast<int>(group.size());
    atomchemtype::create_chem_array(table.nchemlist, table.chemicallist);
    for (std::size_t i = 0; i < group.size(); ++i)
      table.chemicallist[i].chemtype = atomtypemodule::chemtype4(group[i]);
    params::mol.atom.assign(1, {});
    params::mol.atom[0].level = 7;
    library_files::state.tablfile_name = QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab";
    library_files::state.wavefile_name = QUBREX_SOURCE_DIR "/LibKelpo/WAVEF";
    species::set_library();
    species::chempops();
    for (int i = 1; i <= table.nchemlist; ++i) {
      const auto& specy = table.chemicallist[static_cast<std::size_t>(i - 1)];
      const double core = atomchemtype::get_pop_cor_1(i, filemodule::Stream::report, table.chemicallist);
      const double valence = atomchemtype::get_pop_val_1(i, filemodule::Stream::report, table.chemicallist);
      // The core tolerance is relative: 10 electrons may be off by 0.003, while an empty core must
      // integrate to exactly zero. The valence target is one electron, or none for a species
      // without valence population.
      EXPECT_NEAR(species_electrons(i, true), core, 3e-4 * core) << specy.chemtype;
      EXPECT_NEAR(species_electrons(i, false), valence > 0 ? 1.0 : 0.0, 3e-4) << specy.chemtype;
      EXPECT_EQ(specy.nval, valence) << specy.chemtype;
      for (int l = 0; l < 7; ++l) EXPECT_GT(specy.alpha[static_cast<std::size_t>(l)], 0.0) << specy.chemtype;
    }
  }
}

TEST(Chempops, AClementiBlockAndTheSameDataInTheRelativisticLayoutGiveOneDensity) {
  // Each row here is n, the exponent, then one coefficient per orbital. The relativistic rows hold
  // a coefficient and exponent pair for each orbital, so the 1s and 2s columns there repeat the
  // same exponent.
  const char* const clementi =
      "ATOM O s 1s 2s\n0 6 2\n"
      "1 7.61413 0.94516 -0.22157\n1 13.7574 0.03391 -0.00476\n2 1.69824 -0.00034 0.34844\n"
      "2 2.48022 0.00241 0.60807\n2 4.31196 -0.00486 0.25365\n2 5.86596 0.03681 -0.19183\n"
      "ATOM O p 2p\n1 4 1\n2 1.14394 0.16922\n2 1.8173 0.57974\n2 3.44988 0.32352\n2 7.56484 0.0166\n";
  const char* const relativistic =
      "ATOM O s 1s 2s\n0 6 2\n"
      "1 0.94516 7.61413 -0.22157 7.61413\n1 0.03391 13.7574 -0.00476 13.7574\n"
      "2 -0.00034 1.69824 0.34844 1.69824\n2 0.00241 2.48022 0.60807 2.48022\n"
      "2 -0.00486 4.31196 0.25365 4.31196\n2 0.03681 5.86596 -0.19183 5.86596\n"
      "ATOM O p 2p\n1 4 1\n2 0.16922 1.14394\n2 0.57974 1.8173\n2 0.32352 3.44988\n2 0.0166 7.56484\n";
  std::vector<double> densities[2];
  int which = 0;
  for (const auto& [name, text] :
       {std::pair{"cr.wfn", clementi}, std::pair{"Su_Coppens.wfn", relativistic}}) {
    // A new session per layout keeps the tables of the first pass out of the second; only the
    // sampled densities outlive it.
    SpeciesSession s;
    s.model({"O"});
    s.write_file(name, text);
    library_files::state.tablfile_name = "none.tab";  // built-in oxygen populations
    library_files::state.wavefile_name = name;
    species::set_library();
    species::chempops();
    EXPECT_NEAR(species_electrons(1, true), 2.0, 1e-4);
    // The samples run from the nucleus to the tail, and the ratios compared below make the
    // tolerance relative, so the small values at 2 Angstrom count as much as the large ones.
    for (double r : {0.0, 0.05, 0.2, 0.5, 1.0, 2.0}) densities[which].push_back(valence_density(1, r));
    ++which;
  }
  for (std::size_t k = 0; k < densities[0].size(); ++k)
    EXPECT_NEAR(densities[1][k] / densities[0][k], 1.0, 1e-6) << k;
}

TEST(Chempops, ASpeciesWithoutValenceElectronsHasAZeroValenceDensity) {
  SpeciesSession s;
  s.open_reports();
  load_library(s, {"Na+", "Cl-"});
  EXPECT_EQ(species_electrons(1, false), 0.0);
  EXPECT_NEAR(species_electrons(1, true), 10.0, 3e-3);
  EXPECT_NEAR(species_electrons(2, false), 1.0, 3e-4);
  // Scaling to one electron would divide by a zero population for Na+, so the coefficients are
  // checked for NaN as well as the integral for zero.
  for (double c : atomchem::state.VAL_CNS[0]) EXPECT_FALSE(std::isnan(c));
  // an atom of that species carrying a valence population cannot be modelled
  params::mol.atom[0].name = "NA1  ";
  params::mol.atom[0].pop[0] = 0.2;
  EXPECT_THROW(species::chempops(), shell::RunEnd);
  EXPECT_NE(s.console.output.find("atom NA1 of chemical species Na+ has the valence population Pval = 0.2"),
            std::string::npos)
      << s.console.output;
}

TEST(SetLibrary, EachCallReadsTheFilesAgain) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C"}, 2);
  s.tables("CHEM C\nCORE WAVE 1s2\nVALE 4 WAVE 2s2 2p2\nMONO SLAT 2 3.0\nDIPO SLAT 2 3.0\nSTOP\n");
  library_files::state.wavefile_name = QUBREX_SOURCE_DIR "/LibKelpo/WAVEF";
  species::set_library();
  EXPECT_EQ(s.specy(1).nsto[1], 4);
  // The second table moves one electron from 2p to 3d and changes the dipole's n from 2 to 3. The
  // run must end at the missing d block, yet the species already holds the new table's values,
  // which shows that the file was read again.
  s.tables("CHEM C\nCORE WAVE 1s2\nVALE 4 WAVE 2s2 2p1 3d1\nMONO SLAT 2 3.0\nDIPO SLAT 3 2.5\nSTOP\n");
  EXPECT_THROW(species::set_library(), shell::RunEnd);  // the library has no d block for carbon
  EXPECT_EQ(s.specy(1).pop[2][2], 1.0);
  EXPECT_EQ(s.specy(1).nl[1], 3);
  const std::string check = s.check();
  // the print-out after the Slater step of the first call has no populations, that of the second has
  const auto first = check.find(" Multipoles Slater definition");
  EXPECT_NE(check.find("tabl file :  kelpo.tab"), std::string::npos);
  // Only the text before the first Slater heading is searched, since populations do appear later
  // in the same log.
  EXPECT_EQ(check.substr(0, first).find("----> "), std::string::npos);
  const auto second_call = check.find(" Entering readatomtype", first);
  ASSERT_NE(second_call, std::string::npos);
  // The 2.0 electrons are those of the first table's 2p2; the second gives 2p only one. The search
  // starts at the second call's entry line so that output of the first cannot match.
  EXPECT_NE(check.find("    2p ---->       2.0    e        VAL", second_call), std::string::npos);
}

// The message is checked along with the exception, so that a stop for another reason, such as an
// unreadable file, does not pass as the refusal of an empty species list.
TEST(SetLibrary, AnEmptyTableStopsTheRun) {
  SpeciesSession s;
  s.model({});
  EXPECT_THROW(species::set_library(), shell::RunEnd);
  EXPECT_NE(s.console.output.find(" No. of chemical species is invalid in readatomtype:"), std::string::npos);
}

}  // namespace
