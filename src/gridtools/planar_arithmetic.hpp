// GRID on the program's own planar grid files: two planes (or two plane stacks) combined point by
// point, one scaled or turned into logarithms, or both compared by their statistics.
//
// Usual usage (the GRID dialogue has asked the names; the units may be open on them):
//   gridtools::gridmaniplan("DIFF", name1, name2, out_name, u70, u71, u72, 1.0);
#pragma once

#include <string>
#include <string_view>

#include "shell/streams.hpp"  // for Stream

namespace gridtools {

// PLUS, DIFF, MULT, DIVI, SCAL, LOG, STAT on single planes. The output carries the first file's
// header and atoms and a title made of the input names; STAT writes no file.
void gridmaniplan(std::string_view keyword, const std::string& name1, const std::string& name2,
                  const std::string& out_name, filemodule::Stream unit1, filemodule::Stream unit2,
                  filemodule::Stream unit_out, double factor);

// The same on plane-stack files (nz planes of nx x ny, LOG included), sizes checked on nx, ny,
// then nz.
void grid_manip_planes(std::string_view keyword, const std::string& name1, const std::string& name2,
                       const std::string& out_name, filemodule::Stream unit1, filemodule::Stream unit2,
                       filemodule::Stream unit_out, double factor);

// The 128-character output title: the parts joined, each cut to the room that is left.
std::string joined_title(std::string_view first, std::string_view separator, std::string_view last);

}  // namespace gridtools
