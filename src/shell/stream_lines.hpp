// The run's line reader: the lines of the commands source, the console and the files open on a
// stream number, each within its bound.
//
// Usual usage:
//   std::string line;
//   while (shell::read_line(filemodule::answer_source(), line)) ...          // commands and answers
//   while (shell::read_unit_line(unit, line, "an X-PLOR map file")) ...       // a grid file's lines
#pragma once

#include <string>
#include <string_view>

#include "shell/streams.hpp"  // for Stream

namespace shell {

// The name of the file open on a stream number (empty when unknown).
std::string unit_file_name(filemodule::Stream s);
// The next line of a stream of the run (filemodule::read_bounded_line): false at its end. A line of
// the console or of the commands past the bound ends the run naming its place
// (refuse_endless_answers, refuse_endless_line).
bool read_line(filemodule::Stream s, std::string& line);
// The same for the file open on a stream number of the run (a grid or reflection file), its
// carriage return removed as read_line removes it. False at the end or when none is open.
bool read_unit_line(filemodule::Stream unit, std::string& line, std::string_view kind);

}  // namespace shell
