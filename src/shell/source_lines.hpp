// The lines of the commands source: the commands file and the include files, each line whole up to
// a bound far above any command or answer, so that a file without line ends never fills the memory.
#pragma once

#include <string>

#include "shell/filemodule.hpp"  // for Stream

namespace shell {

// The next line of the stream as filemodule::read_line gives it (its line end and a carriage
// return removed, the byte-order mark of a first line dropped, the line counted for source_place).
// A line of the commands file or of an include file past lib::kCommandLineBound characters ends the
// run naming the file and the line; the console and the other streams are read as they are. False
// at the end of the input.
bool read_source_line(filemodule::Stream s, std::string& line);

}  // namespace shell
