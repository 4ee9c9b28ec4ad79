// The file-name dialogue: asks a file name from the console or the commands source and opens the
// file on a stream of the file table (filemodule::unit).
//
// Usual usage:
//   std::string name = gridmodule::state.gridfile_name;            // the current file, if any
//   shell::askopenfile(filemodule::unit_stream(31), name, "---> Grid File Name ? : ", "new", 1, name);
//   if (shell::left_file_question(name)) return;                    // the user left the command
//   filemodule::FileStream& out = filemodule::unit(filemodule::unit_stream(31));
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/file_outcome.hpp"  // for FileOutcome
#include "shell/streams.hpp"       // for Stream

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

// True when askopenfile returned because the user left the question: the name is "EXIT" or begins
// with "exit" (blanks around it aside), and no file was opened for it.
bool left_file_question(std::string_view name);
// The line the journal keeps for an answer that left the question: "EXIT", or "exit" for one that
// begins with it ("exit now"), which the replay reads as the same answer. A journal's line that
// leaves the question is one of these two.
std::string journal_leaving_answer(std::string_view name);

// The name the journal keeps for a file opened by name: the bare name for a file of the working
// directory (the replay puts it there again), the full path for any other file, so that the
// replay opens the same file from wherever it runs. A bare name that a commands file would refuse
// as out of step ("N", "42", "STAT") is kept with its path too.
std::string journal_file_name(const std::string& opened);

}  // namespace shell
