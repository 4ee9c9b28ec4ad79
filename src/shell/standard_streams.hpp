// Whether a standard stream of the process is a file that the start-up replaces (its report, its
// check file): answers read from such a file would be lost before they are read, and console lines
// written into it would go to a file that no longer has a name.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Whether the standard input reads the plain file at `path` (the file at the name itself: a link
// there is not followed, since the start-up removes the link and never what it leads to).
bool standard_input_reads(const std::string& path);
// The console's streams that write into the plain file at `path` (taken as above): "the standard
// output", "the standard error", "the standard output and the standard error", or empty.
std::string console_streams_into(const std::string& path);
// Tells, in the console (one of whose streams may still reach the user) and both reports, that the
// console's `streams` (console_streams_into, taken before) went into `file`, which the run replaced
// by its `role` ("report"): the console's lines went with it. Nothing when `streams` is empty.
void tell_console_replaced(const std::string& streams, const std::string& file, std::string_view role);

}  // namespace shell
