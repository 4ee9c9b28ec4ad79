// The global file state and the line-oriented writes and reads on its streams.
#include "shell/filemodule.hpp"

#include "platform/platform.hpp"  // for the console

namespace filemodule {

State state;

void reset() { state = State{}; }

namespace {
std::ostream* out_stream(Stream s) {
  switch (s) {
    case Stream::report:
      return state.report.is_open() ? &state.report : nullptr;
    case Stream::check:
      return state.check.is_open() ? &state.check : nullptr;
    case Stream::journal:
      return state.journal.is_open() ? &state.journal : nullptr;
    default:
      return nullptr;
  }
}
}  // namespace

bool is_open(Stream s) { return s == Stream::console || out_stream(s) != nullptr; }

void write(Stream s, std::string_view text) {
  if (s == Stream::console) {
    platform::current().write(text);
    return;
  }
  if (std::ostream* os = out_stream(s)) os->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_line(Stream s, std::string_view text) {
  write(s, text);
  write(s, "\n");
}

void flush(Stream s) {
  if (s == Stream::console) {
    platform::current().flush();
    return;
  }
  if (std::ostream* os = out_stream(s)) os->flush();
}

bool read_line(Stream s, std::string& line) {
  line.clear();
  std::istream* is = nullptr;
  if (s == Stream::console) return platform::current().read_line(line);
  if (s == Stream::cmdfile && state.cmdfile.is_open()) is = &state.cmdfile;
  if (s == Stream::include && state.include.is_open()) is = &state.include;
  if (is == nullptr || !std::getline(*is, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace filemodule
