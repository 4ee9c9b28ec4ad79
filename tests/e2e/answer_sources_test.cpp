// Who answers decides what a whole run does with an answer a dialogue cannot use, one kind per row,
// from the three sources: a person at a terminal is asked again (or goes back to the command loop)
// and the run goes on; a commands file and answers piped on the standard input are stored work whose
// next lines answer the questions that follow, so the run ends there with status 1 rather than
// reading them out of step. Each row ends with AXYZ: its file shows whether the run went on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
