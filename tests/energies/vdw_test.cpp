// Van der Waals energies: the coefficients file readers, the three forms chosen by the file's name,
// the worked values of each form, and dimers against direct sums written here.
#include <gtest/gtest.h>
#include <sys/stat.h>  // for mkfifo

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "energies/vdw_energy.hpp"
#include "energies/vdwaals.hpp"
#include "model/params.hpp"
#include "selection/selection_fixture.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for vdwfile_name
#include "support/text_count.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::SelectionSession;

using testing_support::count;

TEST(VdwCoefficients, PairLinesWithTwoOrThreeCoefficients) {
  SelectionSession s;
  std::istringstream file(
      "! pair lines\n"
      "\n"
      "C H 12.5 300.0 3.5 ! a comment\n"
      "O N 1.0 2.0\n"
      "O 0.2 1.6\n"
      "Carbon c 1 x 4\n");
  vdwaals::PairTable names;
  auto& st = vdwaals::state;
  vdwaals::read_vdw_coef_ij(3, names, file, filemodule::Stream::report, "pairs_BU_IJ.dat");
  EXPECT_EQ(names[0][0], "C   ");
  EXPECT_EQ(names[0][1], "H   ");
  EXPECT_DOUBLE_EQ(st.vdw_aij[0], 12.5);
  EXPECT_DOUBLE_EQ(st.vdw_bij[0], 300.0);
  EXPECT_DOUBLE_EQ(st.vdw_cij[0], 3.5);
  // The four-word line is too short for three coefficients; the bad second number zeroes B and C.
  EXPECT_EQ(names[1][0], "Carb");
  EXPECT_EQ(names[1][1], "c   ");
  EXPECT_DOUBLE_EQ(st.vdw_aij[1], 1.0);
  EXPECT_DOUBLE_EQ(st.vdw_bij[1], 0.0);
  EXPECT_DOUBLE_EQ(st.vdw_cij[1], 0.0);
  EXPECT_EQ(names[2][0], "    ");
  EXPECT_EQ(count(s.report(), "   12.5000     300.0000       3.5000"), 1u) << s.report();

  // With two coefficients the four-word line counts, C stays 0, and a bad B gives both warnings.
  const std::string before = s.console.output;
  vdwaals::read_vdw_coef_ij(2, names, file, filemodule::Stream::report, "pairs_LJ_IJ.dat");
  EXPECT_EQ(names[1][0], "O   ");
  EXPECT_DOUBLE_EQ(st.vdw_aij[0], 12.5);
  EXPECT_DOUBLE_EQ(st.vdw_cij[0], 0.0);
  EXPECT_DOUBLE_EQ(st.vdw_bij[1], 2.0);
  EXPECT_EQ(names[2][0], "Carb");
  EXPECT_DOUBLE_EQ(st.vdw_aij[2], 1.0);
  EXPECT_DOUBLE_EQ(st.vdw_bij[2], 0.0);
  const std::string said = s.console.output.substr(before.size());
  EXPECT_EQ(count(said, "Warning expecting:  chemj chemi Aij Bij"), 2u) << said;
  EXPECT_NE(said.find("in van der Waals energy file: pairs_LJ_IJ.dat"), std::string::npos) << said;
}

TEST(VdwCoefficients, TypeLinesReadAgainGiveTheSameTablesAndGrowPastFifty) {
  SelectionSession s;
  std::string text = "O 0.2 1.6\nC H 1.0 2.0\n";
  for (int t = 0; t < 60; ++t) text += "X" + std::to_string(t) + " 0.1 1.0\n";
  std::istringstream file(text);
  auto& st = vdwaals::state;
  vdwaals::read_vdw_coef_er(file, "types_LJ_ER.dat");
  ASSERT_EQ(st.vdw_nchem, 62);
  EXPECT_EQ(st.vdw_chem[0], "O   ");
  EXPECT_DOUBLE_EQ(st.vdw_eps[0], 0.2);
  EXPECT_DOUBLE_EQ(st.vdw_r0[0], 1.6);
  // A pair line read as a type line: its first name with zero coefficients, after a warning.
  EXPECT_EQ(st.vdw_chem[1], "C   ");
  EXPECT_DOUBLE_EQ(st.vdw_eps[1], 0.0);
  EXPECT_NE(s.console.output.find("Warning expecting:  Chem Eps R0"), std::string::npos);
  EXPECT_EQ(st.vdw_chem[61], "X59 ");
  const auto first = st.vdw_chem;
  vdwaals::read_vdw_coef_er(file, "types_LJ_ER.dat");
  EXPECT_EQ(st.vdw_chem, first);
  EXPECT_EQ(st.vdw_nchem, 62);

  std::istringstream empty("");
  vdwaals::read_vdw_coef_er(empty, "empty_ER.dat");
  EXPECT_EQ(st.vdw_nchem, 0);
}

// Two isolated carbon atoms 4 Angstrom apart, one in each fragment, under the identity.
struct TwoCarbons : SelectionSession {
  std::string run_with(const std::string& file_name, const std::string& contents) {
    load(fixture("energies/two_carbons.par"));
    library_files::state.vdwfile_name = write_file(file_name, contents).string();
    answers("ATOM 1\nFINI\n55501\nATOM 2\nFINI\n55501\n");
    energies::vdw_energy(params::mol);
    return report();
  }
};

TEST(VdwEnergy, PairLennardJonesOfTwoCarbons) {
  TwoCarbons s;
  const std::string report = s.run_with("vdw_LJ_IJ.dat", "C3 C3 3.0 3.5\n");
  // -(3/4)^6 + (3.5/4)^12 kcal/mol
  const double disp = -std::pow(0.75, 6), rep = std::pow(0.875, 12);
  EXPECT_NEAR(disp, -0.177979, 5e-7);
  EXPECT_NE(report.find(" The van der Waals energy is :       0.023439 kcal/mol"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" The van der Waals energy is :       0.098134 kJ/mol"), std::string::npos) << report;
  EXPECT_NE(report.find(" The repulsion energy is     :       0.201417 kcal/mol"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" The dispersion energy is    :      -0.177979 kcal/mol"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" Distance Between the two atoms :   4.0000 Angstroem"), std::string::npos) << report;
  EXPECT_NEAR(calcul_option::state.cumul_vdw, (disp + rep) * 4.18684196472168, 1e-12);
  EXPECT_EQ(count(s.console.output, " pair "), 1u);
}

TEST(VdwEnergy, PerTypeLennardJonesGivesTheWellDepthAtTheWellDistance) {
  TwoCarbons s;
  // Both carbons have no neighbours (type C3): Eps_ij = 0.2, R0_ij = 2.0 + 2.0 = 4.0, so at
  // 4 Angstrom the energy is -Eps, from a dispersion of -2 Eps and a repulsion of Eps.
  const std::string report = s.run_with("types_LJ_ER.dat", "C4 0.4 2.5\nC3 0.2 2.0\nC 0.4 2.5\n");
  EXPECT_NE(report.find(" The van der Waals energy is:    -0.20000 kcal/mol"), std::string::npos) << report;
  EXPECT_NE(report.find(" The dispersion energy is   :    -0.40000 kcal/mol"), std::string::npos) << report;
  EXPECT_NE(report.find(" The  repulsion energy is   :     0.20000 kcal/mol"), std::string::npos) << report;
}

TEST(VdwEnergy, FormsChosenByTheLettersOfTheFileName) {
  struct Case {
    const char* name;
    const char* said;  // a console line of the form chosen, or of the refusal
  };
  const std::vector<Case> cases = {
      {"vdw_LJ_IJ.dat", "Edisp = - (aij/distij)**6"},
      {"BU_IJ.dat", "Edisp = - Aij / DISTij**6"},
      {"coef_ij.dat", "Edisp = - Aij / DISTij**6"},
      {"parameters.dat", "Evdw = Sum   EPS * [ (ro/r)**12 - 2*(ro/r)**6 ]"},
      {"VDWcoef.dat", "van der Waals energy data file not handled"},
      {"LJ.dat", "van der Waals energy data file not handled"},
      {"BU.dat", "no like pair line  X X A B C  (A, B >= 0) for the species C"},
  };
  for (const auto& c : cases) {
    TwoCarbons s;
    const std::string report = s.run_with(c.name, "C3 C3 3.0 3.5 1.0\n");
    EXPECT_NE(s.console.output.find(c.said), std::string::npos) << c.name << "\n" << s.console.output;
    if (std::string(c.name) == "BU.dat" || std::string(c.name) == "VDWcoef.dat") {
      EXPECT_EQ(report.find(" The van der Waals energy is"), std::string::npos) << c.name;
    }
  }
}

TEST(VdwEnergy, PairBuckinghamWorkedValue) {
  TwoCarbons s;
  // A = 100, B = 1000, C = 3 at 4 Angstrom: -100/4^6 + 1000 exp(-12).
  const std::string report = s.run_with("pairs_BU_IJ.dat", "C3 C3 100 1000 3\n");
  const double e = -100.0 / 4096.0 + 1000.0 * std::exp(-12.0);
  std::ostringstream expected;
  expected.setf(std::ios::fixed);
  expected.precision(6);
  expected << e;
  EXPECT_NE(report.find(expected.str() + " kcal/mol"), std::string::npos) << expected.str() << "\n" << report;
}

TEST(VdwEnergy, ImagesOnTheSameSiteAreSkippedWithAWarning) {
  SelectionSession s;
  s.load(fixture("energies/two_carbons.par"));
  library_files::state.vdwfile_name = s.write_file("vdw_LJ_IJ.dat", "C3 C3 3.0 3.5\n").string();
  // Both fragments hold both atoms: the two self pairs are at zero distance.
  s.answers("ALL\nFINI\n55501\nALL\nFINI\n55501\n");
  energies::vdw_energy(params::mol);
  const std::string report = s.report();
  EXPECT_EQ(count(s.console.output, "small or zero distance between two atoms"), 2u) << s.console.output;
  // Only the two cross pairs count: twice the single pair.
  EXPECT_NE(report.find(" The van der Waals energy is :       0.046877 kcal/mol"), std::string::npos)
      << report;
  EXPECT_TRUE(std::isfinite(calcul_option::state.cumul_vdw));
}

TEST(VdwEnergy, UndeclaredOrMissingFileEndsTheCommandBeforeTheFragments) {
  {
    SelectionSession s;
    library_files::state.vdwfile_name = "  ";
    energies::vdw_energy(params::mol);
    EXPECT_NE(s.console.output.find("NO van der Waals energy coef. file is defined."), std::string::npos);
  }
  {
    SelectionSession s;
    library_files::state.vdwfile_name = "'missing_LJ_ER.dat'";
    energies::vdw_energy(params::mol);
    EXPECT_NE(s.console.output.find("Cannot open the van der Waals coefficients file:"), std::string::npos);
    EXPECT_EQ(library_files::state.vdwfile_name.find('\''), std::string::npos);
  }
}

// Without coefficients (no file declared, a missing file, a named pipe that no program writes into)
// no energy is computed and the command ends before its fragments: the next line of the commands
// file is the next command. The console and the report say why, and that the fragments' lines a
// commands file holds are read as commands.
TEST(VdwEnergy, WithoutCoefficientsTheConsoleAndTheReportSayWhyAndNoFragmentIsAsked) {
  struct Case {
    const char* label;
    std::string declared;  // the kelpo.ini name ("pipe": a named pipe in the folder)
    std::string said;      // a line of the console and the report
  };
  const Case cases[] = {
      {"no file declared", "  ", "NO van der Waals energy coef. file is defined."},
      {"a missing file", "'missing_LJ_ER.dat'", " missing_LJ_ER.dat (there is no such file)"},
      {"a pipe without a writer", "pipe", " (it is a named pipe that no program writes into)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoCarbons s;
    s.load(fixture("energies/two_carbons.par"));
    std::string declared = c.declared;
    if (declared == "pipe") {
      declared = (s.dir / "vdw_LJ_ER.dat").string();
      ASSERT_EQ(::mkfifo(declared.c_str(), 0600), 0);
    }
    library_files::state.vdwfile_name = declared;
    s.answers("STAT\n");
    energies::vdw_energy(params::mol);
    EXPECT_EQ(filemodule::state.cmdfile_line, 0) << s.console.output;
    const std::string report = s.report();
    for (const std::string& text : {s.console.output, report}) {
      EXPECT_NE(text.find(c.said + "\n"), std::string::npos) << text;
      EXPECT_NE(text.find(" no van der Waals energy is computed and no fragment is asked: the next line is "
                          "read as a command\n"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(report.find(" The van der Waals energy is"), std::string::npos) << report;
  }
}

TEST(VdwEnergy, WaterDimerWithTheShippedCoefficientsEqualsADirectSum) {
  SelectionSession s;
  s.load(fixture("energies/water_dimer.par"));
  const auto shipped = selection_testing::source / "LibKelpo/vdw_LJ_ER_uff.dat";
  library_files::state.vdwfile_name = shipped.string();
  s.answers("ZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n");
  ASSERT_EQ(selection_testing::run_end_status([] { energies::vdw_energy(params::mol); }), -1) << s.report();
  const auto& mol = params::mol;
  // Hydrogens bonded to one oxygen take the type Ho.
  EXPECT_EQ(energies::vdw_chemical_type(mol, 1), "Ho  ");
  EXPECT_EQ(energies::vdw_chemical_type(mol, 0), "O   ");

  // The shipped UFF values: O 0.060 kcal/mol, x = 3.500 A; H 0.044 kcal/mol, x = 2.886 A.
  auto parameters = [](int i) { return i % 3 == 0 ? std::pair{0.060, 3.500} : std::pair{0.044, 2.886}; };
  double expected = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 6; ++j) {
      const auto& a = mol.atom[static_cast<std::size_t>(i)];
      const auto& b = mol.atom[static_cast<std::size_t>(j)];
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += std::pow(20.0 * (a.xyz[c] - b.xyz[c]), 2);
      const double eps = std::sqrt(parameters(i).first * parameters(j).first);
      const double r0 = (parameters(i).second + parameters(j).second) / 2.0;
      const double x6 = std::pow(r0 * r0 / d2, 3);
      expected += a.occ * b.occ * eps * (x6 * x6 - 2.0 * x6);
    }
  EXPECT_NEAR(calcul_option::state.cumul_vdw, expected * 4.18684196472168, 1e-12) << s.report();
  EXPECT_LT(expected, 0.0);
  EXPECT_EQ(s.console.output.find("Warning: chemical not found"), std::string::npos);
}

// The per-species Buckingham form: each species' Ai = sqrt(A), Bi = sqrt(B), Ci = C/2 from its like
// pair line, combined as AiAj, BiBj and Ci + Cj. The cross line O H is not read by this form.
TEST(VdwEnergy, PerSpeciesBuckinghamOfAWaterDimerEqualsADirectSum) {
  SelectionSession s;
  s.load(fixture("energies/water_dimer.par"));
  library_files::state.vdwfile_name =
      s.write_file("species_BU.dat", "O H 1.0 1.0 1.0\nO O 2500 90000 4.0\nH H 30 1500 5.0\n").string();
  s.answers("ZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n");
  calcul_option::state.cumul_vdw = 0.0;
  ASSERT_EQ(selection_testing::run_end_status([] { energies::vdw_energy(params::mol); }), -1) << s.report();
  const auto& mol = params::mol;
  auto line = [](int i) {
    return i % 3 == 0 ? std::array{2500.0, 90000.0, 4.0} : std::array{30.0, 1500.0, 5.0};
  };
  double disp = 0.0, rep = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 6; ++j) {
      const auto& a = mol.atom[static_cast<std::size_t>(i)];
      const auto& b = mol.atom[static_cast<std::size_t>(j)];
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += std::pow(20.0 * (a.xyz[c] - b.xyz[c]), 2);
      const double d = std::sqrt(d2), w = a.occ * b.occ;
      disp -= w * std::sqrt(line(i)[0] * line(j)[0]) / std::pow(d, 6);
      rep += w * std::sqrt(line(i)[1] * line(j)[1]) * std::exp(-(line(i)[2] + line(j)[2]) / 2.0 * d);
    }
  EXPECT_NEAR(calcul_option::state.cumul_vdw, disp + rep, 1e-12 * std::abs(disp));
  EXPECT_GT(rep, -0.01 * disp);  // both parts count
  const std::string report = s.report();
  char text[96];
  std::snprintf(text, sizeof text, " The dispersion energy is    : %12.5f kJ/mol", disp);
  EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  std::snprintf(text, sizeof text, " The van der Waals energy is : %12.5f kJ/mol", disp + rep);
  EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  EXPECT_NE(report.find(" Ai = sqrt(A), Bi = sqrt(B), Ci = C/2"), std::string::npos);
  EXPECT_NE(report.find("   O         50.0000     300.0000       2.0000"), std::string::npos) << report;
  EXPECT_NE(s.console.output.find("Erepu =   BiBj * exp(-(Ci+Cj)*Dij)"), std::string::npos);
}

// A like pair gives back its line; a species of either fragment without a usable like line is named
// and nothing is computed, while a species outside both fragments needs none.
TEST(VdwEnergy, PerSpeciesBuckinghamTakesEachSpeciesFromItsLikePair) {
  {
    TwoCarbons s;
    calcul_option::state.cumul_vdw = 0.0;
    const std::string report = s.run_with("BU.dat", "C C 100 1000 3\n");
    const double e = -100.0 / 4096.0 + 1000.0 * std::exp(-12.0);  // the line's own pair at 4 A
    EXPECT_NEAR(calcul_option::state.cumul_vdw, e, 1e-15);
    EXPECT_NE(report.find(" distance between the two atoms :   4.0000 Angstroem"), std::string::npos)
        << report;
  }
  struct Case {
    const char* lines;
    const char* fragments;
    const char* missing;  // the species named by the refusal, or empty
  };
  const std::vector<Case> cases = {
      {"O O 2500 90000 4.0\nO H 30 1500 5.0\n", "ZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n", " H"},
      {"O O 2500 90000 4.0\nH H -30 1500 5.0\n", "ZONE 1\nFINI\n55501\nATOM 4\nFINI\n55501\n", " H"},
      {"H H 30 1500 5.0\nC C 1 1 1\n", "ZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n", " O"},
      {"O O 2500 90000 4.0\n", "ATOM 1\nFINI\n55501\nATOM 4\nFINI\n55501\n", ""},
  };
  for (const auto& c : cases) {
    SelectionSession s;
    s.load(fixture("energies/water_dimer.par"));
    library_files::state.vdwfile_name = s.write_file("species_BU.dat", c.lines).string();
    s.answers(c.fragments);
    calcul_option::state.cumul_vdw = 0.0;
    ASSERT_EQ(selection_testing::run_end_status([] { energies::vdw_energy(params::mol); }), -1) << s.report();
    const std::string report = s.report();
    if (*c.missing == '\0') {
      EXPECT_NE(report.find(" The van der Waals energy is :"), std::string::npos) << c.lines;
      EXPECT_LT(calcul_option::state.cumul_vdw, 0.0);
      continue;
    }
    EXPECT_NE(report.find(std::string("(A, B >= 0) for the species") + c.missing + "\n"), std::string::npos)
        << c.lines << report;
    EXPECT_NE(report.find(" no van der Waals energy computed"), std::string::npos);
    EXPECT_EQ(report.find(" The van der Waals energy is :"), std::string::npos) << c.lines;
    EXPECT_EQ(calcul_option::state.cumul_vdw, 0.0);
  }
}

}  // namespace
