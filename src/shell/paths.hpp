// Directory and path routines: the working directory from the initialization file, one normal
// form for directory names, and the split of a path into directory and file name.
//
// Texts here are plain strings without trailing blanks; a directory name in normal form ends with
// the separator of the running system, so a file name is made by plain concatenation.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Sets dir to the first "FILE DIR" value of the initialization file, normalised by dirfilast;
// leaves it unchanged when the file cannot be opened or has no such line.
void directory(std::string& dir);
// Removes surrounding quotes, makes "." blank and ends the name with the system's separator.
void dirfilast(std::string& dir);
// The characters that separate folders on the running system (get_os): "/" on Linux and macOS,
// where a backslash is an ordinary character of a file name; "/" and "\" on Windows and on a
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
