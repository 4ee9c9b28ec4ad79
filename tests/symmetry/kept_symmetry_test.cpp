// The choice of kept symmetry operations: dialogue answers, keywords, layer and shell requests with
// their code counts, the text-line variant, fixed lists, the menu and the task preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/run_mode.hpp"    // for the run mode
#include "shell/writers.hpp"     // for flush
#include "support/session.hpp"
#include "symmetry/atom_contrib.hpp"
#include "symmetry/calculation_context.hpp"
#include "symmetry/kept_symmetry.hpp"
#include "symmetry/model_fixture.hpp"
#include "symmetry/ortep_codes.hpp"

namespace {

using symmetry::Mat3;
using symmetry::Vec3;

std::string trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// A clean session with the reports open and a P21/c model (4 operations).
struct KeptSession : symmetry_testing::P21cSession {
  std::string report() { return text("qubrex.out"); }
  std::string check() { return text("qubrex.check"); }
  void answers(std::initializer_list<std::string> lines) { console.input.insert(console.input.end(), lines); }
  // The answers as the lines of a commands file (commands-file mode).
  void answers_from_file(const std::string& lines) {
    auto& st = filemodule::state;
    st.cmdfile_name = write_file("job.inp", lines).string();
    st.cmdfile.open(st.cmdfile_name);
    run_mode::state.inpexist = 1;
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
  }
  // The journal of an interactive run, open.
  void open_journal() {
    auto& st = filemodule::state;
    st.journal_name = (dir / "qubrex.inp").string();
    st.journal.open(st.journal_name);
  }
};

const auto& kept = symmmodule::state;

std::vector<std::string> kept_codes() {
  std::vector<std::string> codes;
  for (const auto& c : kept.ortep_keep) codes.push_back(trim(c));
  return codes;
}

TEST(Symtokeep, DefaultAnswerKeepsTheIdentity) {
  KeptSession s;
  s.answers({""});
  symmetry::symtokeep();
  ASSERT_EQ(kept.nkeep, 1);
  EXPECT_EQ(kept.rot_keep[0], params::mol.rot_sym[0]);
  EXPECT_EQ(kept.trans_keep[0], params::mol.tran_sym[0]);
  EXPECT_EQ(kept.itrans_keep[0], 63);
  EXPECT_EQ(kept.itrans_ABCI_keep[0], "  ");
  EXPECT_EQ(kept.ortep_keep[0], "55501           ");
  EXPECT_EQ(kept.kwdsym, "SELE");
  EXPECT_NE(s.console.output.find(" Sym. Op. no :  4     55552"), std::string::npos);  // the menu was shown
  EXPECT_NE(s.check().find("done symtokeep SELE"), std::string::npos);
}

TEST(Symtokeep, RepeatedCodesAreKeptOnce) {
  KeptSession s;
  s.answers({"55501 64502 55501"});
  symmetry::symtokeep();
  EXPECT_EQ(kept_codes(), (std::vector<std::string>{"55501", "64502"}));
  const std::string report = s.report();
  EXPECT_NE(report.find(" This symmetry is already kept: 55501"), std::string::npos);
  EXPECT_NE(report.find(" nb sym -> nb sym - 1 "), std::string::npos);
  EXPECT_NE(report.find("    55501  X;Y;Z    64502  -X+1;Y-1/2;-Z+1/2"), std::string::npos) << report;
}

// The right-trimmed lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
    lines.push_back(trim(text.substr(from, end - from)));
    from = end + 1;
  }
  return lines;
}

// How often the lines `first` then `second` follow each other in a text.
int pairs_of_lines(const std::string& text, const std::string& first, const std::string& second) {
  const auto lines = lines_of(text);
  int found = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) found += lines[i] == first && lines[i + 1] == second;
  return found;
}

// A code given twice is told in two lines, the code then " nb sym -> nb sym - 1 ". The dialogue
// writes " This symmetry is already kept: " to the report and to the console; the text-line
// variant writes " This Symmetry is already kept: " (capital S) to the report and the dialogue's
// text to the console. Two references of a shell of width 0 give the same code twice.
TEST(Symtokeep, CodesGivenTwiceAreToldInEachStreamInItsOwnWords) {
  const std::string lower = " This symmetry is already kept: 64502",
                    capital = " This Symmetry is already kept: 64502";
  const std::string then = " nb sym -> nb sym - 1";
  for (bool text_line : {false, true}) {
    SCOPED_TRACE(text_line ? "symtokeep_line" : "symtokeep");
    KeptSession s;
    if (text_line) {
      symmetry::symtokeep_line("SHEL 64502 64502 1 0 0 0 1 0 0 0 1 0 0", 39);
    } else {
      s.answers({"64502 55501 64502"});
      symmetry::symtokeep();
    }
    EXPECT_EQ(kept.nkeep, text_line ? 1 : 2);
    const std::string report = s.report();
    EXPECT_EQ(pairs_of_lines(report, text_line ? capital : lower, then), 1) << report;
    EXPECT_EQ(pairs_of_lines(report, text_line ? lower : capital, then), 0) << report;
    EXPECT_EQ(pairs_of_lines(s.console.output, lower, then), 1) << s.console.output;
    EXPECT_EQ(pairs_of_lines(s.console.output, capital, then), 0) << s.console.output;
  }
}

// The text-line variant heads its listing at the console by the number kept: below 20 the
// dialogue's " Now, the following symmetry operators are kept : ", from 20 on the count; the report
// reads " The Following symmetry operators are kept : " (capital F) either way.
TEST(SymtokeepLine, ListingHeadersByTheNumberKept) {
  struct Case {
    const char* line;
    int kept;
    const char* console;
  } cases[] = {{"LASH 55501 1 0 0 0 1 0 1", 8, " Now, the following symmetry operators are kept :"},
               {"SHEL 55501 1 0 0 0 1 0 0 0 1 1 1", 26, "    26  symmetry operators are kept"}};
  for (const Case& c : cases) {
    KeptSession s;
    symmetry::symtokeep_line(c.line, static_cast<int>(std::string(c.line).size()));
    ASSERT_EQ(kept.nkeep, c.kept) << c.line;
    const auto console = lines_of(s.console.output);
    EXPECT_EQ(std::count(console.begin(), console.end(), c.console), 1) << s.console.output;
    const auto report = lines_of(s.report());
    EXPECT_EQ(std::count(report.begin(), report.end(), " The Following symmetry operators are kept :"), 1);
    EXPECT_EQ(std::count(report.begin(), report.end(), " The following symmetry operators are kept :"), 0);
  }
}

TEST(Symtokeep, InvertedCodes) {
  KeptSession s;
  s.answers({"55552 65352+C"});
  symmetry::symtokeep();
  ASSERT_EQ(kept.nkeep, 2);
  const auto& mol = params::mol;
  EXPECT_EQ(kept.rot_keep[0], symmetry::negated(mol.rot_sym[1]));
  EXPECT_EQ(kept.trans_keep[0], mol.tran_sym[1]);
  // 65352+C: operation 2 inverted, translation (1, 0, -2), C centring, tag kept.
  EXPECT_EQ(kept.rot_keep[1], symmetry::negated(mol.rot_sym[1]));
  EXPECT_EQ(kept.trans_keep[1], (Vec3{1.5, 1.0, -1.5}));
  EXPECT_EQ(kept.itrans_keep[1], symmmodule::lattice_translation_number(1, 0, -2));
  EXPECT_EQ(kept.itrans_ABCI_keep[1], "+C");
}

// Codes that name no image of the model: from a commands file or piped answers the run ends at them;
// at a terminal the answer is refused with its reason, left out of the journal, and asked again.
TEST(Symtokeep, CodesNamingNoOperationStopARunFromAFileAndAreAskedAgainAtTheConsole) {
  struct Case {
    const char* answer;
    const char* message;  // the error block of a commands-file run
    const char* reason;   // the reason told at the console
  } cases[] = {
      {"55553", "symmetry does not exist !!",
       "\"55553\" names the inverted operation 3, which does not exist among the model's 4 symmetry "
       "operations"},
      {"55505", "symmetry number too large, does not exist!",
       "\"55505\" names operation 5, but the model has 4 symmetry operations"},
      {"auto", "ERROR IN READING ORTEP SYMMETRY CODE",
       "the keywords AUTO, CELL and XTAL are written in capital letters"},
      {"5550A 55501", "ERROR IN READING ORTEP SYMMETRY CODE",
       "\"5550A\" cannot be read as an ORTEP symmetry code (its operation number in columns 4-5); codes are "
       "written as 55501  64502  45601+C  11_12_13_01"},
      {"55501 / 64502", "wrong ORTEP symmetry code, expecting for example",
       "a \"/\" ends the codes, which hides the words after it"},
      // Operation number 0: once dropped, leaving a calculation without any image.
      {"abc", "ORTEP symmetry code names no symmetry operation: abc",
       "\"abc\" names no symmetry operation (its number is 0)"},
      {"55501 55500", "ORTEP symmetry code names no symmetry operation: 55500",
       "\"55500\" names no symmetry operation (its number is 0)"}};
  for (const Case& c : cases) {
    {
      KeptSession s;
      s.answers_from_file(std::string(c.answer) + "\n55501\n");
      EXPECT_THROW(symmetry::symtokeep(), shell::RunEnd) << c.answer;
      EXPECT_NE(s.check().find(c.message), std::string::npos) << c.answer;
    }
    {
      // Piped answers are stored work too: the run ends at the code, every later answer unread.
      KeptSession s;
      s.answers({c.answer, "64502"});
      EXPECT_THROW(symmetry::symtokeep(), shell::RunEnd) << c.answer;
      EXPECT_EQ(s.console.input.size(), 1u) << c.answer;
    }
    KeptSession s;
    s.open_journal();
    s.console.terminal = true;  // a person answers
    s.answers({c.answer, "64502"});
    symmetry::symtokeep();
    EXPECT_EQ(kept_codes(), (std::vector<std::string>{"64502"})) << c.answer;
    EXPECT_NE(s.console.output.find(" the answer \"" + std::string(c.answer) + "\" is refused: " + c.reason +
                                    "; answer again\n"),
              std::string::npos)
        << s.console.output;
    filemodule::flush(filemodule::Stream::journal);
    EXPECT_EQ(s.text("qubrex.inp"), "64502\n") << c.answer;
  }
}

// A code of the answer that is one of the model's EQUIV codes and names no image is refused as any
// such code, and the refusal names where the parameters file holds it; a sound EQUIV code, or a code
// the record does not hold, is refused (or kept) as before, without it.
TEST(Symtokeep, AnEquivCodeNamingNothingIsRefusedWithItsPlaceInTheParametersFile) {
  const auto declare = [] {
    auto& mol = params::mol;
    molecule_module::set_equiv_symm_ortep(mol, "5550A 55502 55505");
    params::state.parfile = "m.par";
    params::state.equiv_line = 7;
  };
  const struct {
    const char* answer;
    const char* message;  // the error block of a commands-file run
    const char* place;    // empty: the answer names no such code
  } cases[] = {
      {"55501 5550A", "ERROR IN READING ORTEP SYMMETRY CODE",
       "the code \"5550A\" is EQUIV code 1 of the model, file m.par, line 7, field EQUIV code 1"},
      {"55505 55502", "symmetry number too large, does not exist!",
       "the code \"55505\" is EQUIV code 3 of the model, file m.par, line 7, field EQUIV code 3"},
      {"55509", "symmetry number too large, does not exist!", ""},
  };
  for (const auto& c : cases) {
    {
      KeptSession s;
      declare();
      s.answers_from_file(std::string(c.answer) + "\n");
      EXPECT_THROW(symmetry::symtokeep(), shell::RunEnd) << c.answer;
      for (const std::string& text : {s.console.output, s.report()}) {
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        if (*c.place != '\0')
          EXPECT_NE(text.find(c.place), std::string::npos) << text;
        else
          EXPECT_EQ(text.find("EQUIV code"), std::string::npos) << text;
      }
    }
    KeptSession s;
    declare();
    s.console.terminal = true;  // a person answers
    s.answers({c.answer, "55502"});
    symmetry::symtokeep();
    EXPECT_EQ(kept_codes(), (std::vector<std::string>{"55502"})) << c.answer;
    const auto refused = s.console.output.find(" the answer \"" + std::string(c.answer) + "\" is refused: ");
    ASSERT_NE(refused, std::string::npos) << s.console.output;
    const std::string line = s.console.output.substr(refused, s.console.output.find('\n', refused) - refused);
    if (*c.place != '\0')
      EXPECT_NE(line.find(std::string("; ") + c.place + "; answer again"), std::string::npos) << line;
    else
      EXPECT_EQ(line.find("EQUIV"), std::string::npos) << line;
  }
}

// A "!" begins a comment, as in every answer: the codes after it are not read and nothing is refused,
// where a "/" (above) hides them and refuses the answer.
TEST(Symtokeep, ACommentAfterTheCodesIsNoCode) {
  for (bool from_file : {true, false}) {
    KeptSession s;
    if (from_file)
      s.answers_from_file("55501 ! 64502\n");
    else
      s.answers({"55501 ! 64502"});
    symmetry::symtokeep();
    EXPECT_EQ(kept_codes(), std::vector<std::string>{"55501"}) << from_file;
    EXPECT_EQ(s.console.output.find("is refused"), std::string::npos) << s.console.output;
  }
}

// The translates of each operation's image of the molecule (the mean of its atoms' coordinates) that
// a keyword keeps, as a window of places: around the cell (AUTO and CELL in a map) every image whose
// mean lies from 2 cells below to 2 cells above the unit cell along each axis, [-2, 3); around the
// molecule (XTAL, and AUTO for critical points) every image within 2.5 cells of the molecule along
// each axis. So each operation reaches as far on every side, wherever it puts the molecule.
std::set<std::array<long long, 3>> window_images(const Vec3& mean, bool around_molecule) {
  const auto& mol = params::mol;
  std::set<std::array<long long, 3>> images;
  for (int k = 0; k < mol.nsym; ++k) {
    Vec3 image;
    for (std::size_t j = 0; j < 3; ++j)
      image[j] = mol.rot_sym[k][j][0] * mean[0] + mol.rot_sym[k][j][1] * mean[1] +
                 mol.rot_sym[k][j][2] * mean[2] + mol.tran_sym[k][j];
    for (int ta = -9; ta <= 9; ++ta)
      for (int tb = -9; tb <= 9; ++tb)
        for (int tc = -9; tc <= 9; ++tc) {
          const std::array<int, 3> t{ta, tb, tc};
          std::array<long long, 3> key{};
          bool inside = true;
          for (std::size_t j = 0; j < 3; ++j) {
            const double at = image[j] + t[j];
            const double from = around_molecule ? at - mean[j] : at;
            inside = inside && (around_molecule ? from >= -2.5 && from < 2.5 : from >= -2.0 && from < 3.0);
            key[j] = std::llround(at * 1e6);
          }
          if (inside) images.insert(key);
        }
  }
  return images;
}

// The images of the mean of the model's atoms under the kept operations, to a millionth of a cell.
std::set<std::array<long long, 3>> kept_mean_images(Vec3& mean) {
  const auto& mol = params::mol;
  mean = Vec3{};
  for (const auto& a : mol.atom)
    for (std::size_t j = 0; j < 3; ++j) mean[j] += a.xyz[j] / static_cast<double>(mol.atom.size());
  std::set<std::array<long long, 3>> images;
  for (int m = 0; m < kept.nkeep; ++m) {
    std::array<long long, 3> key{};
    for (std::size_t j = 0; j < 3; ++j)
      key[j] = std::llround((kept.rot_keep[m][j][0] * mean[0] + kept.rot_keep[m][j][1] * mean[1] +
                             kept.rot_keep[m][j][2] * mean[2] + kept.trans_keep[m][j]) *
                            1e6);
    images.insert(key);
  }
  return images;
}

// AUTO, XTAL and CELL keep every operation under 125 lattice translations, 55501 first: on the
// P2(1)/c model, whose operations put the molecule (mean 0.175 0.125 0.35) across the faces x = 0,
// y = 1 and z = 0, the translations about each image in the cell (AUTO, CELL) or nearest the
// molecule (XTAL) reach as far on every side.
TEST(Symtokeep, KeywordsKeepEveryOperationUnderEveryNearTranslation) {
  for (const char* word : {"AUTO", "XTAL", "CELL"}) {
    KeptSession s;
    s.answers({word});
    symmetry::symtokeep();
    const auto& mol = params::mol;
    ASSERT_EQ(kept.nkeep, 125 * mol.nsym) << word;
    EXPECT_EQ(kept.kwdsym, word);
    EXPECT_EQ(kept.ortep_keep[0], "55501           ");
    Vec3 mean;
    const auto images = kept_mean_images(mean);
    EXPECT_EQ(images.size(), 125u * mol.nsym) << word;
    EXPECT_EQ(images, window_images(mean, std::string(word) == "XTAL")) << word;
    const bool listed = s.report().find("The following symmetry operators are kept") != std::string::npos;
    EXPECT_EQ(listed, std::string(word) != "CELL");
  }
}

// The images of atoms at fractional positions under the kept operations, to a millionth of a cell.
std::set<std::array<long long, 3>> kept_images(const std::vector<Vec3>& atoms) {
  std::set<std::array<long long, 3>> images;
  for (const Vec3& x : atoms)
    for (int m = 0; m < kept.nkeep; ++m) {
      std::array<long long, 3> key{};
      for (std::size_t j = 0; j < 3; ++j)
        key[j] = std::llround((kept.rot_keep[m][j][0] * x[0] + kept.rot_keep[m][j][1] * x[1] +
                               kept.rot_keep[m][j][2] * x[2] + kept.trans_keep[m][j]) *
                              1e6);
      images.insert(key);
    }
  return images;
}

// The images of atoms under one kept operation, to a millionth of a cell.
std::set<std::array<long long, 3>> kept_images_of_operation(const std::vector<Vec3>& atoms, int m) {
  std::set<std::array<long long, 3>> images;
  for (const Vec3& x : atoms) {
    std::array<long long, 3> key{};
    for (std::size_t j = 0; j < 3; ++j)
      key[j] = std::llround((kept.rot_keep[m][j][0] * x[0] + kept.rot_keep[m][j][1] * x[1] +
                             kept.rot_keep[m][j][2] * x[2] + kept.trans_keep[m][j]) *
                            1e6);
    images.insert(key);
  }
  return images;
}

// The crystal of a keyword wherever the file puts its molecule, in P2(1)2(1)2(1) (every rotation
// turns two axes), the molecule of two atoms written in the cell and moved by lattice vectors. The
// images of AUTO and CELL in a map are those of the molecule in the cell: the crystal around the
// cell. Those of XTAL, and of AUTO for critical points, are moved with the molecule: the crystal
// around it. A molecule in the cell, or centred on the origin, has each operation reach as far on
// every side; a molecule three cells away keeps its block whole, its codes naming the translations
// beyond the digits by letters. Where even the letters cannot reach, a line says so and the run
// goes on.
TEST(Symtokeep, KeywordCrystalWhereverTheFilePutsItsMolecule) {
  const std::vector<std::string> lines = {"X,Y,Z", "1/2-X,-Y,1/2+Z", "-X,1/2+Y,1/2-Z", "1/2+X,1/2-Y,-Z"};
  const std::vector<Vec3> in_cell = {{0.30, 0.85, 0.10}, {0.45, 0.95, 0.20}};
  const auto keep = [&](const std::vector<Vec3>& atoms, const char* word, char calc_class, KeptSession& s) {
    symmetry_testing::make_model(lines, 'P', false, {{"C1", atoms[0]}, {"O1", atoms[1], 2}});
    symmetry::context::set_options("D   ", calc_class, "XP");
    s.answers({word});
    symmetry::symtokeep();
    return kept_images(atoms);
  };
  const struct {
    const char* word;
    char calc_class;
    bool moves;  // with the molecule
  } keywords[] = {{"AUTO", 'M', false},
                  {"CELL", 'M', false},
                  {"XTAL", 'M', true},
                  {"AUTO", 'C', true},
                  {"XTAL", 'C', true}};
  for (const auto& k : keywords) {
    const std::string what = std::string(k.word) + " " + k.calc_class;
    std::set<std::array<long long, 3>> reference;
    Vec3 mean;
    {
      KeptSession s;
      reference = keep(in_cell, k.word, k.calc_class, s);
      const auto images = kept_mean_images(mean);
      EXPECT_EQ(images, window_images(mean, k.moves)) << what;
    }
    {  // centred on the origin: a mean that rounds below 0
      KeptSession s;
      keep({{-(0.1 + 0.2), 0.2, -0.3}, {0.3, -0.2, 0.3}}, k.word, k.calc_class, s);
      const auto images = kept_mean_images(mean);
      EXPECT_EQ(images, window_images(mean, k.moves)) << what;
    }
    for (const std::array<int, 3> d :
         {std::array<int, 3>{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, -1, 1}, {3, 0, 0}, {0, -3, 2}}) {
      KeptSession s;
      std::vector<Vec3> moved = in_cell;
      for (Vec3& x : moved)
        for (std::size_t j = 0; j < 3; ++j) x[j] += d[j];
      const auto images = keep(moved, k.word, k.calc_class, s);
      std::set<std::array<long long, 3>> expected;
      for (auto key : reference) {
        for (std::size_t j = 0; j < 3; ++j) key[j] += k.moves ? 1000000LL * d[j] : 0;
        expected.insert(key);
      }
      const std::string at =
          what + " moved " + std::to_string(d[0]) + std::to_string(d[1]) + std::to_string(d[2]);
      // Around the cell, a molecule three cells away is no image of the block: the list keeps it
      // too, first, as 55501.
      const bool own_apart =
          !k.moves && std::any_of(d.begin(), d.end(), [](int v) { return std::abs(v) > 2; });
      ASSERT_EQ(kept.nkeep, own_apart ? 501 : 500) << at;
      if (own_apart) expected.merge(kept_images_of_operation(moved, 0));
      EXPECT_EQ(images, expected) << at;
      EXPECT_EQ(s.report().find("### warning"), std::string::npos) << at;
    }
  }
  // Forty cells along a: AUTO needs translations of -42 along a, XTAL +43, beyond the letters. The
  // block is cut to what the codes name, and the report and the console say what is missing.
  for (const char* word : {"AUTO", "XTAL"}) {
    KeptSession s;
    keep({{40.30, 0.85, 0.10}, {40.45, 0.95, 0.20}}, word, 'M', s);
    ASSERT_EQ(kept.nkeep, std::string(word) == "AUTO" ? 501 : 500) << word;
    const std::string line =
        std::string(
            " ### warning: the molecule of the parameters file (the mean of its "
            "coordinates   40.375    0.900    0.150) lies 40 0 0 cells from the unit "
            "cell, farther than the codes of ") +
        word +
        " reach (translations -31 to +30, the digits and letters of a code): part of the crystal "
        "around the " +
        (std::string(word) == "AUTO" ? "cell" : "molecule") +
        " is missing; the molecule moved into the unit cell (its coordinates less 40 0 0) "
        "gives it whole";
    EXPECT_NE(s.report().find(line + "\n"), std::string::npos) << s.report();
    EXPECT_NE(s.console.output.find(line + "\n"), std::string::npos) << word;
  }
}

TEST(Symtokeep, CellIsRefusedForAPlaneMap) {
  KeptSession s;
  symmetry::context::set_map_kind("PL");
  s.answers({"CELL", "64501"});
  symmetry::symtokeep();
  EXPECT_NE(s.console.output.find(" This choice does not exist in case of PLANE"), std::string::npos);
  EXPECT_EQ(kept_codes(), std::vector<std::string>{"64501"});
}

TEST(Symtokeep, SquareLayerOfWidthOneInItsOrder) {
  KeptSession s;
  s.answers({"LASQ", "55501", "1 0 0", "0 1 0", "1"});
  symmetry::symtokeep();
  EXPECT_EQ(kept_codes(), (std::vector<std::string>{"44501", "54501", "64501", "45501", "65501", "46501",
                                                    "56501", "66501"}));
  EXPECT_EQ(kept.kwdsym, "SELE");
  EXPECT_EQ(trim(kept.keep_line), "LASQ 55501  1 0 0  0 1 0   1");
}

// A reference code that names no operation of the model is asked again at the console.
TEST(Symtokeep, AReferenceCodeNamingNothingIsAskedAgainAtTheConsole) {
  KeptSession s;
  s.open_journal();
  s.console.terminal = true;  // a person answers
  s.answers({"LASQ", "55501 55509", "55502", "1 0 0", "0 1 0", "1"});
  symmetry::symtokeep();
  EXPECT_NE(s.console.output.find(" the answer \"55501 55509\" is refused: \"55509\" names operation 9, but "
                                  "the model has 4 symmetry operations; answer again"),
            std::string::npos)
      << s.console.output;
  EXPECT_EQ(kept_codes().front(), "44502");
  filemodule::flush(filemodule::Stream::journal);
  EXPECT_EQ(s.text("qubrex.inp"), "LASQ\n55502\n1 0 0\n0 1 0\n1\n");
}

// Generated-code counts of the layer and shell requests follow their formulas.
TEST(Symtokeep, LayerAndShellCountsFollowTheirFormulas) {
  auto cube = [](int a) { return a * a * a; };
  struct Case {
    const char* mode;
    const char* refs;
    const char* width;
    int expected;
  } cases[] = {
      {"LASQ", "55501", "2", 8 * 2},
      {"LASQ", "55501 55502", "3", 2 * 8 * 3},
      {"LASH", "55501", "1 2", 5 * 5 - 1},
      {"LASH", "55501", "3", 7 * 7 - 5 * 5},
      {"SHEL", "55501", "2 2", cube(5) - cube(3)},
      {"SHEL", "55501", "1 2", cube(5) - 1},
      {"HMSH", "55501", "2 2", 25 * 3 - 9 * 2},
      {"SHLS", "55501 55502", "3 3", 2},
      {"LAYS", "55501", "1 3", 1},
  };
  for (const Case& c : cases) {
    KeptSession s;
    s.answers({c.mode, c.refs, "1 0 0", "0 1 0"});
    if (std::string(c.mode).substr(0, 2) == "SH" || std::string(c.mode) == "HMSH") s.answers({"0 0 1"});
    s.answers({c.width});
    symmetry::symtokeep();
    EXPECT_EQ(kept.nkeep, c.expected) << c.mode << " " << c.width;
    EXPECT_EQ(std::set<std::string>(kept.ortep_keep.begin(), kept.ortep_keep.end()).size(),
              static_cast<std::size_t>(kept.nkeep));
  }
}

TEST(Symtokeep, WidthOfHundredIsAskedAgainAndFarTranslationsUseTheLongForm) {
  KeptSession s;
  s.answers({"LASQ", "Z5501", "1 0 0", "0 1 0", "100", "1"});
  symmetry::symtokeep();
  EXPECT_NE(s.console.output.find("error: max l_width = 99 "), std::string::npos);
  const auto codes = kept_codes();
  ASSERT_EQ(codes.size(), 8u);
  EXPECT_EQ(codes[0], "Y4501");
  EXPECT_EQ(codes[2], "31_-1_0_01");
  EXPECT_EQ(kept.trans_keep[2], (Vec3{31, -1, 0}));
}

TEST(Symtokeep, TooManyGeneratedCodesStopTheRun) {
  KeptSession s;
  s.answers({"SHEL", "55501", "1 0 0", "0 1 0", "0 0 1", "1 20"});
  EXPECT_THROW(symmetry::symtokeep(), shell::RunEnd);
  EXPECT_NE(s.check().find("Too many symmetry operations kept, limit=15000"), std::string::npos);
}

TEST(SymtokeepLine, ShellsAroundAReference) {
  struct Case {
    const char* line;
    int expected;
    const char* first;
  } cases[] = {
      {"SHEL 55501 1 0 0 0 1 0 0 0 1 1 1", 26, "44401"},
      {"LASH 55501 1 0 0 0 1 0 2", 16, "33501"},
      {"SHLS 55501 1 0 0 0 1 0 0 0 1 1 1", 17, "44501"},
      {"SHEL 55501 64502 1 0 0 0 1 0 0 0 1 0 0", 2, "55501"},
      {"shel 55501 1 0 0 0 1 0 0 0 1 30 30", 226981 - 205379, "bbb01"},
  };
  for (const Case& c : cases) {
    KeptSession s;
    symmetry::symtokeep_line(c.line, static_cast<int>(std::string(c.line).size()));
    EXPECT_EQ(kept.nkeep, c.expected) << c.line;
    EXPECT_EQ(trim(kept.ortep_keep[0]), c.first) << c.line;
    EXPECT_EQ(kept.kwdsym, "SELE");
  }
}

TEST(SymtokeepLine, ManyKeptOperationsAreListedInTheCheckFile) {
  KeptSession s;
  run_mode::state.inpexist = 1;  // commands-file mode: no copy for the console
  symmetry::symtokeep_line("SHEL 55552 1 0 0 0 1 0 0 0 1 1 1", 34);
  ASSERT_EQ(kept.nkeep, 26);
  EXPECT_EQ(kept.rot_keep[0], symmetry::negated(params::mol.rot_sym[1]));
  const std::string report = s.report();
  EXPECT_NE(report.find(" The Following symmetry operators are kept : "), std::string::npos);
  EXPECT_EQ(report.find("    44452"), std::string::npos);
  EXPECT_NE(s.check().find("    44452"), std::string::npos);
  EXPECT_EQ(trim(kept.keep_line), "SHEL 55552  1 0 0  0 1 0  0 0 1   1   1");
}

TEST(SymtokeepLine, LinesWithoutTheirFieldsAreRefused) {
  KeptSession s;
  EXPECT_THROW(symmetry::symtokeep_line("SHEL 1 0 0 0 1 0", 16), shell::RunEnd);
}

TEST(SymToKeepDefined, FixedListsAndTheIdentityForIntegrations) {
  KeptSession s;
  symmetry::sym_to_keep_defined("55501 55551 65501");
  ASSERT_EQ(kept.nkeep, 3);
  EXPECT_EQ(kept.rot_keep[1], symmetry::negated(params::mol.rot_sym[0]));
  EXPECT_EQ(kept.itrans_keep[2], 88);
  EXPECT_EQ(kept.trans_keep[2], (Vec3{1, 0, 0}));
  symmetry::sym_to_keep_defined("   ");
  EXPECT_EQ(kept_codes(), std::vector<std::string>{"55501"});
  symmetry::sym_to_keep_defined("85501");  // a translation of 3: kept, without a lattice number
  EXPECT_EQ(kept.itrans_keep[0], 0);
  EXPECT_EQ(kept.trans_keep[0], (Vec3{3, 0, 0}));

  symmetry::context::set_map_kind("PL");
  symmetry::prepar_sym("INTE");
  EXPECT_EQ(symmetry::context::map_kind(), "XP");
  EXPECT_EQ(kept_codes(), std::vector<std::string>{"55501"});
  EXPECT_EQ(kept.itrans_keep[0], 63);
  EXPECT_EQ(kept.kwdsym, "SELE");
}

TEST(SymToKeepDefined, OperationsOutsideTheModelStopTheRun) {
  for (const char* codes : {"55501 55505", "55500", "55555"}) {
    KeptSession s;
    EXPECT_THROW(symmetry::sym_to_keep_defined(codes), shell::RunEnd) << codes;
  }
}

TEST(PreparSym, TaskWordsAndTheDialogue) {
  KeptSession s;
  s.answers({"55501 55502"});
  symmetry::prepar_sym("CRIT");
  EXPECT_EQ(symmetry::context::map_kind(), "XP");
  EXPECT_EQ(kept.nkeep, 2);
  EXPECT_NE(s.check().find(" kwdsym = SELE"), std::string::npos);

  // A fast Fourier synthesis over the cell keeps the symmetry as it is and asks nothing.
  calcul_option::state.fourier_transform_choice = 'F';
  symmetry::prepar_sym("FOUR");
  EXPECT_EQ(symmetry::context::map_kind(), "CU");
  EXPECT_EQ(kept.nkeep, 2);
  EXPECT_EQ(s.check().find("done prepar_sym", s.check().find("start prepar_sym FOUR")), std::string::npos);
}

// A model of more than 50 operations: codes 51..99 would be ambiguous and are refused, while the
// keyword lists still keep every operation, those above 50 included, without inverting them.
TEST(Symtokeep, ModelsWithMoreThanFiftyOperations) {
  const std::vector<std::string> lines = {"X,Y,Z",   "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z", "Z,X,Y",   "Z,-X,-Y",
                                          "-Z,-X,Y", "-Z,X,-Y", "Y,Z,X",   "-Y,Z,-X", "Y,-Z,-X", "-Y,-Z,X"};
  {
    KeptSession s;
    symmetry_testing::make_model(lines, 'F', true, {{"C1", {0.1, 0.2, 0.3}}}, {10, 10, 10}, {90, 90, 90});
    s.answers({"AUTO"});
    symmetry::symtokeep();
    ASSERT_EQ(kept.nkeep, 125 * 96);
    const auto at = std::find(kept.ortep_keep.begin(), kept.ortep_keep.end(), "555#51          ");
    ASSERT_NE(at, kept.ortep_keep.end());
    const auto m = static_cast<std::size_t>(at - kept.ortep_keep.begin());
    EXPECT_EQ(kept.rot_keep[m], params::mol.rot_sym[50]);
    EXPECT_EQ(kept.trans_keep[m], params::mol.tran_sym[50]);
  }
  {
    KeptSession s;
    symmetry_testing::make_model(lines, 'F', true, {{"C1", {0.1, 0.2, 0.3}}}, {10, 10, 10}, {90, 90, 90});
    s.answers_from_file("55501 55551\n");
    EXPECT_THROW(symmetry::symtokeep(), shell::RunEnd);
    EXPECT_NE(s.check().find("cannot be decoded unambiguously"), std::string::npos);
  }
}

TEST(Symmenu, OperationsCodesAndDefaultAnswer) {
  KeptSession s;
  symmetry_testing::make_model({"X,Y,Z", "-X,Y,1/2-Z", "X,-Y,1/2+Z", "1/2-X,1/2+Y,Z"}, 'C', true,
                               {{"C1", {0.1, 0.2, 0.3}}});
  params::mol.nequiv = 1;
  params::mol.equiv[0] = "55502     ";
  std::string answer;
  symmetry::symmenu(answer);
  EXPECT_EQ(answer.size(), 999u);
  EXPECT_EQ(trim(answer), " 55501 55502");
  const std::string& out = s.console.output;
  std::vector<std::string> codes;
  for (std::size_t at = out.find(" Sym. Op. no :"); at != std::string::npos;
       at = out.find(" Sym. Op. no :", at + 1))
    codes.push_back(trim(out.substr(at + 22, 16)));
  EXPECT_EQ(codes, (std::vector<std::string>{"55501", "55502", "55503", "55504", "55551", "55552", "55553",
                                             "55554", "55501+C", "55502+C", "55503+C", "55504+C", "55551+C",
                                             "55552+C", "55553+C", "55554+C"}));
  EXPECT_NE(out.find("             + CENTRO + Lattice Mode C"), std::string::npos);
  EXPECT_NE(out.find(" Notice: there is an equivalent symmetry internal to the molecule:  55502"),
            std::string::npos);
  EXPECT_NE(out.find(" <default symmetry=  55501 55502> :   "), std::string::npos);
}

// Every line of the menu names, by its code, the operation whose text it shows: for R lattices the
// two centring vectors of the operation list, not one (1/2, 1/2, 1/2).
TEST(Symmenu, CodesAndTextsAgreeForEveryLattice) {
  struct Case {
    char lattice;
    bool centro;
  } cases[] = {{'R', true}, {'F', false}, {'I', true}, {'A', false}};
  for (const Case& c : cases) {
    KeptSession s;
    symmetry_testing::make_model({"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"}, c.lattice, c.centro,
                                 {{"C1", {0.1, 0.2, 0.3}}}, {9, 9, 15}, {90, 90, 120});
    std::string answer;
    symmetry::symmenu(answer);
    const std::string& out = s.console.output;
    int lines = 0;
    for (std::size_t at = out.find(" Sym. Op. no :"); at != std::string::npos;
         at = out.find(" Sym. Op. no :", at + 1)) {
      ++lines;
      const std::string code = trim(out.substr(at + 22, 16));
      const std::string text = trim(out.substr(at + 43, 24));
      symmetry::sym_to_keep_defined(code);
      EXPECT_EQ(trim(symmetry::printsymop(kept.trans_keep[0], kept.rot_keep[0], "  ")), text)
          << c.lattice << " " << code;
    }
    EXPECT_EQ(lines, params::mol.nsym) << c.lattice;
  }
}

}  // namespace
