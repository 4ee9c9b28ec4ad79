// Path text: the folder separators of the running system, and the split of a path into its folder
// and its file name. Pure text routines: they read no file and no run state.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The characters that separate folders on the running system (platform::get_os): "/" on Linux and
// macOS, where a backslash is an ordinary character of a file name; "/" and "\" on Windows and on a
// system not known.
std::string_view path_separators();
// True when the character separates folders on the running system.
bool is_path_separator(char c);
// Reduces a path to its file-name part (after its last separator).
void diremove(std::string& path);
// Splits a path: the file-name part stays in path, the directory part (with its final separator)
// goes to dir; without a separator dir is left unchanged.
void dirget(std::string& path, std::string& dir);

}  // namespace shell
