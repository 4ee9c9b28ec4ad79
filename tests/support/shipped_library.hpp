// The initialization file (kelpo.ini) of a test's HOME naming a species library, so that whole
// sessions of the program find their atomic tables and wave functions: the shipped LibKelpo of the
// checkout for the tests' own user, a copy of another user's own for that user (RunBy::write_ini).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/session.hpp"

namespace testing_support {

// The files of kelpo.ini that a test names in place of the library's, by key (TABL, WAVE, VDW), a
// later entry over an earlier one of its key.
using IniFiles = std::vector<std::pair<std::string, std::string>>;

// Writes HOME/.config/kelpo/kelpo.ini: no folders of their own (DIR, DISP), the atomic tables and the
// wave functions of `library`, no van der Waals coefficients file; but the name `files` gives a key.
inline void write_library_ini(const std::filesystem::path& home, const std::filesystem::path& library,
                              const IniFiles& files = {}) {
  IniFiles named = {{"DIR", ""},
                    {"DISP", ""},
                    {"TABL", (library / "kelpo.tab").string()},
                    {"WAVE", (library / "WAVEF").string()},
                    {"VDW", ""}};
  for (const auto& [key, name] : files)
    for (auto& line : named)
      if (line.first == key) line.second = name;
  std::filesystem::create_directories(home / ".config/kelpo");
  std::ofstream ini(home / ".config/kelpo/kelpo.ini");
  for (const auto& [key, name] : named)
    ini << " FILE  " << (key + "    ").substr(0, 4) << "  " << name << "\n";
}

// The shipped library of the checkout.
inline std::filesystem::path shipped_library() {
  return std::filesystem::path(QUBREX_SOURCE_DIR) / "LibKelpo";
}

// kelpo.ini of the session's HOME naming the shipped library.
inline void library_in_ini(const Session& s) { write_library_ini(s.home, shipped_library()); }

}  // namespace testing_support
