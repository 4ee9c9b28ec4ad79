// A session whose report and check file are open, with the answers of a commands file when given,
// and the helpers the statistics tests share.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace statistics_testing {

struct Reports {
  testing_support::Session s;
  // answers: the lines of a commands file that the dialogue reads (commands-file mode).
  explicit Reports(const std::string& answers = "") {
    auto& st = filemodule::state;
    testing_support::open_stream(st.report, s.dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(st.check, s.dir / "qubrex.check", std::ios::out);
    testing_support::open_stream(st.cmdfile, s.write_file("job.inp", answers), std::ios::in);
    run_mode::state.inpexist = 1;
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
  }
  std::string report() {
    filemodule::flush(filemodule::Stream::report);
    return testing_support::Session::read_file(s.dir / "qubrex.out");
  }
  std::vector<std::string> report_lines() {
    std::vector<std::string> lines;
    std::istringstream in(report());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// The number that follows a label on a line of text (the first occurrence of the label).
inline double number_after(const std::string& text, const std::string& label, int width) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + label.size(), static_cast<std::size_t>(width)));
}

}  // namespace statistics_testing
