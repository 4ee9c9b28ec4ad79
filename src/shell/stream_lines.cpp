// The run's line reader: a line of the commands source, the console or a unit, within its bound.
#include "shell/stream_lines.hpp"

#include <filesystem>

#include "platform/line_reader.hpp"  // for kCommandLineBound
#include "shell/filemodule.hpp"      // for the streams of the run and the commands source
#include "shell/reader_place.hpp"    // for refuse_endless_line, read_record_line
#include "shell/writers.hpp"         // for is_open

namespace shell {

std::string unit_file_name(filemodule::Stream s) { return filemodule::unit_name(s); }

bool read_line(filemodule::Stream s, std::string& line) {
  using filemodule::Stream;
  const platform::LineRead read = filemodule::read_bounded_line(s, line);
  if (read != platform::LineRead::too_long) return read == platform::LineRead::line;
  const auto& st = filemodule::state;
  if (s == Stream::console) refuse_endless_answers(st.console_line, platform::kCommandLineBound);
  const bool commands = s == Stream::cmdfile;
  refuse_endless_line(std::filesystem::path(commands ? st.cmdfile_name : st.include_name).filename().string(),
                      commands ? st.cmdfile_line : st.include_line, platform::kCommandLineBound,
                      "a commands file");
}

bool read_unit_line(filemodule::Stream unit, std::string& line, std::string_view kind) {
  line.clear();
  if (!filemodule::is_open(unit)) return false;
  if (!read_record_line(filemodule::unit(unit), line, unit_file_name(unit), kind)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace shell
