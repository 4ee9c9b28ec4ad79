// The streams of the run named by role: the numbers a routine may receive as argument.
#pragma once

namespace filemodule {

// Streams named by role; the numbers are the identifiers a routine may receive as argument (other
// numbers name files the commands open themselves: unit_stream).
enum class Stream : int {
  none = 0,
  parfile = 1,
  console = 6,
  report = 7,
  check = 8,
  cmdfile = 5,
  journal = 9,
  include = 10,
  grid2d = 22,  // the 2D grid file read for a plot
  hklfile = 32,
};

// The stream of a file number (1 parameters file, 32 reflection file, others chosen by the callers).
inline Stream unit_stream(int number) { return static_cast<Stream>(number); }

}  // namespace filemodule
