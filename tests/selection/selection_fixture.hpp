// A test session with a model loaded from tests/data and answers scripted as a commands file.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader/coordsys.hpp"
#include "loader/readpar.hpp"
#include "model/params.hpp"
#include "selection/save_selection.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace selection_testing {

inline const std::filesystem::path source(QUBREX_SOURCE_DIR);

inline std::filesystem::path fixture(const std::string& relative) {
  return std::filesystem::path(QUBREX_TEST_DATA) / relative;
}

// A session in commands-file mode with its reports open in its working directory and the shipped
// species library named in the initialization state.
struct SelectionSession : testing_support::Session {
  SelectionSession() {
    auto& fs = filemodule::state;
    fs.workdir = dir.string() + "/";
    testing_support::open_stream(fs.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(fs.check, dir / "qubrex.check", std::ios::out);
    run_mode::state.inpexist = 1;
    run_mode::state.msg_unit = filemodule::Stream::report;
    library_files::state.tablfile_name = (source / "LibKelpo/kelpo.tab").string();
    library_files::state.wavefile_name = (source / "LibKelpo/WAVEF").string();
  }
  // Reads a parameters file as "PARA %path" does.
  void load(const std::filesystem::path& path) {
    data_files::state.parfile_name = "%" + path.string();
    model::readpar(1);
  }
  // The following answers of the dialogues, as the lines of a commands file.
  void answers(const std::string& text) {
    auto& fs = filemodule::state;
    const auto path = write_file("answers" + std::to_string(++answer_files_) + ".inp", text);
    fs.cmdfile.close();
    fs.cmdfile.clear();
    testing_support::open_stream(fs.cmdfile, path, std::ios::in);
    fs.cmdfile_name = path.string();
    fs.cmdfile_line = 0;
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
  }
  std::string report() {
    filemodule::state.report.flush();
    return read_file(dir / "qubrex.out");
  }
  std::string check() {
    filemodule::state.check.flush();
    return read_file(dir / "qubrex.check");
  }

 private:
  int answer_files_ = 0;
};

// The 1-based numbers of the entries flagged 1.
inline std::vector<int> selected(const std::vector<int>& flags) {
  std::vector<int> out;
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i] == 1) out.push_back(static_cast<int>(i) + 1);
  return out;
}

// Runs f and returns the exit status of the run it ended (-1 when it returned).
template <class F>
int run_end_status(F&& f) {
  try {
    f();
  } catch (const shell::RunEnd& end) {
    return end.status;
  }
  return -1;
}

// A molecule as the reader left it, with its local frames.
struct Snapshot {
  molecule_module::molecule mol;
  std::vector<std::array<double, 9>> dloc;
};

inline Snapshot snapshot() {
  model::coordsys();
  return {params::mol, params::state.dloc};
}

// Saves the molecule's current selection with the capping answer, then reads the new file.
inline Snapshot save_and_reload(SelectionSession& s, const std::string& cap, const std::string& name) {
  const std::string path = (s.dir / name).string();
  s.answers(cap + "\n" + path + "\n");
  selection::saveselection(params::mol);
  s.load(path);
  return snapshot();
}

}  // namespace selection_testing
