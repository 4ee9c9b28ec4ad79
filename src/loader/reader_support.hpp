// Line reading shared by the routines of the parameters-file reader.
#pragma once

#include <istream>
#include <string>

namespace model {

// Reads the next line into a blank-padded buffer of `width` characters (characters beyond are
// not seen); false at the end of the file or on a read error.
bool read_record(std::istream& in, std::string& line, std::size_t width);

}  // namespace model
