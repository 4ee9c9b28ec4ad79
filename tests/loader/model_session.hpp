// Reading a parameters file of tests/data/model into the global model inside a test session.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "loader/readpar.hpp"
#include "model/params.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace model_testing {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUBREX_TEST_DATA) / "model" / name;
}

// Opens the two reports of the session in its working directory, commands-file mode.
inline void open_reports(testing_support::Session& s) {
  filemodule::state.workdir = s.dir.string() + "/";
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = filemodule::Stream::report;
}

// Reads a fixture the way "PARA %name" does.
inline void load(testing_support::Session& s, const std::string& name) {
  open_reports(s);
  data_files::state.parfile_name = std::string("%") + fixture(name).string();
  model::readpar(1);
  filemodule::state.check.flush();
  filemodule::state.report.flush();
}

// Reads a fixture that must end the run; returns the exit status and leaves the reports closed.
inline int load_failing(testing_support::Session& s, const std::string& name) {
  try {
    load(s, name);
  } catch (const shell::RunEnd& end) {
    return end.status;
  }
  return 0;
}

// The shipped water example, as a new user copies it. Its lines: 7 CELL, 8 SYMM, 13 ATOMS, 14 to 17
// O1, 18 to 21 H1, 22 to 25 H2.
inline const std::string& shipped_water() {
  static const std::string text =
      testing_support::Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par");
  return text;
}

// The water example with one piece of text replaced (the first occurrence after `after`).
inline std::string water_edited(const std::string& after, const std::string& from, const std::string& to) {
  std::string text = shipped_water();
  const auto start = text.find(after);
  const auto at = text.find(from, start == std::string::npos ? 0 : start);
  if (start == std::string::npos || at == std::string::npos)
    ADD_FAILURE() << "no \"" << from << "\"";
  else
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace model_testing
