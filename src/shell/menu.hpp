// The help screen of the command loop, ending with the prompt.
#pragma once

namespace shell {

// Writes the help screen to the console and a line with its own name to the check file.
void mainmenu();

}  // namespace shell
