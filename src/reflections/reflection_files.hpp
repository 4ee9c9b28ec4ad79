// Readers of the FOUR, FCAL, FCF3 and FCF6 reflection files into the reflection list (the FDEF
// reader has its own file, with its coefficient menu).
//
// Usual usage (the file open on filemodule::Stream::hklfile, datamodule::state.file_type set):
//   reflections::readdata();          // FOUR: H K L S Fo Fc Phi [Sigma]
//   reflections::readdatafcal();      // FCAL: H K L [S] FA FB
//   reflections::readdata_fcf3();     // list-3 fcf: H K L Fobs sigFobs Acal Bcal
//   reflections::readdata_fcf6();     // list-6 fcf (SHELXL): H K L Io sigIo Fc Phi
// Each closes the stream and leaves OBSERV, OBSERV_orig, Nhkl, nhkl_read and the s range set.
#pragma once

#include <string>
#include <vector>

#include "reflections/datamodule.hpp"  // for reflection_record

namespace reflections {

void readdata();
void readdatafcal();
void readdata_fcf3();
void readdata_fcf6();

// sin(theta)/lambda = 1/(2d) of a reflection in the cell of the loaded model.
double sint_of(int h, int k, int l);

// The bookkeeping every reader ends with: Nhkl, the s range (entry 1 at s = 0 left out of the
// minimum when skip_zero_first), OBSERV_orig and nhkl_read; list_extended cleared.
void finish_reading(std::vector<datamodule::reflection_record> list, bool skip_zero_first);

}  // namespace reflections
