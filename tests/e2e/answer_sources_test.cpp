// Who answers decides what a whole run does with an answer a dialogue cannot use, one kind per row,
// from the three sources: a person at a terminal is asked again and the run goes on (or, typing
// STOP, ends it at once); a commands file and answers piped on the standard input are stored work
// whose next lines answer the questions that follow, so the run ends there with status 1 rather
// than reading them out of step. Each row ends with AXYZ: its file shows whether the run went on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

enum class Source { terminal, piped, commands_file };

const char* source_name(Source s) {
  return s == Source::terminal ? "terminal" : s == Source::piped ? "piped" : "commands file";
}

struct Row {
  const char* kind;
  std::vector<std::string> lines;  // after the parameters file
  int person_status;               // the exit status at a terminal
  bool person_writes;              // m.xyz written at a terminal
};

TEST(AnswerSources, APersonIsAskedAgainStoredAnswersEndTheRun) {
  const std::vector<Row> rows = {
      // The selection step ATOM naming no atom: a person names it again.
      {"a selection step naming no atom", {"SELE", "ATOM XX", "O1", "FINI", "AXYZ", "m.xyz"}, 0, true},
      // A symmetry code naming an operation the model lacks: a person gives another (the default).
      {"a symmetry code naming no operation",
       {"STAT", "TOT", "PT", "55502", "", "", "", "", "p.txt", "AXYZ", "m.xyz"},
       0,
       true},
      // STOP as the answer to a question: typed at a terminal it ends the run at once.
      {"STOP as the answer to a question", {"AXYZ", "STOP", "AXYZ", "m.xyz"}, 0, false},
      // A parameters file that does not exist: a person names another.
      {"an input file that does not exist", {"PARA", "missing.par", "water.par", "AXYZ", "m.xyz"}, 0, true},
  };
  for (const Row& row : rows) {
    for (const Source source : {Source::terminal, Source::piped, Source::commands_file}) {
      SCOPED_TRACE(std::string(row.kind) + ", " + source_name(source));
      Session s;
      library_in_ini(s);
      s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
      std::vector<std::string> args;
      if (source == Source::commands_file) {
        std::string text = "water.par\n";
        for (const auto& line : row.lines) text += line + "\n";
        s.write_file("job.inp", text + "STOP\n");
        args = {"job.inp"};
      } else {
        s.console.terminal = source == Source::terminal;
        s.console.input = {"water.par"};
        s.console.input.insert(s.console.input.end(), row.lines.begin(), row.lines.end());
        s.console.input.push_back("STOP");
      }
      const bool person = source == Source::terminal;
      EXPECT_EQ(s.run(args), person ? row.person_status : 1) << s.console.output;
      EXPECT_EQ(fs::exists(s.dir / "m.xyz"), person && row.person_writes) << s.console.output;
    }
  }
}

// STOP on the real program, typed at a terminal (a pseudo-terminal as its standard input), piped in
// and in a commands file: as the answer to a question (the name of AXYZ's file) it ends a person's
// run at once and stored answers' runs with an error naming the answers out of step; at the command
// prompt it is the orderly end everywhere.
TEST(AnswerSources, StopEndsTheRunAsItsSourceSays) {
  struct Row {
    const char* where;
    std::vector<std::string> lines;  // after the parameters file
    int stored_status;               // piped and from a commands file; a person's run ends with 0
    const char* piped_says;          // in the error block of a piped run ("": none)
    const char* file_says;           // in the error block of a commands-file run ("": none)
  };
  const std::vector<Row> rows = {
      {"inside a question",
       {"AXYZ", "STOP"},
       1,
       " the answer STOP in the answers piped to the standard input ends the run inside a question:",
       " the answer STOP at line 3 of job.inp ends the run inside a question:"},
      {"at the command prompt", {"AXYZ", "m.xyz", "STOP"}, 0, "", ""},
  };
  for (const Row& row : rows) {
    std::string answers = "water.par\n";
    for (const std::string& line : row.lines) answers += line + "\n";
    for (const Source source : {Source::terminal, Source::piped, Source::commands_file}) {
      SCOPED_TRACE(std::string(row.where) + ", " + source_name(source));
      Session s;
      library_in_ini(s);
      s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
      testing_support::PseudoTerminal terminal;
      std::vector<std::string> args;
      std::string input = "/dev/null";
      if (source == Source::terminal) {
        ASSERT_TRUE(terminal.hold_without_echo());
        ASSERT_TRUE(terminal.type(answers));
        input = terminal.name();
      } else if (source == Source::piped) {
        s.write_file("answers.txt", answers);
        input = "answers.txt";
      } else {
        s.write_file("job.inp", answers);
        args = {"job.inp"};
      }
      testing_support::ChildProgram program(QUBREX_BINARY, args, testing_support::in_session(s, input));
      const int status = program.finish(120);
      const std::string console = Session::read_file(s.dir / "console.txt");
      ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status << "\n" << console;
      const bool person = source == Source::terminal;
      EXPECT_EQ(WEXITSTATUS(status), person ? 0 : row.stored_status) << console;
      const std::string says = person ? "" : source == Source::piped ? row.piped_says : row.file_says;
      if (says[0] != 0)
        EXPECT_NE(console.find(says), std::string::npos) << console;
      else
        EXPECT_EQ(console.find("### ERROR DETECTED"), std::string::npos) << console;
      // Nothing written inside the question; the file of the answered one.
      EXPECT_FALSE(fs::exists(s.dir / "mol.xyz"));
      EXPECT_EQ(fs::exists(s.dir / "m.xyz"), row.lines.size() == 3);
    }
  }
}

}  // namespace
