// The grid output file choice: the one place where a grid writer gets its output file.
//
// Usual usage:
//   filemodule::state.gridfile_name = workdir + "gridmap.xplor";   // the default name
//   outputfile::chooseoutputfile();                                // unit 31 open on an empty file
#pragma once

namespace outputfile {

// Asks the name (the Tessaloid generic name for map kind IN), removes an old file of that name and
// opens unit 31 on it for formatted writing; gridfile_name holds the chosen name on return.
void chooseoutputfile();

}  // namespace outputfile
