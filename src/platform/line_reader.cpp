// Reading one line of a text file within a bound on its length.
#include "platform/line_reader.hpp"

#include <algorithm>
#include <array>
#include <istream>

namespace platform {
namespace {

// Appends to a line that may hold bound + 1 characters at the most: its store doubles as a string's
// does, but once it would pass half of that it takes the whole at once, so that a line read to its
// bound never holds the old and the new store of nearly the bound's size together.
void append_within(std::string& line, const char* text, std::size_t count, std::size_t bound) {
  const std::size_t needed = line.size() + count;
  if (needed > line.capacity()) {
    std::size_t size = std::max(needed, 2 * line.capacity());
    if (size > (bound + 1) / 2) size = std::max(needed, bound + 1);
    // A new store of that size (a string's own reserve may double past it).
    std::string grown;
    grown.reserve(size);
    grown.append(line);
    line.swap(grown);
  }
  line.append(text, count);
}

}  // namespace

LineRead read_line_within(std::istream& in, std::string& line, std::size_t bound) {
  line.clear();
  // The line is taken a chunk at a time (istream::getline scans the buffer for the line end at
  // once), each chunk no longer than what the bound leaves.
  std::array<char, 1 << 16> chunk;
  bool any = false;
  for (;;) {
    const std::size_t room = std::min(bound + 1 - line.size(), chunk.size() - 1);
    in.getline(chunk.data(), static_cast<std::streamsize>(room + 1));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return any ? LineRead::line : LineRead::end;
    if (!in.fail()) {
      // The line end was taken (not stored), or the input ended after some characters.
      append_within(line, chunk.data(), in.eof() ? got : got - 1, bound);
      if (line.size() <= bound) return LineRead::line;
      line.resize(bound);
      return LineRead::too_long;
    }
    if (in.eof()) {
      // The input ended with nothing taken by this call: the last line had no line end.
      if (!any) return LineRead::end;
      in.clear(std::ios::eofbit);
      return LineRead::line;
    }
    // The chunk is full and the line goes on.
    in.clear();
    append_within(line, chunk.data(), got, bound);
    any = true;
    if (line.size() > bound) {
      line.resize(bound);
      return LineRead::too_long;
    }
  }
}

}  // namespace platform
