// The reader of the molecular parameters file.
#pragma once

namespace model {

// Reads a molecular parameters file into params::mol (mode 0 at start-up, 1 from a command).
void readpar(int mode);
// Releases the work arrays of a calculation (end of run, stop words).
void clearallocation();

}  // namespace model
