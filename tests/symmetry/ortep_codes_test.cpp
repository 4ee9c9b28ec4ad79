// ORTEP codes: operation texts, decoding and writing (round trips), images of points and atoms,
// label splitting and the one-code question.
#include <gtest/gtest.h>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/model_fixture.hpp"
#include "symmetry/ortep_codes.hpp"

namespace {

using symmetry::Mat3;
using symmetry::Vec3;
using testing_support::Session;

// Rows, not columns: element j of an image is the product of row j with the point, as SymXyz works
// it out below.
const Mat3 kIdentity{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

// A string of blanks gives the empty string: find_last_not_of then returns npos, and npos + 1
// wraps to 0.
std::string trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// The rows fix how an operation is spelt. The translation of the tag is added to t before
// printing, so 0.5 with +C gives X+1, and sums are not brought back into the cell (7/3 stays 7/3).
// Of a coefficient only the sign shows: 2 prints as X and -3 as -Z, while 0.5 prints nothing and
// leaves the field empty. The tag +R adds nothing.
TEST(Printsymop, TextsOfOperations) {
  struct Case {
    Mat3 r;
    Vec3 t;
    const char* tag;
    const char* text;
  } cases[] = {
      {kIdentity, {0, 0, 0}, "  ", "X;Y;Z"},
      {{Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}}, {0, 0.5, 0.5}, "  ", "-X;Y+1/2;-Z+1/2"},
      {{Vec3{1, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}, {0, 0, 1.0 / 3}, "  ", "X-Y;X;Z+1/3"},
      {{Vec3{0, -1, 0}, Vec3{1, -1, 0}, Vec3{0, 0, 1}}, {0, 0, 2.0 / 3}, "+C", "-Y+1/2;X-Y+1/2;Z+2/3"},
      {kIdentity, {0.5, 0.5, 0}, "+C", "X+1;Y+1;Z"},
      {{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, -1}}, {0, 0, 1.5}, " ", "-X;-Y;-Z+3/2"},
      {kIdentity, {0, 0, -0.25}, "", "X;Y;Z-1/4"},
      {kIdentity, {0, 0, 0}, "-A", "X;Y-1/2;Z-1/2"},
      {kIdentity, {0, 0, 0}, "+R", "X;Y;Z"},
      {kIdentity, {7.0 / 3, 10.0 / 3, 12}, "", "X+7/3;Y+10/3;Z+12"},
      {{Vec3{2, 0, 0}, Vec3{0, 0.5, 0}, Vec3{0, 0, -3}}, {0, 0, 0}, "", "X;;-Z"},
      {{Vec3{-1, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, -1}},
       {2.0 / 3, 1.0 / 3, 1.0 / 3},
       "",
       "-X+Y+2/3;-X+1/3;-Z+1/3"},
  };
  for (const Case& c : cases) {
    const std::string text = symmetry::printsymop(c.t, c.r, c.tag);
    // The text is padded with blanks to a fixed 24 characters, so the comparison that follows has
    // to trim it.
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(trim(text), c.text);
  }
}

// Both spellings end in the same numbers. In the short form each axis is one character, a digit as
// it stands or a letter beyond the digits (A is 10, Z is 35, z is -1). In the long form the signed
// cell counts are separated by underscores and 5 is added to each, so 11_12_13 gives 16, 17, 18
// and -11 gives -6.
TEST(DecodeOrtep, ShortAndLongForms) {
  Session s;
  struct Case {
    const char* code;
    // Cell translations with an offset of 5, so 5 5 5 means no translation.
    std::array<int, 3> itra;
    // The number as written: 55551 gives 51 here, and the split into inversion and operation 1 is
    // left to the callers.
    int isym;
    // Fraction of a cell named by the tag after the number; a tag the decoder does not know, such
    // as +X, gives zeros and no error. The values are compared exactly, so the rounded thirds of
    // +Q must be these very digits.
    Vec3 centring;
  } cases[] = {
      {"55501", {5, 5, 5}, 1, {0, 0, 0}},
      {"64502", {6, 4, 5}, 2, {0, 0, 0}},
      {"55551", {5, 5, 5}, 51, {0, 0, 0}},
      {"A5501", {10, 5, 5}, 1, {0, 0, 0}},
      {"z5501", {-1, 5, 5}, 1, {0, 0, 0}},
      {"55Z01", {5, 5, 35}, 1, {0, 0, 0}},
      {"45601+C", {4, 5, 6}, 1, {0.5, 0.5, 0}},
      {"45601+X", {4, 5, 6}, 1, {0, 0, 0}},
      {"55501+Q", {5, 5, 5}, 1, {0.33333, 0.666667, 0.66667}},
      {"11_12_13_01", {16, 17, 18}, 1, {0, 0, 0}},
      {"-11_12_13_02+I", {-6, 17, 18}, 2, {0.5, 0.5, 0.5}},
      {"0_0_0_01+I", {5, 5, 5}, 1, {0.5, 0.5, 0.5}},
      {"1_0_0_7", {6, 5, 5}, 7, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<int, 3> itra{};
    int isym = 0;
    Vec3 centring{};
    symmetry::decodesymortep(itra, isym, c.code, centring, 0);
    EXPECT_EQ(itra, c.itra) << c.code;
    EXPECT_EQ(isym, c.isym) << c.code;
    EXPECT_EQ(centring, c.centring) << c.code;
  }
  EXPECT_EQ(symmetry::centring_tag_of("45601+C"), "+C");
  EXPECT_EQ(symmetry::centring_tag_of("-11_12_13_02+I"), "+I");
  // A code without a tag answers two blanks, not an empty string.
  EXPECT_EQ(symmetry::centring_tag_of("55501"), "  ");
}

// The last argument of decodesymortep asks for the echo in the check file. The second call passes
// 0 and must add nothing, which is why the whole file is compared with a single line.
TEST(DecodeOrtep, CheckLineWhenAsked) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  std::array<int, 3> itra{};
  int isym = 0;
  Vec3 centring{};
  symmetry::decodesymortep(itra, isym, "1_2_3_04", centring, 1);
  symmetry::decodesymortep(itra, isym, "55501", centring, 0);
  // Closing flushes the stream; the line could otherwise still be in its buffer when the file is
  // read back.
  filemodule::state.check.close();
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "->-> Selected Symmetry code= 1 2 3 04        \n");
}

TEST(DecodeOrtep, UnreadableCodesStopTheRun) {
  struct Case {
    const char* code;
    const char* report;
    const char* example;
  } cases[] = {
      {"5550A", "cannot read symmetry number", "example of expected codes:  55501  64502   45601+C"},
      {"5+501", "cannot read translation", "example of expected codes:  55501  64502   45601+C"},
      {"1_x_3_01", "cannot read translation", "example of expected code:  11_12_13_01  -11_12_13_02+I"},
      {"1_2_3_+I", "cannot read symmetry number", "example of expected code:  11_12_13_01  -11_12_13_02+I"},
  };
  for (const Case& c : cases) {
    // A new session for each code, so that a report holds the messages of that code alone.
    Session s;
    testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
    std::array<int, 3> itra{};
    int isym = 0;
    Vec3 centring{};
    EXPECT_THROW(symmetry::decodesymortep(itra, isym, c.code, centring, 1), shell::RunEnd) << c.code;
    const std::string report = Session::read_file(s.dir / "qubrex.out");
    EXPECT_NE(report.find(std::string("ERROR READING ORTEP SYMMETRY CODE ") + c.code), std::string::npos)
        << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_NE(report.find(c.example), std::string::npos) << report;
  }
}

// Every whole translation -5..+4 along each axis, with and without inversion, survives a trip
// through the writer and the decoder.
TEST(OrtepRoundTrip, EveryTranslationWithAndWithoutInversion) {
  Session s;
  // The numbers 1, 9, 10 and 50 cover both one- and two-digit operations; the third axis is
  // sampled at -5, -2, 1 and 4 to keep the loop short.
  for (int inversion = 0; inversion <= 1; ++inversion)
    for (int number : {1, 9, 10, 50})
      for (int ta = -5; ta <= 4; ++ta)
        for (int tb = -5; tb <= 4; ++tb)
          for (int tc = -5; tc <= 4; tc += 3) {
            // Inversion adds 50 to the number, and 50 + 50 = 100 no longer fits the two digits of
            // the field.
            if (inversion && number == 50) continue;
            const std::string code =
                symmetry::print_ortep({double(ta), double(tb), double(tc)}, number, inversion, "C ");
            std::array<int, 3> itra{};
            int isym = 0;
            Vec3 centring{};
            symmetry::decodesymortep(itra, isym, code, centring, 0);
            // The range -5 to +4 is the one that maps onto the single digits 0 to 9, for example
            // -5 to 0 and 4 to 9.
            ASSERT_EQ(itra, (std::array<int, 3>{ta + 5, tb + 5, tc + 5})) << code;
            ASSERT_EQ(isym, number + 50 * inversion) << code;
            ASSERT_EQ(centring, (Vec3{0.5, 0.5, 0})) << code;
          }
}

// Halves are dropped towards zero, so 0.5 and -0.5 both print 5. Inversion turns number 2 into 52.
// The lattice letter C becomes the tag +C, P writes none, and a signed tag such as -A is kept.
// What does not fit its field becomes asterisks: 5 + 5 = 10, -6 + 5 = -1 and 120. The result is
// padded to 16 characters.
TEST(PrintOrtep, FieldsTagsAndOverflow) {
  EXPECT_EQ(symmetry::print_ortep({0.5, -0.5, 1.0}, 2, 1, "C "), "55652+C         ");
  EXPECT_EQ(symmetry::print_ortep({0.5, -0.5, 1.0}, 2, 1, "P "), "55652           ");
  EXPECT_EQ(symmetry::print_ortep({0, 0, 0}, 1, 0, "-A"), "55501-A         ");
  EXPECT_EQ(symmetry::print_ortep({0, 0, 0}, 3, 0, "  "), "55503           ");
  EXPECT_EQ(symmetry::print_ortep({5, -6, 0}, 120, 0, "  "), "**5**           ");
}

TEST(SymXyz, ImagesAreRotationPlusTranslations) {
  Session s;
  // Two listed operations, doubled by the inversion centre and again by the C centring, make 8, so
  // 55508 is the last valid code.
  symmetry_testing::make_model({"X,Y,Z", "-X,1/2+Y,1/2-Z"}, 'C', true, {{"C1", {0.1, 0.2, 0.3}}});
  const auto& mol = params::mol;
  const Vec3 x{0.1, 0.2, 0.3};
  // The expected image is built from the model's own tables. For 46753 the digits 4, 6, 7 give the
  // shift -1, 1, 2, and 53 is operation 3 with inversion. For -7_1_0_04-I the tag takes one half
  // off each axis: -7.5, 0.5, -0.5. A bare number such as 3 has no translation.
  struct Case {
    const char* code;
    int op;       // model operation, 1-based
    double sign;  // inversion applied before it
    Vec3 shift;   // lattice + centring translation
  } cases[] = {
      {"55501", 1, 1, {0, 0, 0}},   {"64502", 2, 1, {1, -1, 0}}, {"55551", 1, -1, {0, 0, 0}},
      {"46753", 3, -1, {-1, 1, 2}}, {"55508", 8, 1, {0, 0, 0}},  {"45601+C", 1, 1, {-0.5, 0.5, 1}},
      {"3", 3, 1, {0, 0, 0}},       {"52", 2, -1, {0, 0, 0}},    {"-7_1_0_04-I", 4, 1, {-7.5, 0.5, -0.5}},
  };
  for (const Case& c : cases) {
    Vec3 out{};
    symmetry::sym_xyz(x, c.code, out);
    const Mat3& r = mol.rot_sym[static_cast<std::size_t>(c.op - 1)];
    const Vec3& t = mol.tran_sym[static_cast<std::size_t>(c.op - 1)];
    for (std::size_t j = 0; j < 3; ++j) {
      const double rx = r[j][0] * x[0] + r[j][1] * x[1] + r[j][2] * x[2];
      // The sign touches the rotated point only: the inversion acts on x first, so the operation's
      // own translation keeps its sign.
      EXPECT_NEAR(out[j], c.sign * rx + t[j] + c.shift[j], 1e-12) << c.code << " component " << j;
    }
  }
  // The nines show that a blank code really writes x to the output and does not merely leave it
  // alone.
  Vec3 out{9, 9, 9};
  symmetry::sym_xyz(x, "   ", out);
  EXPECT_EQ(out, x);
  // Atoms are counted from 1, so atom 1 is mol.atom[0]; 55503 and the bare 3 must give identical
  // coordinates.
  symmetry::symatom(1, "55503", out);
  Vec3 expected{};
  symmetry::sym_xyz(mol.atom[0].xyz, "3", expected);
  EXPECT_EQ(out, expected);
}

// With 4 operations, 9 and 0 name none, and 59 would be the inverted operation 9. The last two
// codes are cut short of the five characters of the full form.
TEST(SymXyz, CodesNamingNoOperationStopTheRun) {
  const char* codes[] = {"55509", "55559", "55500", "555", "5550"};
  for (const char* code : codes) {
    Session s;
    symmetry_testing::make_p21c();  // 4 operations
    Vec3 out{};
    EXPECT_THROW(symmetry::sym_xyz({0, 0, 0}, code, out), shell::RunEnd) << code;
  }
}

// The codes an axis atom of a saved selection may carry: those that name no image are told without
// ending the run, as sym_xyz would refuse them; a shorter code names the same image wherever one
// exists.
TEST(SymXyz, FaultsToldAndShorterCodesOfTheSameImage) {
  Session s;
  symmetry_testing::make_p21c();  // 4 operations
  for (const char* code : {"55509", "55559", "55500", "555", "5550", "9", "5550A"})
    EXPECT_NE(symmetry::image_code_fault(code, params::mol.nsym), "") << code;
  // An empty string means no fault; the blank code passes too, since it stands for the atom
  // itself.
  for (const char* code : {"", "3", "52", "55503", "0_0_0_03", "1_-1_0_02+C"})
    EXPECT_EQ(symmetry::image_code_fault(code, params::mol.nsym), "") << code;
  // The prefix 555 is dropped only when there is neither translation nor tag, so 55503+C stays
  // whole. Long codes shrink where each axis fits one character: 1_-1_0 becomes 645, and -6
  // becomes z because -6 + 5 = -1. A translation of -40 has no such character and keeps the long
  // form.
  struct Case {
    const char* code;
    const char* compact;
  } cases[] = {{"55503", "3"},
               {"55552", "52"},
               {"0_0_0_03", "3"},
               {"1_-1_0_02+C", "64502+C"},
               {"56503", "56503"},
               {"55503+C", "55503+C"},
               {"-40_0_0_01", "-40_0_0_01"},
               {"3", "3"},
               {"A5502", "A5502"},
               {"-6_0_0_01", "z5501"}};
  const Vec3 x{0.1, 0.2, 0.3};
  for (const Case& c : cases) {
    EXPECT_EQ(symmetry::compact_code(c.code), c.compact) << c.code;
    Vec3 a{}, b{};
    symmetry::sym_xyz(x, c.code, a);
    symmetry::sym_xyz(x, c.compact, b);
    EXPECT_EQ(a, b) << c.code;
  }
}

TEST(SymXyz, NumbersAboveFiftyAreRefusedInModelsWithMoreThanFiftyOperations) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  // Fm-3 has 24 x 4 = 96 operations: 55551 could be operation 51 or the inverted operation 1.
  std::vector<std::string> lines = {"X,Y,Z",   "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z", "Z,X,Y",   "Z,-X,-Y",
                                    "-Z,-X,Y", "-Z,X,-Y", "Y,Z,X",   "-Y,Z,-X", "Y,-Z,-X", "-Y,-Z,X"};
  symmetry_testing::make_model(lines, 'F', true, {{"C1", {0.1, 0.2, 0.3}}}, {10, 10, 10}, {90, 90, 90});
  // The refusal depends on there being more than 50 operations, so the test means nothing unless
  // 12 lines x 2 for inversion x 4 for F were really expanded.
  ASSERT_EQ(params::mol.nsym, 96);
  Vec3 out{};
  symmetry::sym_xyz({0.1, 0.2, 0.3}, "55550", out);  // operation 50 is still fine
  EXPECT_THROW(symmetry::sym_xyz({0.1, 0.2, 0.3}, "55551", out), shell::RunEnd);
  EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("cannot be decoded unambiguously"),
            std::string::npos);
}

TEST(Symatom, AtomOutsideTheModelOnlyWarns) {
  Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  symmetry_testing::make_p21c();
  // Sentinel values: an atom number out of range, above the last or 0, must leave the output
  // untouched as well as warn.
  Vec3 out{7, 7, 7};
  symmetry::symatom(3, "55501", out);
  symmetry::symatom(0, "55501", out);
  EXPECT_EQ(out, (Vec3{7, 7, 7}));
  filemodule::state.report.close();
  EXPECT_EQ(
      Session::read_file(s.dir / "qubrex.out"),
      " WARNING  Improper atom for application of SYM\n WARNING  Improper atom for application of SYM\n");
}

// The label is cut in place at _SYM or _sym, and the code moves to the second argument. The mixed
// spelling _Sym is no marker and stays part of the label.
TEST(SymCut, SplitsLabelsCarryingACode) {
  struct Case {
    const char* label;
    const char* left;
    const char* code;
  } cases[] = {
      {"O1_SYM45601", "O1", "45601"},
      {"C12_sym65501+C", "C12", "65501+C"},
      {"O1_Sym45601", "O1_Sym45601", ""},
      {"N3", "N3", ""},
  };
  for (const Case& c : cases) {
    std::string label = c.label;
    // Labels are handled at a fixed width of 24, which the call must preserve; the code comes back
    // padded to 16, all blanks if there was none.
    label.resize(24, ' ');
    std::string code;
    symmetry::sym_cut(label, code);
    EXPECT_EQ(label.size(), 24u);
    EXPECT_EQ(trim(label), c.left);
    EXPECT_EQ(code.size(), 16u);
    EXPECT_EQ(trim(code), c.code);
  }
}

// Five answers serve four calls, because the unreadable one uses up an extra line. The lower-case
// +c comes back as +C, while -C and +Q come back as two blanks.
TEST(Symortep, AnswersAndRetries) {
  Session s;
  // Asking again depends on this flag; the two tests that follow show the same answer ending the
  // run when no person is there.
  s.console.terminal = true;  // a person answers
  s.console.input = {"55502+c", "55502-C", "", "5x501", "64503+Q"};
  std::array<int, 3> itra{};
  int isym = 0;
  std::string tag;
  symmetry::symortep(itra, isym, tag);
  EXPECT_EQ(itra, (std::array<int, 3>{5, 5, 5}));
  EXPECT_EQ(isym, 2);
  EXPECT_EQ(tag, "+C");
  symmetry::symortep(itra, isym, tag);
  EXPECT_EQ(tag, "  ");
  symmetry::symortep(itra, isym, tag);
  // The blank answer means operation 1; isym still held 2 from the call before, so the value was
  // really set.
  EXPECT_EQ(isym, 1);
  symmetry::symortep(itra, isym, tag);  // the unreadable answer is asked again
  EXPECT_EQ(itra, (std::array<int, 3>{6, 4, 5}));
  EXPECT_EQ(isym, 3);
  EXPECT_EQ(tag, "  ");
  EXPECT_NE(s.console.output.find("  ERROR READING SYMMETRY CODE 5x501"), std::string::npos);
}

TEST(Symortep, UnreadableAnswerStopsACommandsFileRun) {
  Session s;
  // Makes the answers come from the commands file opened below instead of the console.
  run_mode::state.inpexist = 1;
  auto cmd = s.write_file("run.inp", "5x501\n");
  testing_support::open_stream(filemodule::state.cmdfile, cmd, std::ios::in);
  std::array<int, 3> itra{};
  int isym = 0;
  std::string tag;
  EXPECT_THROW(symmetry::symortep(itra, isym, tag), shell::RunEnd);
}

// Answers piped on the standard input are stored work: the unreadable code ends the run, as from a
// commands file, and the next answer stays unread.
TEST(Symortep, UnreadableAnswerStopsAPipedRun) {
  Session s;
  s.console.input = {"5x501", "64503+Q"};
  std::array<int, 3> itra{};
  int isym = 0;
  std::string tag;
  EXPECT_THROW(symmetry::symortep(itra, isym, tag), shell::RunEnd);
  // One of the two answers is left, which proves that the question was not asked a second time.
  EXPECT_EQ(s.console.input.size(), 1u);
}

}  // namespace

// The code of one image relative to another, worked by hand in P2(1)/a (operations 1 X,Y,Z,
// 2 1/2-X,1/2+Y,-Z, 3 -X,-Y,-Z, 4 1/2+X,1/2-Y,Z): op1^-1 op2, named by the listed operation with
// that rotation and its lattice translation; empty for an operation the model does not list.
TEST(RelativeCode, TheSecondImageSeenFromTheFirst) {
  Session s;
  symmetry_testing::make_model({"X,Y,Z", "1/2-X,1/2+Y,-Z"}, 'P', true, {{"C1", {0.1, 0.2, 0.3}}});
  const auto& mol = params::mol;
  // A listed operation, numbered from 1 as in the codes, moved by whole cells.
  const auto op = [&](int number, Vec3 cells) {
    std::pair<Mat3, Vec3> o{mol.rot_sym[number - 1], mol.tran_sym[number - 1]};
    for (int j = 0; j < 3; ++j) o.second[j] += cells[j];
    return o;
  };
  const Mat3 four{Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}};
  struct Case {
    std::pair<Mat3, Vec3> first, second;
    const char* code;
  } cases[] = {
      {op(1, {0, 0, 0}), op(2, {1, -1, 0}), "64502"},  // from the file's own atom: the code itself
      {op(3, {0, 0, 0}), op(3, {0, 0, 0}), "55501"},   // both of one image: the same molecule
      {op(1, {0, 0, -1}), op(1, {0, 0, -1}), "55501"},
      {op(1, {0, -1, 0}), op(3, {0, 0, -1}), "56403"},  // -(x) + (0, 0, -1) - (0, -1, 0)
      {op(2, {0, 0, 0}), op(1, {0, 0, 0}), "54502"},    // op2^-1 = (1/2 - x, y - 1/2, -z)
      {op(4, {0, 0, 0}), op(2, {0, 0, 0}), "55503"},    // op4^-1 op2 = (-x, -y, -z)
      {op(1, {0, 0, 0}), op(1, {7, 0, -6}), "C5z01"},   // translations beyond +4 and -5 by letters
      {op(1, {0, 0, 0}), {four, {0, 0, 0}}, ""},        // a fourfold axis is none of P2(1)/a
  };
  // Example, op2 then op1: the inverse of op2 has the rotation of operation 2 and the translation
  // (1/2, -1/2, 0). Less the listed (1/2, 1/2, 0) that leaves (0, -1, 0), hence 54502. With 7 and
  // -6 cells the offset gives 12 and -1, written C and z.
  for (const Case& c : cases)
    EXPECT_EQ(symmetry::relative_code(c.first.first, c.first.second, c.second.first, c.second.second,
                                      mol.rot_sym, mol.tran_sym),
              c.code)
        << c.code;
}
