// Reading one line of a text file whatever it holds: a line past a bound stops the read, so that a
// file without line ends (a device, a file of zeros) never fills the memory.
//
// Usual usage in a reader of short records:
//   std::string line;
//   for (platform::LineRead r; (r = platform::read_line_within(in, line, platform::kRecordLineBound)) !=
//   platform::LineRead::end;) {
//     if (r == platform::LineRead::too_long) refuse(line_number);   // the file and line named
//     ...
//   }
#pragma once

#include <cstddef>
#include <iosfwd>  // for istream: declared only
#include <string>

namespace platform {

// The longest line a file of short records (parameters file, initialization file, atomic tables,
// wave functions, the lines of grid files) may hold: far above any real record.
inline constexpr std::size_t kRecordLineBound = std::size_t{1} << 20;  // 1 MiB
// The longest line of a commands file, and of the answers on the console: a command line or an
// answer is taken whole (a SYST line of hundreds of thousands of characters, an answer of a hundred
// megabytes), up to this.
inline constexpr std::size_t kCommandLineBound = std::size_t{256} << 20;  // 256 MiB

enum class LineRead {
  line,      // a line, its line end removed (the last line of a file may have none)
  end,       // nothing left: the stream is at its end (or failed)
  too_long,  // more than `bound` characters before a line end: `line` holds the first `bound`
};

// Reads the next line of `in` as std::getline does (up to "\n", which is taken and not kept), but
// reads at most `bound` characters of it: past them the read stops and tells so, having taken
// bound + 1 characters of the line.
LineRead read_line_within(std::istream& in, std::string& line, std::size_t bound);

}  // namespace platform
