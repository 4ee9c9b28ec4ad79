// Reading the lines of the commands file and of the include files within the bound of their lines.
#include "shell/source_lines.hpp"

#include <filesystem>

#include "lib/line_reader.hpp"     // for read_line_within, kCommandLineBound
#include "shell/reader_place.hpp"  // for refuse_endless_line

namespace shell {

bool read_source_line(filemodule::Stream s, std::string& line) {
  using filemodule::Stream;
  auto& st = filemodule::state;
  if (s != Stream::cmdfile && s != Stream::include) return filemodule::read_line(s, line);
  std::ifstream& in = s == Stream::cmdfile ? st.cmdfile : st.include;
  line.clear();
  if (!in.is_open()) return false;
  const lib::LineRead read = lib::read_line_within(in, line, lib::kCommandLineBound);
  if (read == lib::LineRead::end) return false;
  long& count = s == Stream::cmdfile ? st.cmdfile_line : st.include_line;
  ++count;
  if (read == lib::LineRead::too_long) {
    std::string().swap(line);  // its memory given back: the block names the place, never the line
    const std::string& name = s == Stream::cmdfile ? st.cmdfile_name : st.include_name;
    refuse_endless_line(std::filesystem::path(name).filename().string(), count, lib::kCommandLineBound,
                        "a commands file");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (count == 1) filemodule::drop_byte_order_mark(line);
  return true;
}

}  // namespace shell
