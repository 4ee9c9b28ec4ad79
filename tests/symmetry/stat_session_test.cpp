// The symmetry choice as a user meets it: whole program runs from a commands file that loads a
// P21/c model and computes the density at one point with AUTO, a list of codes and a shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

// One STAT command at the fractional point (0.4, 0.3, 0.5), between the atoms and their images,
// with the given symmetry answer lines.
std::string stat_at_point(const std::string& symmetry_answers) {
  return "STAT\nTOT\nPT\n" + symmetry_answers + "F\n0.4 0.3 0.5\n\n\n";
}

std::vector<double> densities(const std::string& report) {
  return testing_support::values_after(report, "Static Density TOT =");
}

int count_of(const std::string& text, const std::string& item) {
  int n = 0;
  for (auto at = text.find(item); at != std::string::npos; at = text.find(item, at + 1)) ++n;
  return n;
}

const std::string kModel = Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "symmetry/p21c.par");

TEST(StatSession, AutoCodesAndShellThenAnUndecodableCodeStopsTheRun) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("p21c.par", kModel);
  s.write_file("run.inp", "p21c.par\n" + stat_at_point("AUTO\n") + stat_at_point("55501 64502 55552\n") +
                              stat_at_point("SHEL\n55501\n1 0 0\n0 1 0\n0 0 1\n1 1\n") +
                              stat_at_point("5550A\n") + "STOP\n");
  EXPECT_NE(s.run({"run.inp"}), 0);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_EQ(count_of(check, "done symtokeep AUTO"), 1);
  EXPECT_EQ(count_of(check, "done symtokeep SELE"), 2);
  EXPECT_NE(check.find("(SYM Nsy Tr Latr)64502             2     6  4  5   0.0   0.0   0.0"),
            std::string::npos);
  EXPECT_NE(check.find(" contributing atoms for the calculation:  "), std::string::npos);
  EXPECT_NE(check.find("    1 C1       1 "), std::string::npos);
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:    1500   D   "), std::string::npos);
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:       9   D   "), std::string::npos);
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:      78   D   "), std::string::npos);
  EXPECT_NE(report.find("    55501  X;Y;Z    64502  -X+1;Y-1/2;-Z+1/2    55552  X;-Y+1/2;Z+1/2"),
            std::string::npos);
  EXPECT_EQ(densities(report).size(), 3u);
  EXPECT_NE(report.find("ERROR READING ORTEP SYMMETRY CODE 5550A"), std::string::npos);
  EXPECT_NE(check.find(" ERROR IN READING ORTEP SYMMETRY CODE"), std::string::npos);
}

// The density is a sum over images: AUTO (every operation under every translation -2..+2) equals
// the four operations alone plus the shells 1 to 2 around them.
TEST(StatSession, AutoIsTheOperationsPlusTheirShells) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("p21c.par", kModel);
  const std::string refs = "55501 55502 55503 55504\n";
  s.write_file("run.inp", "p21c.par\n" + stat_at_point("AUTO\n") + stat_at_point(refs) +
                              stat_at_point("SHEL\n" + refs + "1 0 0\n0 1 0\n0 0 1\n1 2\n") + "STOP\n");
  EXPECT_EQ(s.run({"run.inp"}), 0);
  const auto values = densities(Session::read_file(s.dir / "run.out"));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_GT(values[0], 0.01);
  // The report prints six significant digits: each of the two values near 0.1 is within 5e-7.
  EXPECT_NEAR(values[0], values[1] + values[2], 1.0e-6);
  EXPECT_GT(values[0] - values[1], 2e-5);  // the shells do contribute, far above the print precision
}

}  // namespace
