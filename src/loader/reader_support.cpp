// Line reading for the parameters-file reader.
#include "loader/reader_support.hpp"

#include "model/atome_module.hpp"  // for fit
#include "shell/filemodule.hpp"    // for the streams and file names

namespace model {

using filemodule::Stream;

bool read_record(std::istream& in, std::string& line, std::size_t width) {
  std::string raw;
  if (!std::getline(in, raw)) return false;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  line = atome_module::fit(raw, width);
  return true;
}

}  // namespace model
