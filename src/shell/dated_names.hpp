// The dated name an output takes beside an existing file of the name it was asked under: the answer
// with "_yyyymmdd_hhmmss" (the clock now) put before the first "." of its file part, and "_2", "_3",
// ... after the stamp when the name holds a file or a link already (the same output written again
// within the second). It reads the clock and the name's folder, never the file table, so that the
// file table names its outputs through it.
//
// Usual usage:
//   const std::string kept = shell::dated_file_name("/w/pot.fmt");  // "/w/pot_20261214_161925.fmt"
#pragma once

#include <string>

namespace shell {

// answer: the name as it is opened (its folder, if any, in front); file_part: its file-name part,
// whose first "." places the stamp.
std::string dated_name(const std::string& answer, const std::string& file_part);
// dated_name with the file part taken from the name itself.
std::string dated_file_name(const std::string& name);

}  // namespace shell
