// The selection language on a peptide model, answered from a commands file: criteria with their
// inline answers and signs, the clear question, the protein criteria, dummies, the end of the
// commands, the two fragments of energy runs, and atom answers.
#include <gtest/gtest.h>

#include <numeric>

#include "selection/atom_answers.hpp"
#include "selection/fragments.hpp"
#include "selection/selection.hpp"
#include "selection_fixture.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/stream_lines.hpp"   // for read_line
#include "support/open_stream.hpp"  // for open_stream
#include "symmetry/symmmodule.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::selected;
using selection_testing::SelectionSession;

std::size_t count_menus(const std::string& text) {
  std::size_t n = 0;
  for (auto at = text.find("  ======> Current atom selection"); at != std::string::npos;
       at = text.find("  ======> Current atom selection", at + 1))
    ++n;
  return n;
}

struct Dialogue {
  std::vector<int> atoms, dummies;
  int nsel = 0, ndsel = 0;
  void run() { selection::selection(nsel, ndsel, atoms, dummies); }
};

TEST(SelectionDialogue, CriteriaSignsAndAbbreviations) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  // A freshly read model has everything selected: the dialogue starts from nothing, unasked.
  Dialogue d{params::mol.maskatom, params::mol.maskdum};
  s.answers("ZONE 2 3\n-CHEM H\nATOM 1\n-zon 3\nZONX 1\nDISO\n-\nFINI\n");
  d.run();
  EXPECT_EQ(selected(d.atoms), (std::vector<int>{1, 8, 10, 11, 12}));
  EXPECT_EQ(d.nsel, 5);
  EXPECT_EQ(d.ndsel, 0);
  const std::string report = s.report();
  EXPECT_EQ(report.find("CLEAR PREVIOUS SELECTION"), std::string::npos);
  EXPECT_NE(report.find(" zone of residue numbers:   selected nr1 to nr2:     2    3"), std::string::npos);
  EXPECT_NE(report.find(" chemical type DE  selected: H   "), std::string::npos);
  EXPECT_NE(report.find(" zone of residue numbers: DEselected nr1 to nr2:     3    3"), std::string::npos);
  EXPECT_NE(report.find("  command not known : ZONX 1"), std::string::npos);
  EXPECT_NE(report.find(" nb of selected atoms:       5/      17"), std::string::npos);
  EXPECT_NE(report.find(" End Selection "), std::string::npos);

  // A partial selection asks whether to clear it; N keeps it.
  s.answers("N\nMACH\n1 1\nPEPT\n2 3\nFINI\n");
  d.run();
  EXPECT_EQ(selected(d.atoms), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14}));
  EXPECT_NE(s.report().find("CLEAR PREVIOUS SELECTION"), std::string::npos);

  // Y clears; ALL and its removal reach the dummies; a dummy is selected by name.
  s.answers("Y\nALL\n-ALL\nATOM DCEN\nRESI GLY\n-ATNU 9 8\nEND\n");
  d.run();
  EXPECT_EQ(selected(d.atoms), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(selected(d.dummies), (std::vector<int>{1}));
  EXPECT_NE(s.report().find("  DEselect ALL atoms "), std::string::npos);
  EXPECT_NE(s.report().find("    select ALL atoms "), std::string::npos);
}

TEST(SelectionDialogue, RangeErrorsRetriesAndTheEndOfTheCommands) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  Dialogue d{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  // A zone beyond the model changes nothing; an unreadable inline answer is followed by a fresh
  // line; MACH rereads out-of-range bounds (each refusal told with its line); the commands end
  // inside the dialogue, which ends the selection with the flags of its last step, as END would,
  // and says so.
  s.answers("ZONE 1 9\nATNU x\n17 16\nMACH\n0 5\n3\nRESI XYZ\nALA\n");
  EXPECT_EQ(selection_testing::run_end_status([&] { d.run(); }), -1);
  // ATNU 16-17, MACH of residue 3, RESI ALA over residues 1 and 3.
  const std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17};
  EXPECT_EQ(selected(d.atoms), expected);
  const std::string report = s.report();
  EXPECT_NE(report.find("  residue XYZ not found"), std::string::npos);
  EXPECT_NE(report.find("end of qubrex input file while reading atoms selection"), std::string::npos);
  EXPECT_NE(report.find(" ### end of the answers at the question \"atoms selection (SELE)\""),
            std::string::npos);
  EXPECT_NE(report.find(" zone of atom numbers:   selected Atom1 to Atom2:    16   17"), std::string::npos);

  EXPECT_NE(report.find(" ### answer refused at line 5 of answers1.inp: \"0 5\""), std::string::npos)
      << report;

  // STOP ends the run at once; read from a commands file it is an error naming its line.
  s.answers("STOP\n");
  EXPECT_EQ(selection_testing::run_end_status([&] { d.run(); }), 1);
}

TEST(SelectionDialogue, AtomAnswersByNumberNamePositionAndDummy) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const auto& mol = params::mol;
  struct Case {
    const char* answer;
    int kind;
  };
  const Case cases[] = {
      {"3", 3},     {"3 5", 3},  {"0", 0},     {"-2", 0},     {"19", 0},    {"18", 18},          {"CA", 3},
      {"CA 2", 10}, {"CA 4", 0}, {"DCEN", 18}, {"DCEN 1", 0}, {"1.5D0", 0}, {"0.1 0.2 0.3", -1}, {"Cx", 0}};
  for (const auto& c : cases) EXPECT_EQ(selection::decodebuff(c.answer).kind, c.kind) << c.answer;
  // The exact position of an atom names it; with fewer digits it is a plain position.
  const auto& p = mol.atom[9].xyz;
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.17g %.17g %.17g", p[0], p[1], p[2]);
  EXPECT_EQ(selection::decodebuff(exact).kind, 10);
  EXPECT_EQ(selection::decodebuff("0.5333 0.1857 0.3812").kind, -1);
  // No point lies at NaN or infinite coordinates: the answer ends the run.
  for (const char* answer : {"nan 0.2 0.3", "0.1 1e400 0.3"})
    EXPECT_EQ(selection_testing::run_end_status([&] { selection::decodebuff(answer); }), 1) << answer;

  // get_1_atom asks until something is named, and stops the run after 31 failures.
  s.answers("XX\nYY\nC 2\n");
  EXPECT_EQ(selection::get_1_atom(), 11);
  std::string failures;
  for (int i = 0; i < 31; ++i) failures += "nothing\n";
  s.answers(failures);
  EXPECT_EQ(selection_testing::run_end_status([] { selection::get_1_atom(); }), 1);
}

TEST(SelectionDialogue, FragmentsKeepApartWhenTheSecondSaves) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const auto& mol = params::mol;
  const std::string saved = (s.dir / "fragment_b.par").string();
  // Fragment A: residue 1; fragment B: residue 3, saved from inside its own dialogue.
  s.answers("ZONE 1\nFINI\n55501\nZONE 3\nSAVE\nN\n" + saved + "\nFINI\n55501 55502\n");
  selection::sele_energy("ENE");
  EXPECT_EQ(selected(mol.maskatom), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(selected(mol.maskelec), (std::vector<int>{13, 14, 15, 16, 17}));
  EXPECT_EQ(symmmodule::state.den.nsym, 1);
  EXPECT_EQ(symmmodule::state.pot.nsym, 2);
  EXPECT_EQ(symmmodule::state.pot.rot.size(), 2u);
  const std::string file = testing_support::Session::read_file(saved);
  EXPECT_NE(file.find("ATOMS    5"), std::string::npos);
}

}  // namespace

namespace {

// An ATOM step naming no atom of the model: a person at a terminal names it again; a commands file
// and answers piped on the standard input end the run there, the later lines unread.
TEST(SelectionDialogue, AnAtomNamedByNoAtomIsAskedAgainOnlyAtATerminal) {
  for (const char* source : {"commands file", "piped", "terminal"}) {
    SCOPED_TRACE(source);
    SelectionSession s;
    s.load(fixture("selection/peptide.par"));
    Dialogue d{std::vector<int>(17, 0), std::vector<int>(1, 0)};
    if (std::string(source) == "commands file") {
      s.answers("ATOM XX\nCA 2\nFINI\n");
      EXPECT_EQ(selection_testing::run_end_status([&] { d.run(); }), 1);
      continue;
    }
    run_mode::state.inpexist = 0;
    s.console.terminal = std::string(source) == "terminal";
    for (const char* line : {"ATOM XX", "CA 2", "FINI"}) s.console.input.push_back(line);
    if (!s.console.terminal) {
      EXPECT_EQ(selection_testing::run_end_status([&] { d.run(); }), 1);
      EXPECT_EQ(s.console.input.size(), 2u);
      continue;
    }
    d.run();
    EXPECT_EQ(selected(d.atoms), (std::vector<int>{10}));
  }
}

TEST(SelectionDialogue, InteractiveRunShowsTheMenuAndJournalsItsAnswers) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& fs = filemodule::state;
  run_mode::state.inpexist = 0;
  run_mode::state.msg_unit = filemodule::Stream::console;
  testing_support::open_stream(fs.journal, s.dir / "qubrex.inp", std::ios::out);
  for (const char* line : {"-ZONE", "1 2", "ZONE", "3 3", "+", "", "", "", "", "", "chem", "O", "FINI"})
    s.console.input.push_back(line);
  Dialogue d{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  d.run();
  EXPECT_EQ(selected(d.atoms), (std::vector<int>{7, 12, 13, 14, 15, 16, 17}));
  fs.journal.flush();
  // The lines as typed, those the dialogue skipped (the lone sign, the empty lines) left out.
  EXPECT_EQ(testing_support::Session::read_file(s.dir / "qubrex.inp"),
            "-ZONE\n1 2\nZONE\n3 3\nchem\nO\nFINI\n");
  const std::string& console = s.console.output;
  EXPECT_NE(console.find("  ======> Current atom selection [none]  "), std::string::npos);
  EXPECT_NE(console.find("  You have    selected the residue number :     3"), std::string::npos);
  EXPECT_NE(console.find("  You have      selected the chemical type: O   "), std::string::npos);
  // The menu at the start, after each of the four steps, and at the fifth empty line.
  EXPECT_EQ(count_menus(console), 6u);
}

}  // namespace

namespace {

// The journal of an interactive selection replays as a commands file to the same flags: an atom
// given by its position keeps every digit typed, an empty answer and an answer outside the range
// keep their lines, an answer refused at the console (asked again there, fatal in a commands file)
// is left out, and a refused answer written after its keyword leaves the keyword alone.
TEST(SelectionDialogue, ItsJournalReplaysTheSameSelection) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& fs = filemodule::state;
  run_mode::state.inpexist = 0;
  run_mode::state.msg_unit = filemodule::Stream::console;
  fs.journal_name = (s.dir / "qubrex.inp").string();
  testing_support::open_stream(fs.journal, fs.journal_name, std::ios::out);
  s.console.terminal = true;  // a person types
  for (const char* line :
       {"ATOM XX9", "CA 2", "ATOM", "", "ATOM", "0.275000 0.257143 0.256250", "ATOM", "QQ",
        "0.833333 0.114286 0.562500", "ZONE 0 9", "RESI XYZ", "GLY", "-ATOM 11", "XXXX", "END"})
    s.console.input.push_back(line);
  Dialogue typed{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  typed.run();
  EXPECT_EQ(selected(typed.atoms), (std::vector<int>{3, 8, 9, 10, 12, 17}));
  fs.journal.flush();
  const std::string journal = testing_support::Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal,
            "+ATOM\nCA 2\nATOM\n\nATOM\n0.275000 0.257143 0.256250\nATOM\n0.833333 0.114286 0.562500\n"
            "ZONE 0 9\n+RESI\nGLY\n-ATOM 11\nEND\n");

  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = filemodule::Stream::report;
  s.answers(journal + "SYST after\n");
  Dialogue replayed{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  replayed.run();
  EXPECT_EQ(replayed.atoms, typed.atoms);
  EXPECT_EQ(replayed.dummies, typed.dummies);
  std::string next;
  ASSERT_TRUE(shell::read_line(filemodule::Stream::cmdfile, next));
  EXPECT_EQ(next, "SYST after");  // the replay used every line of the journal, no more
  EXPECT_EQ(s.report().find("answer refused"), std::string::npos);
}

}  // namespace

namespace {

// A line that holds only a comment is passed over where a criterion waits for its answer (it is no
// answer the criterion can take), and is a step that does nothing in the dialogue itself, which
// cleans its lines (its echo still shows the line). A step line is read whole: an answer written
// after its keyword past column 40 is used. The selection is the one the same answers give without
// comments, from a commands file and at a terminal, and the terminal's journal replays it.
TEST(SelectionDialogue, CommentLinesAndLongLines) {
  const std::string plain =
      "ZONE\n2 3\n-CHEM\nH\nATOM\n1\nMACH\n3 3\nATNU\n17 17\nRESI\nALA\nZONE 1 1\nFINI\n";
  const std::string commented =
      "! the residues first\nZONE\n! residues 2 and 3\n2 3\n-CHEM\n   ! the species follows\nH\nATOM\n"
      "! the atom follows\n1\nMACH\n\t! the range follows\n3 3\nATNU\n! one atom\n17 17\nRESI ! by name\n"
      "! the name follows\nALA\nZONE" +
      std::string(40, ' ') + "1 1\nFINI\n";
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  s.answers(plain);
  Dialogue reference{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  reference.run();
  ASSERT_FALSE(selected(reference.atoms).empty());

  s.answers(commented);
  Dialogue from_file{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  from_file.run();
  EXPECT_EQ(from_file.atoms, reference.atoms);
  const std::string report = s.report();
  EXPECT_NE(report.find("read atom_selection: ! the residues first"), std::string::npos);
  EXPECT_EQ(report.find("command not known"), std::string::npos) << report;
  EXPECT_EQ(report.find("not found"), std::string::npos) << report;

  auto& fs = filemodule::state;
  run_mode::state.inpexist = 0;
  run_mode::state.msg_unit = filemodule::Stream::console;
  fs.journal_name = (s.dir / "qubrex.inp").string();
  testing_support::open_stream(fs.journal, fs.journal_name, std::ios::out);
  s.console.terminal = true;
  for (std::size_t at = 0; at < commented.size();) {
    const auto end = commented.find('\n', at);
    s.console.input.push_back(commented.substr(at, end - at));
    at = end + 1;
  }
  Dialogue typed{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  typed.run();
  EXPECT_EQ(typed.atoms, reference.atoms);
  fs.journal.flush();
  const std::string journal = testing_support::Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal.find("! residues 2 and 3"), std::string::npos) << journal;

  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = filemodule::Stream::report;
  s.answers(journal);
  Dialogue replayed{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  replayed.run();
  EXPECT_EQ(replayed.atoms, reference.atoms) << journal;
}

// A residue answer whose values end at once (a slash) names no residue: it is reported as not found
// and the next line answers.
TEST(SelectionDialogue, AResidueAnswerWithoutAWordIsAskedAgain) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  s.answers("RESI\n/\nGLY\nFINI\n");
  Dialogue d{std::vector<int>(17, 0), std::vector<int>(1, 0)};
  d.run();
  EXPECT_EQ(selected(d.atoms), (std::vector<int>{8, 9, 10, 11, 12}));
  EXPECT_NE(s.report().find("  residue     not found"), std::string::npos) << s.report();
}

}  // namespace
