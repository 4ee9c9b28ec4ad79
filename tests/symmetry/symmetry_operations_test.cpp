// The operator-line reader and the numbered operation list, checked against the International
// Tables operations of four space groups and against the metric of their cells.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lib/text_routines.hpp"
#include "model/params.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "support/session.hpp"
#include "symmetry/symmetry_operations.hpp"
#include "symmetry/symmmodule.hpp"

namespace {

using symmetry::Mat3;
using symmetry::Vec3;
using testing_support::Session;

// Row j of r together with t[j] gives component j of the image: "-x,y+1/2,-z+1/2" is the rows
// (-1,0,0), (0,1,0), (0,0,-1) with t = (0, 0.5, 0.5).
struct Op {
  Mat3 r;
  Vec3 t;
};

// Parses "x,y,z"-style triplets written the International Tables way, independently of the program.
Op ita(const std::string& text) {
  // Zeroed because only the axes a component names are set, and its fractions are summed onto t.
  Op op{};
  std::size_t j = 0;
  std::string comp;
  // Turns the collected component into row j and moves on to the next row. A sign holds for one
  // term only and falls back to plus after it. The text must have three components, as j indexes r
  // and t directly.
  auto flush = [&] {
    double sign = 1.0;
    for (std::size_t p = 0; p < comp.size(); ++p) {
      char c = comp[p];
      if (c == '+')
        sign = 1.0;
      else if (c == '-')
        sign = -1.0;
      else if (c == 'x' || c == 'y' || c == 'z') {
        // The axis letter gives the column, x to 0, y to 1 and z to 2, so "x-y" becomes the row
        // (1,-1,0). Only lower-case letters are known here.
        op.r[j][static_cast<std::size_t>(c - 'x')] = sign;
        sign = 1.0;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        double num = c - '0';
        double den = 1.0;
        // Numerator and denominator are one digit each. In "y+1/2" the digit 1 stands at p = 2 of
        // 5 characters, so the 2 is read at p = 4, p skips past it and t gains 0.5.
        if (p + 2 < comp.size() && comp[p + 1] == '/') {
          den = comp[p + 2] - '0';
          p += 2;
        }
        op.t[j] += sign * num / den;
        sign = 1.0;
      }
    }
    comp.clear();
    ++j;
  };
  for (char c : text) {
    if (c == ',')
      flush();
    else if (c != ' ')
      comp.push_back(c);
  }
  // No comma follows the last component, so it has to be flushed here.
  flush();
  return op;
}

bool same_modulo_integers(const Op& a, const Op& b) {
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t i = 0; i < 3; ++i)
      if (a.r[j][i] != b.r[j][i]) return false;
    const double d = a.t[j] - b.t[j];
    if (std::abs(d - std::round(d)) > 1e-12) return false;
  }
  return true;
}

// One space group described twice: lines, lattice and centro are what the program is given,
// ita_ops and centrings are the answer it must reach. Inversion is a flag on the first side but
// written out in ita_ops; centring is kept apart on both. The angles are in degrees.
struct Group {
  const char* name;
  std::vector<std::string> lines;  // operator lines of the SYMM record
  char lattice;
  int centro;
  std::vector<std::string> ita_ops;  // general position, International Tables
  std::vector<Vec3> centrings;       // (0,0,0)+ ... of the International Tables
  Vec3 cell, angles;
};

// The order matters: the numbering test below takes C2/c as groups()[1].
std::vector<Group> groups() {
  const double t = 1.0 / 3.0;
  return {
      {"P21/c",
       {"X,Y,Z", "-X,1/2+Y,1/2-Z"},
       'P',
       1,
       {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"},
       {{0, 0, 0}},
       {5, 6, 7},
       {90, 100, 90}},
      {"C2/c",
       {"X,Y,Z", "-X,Y,1/2-Z"},
       'C',
       1,
       {"x,y,z", "-x,y,-z+1/2", "-x,-y,-z", "x,-y,z+1/2"},
       {{0, 0, 0}, {0.5, 0.5, 0}},
       {12, 6, 9},
       {90, 110, 90}},
      {"Fddd",
       {"X,Y,Z", "3/4-X,3/4-Y,Z", "3/4-X,Y,3/4-Z", "X,3/4-Y,3/4-Z"},
       'F',
       1,
       {"x,y,z", "-x+3/4,-y+3/4,z", "-x+3/4,y,-z+3/4", "x,-y+3/4,-z+3/4", "-x,-y,-z", "x+1/4,y+1/4,-z",
        "x+1/4,-y,z+1/4", "-x,y+1/4,z+1/4"},
       {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}},
       {8, 10, 12},
       {90, 90, 90}},
      {"R-3",
       {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"},
       'R',
       1,
       {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,-z", "y,-x+y,-z", "x-y,x,-z"},
       {{0, 0, 0}, {2 * t, t, t}, {t, 2 * t, 2 * t}},
       {9, 9, 15},
       {90, 90, 120}},
  };
}

Mat3 metric(const Vec3& cell, const Vec3& angles) {
  const double d = std::numbers::pi / 180.0;
  const double ca = std::cos(angles[0] * d), cb = std::cos(angles[1] * d), cg = std::cos(angles[2] * d);
  const double a = cell[0], b = cell[1], c = cell[2];
  return Mat3{Vec3{a * a, a * b * cg, a * c * cb}, Vec3{a * b * cg, b * b, b * c * ca},
              Vec3{a * c * cb, b * c * ca, c * c}};
}

// Expands a group's few operator lines to its full list. P21/c has 2 lines, doubled by the
// inversion, in a primitive lattice: nsym = 4.
void build(const Group& g, std::vector<Mat3>& rot, std::vector<Vec3>& tran) {
  std::vector<std::string> lines = g.lines;
  const int n = static_cast<int>(lines.size());
  const int nsym = static_cast<int>(symmetry::get_lattice_nsym_tot(n, g.centro, g.lattice));
  // The list has a line for each operation, so the copy is padded with blank lines up to nsym; the
  // group's own lines stay as they were.
  lines.resize(static_cast<std::size_t>(nsym), std::string(199, ' '));
  symmetry::build_operation_list(lines, n, g.centro, g.lattice, nsym, rot, tran);
}

TEST(OperationList, EqualsInternationalTablesModuloLatticeTranslations) {
  Session s;
  for (const Group& g : groups()) {
    SCOPED_TRACE(g.name);
    std::vector<Mat3> rot;
    std::vector<Vec3> tran;
    build(g, rot, tran);
    std::vector<Op> expected;
    // Every centring is combined with every general position, for Fddd 4 x 8 = 32 operations and
    // for R-3 3 x 6 = 18. The sums are left unreduced, since the comparison ignores whole cells.
    for (const Vec3& c : g.centrings)
      for (const auto& text : g.ita_ops) {
        Op op = ita(text);
        for (std::size_t j = 0; j < 3; ++j) op.t[j] += c[j];
        expected.push_back(op);
      }
    // With equal sizes, finding a separate partner for each operation proves that the two lists
    // match one to one, whatever their order.
    ASSERT_EQ(rot.size(), expected.size());
    std::vector<bool> used(expected.size(), false);
    for (std::size_t k = 0; k < rot.size(); ++k) {
      bool found = false;
      // An expected operation is used up by its first match, so an operation that the program
      // lists twice fails the second time instead of hiding a missing one.
      for (std::size_t e = 0; e < expected.size() && !found; ++e)
        if (!used[e] && same_modulo_integers(Op{rot[k], tran[k]}, expected[e])) used[e] = found = true;
      EXPECT_TRUE(found) << "operation " << k + 1 << " is not in the group";
    }
  }
}

TEST(OperationList, EveryOperationPreservesTheMetric) {
  Session s;
  for (const Group& g : groups()) {
    SCOPED_TRACE(g.name);
    std::vector<Mat3> rot;
    std::vector<Vec3> tran;
    build(g, rot, tran);
    const Mat3 G = metric(g.cell, g.angles);
    for (const Mat3& r : rot)
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
          // Element i, j of R^T G R, which equals G when the rotation keeps all lengths and angles
          // of the cell. Translations play no part. The margin is needed because cos 90 is not
          // exactly zero in floating point.
          double v = 0.0;
          for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t l = 0; l < 3; ++l) v += r[k][i] * G[k][l] * r[l][j];
          EXPECT_NEAR(v, G[i][j], 1e-9);
        }
  }
}

TEST(OperationList, NumberingOfACentredCentrosymmetricModel) {
  Session s;
  // The inverted copies follow the operator lines, then the C-centred copies of both; translations
  // are not reduced (the centred copy of 1/2 keeps 1/2 + 0, the inverted copy keeps +1/2).
  std::vector<Mat3> rot;
  std::vector<Vec3> tran;
  build(groups()[1], rot, tran);
  // Entries 1 and 2 are the operator lines, 3 and 4 their inverted copies, and 5 to 8 repeat these
  // four in the same order with (1/2, 1/2, 0) added. Position and translation are compared as they
  // stand here, not modulo the lattice.
  const char* table[] = {"x,y,z",         "-x,y,-z+1/2",         "-x,-y,-z",         "x,-y,z+1/2",
                         "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z+1/2", "-x+1/2,-y+1/2,-z", "x+1/2,-y+1/2,z+1/2"};
  for (std::size_t k = 0; k < 8; ++k) {
    const Op e = ita(table[k]);
    EXPECT_EQ(rot[k], e.r) << k + 1;
    for (std::size_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(tran[k][j], e.t[j]) << k + 1;
  }
}

TEST(OperationList, CentringIsAddedWithoutReductionAndRKeepsItsTwoVectors) {
  Session s;
  std::vector<std::string> lines = {"X+1/2,Y+1/2,Z", std::string(199, ' ')};
  std::vector<Mat3> rot;
  std::vector<Vec3> tran;
  // One line in a C lattice gives two operations; the second has 1/2 + 1/2 = 1 in x and y, which
  // must not be folded back to 0.
  symmetry::build_operation_list(lines, 1, 0, 'C', 2, rot, tran);
  EXPECT_EQ(tran[1], (Vec3{1.0, 1.0, 0.0}));

  std::vector<std::string> r_lines = {"X,Y,2/3+Z", " ", " "};
  // The first added R vector starts with 1/3 and the second with 2/3, the reverse of the order in
  // groups(). In z the first gives 2/3 + 2/3 = 4/3, again unreduced.
  symmetry::build_operation_list(r_lines, 1, 0, 'R', 3, rot, tran);
  EXPECT_DOUBLE_EQ(tran[1][0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(tran[1][2], 2.0 / 3.0 + 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(tran[2][0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(tran[2][1], 1.0 / 3.0);
}

TEST(OperatorLine, ComponentsAsTheyAreWritten) {
  Session s;
  // The cases vary the order of the terms, the place and sign of the fraction, a whole number
  // ("1-X" has translation 1), lower case and blanks inside a fraction.
  struct Case {
    const char* line;
    Mat3 r;
    Vec3 t;
  } cases[] = {
      {"1/2+Y,-X+Y,-Z", {Vec3{0, 1, 0}, Vec3{-1, 1, 0}, Vec3{0, 0, -1}}, {0.5, 0, 0}},
      {"X-Y,X,Z", {Vec3{1, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}, {0, 0, 0}},
      {"Y-X+2/3,-1/4-Z,1-X", {Vec3{-1, 1, 0}, Vec3{0, 0, -1}, Vec3{-1, 0, 0}}, {2.0 / 3.0, -0.25, 1.0}},
      {" - x , 1 / 2 + y , 1 / 2 - z", {Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}}, {0, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(symmetry::reads_as_operator(c.line)) << c.line;
    // The reader works on a copy because it rewrites the line it is given, as the lower-case check
    // at the end shows.
    std::string line = c.line;
    Mat3 r{};
    Vec3 t{};
    try {
      symmetry::read_operator_line(line, 1, r, t);
    } catch (const shell::RunEnd&) {
      // Catching the end of the run here lets the remaining cases still be tried, and the console
      // text tells why the line was refused.
      ADD_FAILURE() << c.line << "\n" << s.console.output;
      continue;
    }
    EXPECT_EQ(r, c.r) << c.line;
    for (std::size_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(t[j], c.t[j]) << c.line;
  }
  std::string lower = "-x,1/2+y,1/2-z";
  Mat3 r{};
  Vec3 t{};
  symmetry::read_operator_line(lower, 1, r, t);
  EXPECT_EQ(lib::trim_right(lower), "-X,1/2+Y,1/2-Z");
}

// Every malformed line stops the run, and the message names the operator and shows the line; the
// quiet judgement of the same line says it is no operator and writes nothing.
TEST(OperatorLine, MalformedLinesStopTheRunNamingTheLine) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"X,Y,Z+0.5", "ERROR IN SYMMETRY OPERATOR No :"},
      {"X,Y,1/", "denominator of translation fraction cannot be zero"},
      {"X,Y,Z+1/", "denominator of translation fraction cannot be zero"},
      {"X/2,Y,Z", "Error in symmetry operator: "},
      {"X+/2,Y,Z", "Error in symmetry operator: "},
      {"X,Y", "expecting three components"},
      {"X,Y,Z,X", "expecting three components"},
      {"", "expecting three components"},
      {"X,,Z", "a component is empty"},
      {"X,Y,1/2+X-Y+Z", "component longer than 8 characters"},
      {"X,X,Z", "not a symmetry"},
      {"X,Y,1/2", "not a symmetry"},
      // Forms the reading would take for another operation: refused rather than misread.
      {"2X,Y,Z", "component \"2X\" cannot be read as written"},
      {"x+1, y ,z", "component \"X+1\" cannot be read as written"},
      {"X,-1+Y,Z", "component \"-1+Y\" cannot be read as written"},
      {"X,Y,12/5+Z", "component \"12/5+Z\" cannot be read as written"},
      {"X,Y,Z+Z", "component \"Z+Z\" cannot be read as written"},
      {"1/2X,Y,Z", "component \"1/2X\" cannot be read as written"},
      {"X,Y,Z+1/2X", "component \"Z+1/2X\" cannot be read as written"},
      {"X,1/2Y,Z", "component \"1/2Y\" cannot be read as written"},
  };
  // A new session for each case keeps the messages of one line out of the check file of the next.
  for (const Case& c : cases) {
    Session s;
    filemodule::state.check.open(s.dir / "qubrex.check");
    EXPECT_FALSE(symmetry::reads_as_operator(c.line)) << c.line;
    EXPECT_EQ(s.console.output, "") << c.line;
    // Without the flush, text still waiting in the buffer would leave the file empty and the
    // silence would prove nothing.
    filemodule::state.check.flush();
    EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "") << c.line;
    std::string line = c.line;
    Mat3 r{};
    Vec3 t{};
    EXPECT_THROW(symmetry::read_operator_line(line, 3, r, t), shell::RunEnd) << c.line;
    // There is no flush before this read, so the message must have reached the file by the time
    // the exception is thrown.
    const std::string check = Session::read_file(s.dir / "qubrex.check");
    EXPECT_NE(check.find(c.message), std::string::npos) << c.line << "\n" << check;
    EXPECT_NE(check.find("       3"), std::string::npos) << c.line;  // the operator number as code
  }
}

// The total is lines x 2 if centrosymmetric x lattice points (P 1, C 2, R 3, F 4): 3 x 2 x 3 = 18
// and 4 x 2 x 4 = 32.
TEST(LatticeCount, TotalsAndErrors) {
  Session s;
  EXPECT_EQ(symmetry::get_lattice_nsym_tot(1, 0, 'P'), 1.0);
  EXPECT_EQ(symmetry::get_lattice_nsym_tot(2, 1, 'C'), 8.0);
  EXPECT_EQ(symmetry::get_lattice_nsym_tot(3, 1, 'R'), 18.0);
  EXPECT_EQ(symmetry::get_lattice_nsym_tot(4, 1, 'F'), 32.0);
  // A blank has a message of its own; a lower-case letter is not folded to upper case but refused
  // like an unknown one.
  for (char letter : {' ', 'p', 'Q'}) {
    Session s2;
    filemodule::state.check.open(s2.dir / "qubrex.check");
    EXPECT_THROW(symmetry::get_lattice_nsym_tot(2, 0, letter), shell::RunEnd);
    const std::string check = Session::read_file(s2.dir / "qubrex.check");
    EXPECT_NE(check.find(letter == ' ' ? "NO LATTICE MODE SPECIFIED"
                                       : "UNKNOWN LATTICE MODE AFTER SYMM : " + std::string(1, letter)),
              std::string::npos);
  }
  Session s3;
  EXPECT_THROW(symmetry::get_lattice_nsym_tot(0, 0, 'P'), shell::RunEnd);
}

TEST(SetSymmetryMol, FillsTheModelAndCountsItsLines) {
  Session s;
  auto& mol = params::mol;
  // 18 is the full count for these three lines with inversion and the R lattice, 3 x 2 x 3.
  molecule_module::create_molecule(mol, 1, 1, 18, 0);
  std::vector<std::string> lines = {"x,y,z", "-y,x-y,z", "-x+y,-x,z"};
  molecule_module::set_symmetry_line(mol, lines, 3);
  mol.centro = true;
  mol.lattice = 'R';
  symmmodule::set_symmetry_mol(mol);
  EXPECT_EQ(symmmodule::get_independant_nsym(mol), 3);
  ASSERT_EQ(mol.rot_sym.size(), 18u);
  EXPECT_EQ(lib::trim_right(mol.symmcards[1]), "-Y,X-Y,Z");
  // Indices 0 to 2 are the lines, 3 to 5 their inverted copies, so 4 belongs to 1. The first R
  // centring starts at index 6 with the identity, whose y translation is that vector's 2/3.
  EXPECT_EQ(mol.rot_sym[4], symmetry::negated(mol.rot_sym[1]));
  EXPECT_DOUBLE_EQ(mol.tran_sym[6][1], 2.0 / 3.0);
}

TEST(WriteSymmetry, MatricesAndTranslationsInFixedFields) {
  Session s;
  filemodule::state.check.open(s.dir / "qubrex.check");
  const Mat3 r{Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}};
  const Vec3 t{0, 0.5, 0.5};
  symmmodule::write_symmetry(1, std::span<const Mat3>(&r, 1), std::span<const Vec3>(&t, 1),
                             filemodule::Stream::check);
  // With no operations the heading and a single rule are still written.
  symmmodule::write_symmetry(0, {}, {}, filemodule::Stream::check);
  filemodule::state.check.close();
  const std::string rule(44, '=');
  // Matrix fields are six characters wide with three decimals, so a negative number touches the
  // one before it, as in "0.000-1.000".
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"),
            " symmetry operation : \n rotation matrix & translation vector \n" + rule +
                "\n symmetry no    1\n" +
                "-1.000 0.000 0.000           0.000\n 0.000 1.000 0.000           0.500\n" +
                " 0.000 0.000-1.000           0.500\n" + rule + "\n" +
                " symmetry operation : \n rotation matrix & translation vector \n" + rule + "\n");
}

}  // namespace
