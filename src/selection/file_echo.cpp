// The report's record of a file question answered from a commands file.
#include "selection/file_echo.hpp"

#include "lib/text_routines.hpp"  // for trim
#include "shell/path_text.hpp"    // for diremove
#include "shell/writers.hpp"      // for line_open, write_line

namespace selection {

void echo_file_name(const std::string& name) {
  using filemodule::Stream;
  if (!filemodule::line_open(Stream::report)) return;
  std::string shown(lib::trim(name));
  shell::diremove(shown);
  filemodule::write_line(Stream::report, shown);
}

}  // namespace selection
