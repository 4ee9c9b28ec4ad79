// The real program run as a subprocess in a session's directory: a new user's HOME (the session's),
// its console (and its errors) in console.txt, its standard input from a file (closed when empty).
// The child is ended and collected whatever way the test leaves.
#pragma once

#include <string>

#include "support/child_program.hpp"
#include "support/session.hpp"

namespace testing_support {

inline ChildSetup in_session(const Session& s, const std::string& input = "/dev/null") {
  ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  setup.input = input;
  setup.errors_to_console = true;
  return setup;
}

// Runs the program with one argument; its exit status, -1 when it ended otherwise or not within
// `seconds` (a long search on a loaded machine takes minutes).
inline int run_binary(const Session& s, const std::string& argument, int seconds = 600) {
  ChildProgram run(QUBREX_BINARY, {argument}, in_session(s));
  return exit_status(run.finish(seconds));
}

}  // namespace testing_support
