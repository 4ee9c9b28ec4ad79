// The global file state and the line-oriented writes and reads on its streams; the records of the
// files the run reads and of the dated names it took.
#include "shell/filemodule.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/line_reader.hpp"  // for read_line_within: the bound of a commands line
#include "platform/platform.hpp"     // for the console
#include "shell/dated_names.hpp"     // for dated_name_lines
#include "shell/run_mode.hpp"        // for the mode that places an answer
#include "shell/writers.hpp"         // for the writers defined here

namespace filemodule {

State state;

void reset() {
  discard_unfinished();
  while (!state.held_files.empty()) release_made_file(state.held_files.begin()->first);
  for (auto* held : {&state.piped_inputs, &state.written_files})
    for (const auto& [name, file] : *held) platform::Descriptor closed(file.fd);
  state = State{};
}

void install_run_end(EndOfRun end) { file_ends::state.installed = end; }

void end_run(std::string_view text1, std::string_view text2, std::string_view text3) {
  if (file_ends::state.installed != nullptr) file_ends::state.installed(text1, text2, text3);
  // Never reached in a run: the start-up installs the error block, which ends it.
  throw std::logic_error("the run ended on a file, and no end of the run is installed: " +
                         std::string(text1) + std::string(text2));
}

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
    default:
      return unit_name(s);
  }
}

// Closes a stream whose write failed, without further checks: the error block must not write to
// it again. A file appended to in place gets back its end.
void discard(Stream s) {
  if (detail::give_back_end(s)) return;
  if (std::ostream* os = out_stream(s)) {
    os->clear();
    if (auto* f = dynamic_cast<FileStream*>(os)) f->close();
  }
  if (auto it = state.units.find(static_cast<int>(s)); it != state.units.end()) it->second.clear();
}

// The reports and the journal are checked at every write and flush; files of other streams when
// they are closed (their writers may check them with messages of their own first).
bool checked_at_write(Stream s) { return s == Stream::report || s == Stream::check || s == Stream::journal; }

}  // namespace

namespace detail {

// A close that failed (a full disk, a removed device, a staged output that could not take its
// name) ends the run naming the file and why. A failure met while that error is being reported only
// closes the stream.
void check_written(Stream s, const FileOutcome& closed) {
  if (closed) return;
  const std::string name = closed.name.empty() ? file_name(s) : closed.name;
  discard(s);
  if (state.write_failed) return;
  struct Reporting {
    Reporting() { state.write_failed = true; }
    ~Reporting() { state.write_failed = false; }
  } reporting;
  end_run("qubrex program cannot write the file:", name, write_failure_words(closed));
}

// The same file: the paths made absolute and normal, symbolic links of existing parts resolved. A
// name is made absolute first, so that it gives one path whether or not anything of it exists yet.
std::string normal_path(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  if (ec) return std::filesystem::path(name).lexically_normal().string();
  auto p = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) p = absolute.lexically_normal();
  return p.string();
}

// A plain file this run made, as its descriptor shows it: recorded with the permissions it was made
// with.
void note_made(int fd) {
  const platform::EntryFacts made = platform::facts_of(fd);
  if (!made.is_file()) return;
  State::OwnFile& own = state.own_files[made.identity];
  own.made = true;
  own.permissions = made.mode & 07777;
}

const std::string& own_path(const std::string& name) {
  auto it = state.own_paths.find(name);
  if (it == state.own_paths.end()) it = state.own_paths.emplace(name, normal_path(name)).first;
  return it->second;
}

bool is_run_report_path(const std::string& path) {
  for (const std::string* own : {&state.outfile_name, &state.checkfile_name})
    if (!own->empty() && path == own_path(*own)) return true;
  return false;
}

void note_input_at(const std::string& name, const std::optional<platform::FileIdentity>& file,
                   const std::string& path, std::string_view role, bool kept) {
  if (const auto own = file ? state.own_files.find(*file) : state.own_files.end();
      own != state.own_files.end() && own->second.named)
    return;
  for (State::InputFile& input : state.inputs) {
    if (!((file && input.file && *file == *input.file) || path == input.path)) continue;
    // Known already, under its first role; read again as the model or a commands file, it is kept.
    if (kept && !input.kept) {
      input.kept = true;
      input.role = std::string(role);
    }
    return;
  }
  state.inputs.push_back({name, std::string(role), path, file, kept});
}

}  // namespace detail

namespace {
void check_written(Stream s, bool ok) {
  if (!ok) detail::check_written(s, FileOutcome::refused(file_name(s), {}));
}
}  // namespace

void close_checked(Stream s) {
  if (s != Stream::report && s != Stream::check && s != Stream::journal) {
    detail::check_written(s, close_unit_checked(s));
    return;
  }
  std::ostream* os = out_stream(s);
  if (os == nullptr) return;
  bool ok = !os->fail();
  if (ok) ok = !os->flush().fail();
  if (auto* f = dynamic_cast<FileStream*>(os)) {
    f->close();
    ok = ok && !f->fail();
  }
  state.written.erase(static_cast<int>(s));
  check_written(s, ok);
}
bool is_run_report(const std::string& name) {
  return !name.empty() && detail::is_run_report_path(detail::normal_path(name));
}

void note_input(const std::string& name, std::string_view role, bool kept) {
  if (name.empty()) return;
  detail::note_input_at(name, platform::file_identity(name), detail::normal_path(name), role, kept);
}

void note_standard_input() {
  namespace fs = std::filesystem;
  const auto input = platform::standard_input_identity();
  if (!input) return;
  std::error_code ec;
  const fs::file_status status = fs::status("/dev/stdin", ec);
  if (ec || !(fs::is_regular_file(status) || fs::is_fifo(status) || fs::is_socket(status))) return;
  std::string name = "the standard input";
  std::string path;
  if (fs::is_regular_file(status)) {
    const fs::path file = fs::canonical("/dev/stdin", ec);
    if (!ec) name = path = file.string();
  }
  for (State::InputFile& known : state.inputs) {
    if (known.file == input) {
      known.kept = true;
      return;
    }
  }
  state.inputs.push_back({name, "the answers piped to the standard input", path, input, true});
}

std::string redirected_name(const std::string& name) {
  if (state.redirected.empty() || name.empty()) return std::string();
  const auto it = state.redirected.find(detail::normal_path(name));
  return it == state.redirected.end() ? std::string() : it->second;
}

void note_redirect(const NameLook& asked, const std::string& dated) { state.redirected[asked.path] = dated; }

void tell_dated_name(const FileOutcome& outcome, const std::string& asked) {
  if (!outcome || outcome.taken.empty()) return;
  namespace fs = std::filesystem;
  const std::string& dated = outcome.name;
  const shell::DatedNameLines lines = shell::dated_name_lines(fs::path(outcome.taken).filename().string(),
                                                              fs::path(dated).filename().string(), dated);
  new_line(Stream::console);
  write_line(Stream::console, lines.warning);
  write_line(Stream::console, lines.named);
  write_line(notes_stream(), lines.note);
  // A later read of the name, and of the name this run's dated name was asked under, reads it.
  for (const std::string* name : {&outcome.taken, &asked})
    if (!name->empty()) state.redirected[detail::normal_path(*name)] = dated;
}

void note_failed_write(Stream s, int error) { state.unit_write_errors[static_cast<int>(s)] = error; }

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
    const bool was_good = !os->fail();
    errno = 0;
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (was_good && os->fail()) note_failed_write(s, errno);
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

platform::LineRead read_bounded_line(Stream s, std::string& line) {
  using platform::LineRead;
  line.clear();
  if (s == Stream::console) {
    state.line_open[static_cast<int>(s)] = false;
    // An answer is taken whole, as a line of the commands, up to the same bound: a standard input
    // without line ends (a device, a file of zeros) never fills the memory.
    const LineRead read = platform::current().read_line(line);
    if (read == LineRead::end) return read;
    ++state.console_line;
    if (read == LineRead::too_long) std::string().swap(line);
    return read;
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
  if (is == nullptr) return LineRead::end;
  if (s != Stream::cmdfile && s != Stream::include) {
    if (!std::getline(*is, line)) return LineRead::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::line;
  }
  // A line of the commands is taken whole (a SYST line runs as written), up to a bound far above
  // any real one, so that a file without line ends never fills the memory.
  const LineRead read = platform::read_line_within(*is, line, platform::kCommandLineBound);
  if (read == LineRead::end) return read;
  long& count = s == Stream::cmdfile ? state.cmdfile_line : state.include_line;
  ++count;
  if (read == LineRead::too_long) {
    std::string().swap(line);  // its memory given back: the block names the place, never the line
    return read;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (count == 1) drop_byte_order_mark(line);
  return read;
}

std::string source_place() {
  if (run_mode::state.inpexist != 1) return std::string();
  const bool include = run_mode::state.input_unit == Stream::include;
  const std::string& name = include ? state.include_name : state.cmdfile_name;
  const long line = include ? state.include_line : state.cmdfile_line;
  std::string bare = std::filesystem::path(name).filename().string();
  if (bare.empty()) bare = name;
  return "line " + std::to_string(line) + " of " + bare;
}

void note_answer(std::string_view question) {
  if (run_mode::state.inpexist != 1) return;
  const auto first = question.find_first_not_of(' ');
  const auto last = question.find_last_not_of(' ');
  state.answered_question =
      first == std::string_view::npos ? std::string() : std::string(question.substr(first, last - first + 1));
  state.answered_place = source_place();
}

void drop_byte_order_mark(std::string& line) {
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
}

}  // namespace filemodule
