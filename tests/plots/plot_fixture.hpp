// Helpers of the plot tests: the lines of a plot file, and Ghostscript's verdict on it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plot_testing {

inline std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a Ghostscript command line whose messages go to the file `err`; returns what it says on a
// fault ("Error", "Warning" or "****" lines, or its exit status), empty when all went well.
inline std::string ghostscript_run(const std::string& command, const std::filesystem::path& err) {
  const int status = std::system(command.c_str());
  std::ifstream in(err);
  std::string errors;
  for (std::string line; std::getline(in, line);)
    if (line.find("Error") != std::string::npos || line.find("Warning") != std::string::npos ||
        line.find("****") != std::string::npos)
      errors += line + "\n";
  if (status != 0 && errors.empty()) errors = "gs exit status " + std::to_string(status);
  return errors;
}

// Renders a PostScript file to a PNG with Ghostscript in safe mode, as a person runs it (without
// -q, so that its notes on the file's header are printed too); returns the lines of its output that
// complain ("Error", "Warning" or "****", empty for a clean rendering) and sets `rendered` when the
// PNG has some content.
inline std::string ghostscript_errors(const std::filesystem::path& ps, bool& rendered) {
  const auto png = std::filesystem::path(ps).replace_extension(".png");
  const auto err = std::filesystem::path(ps).replace_extension(".gs_err");
  const std::string command = "gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r36 -sOutputFile='" +
                              png.string() + "' '" + ps.string() + "' > '" + err.string() + "' 2>&1";
  const std::string errors = ghostscript_run(command, err);
  std::error_code ec;
  rendered = std::filesystem::exists(png, ec) && std::filesystem::file_size(png, ec) > 100;
  return errors;
}

// Runs a PostScript file through Ghostscript without drawing it (-sDEVICE=nullpage), in safe mode;
// returns what it says on a fault ("Error", "Warning" or "****" lines, or its exit status), empty
// when it reads the whole file.
inline std::string ghostscript_reading_errors(const std::filesystem::path& ps) {
  const auto err = std::filesystem::path(ps).replace_extension(".gs_null");
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + ps.string() + "' > '" + err.string() + "' 2>&1";
  return ghostscript_run(command, err);
}

}  // namespace plot_testing
