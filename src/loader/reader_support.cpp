// Line reading for the parameters-file reader.
#include "loader/reader_support.hpp"

#include "lib/fortran_format.hpp"    // for read_words
#include "lib/text_routines.hpp"     // for charemovenoleft
#include "model/params.hpp"          // for the line count and the file name
#include "platform/line_reader.hpp"  // for read_line_within
#include "shell/errors.hpp"          // for errorw
#include "shell/reader_place.hpp"    // for reader_place

namespace model {

bool read_record(std::istream& in, std::string& line, std::size_t width) {
  const platform::LineRead read = platform::read_line_within(in, line, platform::kRecordLineBound);
  if (read == platform::LineRead::end) return false;
  // Counted before the bound is checked, so the refusal names the endless line itself. At the end
  // of the file the count stays on the last line read.
  ++params::state.parfile_line;
  if (read == platform::LineRead::too_long) refuse_endless_line(params::state.parfile_line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Only ever lengthens: a record longer than width keeps its size, and callers compare that size
  // with the width to find values beyond it.
  if (line.size() < width) line.resize(width, ' ');
  return true;
}

void refuse_endless_line(long line) {
  shell::refuse_endless_line(params::state.parfile, line, platform::kRecordLineBound,
                             "a molecular parameters file");
}

std::string par_place(long line, std::string_view field) {
  return shell::reader_place(params::state.parfile, line, field);
}

std::size_t first_cut_value(const std::string& seen, const std::string& unseen) {
  if (unseen.find_first_not_of(" \t\r") == std::string::npos) return 0;
  std::string cut = seen;
  std::string whole = seen + unseen;
  lib::charemovenoleft(cut);
  lib::charemovenoleft(whole);
  const auto a = fortran::read_words(cut);
  const auto b = fortran::read_words(whole);
  // With seen "CELL 10.12" and unseen "34 5", the lists are CELL, 10.12 and CELL, 10.1234, 5: k
  // stops at 1 and the result is 2, the value cut short.
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  // A value lying wholly beyond the cut leaves k at a.size() but below b.size(), so k + 1 names
  // the first one lost.
  return k == a.size() && k == b.size() ? 0 : k + 1;
}

bool cut_matters(const std::string& seen, const std::string& unseen) {
  if (unseen.find_first_not_of(" \t\r") == std::string::npos) return false;
  std::string whole = seen + unseen;
  lib::charemovenoleft(whole);
  // The trimmed length serves as the last used column, which holds only while the cleaning leaves
  // the text in its columns.
  return static_cast<std::size_t>(lib::len_trim(whole)) > seen.size();
}

void refuse_long_line(std::size_t width, long line, std::string_view field, const std::string& text) {
  std::string shown(lib::trim(text));
  // Shortens only the text shown in the message; 100 characters or fewer appear whole.
  if (shown.size() > 100) shown = shown.substr(0, 100) + " ...";
  shell::errorw(0,
                "a record of the parameters file is longer than the " + std::to_string(width) +
                    " characters the model keeps of it; " + par_place(line, field),
                "line: " + shown,
                "the characters from column " + std::to_string(width + 1) +
                    " on would be lost: write the record on a shorter line");
}

}  // namespace model
