// The file-name dialogue: asks a file name from the console or the commands source and opens the
// file on a stream of the file table (filemodule::unit).
//
// Usual usage:
//   std::string name = filemodule::state.gridfile_name;            // the current file, if any
//   shell::askopenfile(filemodule::unit_stream(31), name, "---> Grid File Name ? : ", "new", 1, name);
//   if (name == "EXIT") return;                                     // the user left the command
//   std::fstream& out = filemodule::unit(filemodule::unit_stream(31));
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/filemodule.hpp"  // for Stream

namespace shell {

// stream: the stream number to open the file on (Stream::parfile and Stream::hklfile also record
// the bare name as the current parameters or reflection file).
// filename: on entry the current name (offered as default when offer_default is nonzero); on return
// the name opened, with the working directory in front of a bare answer; "EXIT" (or an answer
// beginning with "exit") when the user left without opening anything.
// status: "old" (must exist and not be empty), "new" (an existing file is handled by the dialogue)
// or "unknown".
// default_name: an answer equal to it is opened with "unknown"; "blank" with offer_default 0 makes
// an empty answer return at once without opening anything.
// "STOP" ends the run; a name that cannot be used in commands-file mode is a fatal error.
void askopenfile(filemodule::Stream stream, std::string& filename, std::string_view question,
                 std::string_view status, std::optional<int> offer_default = std::nullopt,
                 std::optional<std::string_view> default_name = std::nullopt);

// Opens a file the program writes without asking its name (a fixed output name) on stream, under
// the rules of an existing file given to askopenfile with status "new": an existing file is never
// emptied without a person agreeing (commands-file mode takes a dated sibling name). name holds the
// name opened on return; false when the user declined and nothing was opened.
bool open_new_file(filemodule::Stream stream, std::string& name);

// The name with "_yyyymmdd_hhmmss" (now) before the first "." of its file-name part, made unique
// with "_2", "_3", ... when a file of that name exists.
std::string dated_file_name(const std::string& name);

// The name the journal keeps for a file opened by name: the bare name for a file of the working
// directory (the replay puts it there again), the full path for any other file, so that the
// replay opens the same file from wherever it runs. A bare name that a commands file would refuse
// as out of step ("N", "42", "STAT") is kept with its path too.
std::string journal_file_name(const std::string& opened);

}  // namespace shell
