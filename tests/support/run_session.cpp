// Whole sessions of the program, run in-process on the scripted platform.
#include "commands/qubrex_main.hpp"
#include "support/session.hpp"

namespace testing_support {

int Session::run(const std::vector<std::string>& args) {
  console.args = args;
  return shell::qubrex_main();
}

}  // namespace testing_support
