// Reading one line of a text file within a bound on its length.
#include "lib/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace lib {

LineRead read_line_within(std::istream& in, std::string& line, std::size_t bound) {
  line.clear();
  const std::istream::sentry ready(in, true);  // whitespace kept, as getline keeps it
  if (!ready) return LineRead::end;
  std::streambuf* buffer = in.rdbuf();
  char chunk[4096];
  bool any = false;
  for (;;) {
    // What the buffer holds is scanned for the line end a chunk at a time, never beyond the bound.
    const std::size_t room = bound + 1 - line.size();
    std::size_t taken = 0;
    int c = 0;
    while (taken < std::min(room, sizeof chunk)) {
      c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof() || c == '\n') break;
      chunk[taken++] = static_cast<char>(c);
    }
    line.append(chunk, taken);
    any = any || taken > 0;
    if (c == std::char_traits<char>::eof()) {
      in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return any ? LineRead::line : LineRead::end;
    }
    if (c == '\n') return LineRead::line;
    if (line.size() > bound) {
      line.resize(bound);
      return LineRead::too_long;
    }
  }
}

}  // namespace lib
