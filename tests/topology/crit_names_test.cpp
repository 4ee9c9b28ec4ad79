// The atoms and classes that cp.dat names, on the real program, for a crystal whose molecule lies on
// an inversion centre (tests/data/topology/naphthalene.par: P2(1)/a, half a naphthalene-like
// molecule in the file, its other half the inversion image 55503) and for one whose molecule lies on
// a site mm2 (tests/data/symmetry/urea.par). Each point names its two atoms, the code field holds one
// code (atom 2's place when the pair is moved so that atom 1 is the file's own atom; atom 1's own
// code follows the record where it is another image), a bond is intramolecular when its atoms belong
// to one molecule across images, and ring and cage points claim no bond. The names are checked
// against the positions of the atom images worked out independently (numpy,
// tests/topology/cp_names_check.py) from the fractional coordinates, the SYMM operators and the
// cell; both files are read by their columns, as a program reading them by position does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/outside_tools.hpp"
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

Checked independent_check(const Session& s, const std::string& cp_file, const std::string& options = "",
                          const std::string& model = "naphthalene.par") {
  const std::string python = testing_support::python_with("numpy").command;
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tests/topology/cp_names_check.py";
  const std::string out = (s.dir / (cp_file + ".check.txt")).string();
  const std::string line = python + " '" + script + "' '" + (s.dir / model).string() + "' '" +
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

// A number that fills a fixed field [from, from + width) of a line, blanks around it allowed.
double field_number(const std::string& line, std::size_t from, std::size_t width) {
  const std::string field = line.substr(from, width);
  char* end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  EXPECT_TRUE(end != field.c_str() &&
              field.find_first_not_of(' ', static_cast<std::size_t>(end - field.c_str())) ==
                  std::string::npos)
      << "[" << field << "] in\n"
      << line;
  return v;
}

// One code of the short form, blank-padded: three translation characters and the two-digit number.
bool one_code(const std::string& field) {
  static const std::regex code("[0-9A-Za-z]{3}[0-9]{2} *");
  return std::regex_match(field, code);
}

// The point lines of cp.dat read by the columns of the file: label (5), three map-frame coordinates
// (8 each), 2 blanks, the position (10 each), residue (5), blank, name (5) of each atom, 2 blanks, the
// code field "sym" + one code (19), 2 blanks, the signature (6), 2 blanks, then the class.
void expect_cp_columns(const std::string& points) {
  std::istringstream in(points);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_GE(line.size(), 114u) << line;
    for (int k = 0; k < 3; ++k) field_number(line, 5 + 8 * k, 8);
    EXPECT_EQ(line.substr(29, 2), "  ") << line;
    for (int k = 0; k < 3; ++k) field_number(line, 31 + 10 * k, 10);
    field_number(line, 61, 5);
    field_number(line, 72, 5);
    EXPECT_EQ(line.substr(83, 2) + line.substr(104, 2) + line.substr(112, 2), "      ") << line;
    EXPECT_EQ(line.substr(85, 3), "sym") << line;
    EXPECT_TRUE(one_code(line.substr(88, 16))) << "[" << line.substr(85, 19) << "]\n" << line;
    EXPECT_TRUE(std::regex_match(line.substr(106, 6), std::regex("\\(3,[-+][13]\\)"))) << line;
  }
  EXPECT_GT(lines, 0);
}

// The records of Gcp_Vcp.dat read by the columns of the file: name (5), residue (3), 2 blanks, twice;
// label (5), blank, code (8), Gcp (8), Vcp (9), blank, Gcp and Vcp in kJ/mol (9 each), D12, D1, D2
// (7 each), the density (9), its Laplacian (8), three eigenvalues (8 each), the ellipticity (9), blank,
// the signature (6). Returns the records; checks the energy densities against the Abramov expression
// of the density and the Laplacian (worked here from its constants), and atom 1's code, when written,
// after the last column.
struct GcpRecord {
  std::string name1, name2, code;
  double D12 = 0.0, D1 = 0.0, D2 = 0.0;
};
std::vector<GcpRecord> gcp_records(const std::string& text) {
  std::vector<GcpRecord> records;
  std::istringstream in(text);
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line.rfind("Atom1     Atom2     CP#   sym2", 0) == 0;
      continue;
    }
    if (line.empty()) continue;
    EXPECT_GE(line.size(), 148u) << line;
    if (line.size() < 148) continue;
    GcpRecord r;
    r.name1 = line.substr(0, 5);
    r.name2 = line.substr(10, 5);
    r.code = line.substr(26, 8);
    field_number(line, 5, 3);
    field_number(line, 15, 3);
    EXPECT_EQ(line.substr(8, 2) + line.substr(18, 2) + line.substr(25, 1) + line.substr(51, 1) +
                  line.substr(141, 1),
              "       ")
        << line;
    EXPECT_TRUE(one_code(r.code)) << "[" << r.code << "]\n" << line;
    const double G = field_number(line, 34, 8), V = field_number(line, 42, 9);
    const double G_kj = field_number(line, 52, 9), V_kj = field_number(line, 61, 9);
    r.D12 = field_number(line, 70, 7);
    r.D1 = field_number(line, 77, 7);
    r.D2 = field_number(line, 84, 7);
    const double rho = field_number(line, 91, 9), lapl = field_number(line, 100, 8);
    for (int k = 0; k < 3; ++k) field_number(line, 108 + 8 * k, 8);
    field_number(line, 132, 9);
    EXPECT_EQ(line.substr(142, 6), "(3,-1)") << line;
    const std::string after = line.substr(148);
    EXPECT_TRUE(after.empty() || std::regex_match(after, std::regex("  sym\\(atom1\\)= [0-9]{5}"))) << line;
    // rho and its Laplacian in atomic units (bohr = 0.529177 A); G = (3/10)(3 pi^2)^(2/3) rho^(5/3)
    // + lapl/6, V = lapl/4 - 2 G; 2625.5 kJ/mol per hartree.
    const double bohr3 = std::pow(0.52917721, 3), bohr5 = std::pow(0.52917721, 5);
    const double rho_au = rho * bohr3, lapl_au = lapl * bohr5;
    const double g =
        0.3 * std::pow(3.0 * M_PI * M_PI, 2.0 / 3.0) * std::pow(rho_au, 5.0 / 3.0) + lapl_au / 6.0;
    EXPECT_NEAR(G, g, 2e-5) << line;
    EXPECT_NEAR(V, lapl_au / 4.0 - 2.0 * g, 2e-5) << line;
    EXPECT_NEAR(G_kj, 2625.5 * G, 0.02) << line;
    EXPECT_NEAR(V_kj, 2625.5 * V, 0.02) << line;
    records.push_back(r);
  }
  return records;
}

// An AUTO search of the water molecule: the searches start from the molecule of the parameters file,
// whose bonds O1-H1 and O1-H2 are written with the code 55501 (H1 of O1's own molecule) and nothing
// after the last column (atom 1 is the file's own). D12 is the O-H distance of the file, 10 A x
// |(0.075702, 0.05858, 0)| = 0.9572 A.
TEST(CritNames, AutoSearchWritesOneCodeInEachFieldOfBothFiles) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  s.write_file("job.inp", "water.par\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nA\n\n\n\nGcp_Vcp.dat\nSTOP\n");
  ASSERT_EQ(run_binary(s, "job.inp"), 0) << Session::read_file(s.dir / "console.txt");
  const std::string points = point_lines(Session::read_file(s.dir / "cp.dat"));
  expect_cp_columns(points);
  EXPECT_EQ(count(points, "sym55501             (3,-1)  Intramolecular  BOND  \n"), 2u) << points;
  std::istringstream in(points);
  for (std::string line; std::getline(in, line);)
    for (int k = 0; k < 3; ++k)  // a cubic cell of 10 A: the position is ten times the coordinates
      EXPECT_NEAR(field_number(line, 31 + 10 * k, 10), 10.0 * field_number(line, 5 + 8 * k, 8), 1.5e-3)
          << line;
  const auto records = gcp_records(Session::read_file(s.dir / "Gcp_Vcp.dat"));
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.name1, "O1   ");
    EXPECT_EQ(r.code, "55501   ");
    EXPECT_NEAR(r.D12, 0.9572, 1e-4);
    EXPECT_NEAR(r.D1 + r.D2, r.D12, 2e-3);  // the bond point lies on the bond
  }
}

// Every search of the crystal (type A), whose completion by Newton's method finds a ring point that
// no atom pair leads to (0.35 A from the H5...H5 bond point on the inversion centre at 0 1/2 1/2),
// then a search from the position of that ring point.
TEST(CritNames, CrystalOnAnInversionCentreNamesEachAtomWithItsCode) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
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
  expect_cp_columns(points);
  const Checked all = independent_check(s, "cp.dat", "--count");
  EXPECT_EQ(all.status, 0) << all.output << points;
  // The molecule's own bonds across the inversion centre (C3-C3', C1-C5' and its image C5-C1'),
  // found between the atoms of the file and the image 55503, are bonds of the molecule.
  EXPECT_EQ(count(lines_with(points, "1 C3       1 C3     sym55503 "), "(3,-1)  Intramolecular  BOND  \n"),
            1u)
      << points;
  EXPECT_EQ(count(lines_with(points, "1 C1       1 C5     sym55503 "), "(3,-1)  Intramolecular  BOND  \n"),
            1u)
      << points;
  // Bonds of the image half (C4'-C5', ...): both atoms of 55503, so the partner is of atom 1's own
  // molecule (55501 relative to it), and atom 1's code follows the record.
  const std::string image_bonds = lines_with(lines_with(points, "  sym(atom1)= 55503"), " sym55501 ");
  EXPECT_GE(count(image_bonds, "\n"), 3u) << points;
  EXPECT_EQ(count(image_bonds, "sym55501             (3,-1)  Intramolecular  BOND    sym(atom1)= 55503\n"),
            count(image_bonds, "\n"))
      << image_bonds;
  // The energy densities of the saddles, by their columns: the bonds of the ideal molecule are
  // 1.40 A (C-C) and 1.08 A (C-H) long.
  const auto records = gcp_records(Session::read_file(s.dir / "Gcp_Vcp.dat"));
  EXPECT_GE(records.size(), 19u);
  for (const auto& r : records) {
    if (r.name1[0] == 'C' && r.name2[0] == 'C' && r.D12 < 1.5) {
      EXPECT_NEAR(r.D12, 1.40, 1e-4);
    }
    if ((r.name1[0] == 'H') != (r.name2[0] == 'H') && r.D12 < 1.2) {
      EXPECT_NEAR(r.D12, 1.08, 1e-4);
    }
  }
  // The two rings of the molecule are intramolecular; no ring or cage point claims a bond.
  EXPECT_EQ(count(lines_with(points, "(3,+1)  Intramolecular"), "\n"), 2u) << points;
  EXPECT_EQ(count(lines_with(lines_with(points, "(3,+"), "BOND"), "\n"), 0u) << points;
  // Over the cell the points of the passes lack one orbit of four ring points (36 - 68 + 36 - 8 =
  // -4), which no atom pair leads to; Newton's method from across the H5...H5 bond point finds it,
  // and the set counts n - b + r - c = 36 - 68 + 40 - 8 = 0, as the report says.
  EXPECT_NE(all.output.find("n 36 b 68 r 40 c 8: n - b + r - c = 0"), std::string::npos) << all.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("     1 Critical Points of orbits not listed before Found by Newton's method."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("n - b + r - c = 36 - 68 + 40 - 8 = 0, as for a complete set"), std::string::npos);

  // The position search finds that ring point, between two other molecules: the H5 atoms of the
  // images 54501 and 55403, and no bond. The field holds the second relative to the first: the
  // inversion (operation 3) moved by (0, +1, -1), 56403.
  const std::string ring = point_lines(Session::read_file(s.dir / "ring.dat"));
  expect_cp_columns(ring);
  const Checked around = independent_check(s, "ring.dat");
  EXPECT_EQ(around.status, 0) << around.output << ring;
  EXPECT_NE(
      ring.find(
          "1 H5       1 H5     sym56403             (3,+1)  Intermolecular          sym(atom1)= 54501\n"),
      std::string::npos)
      << ring;
}

// Atoms on a mirror of the urea-like crystal: N1 is the place of its images 55501 and 45508, H1 of
// 55501 and 45508 too. A cage point between four molecules is named by atoms around it; an image of
// the file's own atom is named 55501, so the field holds the code of the partner itself.
TEST(CritNames, AnAtomOnAMirrorIsNamedByItsOwnCode) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("urea.par", Session::read_file(fs::path(QUBREX_TEST_DATA) / "symmetry/urea.par"));
  s.write_file("job.inp",
               "urea.par\n"
               "CRIT\nSTAT\nTOT\nXTAL\ncage.dat\nP\n3\nGcp_cage.dat\n0.5 0.5 0.0004\n"
               "STOP\n");
  ASSERT_EQ(run_binary(s, "job.inp"), 0) << Session::read_file(s.dir / "console.txt");
  const std::string cage = point_lines(Session::read_file(s.dir / "cage.dat"));
  expect_cp_columns(cage);
  const Checked around = independent_check(s, "cage.dat", "", "urea.par");
  EXPECT_EQ(around.status, 0) << around.output << cage;
  EXPECT_NE(cage.find("1 N1       1 N1     sym65507             (3,+3)  Intermolecular        \n"),
            std::string::npos)
      << cage;
}

}  // namespace
