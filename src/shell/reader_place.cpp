// Where a reader stopped: the file, the line number found by counting line ends, and the field.
#include "shell/reader_place.hpp"

#include "platform/line_reader.hpp"  // for read_line_within
#include "shell/errors.hpp"          // for errorw_placed

namespace shell {

std::string reader_place(std::string_view file, long line, std::string_view field) {
  return "file " + std::string(file) + ", line " + std::to_string(line) + ", field " + std::string(field);
}

// Counts from the start of the file, so the cost grows with `end`. For the text "ab\ncd", end 3
// gives 1 and end 5 gives 2; an end of 0 or less gives 0.
long line_number_at(std::istream& in, long long end) {
  // tellg gives -1 while the stream is in a failed state, so the flags go first.
  in.clear();
  const std::streampos here = in.tellg();
  long lines = 0;
  // Starts as a line end so that reading no character adds no partial line.
  char last = '\n';
  if (end > 0) {
    in.seekg(0);
    for (long long k = 0; k < end && in.get(last); ++k)
      if (last == '\n') ++lines;
    // a last line without its line end (or a line read only in part) still counts
    if (last != '\n') ++lines;
  }
  // A get past the last character sets the fail flag, which would make the seek back fail.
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
  // An unknown position, or one past the end, counts as the end; it is still negative when the
  // stream cannot tell its end either, and the answer is then 0.
  if (position < 0 || position > end) position = end;
  if (position < 0) return 0;
  return line_number_at(in, static_cast<long long>(position));
}

// Declared noreturn, so errorw_placed must not come back here.
void refuse_endless_line(std::string_view file, long line, std::size_t bound, std::string_view kind) {
  errorw_placed(0,
                "file " + std::string(file) + ", line " + std::to_string(line) + ": more than " +
                    std::to_string(bound) + " characters without a line end",
                "no line of " + std::string(kind) + " is so long: the file read is not one",
                "(a device or a file without line ends is none)");
}

void refuse_endless_answers(long line, std::size_t bound) {
  errorw_placed(0,
                "the standard input, line " + std::to_string(line) + ": more than " + std::to_string(bound) +
                    " characters without a line end",
                "no answer is so long: what the standard input gives is no answers",
                "(a device or a file without line ends is none)");
}

bool read_record_line(std::istream& in, std::string& line, std::string_view file, std::string_view kind) {
  const platform::LineRead read = platform::read_line_within(in, line, platform::kRecordLineBound);
  // The refusal does not return, so the comparison below only tells a line from the end of the
  // file.
  if (read == platform::LineRead::too_long)
    refuse_endless_line(file, last_line_number(in), platform::kRecordLineBound, kind);
  return read == platform::LineRead::line;
}

}  // namespace shell
