// The global file state and the line-oriented writes and reads on its streams.
#include "shell/filemodule.hpp"

#include <filesystem>

#include "platform/platform.hpp"  // for the console
#include "shell/errors.hpp"       // for errorw, when a write fails

namespace filemodule {

State state;

namespace {
SourceLineHook source_line_hook;  // see install_source_line_hook
}  // namespace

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
// The file a written stream goes to, for the message of a failed write.
std::string file_name(Stream s) {
  switch (s) {
    case Stream::report:
      return state.outfile_name;
    case Stream::check:
      return state.checkfile_name;
    case Stream::journal:
      return state.journal_name;
    default: {
      auto it = state.unit_names.find(static_cast<int>(s));
      return it != state.unit_names.end() ? it->second : std::string();
    }
  }
}

// Closes a stream whose write failed, without further checks: the error block must not write to
// it again.
void discard(Stream s) {
  if (std::ostream* os = out_stream(s)) {
    os->clear();
    if (auto* f = dynamic_cast<std::ofstream*>(os)) f->close();
    if (auto* f = dynamic_cast<std::fstream*>(os)) f->close();
  }
  if (auto it = state.units.find(static_cast<int>(s)); it != state.units.end()) it->second.clear();
}

// A write, flush or close that failed (a full disk, a removed device) ends the run naming the
// file. A failure met while that error is being reported only closes the stream.
void check_written(Stream s, bool ok) {
  if (ok) return;
  const std::string name = file_name(s);
  discard(s);
  if (state.write_failed) return;
  struct Reporting {
    Reporting() { state.write_failed = true; }
    ~Reporting() { state.write_failed = false; }
  } reporting;
  shell::errorw(0, "qubrex program cannot write the file:", name,
                " the disk may be full or the file protected");
}

// The reports and the journal are checked at every write and flush; files of other streams when
// they are closed (their writers may check them with messages of their own first).
bool checked_at_write(Stream s) { return s == Stream::report || s == Stream::check || s == Stream::journal; }

}  // namespace

void close_checked(Stream s) {
  std::ostream* os = out_stream(s);
  if (os == nullptr) {
    if (s != Stream::report && s != Stream::check && s != Stream::journal) close_unit(s);
    return;
  }
  bool ok = !os->fail();
  if (ok) ok = !os->flush().fail();
  if (auto* f = dynamic_cast<std::ofstream*>(os)) {
    f->close();
    ok = ok && !f->fail();
  } else if (auto* f = dynamic_cast<std::fstream*>(os)) {
    f->close();
    ok = ok && !f->fail();
    f->clear();
  }
  state.written.erase(static_cast<int>(s));
  check_written(s, ok);
}

std::fstream& unit(Stream s) { return state.units[static_cast<int>(s)]; }

bool open_unit(Stream s, const std::string& name, std::string_view mode) {
  namespace fs = std::filesystem;
  close_unit(s);
  std::error_code ec;
  const bool exists = fs::exists(name, ec);
  std::fstream& f = unit(s);
  using std::ios;
  if (mode == "old" || mode == "append") {
    if (!exists || fs::is_directory(name, ec)) return false;
    const ios::openmode extra = mode == "append" ? ios::app : ios::openmode{};
    f.open(name, ios::in | ios::out | extra);
    if (!f.is_open()) {
      f.clear();
      f.open(name, mode == "append" ? (ios::out | ios::app) : ios::in);  // a read-only file
    }
  } else if (mode == "new" || mode == "replace") {
    if (mode == "new" && exists) return false;
    f.open(name, ios::in | ios::out | ios::trunc);
  } else if (mode == "unknown") {
    if (!exists) std::ofstream(name).close();
    f.open(name, ios::in | ios::out);
  } else {
    return false;
  }
  if (!f.is_open()) {
    f.clear();
    return false;
  }
  state.unit_names[static_cast<int>(s)] = name;
  return true;
}

void close_unit(Stream s, bool delete_file) {
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end()) return;
  const bool was_open = it->second.is_open();
  // A file written through write() is checked as it is closed; a file only read may carry the
  // failure flag of its end and is closed as it is.
  const bool written = state.written.erase(static_cast<int>(s)) > 0;
  bool ok = true;
  if (was_open && written) ok = !it->second.fail() && !it->second.flush().fail();
  if (was_open) it->second.close();
  ok = ok && !(was_open && written && it->second.fail());
  it->second.clear();
  if (!ok && !delete_file) check_written(s, false);
  if (was_open && delete_file) {
    std::error_code ec;
    std::filesystem::remove(state.unit_names[static_cast<int>(s)], ec);
  }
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
    state.written.insert(static_cast<int>(s));
    if (checked_at_write(s)) check_written(s, !os->fail());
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
  if (std::ostream* os = out_stream(s)) {
    os->flush();
    if (checked_at_write(s)) check_written(s, !os->fail());
  }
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
  if (source_line_hook && (s == Stream::cmdfile || s == Stream::include)) source_line_hook(line);
  return true;
}

void install_source_line_hook(SourceLineHook hook) { source_line_hook = std::move(hook); }

}  // namespace filemodule
