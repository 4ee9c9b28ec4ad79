// The program: start-up (working directory, reports, initialization file), mode decision, the
// command loop and the orderly end of run.
#include "commands/qubrex_main.hpp"

#include <sys/stat.h>  // for S_ISREG: the type of the commands file

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "commands/run_resources.hpp"  // for refuse_when_locked, tell_leftovers, tell_lock_held
#include "commands/select.hpp"         // for select, built_commands
#include "density/density_setup.hpp"   // for clearallocation
#include "lib/fortran_format.hpp"      // for fmt_i, free_int
#include "lib/text_routines.hpp"       // for removequotes, slash_present, charemoveleft, printdatim
#include "loader/readpar.hpp"          // for readpar
#include "platform/folder.hpp"         // for look_at_path: the lock's name, the commands file
#include "platform/interrupts.hpp"     // for set_interrupt_reports
#include "platform/line_reader.hpp"    // for read_line_within: the lines read before the run starts
#include "platform/platform.hpp"       // for arguments, clock, pauses
#include "platform/run_files.hpp"      // for error_words, open_input_without_waiting
#include "platform/run_lock.hpp"       // for take_run_lock, release_run_lock
#include "shell/data_files.hpp"        // for parfile_name, hkl_loaded
#include "shell/dated_names.hpp"       // for the names of the report and the check file
#include "shell/dialogue.hpp"          // for note_refused_answers
#include "shell/errors.hpp"            // for errorw, RunEnd
#include "shell/filemodule.hpp"        // for the file table
#include "shell/initfile.hpp"          // for fil_ini, initqubrex, directory
#include "shell/interpreter.hpp"       // for install_interpreter
#include "shell/menu.hpp"              // for mainmenu, install_command_list
#include "shell/open_refusal.hpp"      // for refused_or, refused_because
#include "shell/path_text.hpp"         // for path_separators
#include "shell/reader_place.hpp"      // for refuse_endless_line
#include "shell/run_mode.hpp"          // for the run mode
#include "shell/shell_text.hpp"        // for cat, trimmed
#include "shell/standard_streams.hpp"  // for standard_input_reads, console_streams_into, tell_console_replaced
#include "shell/stream_lines.hpp"      // for read_line
#include "shell/writers.hpp"           // for console, console_free, write_line

namespace shell {

namespace {

using filemodule::Stream;
using text::cat;
using text::trim_both;
using text::trimmed;

filemodule::State& fm() { return filemodule::state; }

using filemodule::console;
using filemodule::console_free;

std::string two_digits(int v) {
  std::string s = fortran::fmt_i(v, 2);
  if (s[0] == ' ') s[0] = '0';
  return s;
}

// "qubrex -------- date:  dd/mm/yyyy      time: hh:mm:ss"
std::string date_line() {
  const platform::DateTime t = platform::current().now();
  std::string year = fortran::fmt_i(t.year, 4);
  for (char& c : year)
    if (c == ' ') c = '0';
  return cat({"qubrex -------- date:  ", two_digits(t.day), "/", two_digits(t.month), "/", year,
              "      time: ", two_digits(t.hour), ":", two_digits(t.minute), ":", two_digits(t.second)});
}

// The file name given as argument: the blanks around it and a quote at each end removed.
std::string argument_name(std::string_view argument) {
  std::string name = trim_both(argument);
  for (const bool front : {true, false})
    for (const char quote : {'"', '\''})
      if (!name.empty() && (front ? name.front() : name.back()) == quote)
        name.erase(front ? 0 : name.size() - 1, 1);
  return trim_both(name);
}

// A file name as the full path the system reads (for the lines that tell which file a run takes).
std::string full_path(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(name, ec);
  return ec ? name : full.lexically_normal().string();
}

// A line of a commands file (or of a file it includes) past the bound of command lines, before the
// run starts: the file read is no commands file.
[[noreturn]] void refuse_long_command_line(const std::string& file, long line) {
  refuse_endless_line(std::filesystem::path(file).filename().string(), line, platform::kCommandLineBound,
                      "a commands file");
}

// The first value of the commands file: the first word (delimited by blanks or commas) or quoted
// text of its first non-empty line. A slash belongs to the value, so an absolute path works. A
// first line holding NUL bytes (a file filled with zeros, as a crash may leave it) names no file.
enum class FirstValue { found, empty, unreadable, nul_bytes };
// Read from `in`, the file `file_name` opened.
FirstValue first_value(std::istream& in, const std::string& file_name, std::string& value) {
  std::string line;
  bool first_line = true;
  long number = 0;
  for (platform::LineRead read; (read = platform::read_line_within(in, line, platform::kCommandLineBound)) !=
                                platform::LineRead::end;) {
    ++number;
    if (read == platform::LineRead::too_long) refuse_long_command_line(file_name, number);
    if (first_line) filemodule::drop_byte_order_mark(line);
    first_line = false;
    for (char& c : line)
      if (c == '\t' || c == '\r') c = ' ';
    const auto start = line.find_first_not_of(" ,");
    if (start == std::string::npos) continue;
    if (line.find('\0') != std::string::npos) return FirstValue::nul_bytes;
    const char quote = line[start];
    if (quote == '"' || quote == '\'') {
      const auto end = line.find(quote, start + 1);
      value = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    } else {
      const auto end = line.find_first_of(" ,", start);
      value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return FirstValue::found;
  }
  return in.bad() ? FirstValue::unreadable : FirstValue::empty;
}

// A commands file that is no plain file (the type and mode of what its name holds) ends the run.
[[noreturn]] void refuse_not_commands_file(const std::string& name, mode_t mode) {
  const char* what = S_ISDIR(mode)                    ? "a directory"
                     : S_ISFIFO(mode)                 ? "a named pipe"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "no plain file";
  errorw(0, cat({"input file= ", name}), cat({" it is ", what, ", not a commands file"}),
         "give the commands file itself as argument");
}

// Opens a commands file (or a file it includes) to read it once, through a link (the user's own),
// without waiting: an entry put at its name after it was looked at (a named pipe, which would hold
// the run and its folder's lock) is not read. The type and mode of what the name held, the stream
// open on it only when it is a plain file, which the stream reads on the descriptor of that one
// open, never another file put at the name meanwhile, and with no second descriptor (the limit of
// open files reached refuses none); 0 where the system refused the file (errno says why).
mode_t open_commands_file(filemodule::FileStream& in, const std::string& name) {
  unsigned mode = 0;
  platform::FileIdentity file;
  const int fd = platform::open_input_without_waiting(name, mode, file);
  if (fd >= 0) {
    platform::Descriptor opened(fd);
    in.attach(fd, std::ios::in);
    if (in.descriptor() == fd) static_cast<void>(opened.release());
  }
  return static_cast<mode_t>(mode);
}

FirstValue first_value(const std::string& file_name, std::string& value) {
  filemodule::FileStream in{std::ios::in};
  if (!S_ISREG(open_commands_file(in, file_name)) || !in.is_open()) return FirstValue::unreadable;
  return first_value(in, file_name, value);
}

// A file name of the run as the file dialogue resolves it: a name without a folder lies in the
// working directory.
std::string in_workdir(const std::string& name, const std::string& workdir) {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return workdir + name;
}

bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path pa = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path pb = fs::weakly_canonical(b, ec);
  return !ec && pa == pb;
}

// Whether the name `lock` itself (a link there is not followed) holds the file `input` leads to,
// under any of its names: the run lock would be taken on such a file, written with the run's record
// and removed at the run's end, or made anew at the name. A lock of another kind is passed over, and
// writes into nothing.
bool lock_holds(const std::string& lock, const std::string& input) {
  if (input.empty()) return false;
  const platform::EntryFacts named = platform::look_at_path(lock, false);
  if (!named.is_file()) return false;
  const platform::EntryFacts target = platform::look_at_path(input, true);
  return target.exists() && target.identity == named.identity;
}

// The place of a report's own name: a link there is not followed, since the start-up removes that
// link and never what it leads to.
std::filesystem::path report_place(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(name);
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return fs::weakly_canonical(path, ec);
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return fs::weakly_canonical(folder, ec) / path.filename();
}

// An input of the run that one of its reports would replace: what it is and where it is named.
struct Conflict {
  std::string input;  // the file
  std::string where;  // how the run names it
};

// The files a run reads that are known before anything is written: the commands file, the
// parameters file of its first line, and every line of it and of the files it includes that
// names a file (answers to file questions, INCL and PARA lines). Any of them that is the report
// or the check file would be deleted by the start-up before it is read.
std::optional<Conflict> report_conflict(const std::string& commands_file, const std::string& parameters,
                                        const std::string& workdir, const std::vector<std::string>& reports) {
  // The places of the reports, looked up once: every name the commands give is compared with them.
  std::vector<std::filesystem::path> places;
  for (const std::string& r : reports) places.push_back(report_place(r));
  auto is_report = [&](const std::string& name) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::weakly_canonical(name, ec);
    return !ec && std::find(places.begin(), places.end(), file) != places.end();
  };
  if (!parameters.empty()) {
    std::string par = parameters[0] == '%' ? parameters.substr(1) : parameters;
    if (is_report(in_workdir(par, workdir)) || is_report(in_workdir(parameters, workdir)))
      return Conflict{in_workdir(par, workdir), "the molecular parameters file"};
  }
  if (commands_file.empty()) return std::nullopt;
  if (is_report(commands_file)) return Conflict{commands_file, "the commands file"};
  std::vector<std::string> files{commands_file};
  for (std::size_t f = 0; f < files.size() && f < 64; ++f) {
    filemodule::FileStream in{std::ios::in};
    open_commands_file(in, files[f]);
    std::string line;
    long number = 0;
    const std::string bare = std::filesystem::path(files[f]).filename().string();
    for (platform::LineRead read; (read = platform::read_line_within(
                                       in, line, platform::kCommandLineBound)) != platform::LineRead::end;) {
      ++number;
      if (read == platform::LineRead::too_long) refuse_long_command_line(files[f], number);
      if (number == 1) filemodule::drop_byte_order_mark(line);
      std::string cleaned = text::cleaned(line);
      if (cleaned.empty()) continue;
      // The line as a file answer: it may name an output, which the dialogue gives a dated name
      // beside the report; only a file that the start-up would delete and that holds something
      // else than an earlier report of the program is lost.
      std::vector<std::string> names;
      std::vector<std::string> answers{cleaned};
      const std::string key = text::key4(cleaned);
      if ((key == "INCL" || key == "PARA") && cleaned.size() > 5) {
        std::string rest = text::cleaned(cleaned.substr(key == "INCL" ? 5 : 4));
        if (key == "PARA" && !rest.empty() && rest[0] == '%') rest.erase(0, 1);
        if (!rest.empty()) names.push_back(rest);
        if (key == "INCL" && rest != "END") {
          const std::string included = in_workdir(rest, workdir);
          std::error_code ec;
          if (std::filesystem::is_regular_file(included, ec) &&
              std::none_of(files.begin(), files.end(),
                           [&](const std::string& known) { return same_file(known, included); }))
            files.push_back(included);
        }
      }
      for (const std::string& name : names)
        if (is_report(in_workdir(name, workdir)))
          return Conflict{in_workdir(name, workdir),
                          cat({"named at line ", std::to_string(number), " of ", bare})};
      for (const std::string& name : answers) {
        const std::string path = in_workdir(name, workdir);
        if (is_report(path) && !earlier_report(path))
          return Conflict{path, cat({"named at line ", std::to_string(number), " of ", bare})};
      }
    }
  }
  return std::nullopt;
}

// A commands file given as argument that is no plain file is refused before anything is written: a
// device or a named pipe may never end, and its folder (/dev) is no working folder.
void refuse_commands_file_not_file(const std::string& name) {
  const platform::EntryFacts there = platform::look_at_path(name, true);
  if (!there.exists() || there.is_file()) return;
  refuse_not_commands_file(name, static_cast<mode_t>(there.mode));
}

// A parameters file given as the commands file (the "%" forgotten): its first value names no file
// and the run reads its records as commands, so one line on the console and in the report says how
// to give it as the model. The commands file is read from its start again afterwards.
void tell_parameters_file_given(const std::string& typed, const std::string& first,
                                const std::string& workdir) {
  const auto names_a_file = [](const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
  };
  if (names_a_file(first) || names_a_file(in_workdir(first, workdir))) return;
  auto& in = fm().cmdfile;
  in.clear();
  in.seekg(0);
  const bool model = model::holds_model_records(in);
  in.clear();
  in.seekg(0);
  if (!model) return;
  const bool quoted = typed.find_first_of(" \t!'\"$&;|<>()*?") != std::string::npos;
  const std::string command = quoted ? cat({"qubrex '%", typed, "'"}) : cat({"qubrex %", typed});
  const std::string line =
      cat({" ", typed, " reads as a molecular parameters file (its CELL and ATOMS records), ",
           "and its first line names no file: to read it as the model, run  ", command});
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::report, line);
}

// What the console names in place of the initialization file when there is none.
std::string no_initialization_file() {
  return cat({"none: the environment variable ", initialization_folder_variable(), " is not set"});
}

// A bare name on the command line is taken in the working directory of kelpo.ini (FILE DIR): a file
// of that name in the start folder is not read, and the run says so.
void warn_start_folder_copy(std::string_view role, const std::string& taken, const std::string& copy) {
  if (copy.empty()) return;
  warn_qubx(0, cat({role, " is taken in the working directory of kelpo.ini (FILE DIR): ", full_path(taken)}),
            cat({" the start folder holds a file of that name too, which is not read: ", copy}),
            cat({" to run that one, give its folder on the command line: ./",
                 std::filesystem::path(copy).filename().string()}));
}

// The report, made new under its name, or beside an older file that keeps it: a file that is no
// report of the program and that the run may not write, or what the folder keeps from this run
// (another user's file, link or named pipe in a folder with the sticky bit). The line that says so
// goes to kept_lines, and the console's file is looked at again under the name taken.
void open_report(const std::string& workdir, std::vector<std::string>& kept_lines,
                 std::string& console_into_report) {
  auto& st = fm();
  using Fate = OlderRunFile::Fate;
  const OlderRunFile at_name = older_at_report(st.outfile_name);
  if (at_name.fate == Fate::unopened) {
    console_free(cat({"cannot open out file :: ", st.outfile_name}));
    if (!at_name.unwritable.empty())
      errorw(0,
             cat({"the working directory cannot be written: ", workdir.empty() ? std::string(".") : workdir}),
             cat({" ", at_name.unwritable}), " the report and the check file are written there");
    // The directory is there and can be written: the system refused the file itself.
    if (std::error_code ec;
        at_name.error != 0 && std::filesystem::is_directory(workdir.empty() ? "." : workdir, ec))
      errorw(0, cat({"qubrex program cannot open the report: ", st.outfile_name}),
             refused_because(at_name.error), "");
    errorw(0, "directory is not accessible: ", workdir,
           cat({"check 'FILE DIR' command in file: ", st.ini_path}));
  }
  if (at_name.fate == Fate::undeleted)
    errorw(0, "qubrex program cannot delete the file \"qubrex.out\"",
           cat({"another qubrex jobs may already be running in the same directory:  ", workdir}),
           " or \"qubrex.out\" may be opened by an editor");
  const int kept = at_name.fate == Fate::kept ? at_name.error : 0;
  // Made new: nothing put at the name meanwhile is written through; beside the older file, by
  // exclusive create, so that nothing put at a dated name meanwhile is removed.
  const std::string older = st.outfile_name;
  const filemodule::FileOutcome made = filemodule::open_new_file(st.report, older, kept, shell::report_judge);
  if (!made) {
    console_free(cat({"cannot open out file :: ", made.name}));
    errorw(0, cat({"qubrex program cannot open the report: ", made.name}), refused_because(made.error), "");
  }
  if (made.taken.empty()) return;
  st.outfile_name = made.name;
  kept_lines.push_back(kept_name_line(older, "report", filemodule::kept_because(made), made.name));
  console_into_report = console_streams_into(st.outfile_name);
}

// The check file, made new under its name, or beside an older file the folder keeps from this run,
// said as the report's.
void open_check_file(const std::string& check_name, std::vector<std::string>& kept_lines,
                     std::string& console_into_check) {
  auto& st = fm();
  st.checkfile_name = check_name;
  // An older check file the folder keeps stays: the check file is made beside it.
  if (older_at_check_file(check_name).fate == OlderRunFile::Fate::undeleted)
    errorw(0, "cannot delete file \"qubrex.check\" as file is opened", "please close that file at first", "");
  const filemodule::FileOutcome made = filemodule::open_new_file(st.check, check_name);
  if (!made) errorw(0, "qubrex program cannot open the check file:", made.name, refused_because(made.error));
  if (made.taken.empty()) return;
  st.checkfile_name = made.name;
  kept_lines.push_back(kept_name_line(check_name, "check file", filemodule::kept_because(made), made.name));
  console_into_check = console_streams_into(st.checkfile_name);
}

// Start-up and mode decision; leaves the command source ready for the loop.
void start_up() {
  auto& st = fm();
  std::string start_folder_copy;  // a file of the argument's name in the start folder, not read
  auto& p = platform::current();
  // 1. Operating system. On Linux the process limit is raised in the process itself: a shell's
  // "ulimit" would only change the limit of that shell (and dash does not know "-u").
  const std::string os = platform::get_os();
  if (os == "linux") p.raise_process_limit();

  // 2-3. Arguments and initialization file.
  const std::vector<std::string> args = p.arguments();
  const std::size_t n = args.size();
  st.cmdfile_name.clear();
  fil_ini(st.ini_path, st.ini_folder);
  console("Qubrex initialization file:  ");
  console(cat({" ", st.ini_path.empty() ? no_initialization_file() : st.ini_path}));

  // 4. The first argument, whole, cleaned as every line the program reads: a "!" starts a note
  // ("job.inp ! the second try" runs job.inp), tabs are blanks. An argument that names a file as it
  // stands is that file: "run!1/job.inp" in a folder "run!1" is no note.
  std::string arg = n > 0 ? args[0] : std::string();
  std::string whole = argument_name(arg);
  lib::charemoveleft(arg);
  arg = argument_name(arg);
  const bool molecular = !arg.empty() && arg[0] == '%';
  if (molecular) arg = trim_both(arg.substr(1));
  if (molecular && !whole.empty() && whole[0] == '%') whole = trim_both(whole.substr(1));
  const auto names_a_file = [&](const std::string& name) {
    std::error_code ec;
    return whole != arg && std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
  };
  if (lib::slash_present(whole, path_separators()) > 0 && names_a_file(whole)) arg = whole;
  const int p_slash = n > 0 ? lib::slash_present(arg, path_separators()) : 0;
  const std::string typed_name = arg;  // as the user gave it, for the lines that quote it

  // 5. Working directory.
  if (p_slash > 0) {
    if (os == "win32" || os == "win64")
      for (char& c : arg)
        if (c == '/') c = '\\';
    st.workdir = arg.substr(0, static_cast<std::size_t>(p_slash));
    console("");
    console(cat({" Working Directory:  ", trimmed(st.workdir)}));
    console(" is indicated by argument (input file) ");
  } else {
    if (!st.ini_path.empty()) directory(st.workdir);
    console("");
    console(cat({" Working Directory: ", trimmed(st.workdir)}));
    console(" as indicated in 'kelpo.ini' file by FILE DIR ");
    if (lib::slash_present(whole, path_separators()) == 0 && names_a_file(cat({trimmed(st.workdir), whole})))
      arg = whole;
    // A bare name is taken in that folder; a file of the name in the start folder is not read,
    // which the run says once its reports are open.
    const std::string given = arg;
    if (!arg.empty()) arg = cat({trimmed(st.workdir), arg});
    std::error_code ec;
    if (!given.empty() && arg != given && std::filesystem::is_regular_file(given, ec) &&
        !same_file(given, arg))
      start_folder_copy = full_path(given);
  }
  if (n > 0)
    console_free(
        cat({molecular ? "qubrex input molecular file was entered" : "qubrex input commands file was entered",
             " as argument: ", full_path(arg)}));

  // 6-7. Report.
  const std::string workdir = trim_both(st.workdir);
  st.outfile_name = (n > 0 && !molecular) ? report_name(arg) : workdir + "qubrex.out";
  const std::string check_name = workdir + "qubrex.check";

  // Nothing is written before the inputs the run is given are known to survive it.
  std::string commands_file;
  if (n > 0 && !molecular) {
    refuse_commands_file_not_file(arg);
    commands_file = arg;
  }
  // The first value of the commands file; a run takes its answers from the standard input only
  // without a commands file, or with one it cannot read (it then asks at the console).
  std::string first;
  const bool answers_on_standard_input =
      commands_file.empty() || first_value(commands_file, first) == FirstValue::unreadable;
  for (const std::string* own : {static_cast<const std::string*>(&st.outfile_name), &check_name})
    if (answers_on_standard_input && standard_input_reads(*own))
      errorw(0, cat({"the standard input reads ", full_path(*own), ","}),
             cat({" which this run replaces by its ", own == &check_name ? "check file" : "report",
                  ": the answers it holds would be lost before they are read"}),
             " give the answers under another name (qubrex < answers.txt) and run again");
  // Console lines written into a file the start-up replaces would go to a file without a name.
  std::string console_into_report = console_streams_into(st.outfile_name);
  std::string console_into_check = console_streams_into(check_name);
  std::string lock_holds_input;  // the input of the run that the lock file is, with its role
  {
    const std::string parameters = molecular ? trim_both(arg) : first;
    if (const auto conflict =
            report_conflict(commands_file, parameters, workdir, {st.outfile_name, check_name})) {
      std::error_code ec;
      const bool check = std::filesystem::weakly_canonical(conflict->input, ec) == report_place(check_name);
      errorw(0,
             cat({" the ", check ? "check file " : "report ", check ? check_name : st.outfile_name,
                  " of this run would replace its input:"}),
             cat({" ", conflict->input, " (", conflict->where, ")"}),
             " rename that file (or the commands file, which names the report) and run again");
    }
    // The lock beside the check file is written with the run's record and removed at its end: an
    // input under its name would be lost before it is read, so the lock is not taken on it.
    const std::string lock_name = check_name + ".lock";
    const std::string par = !parameters.empty() && parameters[0] == '%' ? parameters.substr(1) : parameters;
    const std::string parameters_file = par.empty() ? par : in_workdir(par, workdir);
    if (standard_input_reads(lock_name))
      lock_holds_input = cat({full_path(lock_name), " (the standard input)"});
    else if (lock_holds(lock_name, commands_file))
      lock_holds_input = cat({commands_file, " (the commands file)"});
    else if (lock_holds(lock_name, parameters_file))
      lock_holds_input = cat({parameters_file, " (the molecular parameters file)"});
  }

  // A second run in the same directory would delete this one's check file: the run locks the
  // directory and the lock file beside the check file, and a directory where another run holds
  // either, or may hold the file, is refused. A lock file that holds an input of this run is left as
  // it is, with a warning, as one that cannot be taken safely (another run's lock all the same while
  // a run holds it, whatever this run reads in it).
  platform::Leftovers leftovers;
  std::string lock_unsafe;
  platform::LockHeld lock_held;
  const platform::LockResult lock = platform::take_run_lock(check_name + ".lock", &leftovers, &lock_unsafe,
                                                            &lock_held, !lock_holds_input.empty());
  if ((lock == platform::LockResult::unsafe || lock == platform::LockResult::folder_held_by_other) &&
      !lock_holds_input.empty())
    lock_unsafe = cat({"it is an input of this run: ", lock_holds_input});
  refuse_when_locked(lock, check_name + ".lock", lock_unsafe, workdir);
  filemodule::note_own_file(check_name + ".lock", platform::run_lock_file(), filemodule::kLockRole);

  // The lines that tell where the run's own files went when an older file kept their names.
  std::vector<std::string> kept_lines;
  open_report(workdir, kept_lines, console_into_report);

  // 8. Report header.
  const std::string date = date_line();
  filemodule::write_line(Stream::report, date);
  filemodule::flush(Stream::report);

  // 9. Check file.
  open_check_file(check_name, kept_lines, console_into_check);
  for (const std::string& line : kept_lines) {
    filemodule::write_line(Stream::report, line);
    filemodule::write_line(Stream::console, line);
  }
  filemodule::write_line(Stream::check, date);
  std::string arguments_line = "qubrex arguments: ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && i % 9 == 0) {
      filemodule::write_line(Stream::check, arguments_line);
      arguments_line.clear();
    }
    arguments_line += cat({"  ", trimmed(args[i])});
  }
  filemodule::write_line(Stream::check, arguments_line);
  filemodule::flush(Stream::check);
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " qubrex.check : file to check in case of problems ");

  // 10. Version lines.
  for (Stream s : {Stream::report, Stream::check}) {
    filemodule::write_line(s, "");
    filemodule::write_line(s, cat({" Qubrex version ", st.version}));
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, cat({" Date & Time : ", lib::printdatim()}));
  filemodule::write_line(Stream::check, cat({" Working directory: ", workdir}));
  filemodule::write_line(Stream::check, "");
  tell_console_replaced(console_into_report, st.outfile_name, "report");
  tell_console_replaced(console_into_check, st.checkfile_name, "check file");
  // An interrupt from now on is told in both reports.
  platform::set_interrupt_reports(st.outfile_name, st.checkfile_name, st.report.descriptor(),
                                  st.check.descriptor());
  tell_leftovers(leftovers);
  tell_lock_held(lock, check_name + ".lock", lock_unsafe, lock_held);
  fit_worker_threads();

  // 11. Initialization file.
  data_files::state.parfile_name.clear();
  initqubrex();

  // 12-14. Mode decision.
  run_mode::state.inpexist = 0;
  first.clear();
  if (n > 0 && molecular) {
    data_files::state.parfile_name = cat({"%", trim_both(arg)});
    console("");
    console(cat({" input molecular file: ", data_files::state.parfile_name}));
    warn_start_folder_copy("the molecular parameters file", arg, start_folder_copy);
  } else if (n > 0) {
    st.cmdfile_name = arg;
    const std::string& cmd = st.cmdfile_name;
    console_free(cat({"opening qubrex input file :: ", full_path(cmd)}));
    warn_start_folder_copy("the commands file", cmd, start_folder_copy);
    // The commands' open: the commands are read from this file, from its start again once its first
    // value is read, never from another file put at its name meanwhile (an editor's save). The
    // start-up opened it twice before, to read its first line and to scan its answers (first_value,
    // report_conflict).
    std::error_code ec;
    if (std::filesystem::exists(cmd, ec)) {
      const mode_t opened = open_commands_file(st.cmdfile, cmd);
      if (opened != 0 && !S_ISREG(opened)) refuse_not_commands_file(cmd, opened);
    }
    if (!st.cmdfile.is_open())
      errorw(0, cat({"input file= ", cmd}), cat({"working directory= ", st.workdir}),
             cat({"cannot open qubrex input file:", refused_or(cmd, " check if it exists.")}));
    filemodule::write_line(Stream::report, cat({" Qubrex input commands file is :  ", full_path(cmd)}));
    run_mode::state.inpexist = 1;
    switch (first_value(st.cmdfile, cmd, first)) {
      case FirstValue::found:
        filemodule::write_line(Stream::report, cat({" Read the file :", cmd}));
        console_free(cat({"Running Qubrex using the commands file ", cmd}));
        tell_parameters_file_given(typed_name, first, trim_both(st.workdir));
        break;
      case FirstValue::empty:
        // Still a commands-file run: the error must not wait for a console line.
        errorw(0, cat({" The file ", full_path(cmd), " exists but is empty"}), "", "");
      case FirstValue::nul_bytes:
        errorw(0, cat({" The file ", full_path(cmd), " holds NUL bytes in its first line"}),
               " a commands file begins with the name of the molecular parameters file;",
               " a file filled with zeros (as a crash or a full disk can leave it) is no commands file");
      case FirstValue::unreadable:
        st.cmdfile.close();
        run_mode::state.inpexist = 0;
        filemodule::write_line(Stream::report, "");
        filemodule::write_line(Stream::report, cat({" Opened file : ", cmd}));
        filemodule::write_line(Stream::report, " ! WARNING ! ");
        filemodule::write_line(Stream::report, " Cannot read this file ");
        console("");
        console(cat({" Opened file : ", cmd}));
        console(" ! WARNING ! ");
        console(" Cannot read this file; ");
        console(" Check if reading rights of this file");
        console("  The program will be run in interactive mode ");
        break;
    }
  }

  // 15. The message stream and the command source.
  if (run_mode::state.inpexist == 1) {
    run_mode::state.msg_unit = Stream::report;
    filemodule::write_line(Stream::check, cat({" First line: ", trim_both(first)}));
    filemodule::write_line(Stream::report,
                           cat({" Opening command file qubrex.inp ",
                                fortran::fmt_i_whole(static_cast<long long>(trimmed(first).size()), 3)}));
    st.cmdfile.clear();
    if (!st.cmdfile.seekg(0)) {
      const int error = errno;
      errorw(0, cat({"input file= ", st.cmdfile_name}), cat({"working directory= ", st.workdir}),
             cat({"cannot read qubrex input file again from its start: ", platform::error_words(error)}));
    }
    filemodule::note_input(st.cmdfile_name, "the commands file");
    run_mode::state.input_unit = Stream::cmdfile;
    data_files::state.parfile_name = first;
    filemodule::write_free(Stream::report, cat({"opening molecular parameters file :  ",
                                                trimmed(data_files::state.parfile_name)}));
    console_free(cat({"molecular parameters file:  ", trimmed(data_files::state.parfile_name)}));
  } else {
    run_mode::state.msg_unit = Stream::console;
    // The answers come from the standard input: a file or a pipe behind it is kept as the commands
    // file is.
    filemodule::note_standard_input();
  }

  // 16-17. The model, then the menu of an interactive run.
  model::readpar(0);
  if (run_mode::state.inpexist == 0) mainmenu();
}

// The command loop; returns at the end of the command source.
void command_loop() {
  auto& st = fm();
  int blank_count = 0;
  data_files::state.hkl_loaded = 0;
  for (;;) {
    filemodule::write_free(Stream::check,
                           cat({"inpexist ?:  ", fortran::free_int(run_mode::state.inpexist)}));
    std::string line;
    if (run_mode::state.inpexist == 1) {
      if (!shell::read_line(run_mode::state.input_unit, line)) {
        // The end of an include file is not the end of the run.
        if (run_mode::state.input_unit == Stream::include && st.include.is_open()) {
          include_file_ended();
          continue;
        }
        return;
      }
      line = text::padded(line, 300);
      filemodule::write_line(Stream::report, line);
      filemodule::write_line(Stream::check, cat({" qubrex command = ", line}));
    } else {
      // The end of console input ends the run as the end of a commands file does.
      if (!shell::read_line(Stream::console, line)) return;
      line = text::padded(line, 300);
      filemodule::write_line(Stream::check, line);
      filemodule::flush(Stream::check);
    }
    if (text::is_blank(line)) {
      ++blank_count;
      if (blank_count % 4 == 1) {
        if (run_mode::state.inpexist == 0) mainmenu();
        blank_count = -3;
      }
      continue;
    }
    blank_count = 0;
    filemodule::flush(Stream::report);
    lib::charemoveleft(line);
    std::string keyword = line.substr(0, 4);
    lib::lc2uc(keyword);
    line.replace(0, 4, keyword);
    // The whole line, however long: a command cut at a fixed width would run on another file.
    select_command(line, static_cast<int>(line.size()));
  }
}

// The orderly end at the end of the command source.
void end_of_run() {
  auto& st = fm();
  density::clearallocation();
  note_refused_answers();
  filemodule::write_line(Stream::report, " end of qubrex program ");
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, cat({" Date & Time : ", lib::printdatim()}));
  filemodule::write_line(Stream::check, " end of Qubrex ...");
  filemodule::write(Stream::console, " end of qubrex program ...");
  // Every output is checked as it is closed: a full disk must not end the run as a success.
  filemodule::close_checked(Stream::report);
  filemodule::close_checked(Stream::check);
  journal_settle_held();
  filemodule::close_checked(Stream::journal);
  if (st.cmdfile.is_open()) st.cmdfile.close();
  if (st.include.is_open()) st.include.close();
  std::vector<int> numbers;
  for (const auto& [number, file] : st.units)
    if (file.is_open()) numbers.push_back(number);
  for (int number : numbers)
    filemodule::close_unit(filemodule::unit_stream(number));  // the energy file among them
  for (int i = 0; i < 3; ++i) {
    console(".");
    platform::current().sleep_seconds(1);
  }
}

}  // namespace

// What a failure of the system's libraries means for the user of the run: no raw library text.
[[noreturn]] void library_failure(const std::exception& failure) {
  const std::string place = filemodule::source_place();
  const std::string where = place.empty() ? std::string() : cat({" (last line read: ", place, ")"});
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
      dynamic_cast<const std::length_error*>(&failure) != nullptr)
    errorw(0, cat({" not enough memory for the calculation asked", where}),
           " the grid, list or table it needs is larger than the memory of this machine",
           " ask for fewer points (larger steps, smaller limits) or a smaller calculation");
  if (const auto* fs_failure = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    const std::string file = fs_failure->path1().string();
    errorw(0, cat({" a file cannot be used", where, ":"}),
           cat({" ", file.size() > 300 ? file.substr(0, 300) + "..." : file}),
           cat({" ", fs_failure->code().message()}));
  }
  errorw(0, cat({" the calculation cannot go on", where}), " an internal limit of the program was reached",
         " please report this run (its commands file and the check file qubrex.check)");
}

// The lock on the working directory ends with the run, whatever the way it ends.
struct RunLockRelease {
  ~RunLockRelease() {
    filemodule::discard_unfinished();
    platform::set_interrupt_reports("", "");
    platform::release_run_lock();
  }
};

void install_hooks() {
  // A file the file table cannot write, or must not, ends the run with the error block.
  filemodule::install_run_end([](std::string_view text1, std::string_view text2, std::string_view text3) {
    errorw(0, text1, text2, text3);
  });
  install_interpreter(&select_command);
  install_command_list(&built_commands);
}

int qubrex_main() {
  RunLockRelease release;
  try {
    try {
      platform::current().install_interrupt_handlers();
      install_hooks();
      start_up();
      command_loop();
      end_of_run();
      return 0;
    } catch (const lib::Failure& failure) {
      fail_run(failure);  // a numeric routine that could not go on ends the run with its error block
    } catch (const RunEnd&) {
      throw;
    } catch (const std::exception& failure) {
      library_failure(failure);
    }
  } catch (const RunEnd& end) {
    // The journal must survive the end of the run; a failure here can only be told, not raised.
    if (auto& journal = fm().journal; journal.is_open() && !journal.flush())
      platform::current().write_line(cat({" qubrex program cannot write the file: ", fm().journal_name}));
    return end.status;
  } catch (const std::exception& failure) {
    platform::current().write_line(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
    platform::current().write_line(" the run could not report its failure in its report file");
    return 2;
  }
}

}  // namespace shell
