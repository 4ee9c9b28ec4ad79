// The WRIT dialogue: its default property, the keep question, the selection it leaves behind, the
// neutralisation offered to the moments only, DIAX, and the helix-axis and dipole angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "selection/helix_axis.hpp"
#include "selection/moments.hpp"
#include "selection/save_selection.hpp"
#include "selection/selection.hpp"
#include "selection/write_property.hpp"
#include "selection_fixture.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/run_mode.hpp"    // for the run mode
#include "support/text_count.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::SelectionSession;

using testing_support::count;

TEST(WriteProperty, DefaultIsTheQuadrupoleOfANewSelection) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const std::string file = (s.dir / "q.pdb").string();
  // Empty property answer: QUAD; N: a new selection (residue 1), which stays after the command.
  s.answers("\nN\nZONE 1\nFINI\n\nCOOR\n" + file + "\n");
  selection::write_property();
  const auto& mask = params::mol.maskatom;
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 7);
  EXPECT_EQ(mask[7], 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  const std::string check = s.check();
  EXPECT_NE(check.find(" Calculation using all atoms ? [Y]/ N :"), std::string::npos);
  EXPECT_NE(check.find(" Neutralize selection?      Y, [N] :"), std::string::npos);
  EXPECT_NE(s.report().find(" Number of atoms used for calculation    7"), std::string::npos);

  // Partial selection: the other keep question; DIAX asks nothing more.
  s.answers("DIAX\n");
  selection::write_property();
  EXPECT_NE(s.console.output.find("not implemented yet"), std::string::npos);
  EXPECT_EQ(count(s.check(), "Calculation with the same atoms selection"), 0u);
}

TEST(WriteProperty, AxisAsksNoNeutralisationAndNeedsFourCalphaAtoms) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  // Three residues hold three C-alpha atoms: too few for an axis.
  s.answers("AXIS\nY\n");
  EXPECT_EQ(selection_testing::run_end_status([] { selection::write_property(); }), 1);
  EXPECT_EQ(s.check().find("Neutralize selection"), std::string::npos);
}

// Eight C-alpha atoms of an ideal helix along z, the first carrying +0.5 e and the last -0.5 e.
std::string charged_helix() {
  const double pi = std::acos(-1.0);
  std::string text =
      "! ideal helix of C-alpha atoms\nCELL 30.0 30.0 30.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\n"
      "KAPPA 1\n  1.000000  1.000000\nATOMS 8\n";
  for (int k = 1; k <= 8; ++k) {
    const double t = (k - 1) * 100.0 * pi / 180.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "ATOM %d CA ALA %d %.9f %.9f %.9f 1.0 1 C\n  ZX %d %d MON K1\nUISO 0.02\n  %.3f 0.0\n", k,
                  k, (10 + 2.3 * std::cos(t)) / 30, (11 + 2.3 * std::sin(t)) / 30, (5 + 1.5 * (k - 1)) / 30,
                  k == 8 ? 7 : k + 1, k == 1 ? 3 : k - 1,
                  k == 1   ? 3.5
                  : k == 8 ? 4.5
                           : 4.0);
    text += line;
  }
  return text;
}

TEST(WriteProperty, AngleBetweenTheHelixAxisAndTheDipole) {
  SelectionSession s;
  s.load(s.write_file("helix.par", charged_helix()));
  s.answers("Y\nY\nCOOR\n" + (s.dir / "d.pdb").string() + "\n");
  selection::write_diax();
  // Axis points on residues 2 and 7 of the axis; dipole 0.5 (r1 - r8).
  const double pi = std::acos(-1.0);
  const double t8 = 700.0 * pi / 180.0;
  const lib::Vec3 mu{0.5 * 2.3 * (1 - std::cos(t8)), -0.5 * 2.3 * std::sin(t8), -0.5 * 10.5};
  const lib::Vec3 h{0, 0, -7.5};
  const double expected =
      std::acos((h[2] * mu[2]) / (7.5 * std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]))) * 180 / pi;
  char shown[64];
  std::snprintf(shown, sizeof shown, " Angle between dipole and axis: %8.2f", expected);
  EXPECT_NE(s.console.output.find(shown), std::string::npos) << s.console.output;
  const std::string diax = testing_support::Session::read_file(s.dir / "diax.pdb");
  EXPECT_NE(diax.find("ATOM      1  Y     A     1      10.000  11.000   6.500  1.00  5.00          X"),
            std::string::npos)
      << diax;
}

}  // namespace

namespace {

// A full disk ends the run naming the file, for the saved parameters file and both moment files
// (once 0-byte files and a status of 0). The interactive answer Y overwrites the existing /dev/full.
TEST(WriterFailures, FullDiskEndsSaveAndMomentFilesNamingTheFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* name;
    std::vector<std::string> console;
    void (*run)();
  } cases[] = {
      {"SAVE", {"N", "/dev/full", "Y"}, [] { selection::saveselection(params::mol); }},
      {"DIPO",
       {"MASS", "/dev/full", "Y"},
       [] {
         lib::Vec3 dipole{}, origin{};
         selection::write_dipo(dipole, origin);
       }},
      {"QUAD", {"MASS", "/dev/full", "Y"}, [] { selection::write_quad(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionSession s;
    s.load(fixture("selection/peptide.par"));
    run_mode::state.inpexist = 0;
    run_mode::state.msg_unit = filemodule::Stream::console;
    s.console.input.assign(c.console.begin(), c.console.end());
    EXPECT_EQ(selection_testing::run_end_status(c.run), 1);
    EXPECT_NE(s.console.output.find("qubrex program cannot write the file:"), std::string::npos)
        << s.console.output;
    EXPECT_EQ(s.console.output.find(" file is written"), std::string::npos);
  }
}

}  // namespace

namespace {

// The quadrupole's axes carry one label each: the report's diagonal values (in increasing size), its
// eigenvector lines and the file's teta_XX, teta_YY, teta_ZZ name the same eigenvalue and vector
// (once "xx" was the smallest value in one table and the solver's first vector in the next), and the
// eigenvector lines drawn from the origin are orthogonal, each as long as its eigenvalue.
TEST(WriteProperty, QuadrupoleAxesAgreeBetweenTheReportAndTheFile) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const std::string file = (s.dir / "q.pdb").string();
  s.answers("ZONE 1\nFINI\n");
  std::vector<int> atoms(static_cast<std::size_t>(params::mol.natom), 0),
      dummies(static_cast<std::size_t>(params::mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  selection::selection(nsel, ndsel, atoms, dummies);
  params::mol.maskatom = atoms;
  s.answers("MASS\n" + file + "\n");
  selection::write_quad();
  const std::string report = s.report();
  auto numbers_after = [](const std::string& text, const std::string& label, std::size_t from, int n) {
    std::istringstream in(text.substr(text.find(label, from) + label.size()));
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) in >> x;
    return v;
  };
  const auto block = report.find("diagonalized teta tensor (10**(-40) Cm**2)");
  const auto block_e = report.find("diagonalized teta tensor (eA**2)");
  const auto vectors = report.find("eigenvector coordinates");
  ASSERT_NE(vectors, std::string::npos) << report;
  const auto origin = numbers_after(report, "in orthogonal coordinates [A] ", 0, 3);
  const char* const labels[3] = {"\n xx", "\n yy", "\n zz"};
  const char* const vector_labels[3] = {"\nxx\n", "\nyy\n", "\nzz\n"};
  std::array<lib::Vec3, 3> arms{};
  double previous = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double e = numbers_after(report, labels[k], block, 1)[0];
    const double e_ea2 = numbers_after(report, labels[k], block_e, 1)[0];
    EXPECT_GE(std::abs(e) + 0.005, previous) << k;  // increasing size
    previous = std::abs(e);
    const auto p = numbers_after(report, vector_labels[k], vectors, 3);
    for (int c = 0; c < 3; ++c) arms[k][c] = p[c] - origin[c];
    EXPECT_NEAR(lib::norme(arms[k]), std::abs(e), 0.01) << k;
    // The file's eigenvalue of the same axis, in e.A^2.
    const std::string tag = std::string("teta_") + "XYZ"[k] + "XYZ"[k] + "\nREMARK  eigenvalue [eA^2]:";
    const std::string pdb = s.read_file(file);
    EXPECT_NEAR(numbers_after(pdb, tag, 0, 1)[0], e_ea2, 0.0051) << k;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      const double dot = arms[a][0] * arms[b][0] + arms[a][1] * arms[b][1] + arms[a][2] * arms[b][2];
      EXPECT_NEAR(dot, 0.0, 1e-3 * (1.0 + lib::norme(arms[a]) * lib::norme(arms[b]))) << a << b;
    }
}

}  // namespace
