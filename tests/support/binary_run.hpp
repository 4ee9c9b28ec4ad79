// The real program run as a subprocess in a session's directory: a new user's HOME (the session's),
// standard input closed, the console in console.txt; its exit status (-1 when it did not exit).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/session.hpp"

namespace testing_support {

inline int run_binary(const Session& s, const std::string& argument) {
  const std::string line = "cd '" + s.dir.string() + "' && HOME='" + s.home.string() +
                           "' '" QUBREX_BINARY "' '" + argument + "' < /dev/null > console.txt 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
