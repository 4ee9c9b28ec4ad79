// The initialization file of a test session that names the shipped atomic tables and wave functions.
#pragma once

#include <filesystem>
#include <fstream>

#include "support/session.hpp"

namespace testing_support {

inline void library_in_ini(const Session& s) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream ini(s.home / ".config/kelpo/kelpo.ini");
  ini << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
}

}  // namespace testing_support
