// A session for the tests of a dialogue alone (no start-up): the run's report and check file open,
// and the answers to its questions read from a commands file, as a run given one reads them, or
// typed by a person at the console.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace testing_support {

struct DialogueSession : Session {
  // The answers, one a line: in the commands file job.inp, or at a terminal.
  DialogueSession(bool commands_file, const std::vector<std::string>& answers) {
    auto& st = filemodule::state;
    open_report_and_check();
    if (commands_file) {
      std::string text;
      for (const std::string& a : answers) text += a + "\n";
      st.cmdfile_name = write_file("job.inp", text).string();
      testing_support::open_stream(st.cmdfile, st.cmdfile_name, std::ios::in);
      run_mode::state.inpexist = 1;
    } else {
      console.input.assign(answers.begin(), answers.end());
      console.terminal = true;  // a person answers
    }
  }
  // The report as written so far.
  std::string report() {
    filemodule::flush(filemodule::Stream::report);
    return read_file(dir / "qubrex.out");
  }
  // Whether no temporary file of an output (".NAME.….part") is left in the folder.
  bool no_part_file() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename().string().ends_with(".part")) return false;
    return true;
  }
};

}  // namespace testing_support
