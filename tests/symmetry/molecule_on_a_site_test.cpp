// A molecule on a special position (tests/data/symmetry/urea.par: P-4 2(1) m, the molecule on a site
// mm2 whose operations the EQUIV record names, C1 and O1 with MUL 4, N1, H1 and H2 with MUL 2), as a
// user meets it in STAT: the default 55501 keeps the atoms of the file with their weight Q/MUL and
// says so, 55501 with the EQUIV codes gives the whole molecule, and XTAL leaves out 55501 alone and
// says so. The densities are checked against an independent model of neutral spherical atoms summed
// over the images in numpy (tests/symmetry/neutral_density.py, from the wave-function file).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string kEquiv = "56502 55507 45508";
const std::string kBondPoint = "0 0.5 0.46065";  // fractional, half-way between C1 and O1

const std::string kWholeMoleculeWarning =
    " ### warning: only 55501 is kept and the model declares EQUIV 56502 55507 45508: atoms on special "
    "positions count with their weight Q/MUL; the answer 55501 56502 55507 45508 gives the whole molecule";
const std::string kXtalWarning =
    " ### warning: XTAL leaves out the images 55501 only: the molecule's own images EQUIV 56502 55507 45508 "
    "stay in its surroundings; for the surroundings of the whole molecule, subtract (GRID DIFF) the same map "
    "made with the answer 56502 55507 45508";

std::string stat_at(const std::string& symmetry_answer, const std::string& point) {
  return "STAT\nTOT\nPT\n" + symmetry_answer + "\nF\n" + point + "\n\n\n";
}

std::vector<double> densities(const std::string& report) {
  return testing_support::values_after(report, "Static Density TOT =");
}

std::size_t count_of(const std::string& text, const std::string& item) {
  std::size_t n = 0;
  for (auto at = text.find(item); at != std::string::npos; at = text.find(item, at + 1)) ++n;
  return n;
}

// The independent density at a fractional point for a set of images (see the script's usage).
double numpy_density(const Session& s, const std::string& point, const std::string& set) {
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tests/symmetry/neutral_density.py";
  const std::string out = (s.dir / "numpy.txt").string();
  const std::string line = testing_support::python_with("numpy").command + " '" + script + "' '" +
                           (s.dir / "urea.par").string() + "' '" + QUBREX_SOURCE_DIR + "/LibKelpo/WAVEF' " +
                           point + " " + set + " > '" + out + "' 2>&1";
  const int status = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Session::read_file(out);
  return std::strtod(Session::read_file(out).c_str(), nullptr);
}

TEST(SpecialPosition, TheDefaultWeighsTheAtomsAndTheWarningsSayWhatGivesTheWholeMolecule) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("urea.par", Session::read_file(fs::path(QUBREX_TEST_DATA) / "symmetry/urea.par"));
  s.write_file("run.inp", "urea.par\n" + stat_at("", kBondPoint) + stat_at("55501 " + kEquiv, kBondPoint) +
                              stat_at("XTAL", kBondPoint) + stat_at(kEquiv, kBondPoint) + "STOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  const auto rho = densities(report);
  ASSERT_EQ(rho.size(), 4u) << report;

  // The default keeps the file's atoms, each weighted Q/MUL (a quarter of C1 and O1, half of N1):
  // one warning line names the answer that gives the whole molecule, on the console and the report.
  EXPECT_EQ(count_of(report, kWholeMoleculeWarning), 1u) << report;
  EXPECT_EQ(count_of(s.console.output, kWholeMoleculeWarning), 1u);
  EXPECT_NEAR(rho[0], numpy_density(s, kBondPoint, "codes:55501"), 2e-5 * rho[0]);
  // That answer: the images of the site operations coincide, and their weights make every atom
  // whole: the density of the molecule's 8 atoms, each once, with no weight.
  const double molecule = numpy_density(s, kBondPoint, "molecule:55501,56502,55507,45508");
  EXPECT_NEAR(rho[1], molecule, 2e-5 * molecule);
  EXPECT_NEAR(rho[1], 4.0 * rho[0], 0.1 * rho[1]);  // the bond of two atoms of MUL 4

  // XTAL leaves out 55501 only: the EQUIV images of the molecule stay in the map (3/4 of C1 and O1),
  // and the warning says so; the map less that of the EQUIV codes alone is the surroundings of the
  // whole molecule.
  EXPECT_EQ(count_of(report, kXtalWarning), 1u) << report;
  EXPECT_EQ(count_of(s.console.output, kXtalWarning), 1u);
  EXPECT_NEAR(rho[2], numpy_density(s, kBondPoint, "surroundings:55501"), 2e-5 * rho[2]);
  EXPECT_NEAR(rho[3], numpy_density(s, kBondPoint, "codes:" + std::string("56502,55507,45508")),
              2e-5 * rho[3]);
  const double surroundings = numpy_density(s, kBondPoint, "surroundings:55501,56502,55507,45508");
  EXPECT_LT(surroundings, 0.01 * rho[2]);
  EXPECT_NEAR(rho[2] - rho[3], surroundings, 2e-5);  // two values printed to 6 digits near 1.8
  // No other answer warns.
  EXPECT_EQ(count_of(report, " ### warning"), 2u) << report;
}

}  // namespace
