// The atoms and classes that cp.dat names, on the real program, for a crystal whose molecule lies on
// an inversion centre (tests/data/topology/naphthalene.par: P2(1)/a, half a naphthalene-like
// molecule in the file, its other half the inversion image 55503). Each point names its two atoms
// with their own ORTEP codes, a bond is intramolecular when its atoms belong to one molecule across
// images, and ring and cage points claim no bond. The names are checked against the positions of the
// atom images worked out independently (numpy, tests/topology/cp_names_check.py) from the
// fractional coordinates, the SYMM operators and the cell.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/binary_run.hpp"
#include "support/python_ase.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::count;
using testing_support::lines_with;
using testing_support::run_binary;
using testing_support::Session;

// The independent check of a critical-point file: its exit status, and what it printed.
struct Checked {
  int status = -1;
  std::string output;
};

Checked independent_check(const Session& s, const std::string& cp_file, const std::string& options = "") {
  const std::string python = testing_support::python_with_ase();  // numpy comes with ASE
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tests/topology/cp_names_check.py";
  const std::string out = (s.dir / (cp_file + ".check.txt")).string();
  const std::string line = python + " '" + script + "' '" + (s.dir / "naphthalene.par").string() + "' '" +
                           (s.dir / cp_file).string() + "' " + options + " > '" + out + "' 2>&1";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Session::read_file(out)};
}

// The point lines of a cp.dat (no values, eigenvectors or path records).
std::string point_lines(const std::string& cp) {
  std::istringstream in(cp);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cp", 0) == 0 && line.find("DEN=") == std::string::npos &&
        line.find("Eigen") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// Every search of the crystal (type A), then a search from the position of a ring point that no
// atom pair leads to (0.35 A from the H5...H5 bond point on the inversion centre at 0 1/2 1/2).
TEST(CritNames, CrystalOnAnInversionCentreNamesEachAtomWithItsCode) {
  if (testing_support::python_with_ase().empty()) GTEST_SKIP() << "python3 with numpy (ASE) is not available";
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("naphthalene.par",
               Session::read_file(fs::path(QUBREX_TEST_DATA) / "topology/naphthalene.par"));
  s.write_file("job.inp",
               "naphthalene.par\n"
               "CRIT\nSTAT\nTOT\nXTAL\ncp.dat\nA\n\n\n100\nGcp_Vcp.dat\n"
               "CRIT\nSTAT\nTOT\nXTAL\nring.dat\nP\n3\nGcp_ring.dat\n0.0497 -0.4898 -0.4739\n"
               "STOP\n");
  ASSERT_EQ(run_binary(s, "job.inp"), 0) << Session::read_file(s.dir / "console.txt");

  const std::string points = point_lines(Session::read_file(s.dir / "cp.dat"));
  const Checked all = independent_check(s, "cp.dat", "--count");
  EXPECT_EQ(all.status, 0) << all.output << points;
  // The molecule's own bonds across the inversion centre (C3-C3', C1-C5' and its image C5-C1'),
  // found between the atoms of the file and the image 55503, are bonds of the molecule.
  EXPECT_EQ(count(lines_with(points, "1 C3       1 C3     sym55503 "), "(3,-1)  Intramolecular  BOND"), 1u)
      << points;
  EXPECT_EQ(count(lines_with(points, "1 C1       1 C5     sym55503 "), "(3,-1)  Intramolecular  BOND"), 1u)
      << points;
  // Bonds of the image half (C4'-C5', ...) name both atoms of 55503.
  const std::string image_bonds = lines_with(points, "sym55503/55503 ");
  EXPECT_GE(count(image_bonds, "\n"), 3u) << points;
  EXPECT_EQ(count(image_bonds, "(3,-1)  Intramolecular  BOND"), count(image_bonds, "\n")) << image_bonds;
  // The two rings of the molecule are intramolecular; no ring or cage point claims a bond.
  EXPECT_EQ(count(lines_with(points, "(3,+1)  Intramolecular"), "\n"), 2u) << points;
  EXPECT_EQ(count(lines_with(lines_with(points, "(3,+"), "BOND"), "\n"), 0u) << points;
  // Over the cell the set found lacks one orbit of four ring points: n - b + r - c = 36 - 68 + 36 - 8.
  EXPECT_NE(all.output.find("n 36 b 68 r 36 c 8: n - b + r - c = -4"), std::string::npos) << all.output;

  // The position search finds that ring point, between two other molecules: the H5 atoms of two
  // images, each with its code, and no bond.
  const std::string ring = point_lines(Session::read_file(s.dir / "ring.dat"));
  const Checked around = independent_check(s, "ring.dat");
  EXPECT_EQ(around.status, 0) << around.output << ring;
  EXPECT_NE(ring.find("1 H5       1 H5     sym54501/55403       (3,+1)  Intermolecular  "), std::string::npos)
      << ring;
}

}  // namespace
