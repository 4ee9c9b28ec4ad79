// Where a reader stopped: the file, the line number found by counting line ends, and the field.
#include "shell/reader_place.hpp"

namespace shell {

std::string reader_place(std::string_view file, long line, std::string_view field) {
  return "file " + std::string(file) + ", line " + std::to_string(line) + ", field " + std::string(field);
}

long line_number_at(std::istream& in, long long end) {
  in.clear();
  const std::streampos here = in.tellg();
  long lines = 0;
  char last = '\n';
  if (end > 0) {
    in.seekg(0);
    for (long long k = 0; k < end && in.get(last); ++k)
      if (last == '\n') ++lines;
    // a last line without its line end (or a line read only in part) still counts
    if (last != '\n') ++lines;
  }
  in.clear();
  if (here >= 0) in.seekg(here);
  return lines;
}

long last_line_number(std::istream& in) {
  in.clear();
  std::streampos position = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(position < 0 ? end : position);
  if (position < 0 || position > end) position = end;
  if (position < 0) return 0;
  return line_number_at(in, static_cast<long long>(position));
}

std::string unit_file_name(filemodule::Stream s) {
  const auto& names = filemodule::state.unit_names;
  const auto at = names.find(static_cast<int>(s));
  return at == names.end() ? std::string() : at->second;
}

}  // namespace shell
