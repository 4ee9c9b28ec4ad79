// The names an output takes beside an existing file of the name it was asked under, and the lines
// that say so. A dated name is the answer with "_yyyymmdd_hhmmss" (the clock now) put before the
// first "." of its file part, and "_2", "_3", ... after the stamp when the name holds a file or a
// link already (the same output written again within the second). A numbered name (a grid that
// cannot go where it was asked) puts "_1", "_2", ... before the last "." of its file part. It reads
// the clock and the name's folder, never the file table, so that the file table names its outputs
// through it.
//
// Usual usage:
//   const std::string kept = shell::dated_file_name("/w/pot.fmt");  // "/w/pot_20261214_161925.fmt"
//   shell::take_dated_name(name, file_part, [&](const std::string& dated) { return made_at(dated); });
//   int error = 0;
//   const std::string moved = shell::move_to_dated_name("/w/pot.fmt", error);  // the older file kept
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// answer: the name as it is opened (its folder, if any, in front); file_part: its file-name part,
// whose first "." places the stamp.
std::string dated_name(const std::string& answer, const std::string& file_part);
// dated_name with the file part taken from the name itself.
std::string dated_file_name(const std::string& name);
// The first dated name of the answer that `take` takes: take(name) makes the output there and
// returns false only when another file came to that name before it (another run's output written
// within the same second); the next free one is then tried, `tries` at most. The last name tried.
std::string take_dated_name(const std::string& answer, const std::string& file_part,
                            const std::function<bool(const std::string&)>& take, int tries = 8);
// The first numbered name beside a name that holds nothing: "_1", "_2", ... before the extension
// (the last "." of the file part, not a leading one).
std::string numbered_name(const std::string& name);

// The lines that tell an output took a dated name: on the console an empty line, then `warning`
// and `named`; where the command's notes go, `note`.
struct DatedNameLines {
  std::string warning;  // " Warning! The file  <existing>  already exists !"
  std::string named;    // " The new file is named : <the dated file part>"
  std::string note;     // " the new file is : <the dated name>"
};
DatedNameLines dated_name_lines(std::string_view existing, std::string_view dated_part,
                                std::string_view dated);
// Moves the file at `name` (the entry itself, a link not followed) to the next free dated name beside
// it, never replacing a file that comes to a dated name meanwhile: that one stays and the next is
// taken ("_2", "_3", ...). The dated name, or empty with the system's error in `error` when the file
// cannot be moved (a folder this run cannot write, a file of another user in a sticky folder).
std::string move_to_dated_name(const std::string& name, int& error);

}  // namespace shell
