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
    case Stream::console:
    case Stream::cmdfile:
    case Stream::include:
    case Stream::none:
      return nullptr;
    default: {
      auto it = state.units.find(static_cast<int>(s));
      return it != state.units.end() && it->second.is_open() ? &it->second : nullptr;
    }
  }
}
}  // namespace

std::fstream& unit(Stream s) { return state.units[static_cast<int>(s)]; }

void close_unit(Stream s) {
  auto it = state.units.find(static_cast<int>(s));
  if (it != state.units.end() && it->second.is_open()) it->second.close();
  if (it != state.units.end()) it->second.clear();
}

bool is_open(Stream s) {
  switch (s) {
    case Stream::console:
      return true;
    case Stream::cmdfile:
      return state.cmdfile.is_open();
    case Stream::include:
      return state.include.is_open();
    default:
      return out_stream(s) != nullptr;
  }
}

void write(Stream s, std::string_view text) {
  if (text.empty()) return;
  if (s == Stream::console) {
    platform::current().write(text);
  } else if (std::ostream* os = out_stream(s)) {
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    return;
  }
  state.line_open[static_cast<int>(s)] = text.back() != '\n';
}

void write_line(Stream s, std::string_view text) {
  write(s, text);
  write(s, "\n");
}

void new_line(Stream s) { write(s, "\n"); }

bool line_open(Stream s) {
  auto it = state.line_open.find(static_cast<int>(s));
  return it != state.line_open.end() && it->second;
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
  if (s == Stream::console) {
    state.line_open[static_cast<int>(s)] = false;
    return platform::current().read_line(line);
  }
  std::istream* is = nullptr;
  if (s == Stream::cmdfile) {
    if (state.cmdfile.is_open()) is = &state.cmdfile;
  } else if (s == Stream::include) {
    if (state.include.is_open()) is = &state.include;
  } else {
    auto it = state.units.find(static_cast<int>(s));
    if (it != state.units.end() && it->second.is_open()) is = &it->second;
  }
  if (is == nullptr || !std::getline(*is, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace filemodule
