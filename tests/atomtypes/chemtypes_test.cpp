// The species table: creation, orbital arrays, population sums, atomic numbers, Slater
// normalisation and the print-outs.
#include <gtest/gtest.h>

#include <cmath>

#include "atomtypes/chemtypes.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using atomchemtype::Table;
using testing_support::Session;

// Opens the report and check streams on files in the session's own directory, because the table
// routines send their warnings and print-outs there. A test that wants to read that text calls
// close_and_read afterwards.
void open_reports(Session& s) {
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
}

// Both streams are closed before the file is read, so that text still held in their buffers
// reaches the disk. A test therefore calls this once, after its last routine that prints.
std::string close_and_read(Session& s, filemodule::Stream which) {
  filemodule::state.report.close();
  filemodule::state.check.close();
  return Session::read_file(s.dir / (which == filemodule::Stream::report ? "qubrex.out" : "qubrex.check"));
}

// A table holding the given species names, as the parameters-file reader leaves it.
void make_table(std::initializer_list<const char*> names) {
  // The table is the global one, which lookups by name such as species::get_nelec consult without
  // being handed a table. nchemlist and the size of the array are set together and must agree.
  auto& state = atomtypemodule::state;
  state.nchemlist = static_cast<int>(names.size());
  atomchemtype::create_chem_array(state.nchemlist, state.chemicallist);
  int i = 0;
  for (const char* name : names)
    state.chemicallist[static_cast<std::size_t>(i++)].chemtype = atomtypemodule::chemtype4(name);
}

// The shell counts from 1 and the array from 0, so o = 1 with shell 2 is the 2p population, stored
// in pop[1][1]. A flag other than c, v or m, such as a blank, stores the population without
// assigning it to core, valence or monopole.
void set_pop(atomtypemodule::chemspecies& sp, int o, int shell, double value, char flag) {
  sp.pop[o][shell - 1] = value;
  if (flag == 'c') sp.flag_cor[o][shell - 1] = 1;
  if (flag == 'v') sp.flag_val[o][shell - 1] = 1;
  if (flag == 'm') sp.flag_mon[o][shell - 1] = 1;
}

// A record that creation left: nothing of what a species read before it held (its name, counts,
// populations, radial functions), and no wave-function array still holding memory, which a record
// merely emptied in place would keep.
void expect_new_record(const atomtypemodule::chemspecies& sp, std::size_t i) {
  // Comparing with a default-constructed record instead of literal values keeps this check right
  // when the defaults of the record change.
  const atomtypemodule::chemspecies fresh;
  EXPECT_EQ(sp.chemtype, fresh.chemtype) << i;
  EXPECT_EQ(sp.nval, fresh.nval) << i;
  EXPECT_EQ(sp.pop, fresh.pop) << i;
  EXPECT_EQ(sp.flag_val, fresh.flag_val) << i;
  EXPECT_EQ(sp.norb, fresh.norb) << i;
  EXPECT_EQ(sp.nsto, fresh.nsto) << i;
  EXPECT_EQ(sp.alpha, fresh.alpha) << i;
  EXPECT_EQ(sp.coef_norm, fresh.coef_norm) << i;
  // orbital_arrays takes the orbital type from 0 to 3, while initialize_specy_wavefpart takes it
  // from 1 to 4.
  for (int o = 0; o < 4; ++o) {
    const auto arrays = atomtypemodule::orbital_arrays(sp, o);
    EXPECT_EQ(arrays.n.capacity(), 0u) << i << " " << o;
    EXPECT_EQ(arrays.zeta.capacity(), 0u) << i << " " << o;
    EXPECT_EQ(arrays.coef.capacity(), 0u) << i << " " << o;
  }
}

// Fills records, recreates the table at other sizes and checks that nothing survives. The sizes go
// 2, 3, 1, 0 and -3, so growing, shrinking and emptying are each covered.
TEST(ChemArray, CreateGivesInitialRecordsAndReleasesOldArrays) {
  Table chem;
  atomchemtype::create_chem_array(2, chem);
  ASSERT_EQ(chem.size(), 2u);
  // Species read into both records: names, populations, a radial function and wave functions.
  for (std::size_t i = 0; i < chem.size(); ++i) {
    // Every field that expect_new_record compares gets a value unlike its default here, either
    // directly or through the wave-function call below; a field left alone would pass the later
    // check without proving anything.
    chem[i].chemtype = i == 0 ? "C   " : "O   ";
    chem[i].nval = 4.0 + i;
    chem[i].pop[1][1] = 2.0;
    chem[i].flag_val[1][1] = 1;
    chem[i].alpha[2] = 3.5;
    chem[i].coef_norm[2] = 40.0;
    // The arguments after the record are the number of functions, the number of orbitals and the
    // orbital type. The coefficients are therefore indexed by orbital first and function second.
    for (int o = 1; o <= 4; ++o) atomchemtype::initialize_specy_wavefpart(chem[i], 6, 2, o);
  }
  EXPECT_EQ(chem[1].coef_f.size(), 2u);  // the counts asked: 2 orbitals of 6 functions
  EXPECT_EQ(chem[1].coef_f[1].size(), 6u);
  EXPECT_EQ(chem[1].zeta_d.size(), 6u);

  // A larger table, then a smaller one: the size asked, every record new.
  for (int n : {3, 1}) {
    atomchemtype::create_chem_array(n, chem);
    ASSERT_EQ(chem.size(), static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < chem.size(); ++i) expect_new_record(chem[i], i);
    // Fills a record again, so that the next creation, of 1 record and then of 0, has allocated
    // arrays to release.
    for (int o = 1; o <= 4; ++o) atomchemtype::initialize_specy_wavefpart(chem[0], 6, 2, o);
  }
  // No species: an empty table (the old records released).
  atomchemtype::create_chem_array(0, chem);
  EXPECT_TRUE(chem.empty());
  // A negative count acts as zero. Converted straight to an unsigned size it would ask for an
  // enormous table.
  atomchemtype::create_chem_array(-3, chem);
  EXPECT_TRUE(chem.empty());
}

TEST(ChemArray, OrbitalTypeWithAZeroCountRecordsCountsOnly) {
  Session s;
  Table chem;
  atomchemtype::create_chem_array(1, chem);
  // Three orbitals of no functions for type 2, the p orbitals: both counts are recorded at index
  // 1, and no array is allocated.
  atomchemtype::initialize_specy_wavefpart(chem[0], 0, 3, 2);
  EXPECT_EQ(chem[0].norb[1], 3);
  EXPECT_EQ(chem[0].nsto[1], 0);
  EXPECT_TRUE(chem[0].n_p.empty());
  // The orbital type is out of range in both of these calls. With a zero count the call returns
  // quietly, but with functions to store, as in the next call, it ends the run.
  atomchemtype::initialize_specy_wavefpart(chem[0], 0, 3, 9);  // nothing stored, no error
  EXPECT_THROW(atomchemtype::initialize_specy_wavefpart(chem[0], 2, 1, 5), shell::RunEnd);
}

TEST(ChemArray, PopulationSumsSplitCoreValenceAndMonopole) {
  Session s;
  open_reports(s);
  // Two species are enough to make index 3 the first one past the end, which the warning below
  // reports together with the table size.
  make_table({"C", "Na+"});
  auto& chem = atomtypemodule::state.chemicallist;
  set_pop(chem[0], 0, 1, 2, 'c');
  set_pop(chem[0], 0, 2, 2, 'v');
  set_pop(chem[0], 1, 2, 2, 'v');
  set_pop(chem[0], 2, 3, 0.5, 'm');
  chem[0].nval = 4;
  using filemodule::Stream;
  // The total is 2 + 2 + 2 + 0.5 = 6.5. The 0.5 flagged as monopole enters this sum but neither
  // the valence sum (2 + 2) nor the core sum (2).
  EXPECT_EQ(atomchemtype::get_pop_tot_1(1, Stream::report, chem), 6.5);
  EXPECT_EQ(atomchemtype::get_pop_val_1(1, Stream::report, chem), 4.0);
  EXPECT_EQ(atomchemtype::get_pop_cor_1(1, Stream::report, chem), 2.0);
  EXPECT_EQ(atomchemtype::get_pop_nval_1(1, Stream::report, chem), 4.0);
  EXPECT_EQ(atomchemtype::get_pop_val_2("C", Stream::report, chem), 4.0);
  // Species are numbered from 1, so both 3 and 0 are out of range. The functions warn and return 0
  // instead of ending the run, so a caller cannot tell a bad index from a species without
  // electrons by the value alone.
  EXPECT_EQ(atomchemtype::get_pop_tot_1(3, Stream::report, chem), 0.0);
  EXPECT_EQ(atomchemtype::get_pop_nval_1(0, Stream::report, chem), 0.0);
  // Names are matched with their case, so c does not find C.
  EXPECT_EQ(atomchemtype::get_pop_cor_2("c", Stream::report, chem), 0.0);
  const std::string report = close_and_read(s, Stream::report);
  EXPECT_NE(report.find(" Warning there is no atom at the place 3 there is only  2 differents atoms "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("there are only"), std::string::npos);
  EXPECT_NE(report.find(" Warning the atom c    was not found in the array "), std::string::npos);
}

TEST(ChemArray, AtomicNumberOfChemicalTypes) {
  Session s;
  make_table({"C5", "H_w", "CL", "X1"});
  auto& chem = atomtypemodule::state.chemicallist;
  set_pop(chem[0], 0, 1, 2, 'c');
  set_pop(chem[0], 0, 2, 2, 'v');
  set_pop(chem[0], 1, 2, 1.9999, 'v');  // 5.9999 electrons: truncated to 5
  set_pop(chem[1], 0, 1, 1, 'v');
  set_pop(chem[2], 0, 1, 17, 'c');
  // A species in the table gets its number from its populations: C5 gives 5, although its symbol
  // alone would give 6. Names outside the table, such as Ca2+ or N3, are read by symbol. X1 is in
  // the table without electrons and gives 0, while Zz9 is in neither place and gives -1.
  const struct {
    const char* type;
    int z;
  } cases[] = {{"C", 6},   {"Ca2+", 20}, {"O2-", 8}, {"N3", 7},  {"C5", 5},   {"Cl", 17}, {"CL", 17},
               {"H_w", 1}, {"Q1", 0},    {"D", 1},   {"D1", -1}, {"Zz9", -1}, {" C", 6},  {"X1", 0}};
  for (const auto& c : cases) EXPECT_EQ(atomchemtype::get_z_atomic_1(c.type), c.z) << c.type;
  EXPECT_EQ(atomchemtype::get_z_atomic_2(1, chem), 5);
  EXPECT_EQ(species::get_nelec("C5"), 5);
  // The records are still in the array, but the lookup goes by nchemlist, so a count of zero hides
  // them and the name is reported as unknown.
  atomtypemodule::state.nchemlist = 0;
  EXPECT_EQ(species::get_nelec("C5"), -1);
}

// integral of R(r) r^2 dr by Simpson's rule, R = c r^n exp(-a r).
double radial_norm(double c, int n, double a) {
  // Simpson's rule needs an even number of intervals.
  const int steps = 20000;
  // At this radius the exponential has fallen to exp(-60), about 1e-26, so for the powers used
  // here the part cut off is far below the 1e-9 tolerance.
  const double rmax = 60.0 / a;
  const double h = rmax / steps;
  double sum = 0.0;
  for (int k = 0; k <= steps; ++k) {
    const double r = k * h;
    const double f = c * std::pow(r, n + 2) * std::exp(-a * r);
    // The weights run 1, 4, 2, 4, ..., 4, 1; the end points count once.
    sum += f * (k == 0 || k == steps ? 1 : (k % 2 ? 4 : 2));
  }
  return sum * h / 3.0;
}

TEST(SlaterCoef, NormalisesEveryLevelForAnyExponent) {
  Session s;
  make_table({"C", "H"});
  auto& chem = atomtypemodule::state.chemicallist;
  chem[0].alpha.fill(3.0 * species::bohr_to_angstrom_inv);
  chem[0].nl = {2, 2, 2, 3, 4, 4, 4};
  atomchemtype::set_slater_coef_2(chem);
  // For power n the factor is alpha^(n+3) / (n+2)!. Here alpha is about 5.669 and n is 2, which
  // gives 5.669^5 / 24, about 244.0.
  EXPECT_NEAR(chem[0].coef_norm[0], 244.0000898789773, 1e-10);
  // the same normalisation holds for an exponent scaled by any kappa, and for power 0 (hydrogen)
  for (double kappa : {0.7, 1.0, 1.13, 2.5}) {
    for (int power : {0, 1, 2, 4, 6, 8}) {
      chem[1].alpha.fill(2.26 * species::bohr_to_angstrom_inv * kappa);
      chem[1].nl.fill(power);
      // The second argument is the species number counted from 1, so 2 selects chem[1].
      atomchemtype::set_slater_coef_1(chem, 2);
      EXPECT_NEAR(radial_norm(chem[1].coef_norm[0], power, chem[1].alpha[0]), 1.0, 1e-9)
          << "kappa " << kappa << " power " << power;
    }
  }
  // Mixed powers show that each level uses its own: level 4 has power 0, so its factor is alpha^3
  // / 2!. The exponents are those left by the last pass of the loop.
  chem[1].nl = {1, 1, 2, 0, 0, 0, 0};
  atomchemtype::set_slater_coef_1(chem, 2);
  EXPECT_DOUBLE_EQ(chem[1].coef_norm[3], std::pow(chem[1].alpha[3], 3) / 2.0);
}

TEST(WriteSpecy, PrintsPopulationsOrbitalsAndSlaterTable) {
  Session s;
  open_reports(s);
  make_table({"O", "Zn"});
  auto& chem = atomtypemodule::state.chemicallist;
  set_pop(chem[0], 0, 1, 2, 'c');
  set_pop(chem[0], 1, 2, 4, 'v');
  // The blank flag leaves the 3d population unassigned, which is what brings out the COR/VAL
  // warning checked below.
  set_pop(chem[0], 2, 3, 1, ' ');
  chem[0].nval = 6;
  // Two functions and one p orbital. The call must come before the assignments below, since it
  // creates the row coef_p[0] and records the counts that the print-out states.
  atomchemtype::initialize_specy_wavefpart(chem[0], 2, 1, 2);
  chem[0].n_p = {2, 3};
  chem[0].zeta_p = {1.5, 3.25};
  chem[0].coef_p[0] = {0.75, -0.125};
  chem[0].alpha.fill(4.5);
  chem[0].nl = {2, 2, 2, 3, 4, 4, 4};
  atomchemtype::write_specy(1, filemodule::Stream::check, chem);
  // Species 2 has no populations or orbitals set; only its Slater table is printed, to show that
  // this part also works by itself.
  atomchemtype::write_specy_slater(2, filemodule::Stream::check, chem);
  const std::string text = close_and_read(s, filemodule::Stream::check);
  EXPECT_NE(text.find(" Atom Type : O   \n"), std::string::npos) << text;
  EXPECT_NE(text.find("    1s ---->       2.0    e        COR\n"), std::string::npos);
  EXPECT_NE(text.find("    2p ---->       4.0    e        VAL\n"), std::string::npos);
  EXPECT_NE(text.find(" WARNING no attribution of COR/VAL for the population 3d\n"), std::string::npos);
  EXPECT_NE(text.find("  0 orbital s   1 orbital p   0 orbital d   0 orbital f \n"), std::string::npos);
  EXPECT_NE(text.find(" Number of valence electron :   6.0\n"), std::string::npos);
  EXPECT_NE(text.find("---------------------------------------\n\n Orbitals p \n N,  Zeta,  Coef *   1\n"
                      "  2  1.50000  0.75000\n  3  3.25000 -0.12500\n"),
            std::string::npos);
  EXPECT_NE(text.find(" alpha      4.5000    4.5000"), std::string::npos);
  EXPECT_NE(text.find(" Nl             2         2         2         3         4"), std::string::npos);
  EXPECT_NE(text.find("end write species O   \n"), std::string::npos);
  // the formula and notice lines belong to species 1 only
  EXPECT_EQ(text.find("Normalization_coef"), text.rfind("Normalization_coef"));
  EXPECT_NE(text.find(" Multipoles Slater definition of chemical species: Zn  "), std::string::npos);
  EXPECT_NE(text.find("   0.1   0.2   0.3"), std::string::npos);
}

}  // namespace
