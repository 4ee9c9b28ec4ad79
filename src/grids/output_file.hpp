// The grid output file choice: the one place where a grid writer gets its output file.
//
// Usual usage:
//   gridmodule::state.gridfile_name = workdir + "gridmap.xplor";   // the default name
//   outputfile::chooseoutputfile({nx, ny, nz, xplor_value_width}); // unit 31 open on an empty file
#pragma once

namespace outputfile {

// The values a grid file is to hold: nx x ny x nz fields of `width` characters each (width 0: a
// file whose size is not measured beforehand).
struct FileValues {
  int nx = 0, ny = 0, nz = 0;
  int width = 0;
};

// Asks the name (the Tessaloid generic name for map kind IN), removes an old file of that name and
// opens unit 31 on it for formatted writing; gridfile_name holds the chosen name on return. A file
// whose values alone take more than the space free in its folder ends the run before it is opened,
// naming both sizes.
void chooseoutputfile(const FileValues& values = {});

}  // namespace outputfile
