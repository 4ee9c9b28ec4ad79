// The answer lines of the selection language and its criteria: where they are read, echoed and kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/run_mode.hpp"  // for interactive

namespace selection::io {

using filemodule::interactive;
// Console in interactive mode, the report in commands-file mode.
inline filemodule::Stream dialogue() { return run_mode::state.msg_unit; }
// What a line of the selection language is: a step (a keyword, perhaps its answer after it), which
// the dialogue cleans itself, so that a comment alone is a step that does nothing; or the answer of
// a criterion, read as it stands, where a line that holds only a comment is passed over from every
// source (the criteria ask again until an answer names something: the next line answers).
enum class LineKind { step, answer };
// The next line (console, or the commands source), whole, blank padded to its kind's width (40 for
// a step, 80 for an answer) when shorter; nullopt at the end.
std::optional<std::string> read_answer(LineKind kind);
// Appends a line to the journal of an interactive run.
void journal(std::string_view text);
// True for the class "I" of integration and energy runs while they are not replayed.
bool transcript_active();
void transcript(std::string_view text);
// Ends the run when a criterion waiting for its answer meets the end of the commands.
[[noreturn]] void end_of_input(std::string_view where);
// An answer whose first four characters are STOP ends the run at once.
void stop_if_asked(std::string_view answer, bool lower_too = false);

}  // namespace selection::io
