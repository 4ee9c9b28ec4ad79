// Makes a copy of the program for another user itself.
#include "support/runner.hpp"

std::string copy(const std::filesystem::path& folder) {
  return testing_support::program_for_others(QUBREX_BINARY, folder).string();
}
