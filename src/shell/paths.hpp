// The normal form of a directory name: the working directory and every folder the user gives it
// passes through it, so a file name is made by plain concatenation of the folder and a bare name.
#pragma once

#include <string>

namespace shell {

// Removes surrounding quotes, makes "." blank and ends the name with the separator of the running
// system (platform::get_os); writes the line "operating system <tag>" to the console.
void dirfilast(std::string& dir);

}  // namespace shell
