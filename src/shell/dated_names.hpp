// The dated name an output takes beside an existing file of the name it was asked under: the answer
// with "_yyyymmdd_hhmmss" (the clock now) put before the first "." of its file part, and "_2", "_3",
// ... after the stamp when the name holds a file or a link already (the same output written again
// within the second). It reads the clock and the name's folder, never the file table, so that the
// file table names its outputs through it.
//
// Usual usage:
//   const std::string kept = shell::dated_file_name("/w/pot.fmt");  // "/w/pot_20261214_161925.fmt"
//   int error = 0;
//   const std::string moved = shell::move_to_dated_name("/w/pot.fmt", error);  // the older file kept
#pragma once

#include <string>

namespace shell {

// answer: the name as it is opened (its folder, if any, in front); file_part: its file-name part,
// whose first "." places the stamp.
std::string dated_name(const std::string& answer, const std::string& file_part);
// dated_name with the file part taken from the name itself.
std::string dated_file_name(const std::string& name);
// Moves the file at `name` (the entry itself, a link not followed) to the next free dated name beside
// it, never replacing a file that comes to a dated name meanwhile: that one stays and the next is
// taken ("_2", "_3", ...). The dated name, or empty with the system's error in `error` when the file
// cannot be moved (a folder this run cannot write, a file of another user in a sticky folder).
std::string move_to_dated_name(const std::string& name, int& error);

}  // namespace shell
