// The initialization file kelpo.ini: location, reading at start-up, rewriting, INIT and FILE DISP.
#include "shell/initfile.hpp"

#include <sys/stat.h>  // for the types of what the file's name holds

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/line_reader.hpp"  // for read_line_within
#include "platform/platform.hpp"     // for the environment and the system probe
#include "platform/run_files.hpp"    // for FileStream, open_input_without_waiting
#include "shell/data_files.hpp"      // for parfile_name
#include "shell/errors.hpp"          // for errorw, stop_run, warn_qubx
#include "shell/filemodule.hpp"      // for the file table and the initialization file's name
#include "shell/library_files.hpp"   // for the shipped van der Waals file name
#include "shell/menu.hpp"            // for mainmenu
#include "shell/open_refusal.hpp"    // for refused_or, refused_because
#include "shell/paths.hpp"           // for dirfilast
#include "shell/reader_place.hpp"    // for the line and field of an unknown keyword
#include "shell/run_mode.hpp"        // for notes_stream, dialogue_stream
#include "shell/shell_text.hpp"      // for cleaned, cat, key4
#include "shell/stream_lines.hpp"    // for read_line
#include "shell/writers.hpp"         // for write_free, write_line

namespace shell {
namespace {

using filemodule::Stream;
using text::cat;
using text::cleaned;
using text::key4;
using text::trimmed;

filemodule::State& fm() { return filemodule::state; }
library_files::State& library_settings() { return library_files::state; }

// What became of reading the initialization file: a file that exists but cannot be read is not a
// missing one, which the run may create: it holds the user's settings. Without a home folder
// there is no file at all (none), and none is made. A name that holds no file (a named pipe, a
// device, a link that leads to no file: not_file) is neither read, which could wait for ever, nor
// made or written through.
enum class IniRead { read, missing, folder, unreadable, none, not_file };

}  // namespace

std::string ini_line_too_long(long line) {
  return cat({" line ", std::to_string(line), " holds more than ", std::to_string(platform::kRecordLineBound),
              " characters without a line end: no initialization file has such a line"});
}

void refuse_unreadable_ini(std::string_view why, int error) {
  // A file the system could not open for want of descriptors is readable: the advice is the limit's.
  const bool descriptors = error == EMFILE || error == ENFILE;
  errorw(0, cat({"the initialization file cannot be read: ", fm().ini_path}), why,
         descriptors
             ? " it is kept as it is: close some of the files open (or raise their limit, ulimit -n) "
               "and run again"
             : " it is kept as it is: make it readable (or move it away for a new one) and run again");
}

namespace {

// Opens the initialization file to be read, through a link (the user's own, to a file kept
// elsewhere) but without waiting: a named pipe put at its name after it was looked at is not waited
// on. The type and mode of what it opened, a plain file attached to `in`; 0 when the system refused
// (errno says why).
mode_t open_ini(platform::FileStream& in, const std::string& path) {
  unsigned mode = 0;
  platform::FileIdentity file;
  const int fd = platform::open_input_without_waiting(path, mode, file);
  if (fd >= 0) in.attach(fd, std::ios_base::in);
  // The file read is one of the run's own, which no output replaces.
  if (fd >= 0) filemodule::note_own_file(path, file, filemodule::kInitializationRole);
  return static_cast<mode_t>(mode);
}

// Lines of the initialization file, each whole (a value cut at a fixed width would name another
// file, and a rewritten file would keep it cut); `why` says why a file that exists cannot be read
// (the system's words), and `error` the system's error number when it refused to open it.
IniRead read_ini_lines(std::vector<std::string>& lines, std::string* why = nullptr, int* error = nullptr) {
  namespace fs = std::filesystem;
  const std::string& path = fm().ini_path;
  if (path.empty()) return IniRead::none;
  auto unreadable = [why, error](std::string reason, int number = 0) {
    if (why != nullptr) *why = std::move(reason);
    if (error != nullptr) *error = number;
    return IniRead::unreadable;
  };
  auto not_file = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return IniRead::not_file;
  };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    std::error_code link_ec;
    if (fs::is_symlink(fs::symlink_status(path, link_ec)))
      return not_file(" it is a symbolic link that leads to no file");
    return IniRead::missing;
  }
  if (ec) return unreadable(refused_because(ec.value()), ec.value());
  if (fs::is_directory(status)) {
    if (why != nullptr) *why = " it is a directory";
    return IniRead::folder;
  }
  if (fs::is_fifo(status)) return not_file(" it is a named pipe, not a file");
  if (!fs::is_regular_file(status)) return not_file(" it is a device or a socket, not a file");
  errno = 0;
  platform::FileStream in;
  const mode_t opened = open_ini(in, path);
  if (opened == 0) {
    const int refused = errno;
    return unreadable(refused != 0 ? refused_because(refused) : refused_or(path, " it cannot be opened"),
                      refused);
  }
  // What was put at the name since the look.
  if (S_ISFIFO(opened)) return not_file(" it is a named pipe, not a file");
  if (S_ISDIR(opened)) {
    if (why != nullptr) *why = " it is a directory";
    return IniRead::folder;
  }
  if (!S_ISREG(opened)) return not_file(" it is a device or a socket, not a file");
  std::string line;
  for (platform::LineRead r;
       (r = platform::read_line_within(in, line, platform::kRecordLineBound)) != platform::LineRead::end;) {
    if (r == platform::LineRead::too_long)
      return unreadable(ini_line_too_long(static_cast<long>(lines.size()) + 1));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) return unreadable(" reading it failed");
  return IniRead::read;
}

// The first word (separated by blanks or commas) of a cleaned line, and the rest after it,
// left-justified.
void split_first_word(const std::string& line, std::string& word, std::string& rest) {
  const auto end = line.find_first_of(" ,");
  word = line.substr(0, end);
  rest = end == std::string::npos ? std::string() : line.substr(end);
  const auto start = rest.find_first_not_of(" ,");
  rest = start == std::string::npos ? std::string() : rest.substr(start);
}

// A value in double quotes unless it already begins with one.
std::string quoted(const std::string& value) {
  if (!value.empty() && value[0] == '"') return value;
  return cat({"\"", trimmed(value), "\""});
}

std::string unquoted(std::string_view value) {
  std::string s(value);
  lib::removequotes(s);
  return trimmed(s);
}

// Why the run has no initialization file (fil_ini found no folder for it).
std::string no_initialization_file_words() {
  return cat({"no initialization file: the environment variable ", initialization_folder_variable(),
              " is not set (or is empty)"});
}

bool key_in(const std::string& key, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

// Asks one value of the INIT dialogue on the console; a blank answer or a closed console keeps it.
void ask_value(std::string& value, std::string_view question) {
  filemodule::write_free(run_mode::state.msg_unit, question);
  std::string answer;
  if (!shell::read_line(Stream::console, answer)) return;
  answer = cleaned(answer);
  if (!answer.empty()) value = answer;
}

void show_init_menu() {
  auto& st = fm();
  const Stream msg = run_mode::state.msg_unit;
  filemodule::write_free(msg, "INIT: sets library files for Qubrex");
  filemodule::write_line(msg, "");
  filemodule::write_line(msg, " DISP : set Program used to view PostScript image");
  filemodule::write_line(msg, cat({"      currently: ", library_settings().viewer_prog}));
  filemodule::write_line(msg, " TABL : set address of atomic tables file  (kelpo.tab)");
  filemodule::write_line(msg, cat({"      ", library_settings().tablfile_name}));
  filemodule::write_line(msg, " WAVE : set address of wave functions file (WAVEF) ");
  filemodule::write_line(msg, cat({"      ", library_settings().wavefile_name}));
  filemodule::write_line(msg, cat({" DIR  : set working directory   [", st.workdir, "]"}));
  filemodule::write_free(msg, cat({"VDWC : set address of Van der Waals coef file [", kVdwCoefficientsFile,
                                   "]: ", library_settings().vdwfile_name}));
  filemodule::write_line(msg, "");
  filemodule::write_line(msg, " EXIT : return to main menu ");
  filemodule::write_line(msg, " STOP : stop program        ");
  filemodule::write_line(msg, " DISP  TABL  WAVE  VDWF  DIR  ?    ");
  filemodule::write_line(msg, "");
}

}  // namespace

std::string initialization_folder_variable() {
  const std::string tag = platform::get_os();
  return tag == "win32" || tag == "win64" ? "APPDATA" : "HOME";
}

void fil_ini(std::string& path, std::string& folder) {
  namespace fs = std::filesystem;
  auto& p = platform::current();
  const std::string tag = platform::get_os();
  std::error_code ec;
  const bool known = tag == "win32" || tag == "win64" || tag == "linux" || tag == "macos" || tag == "unkno";
  // Without its folder the path would start at the root of the file system: there is no file.
  if (known && p.getenv(initialization_folder_variable()).value_or("").empty()) {
    path.clear();
    folder.clear();
    return;
  }
  if (tag == "win32" || tag == "win64") {
    folder = p.getenv("APPDATA").value_or("") + "\\kelpo";
    path = folder + "\\kelpo.ini";
  } else if (known) {
    const std::string home = p.getenv("HOME").value_or("");
    const std::string config = home + "/.config";
    if (!fs::exists(config, ec)) fs::create_directory(config, ec);
    folder = config + "/kelpo";
    path = folder + "/kelpo.ini";
  } else {
    return;
  }
  // A missing file is made empty when its folder exists, never through a link: whatever the name
  // holds (a link, a named pipe) is left as it is, and initqubrex says what it is.
  const platform::RunFile made = platform::RunFile::made_exclusive(path);
  if (made || made.error() == EEXIST) return;
  fs::create_directory(folder, ec);
}

void initqubrex() {
  auto& st = fm();
  const Stream msg = filemodule::notes_stream();
  filemodule::write_free(Stream::check, cat({"working directory : ", st.workdir}));
  init_disp_file();

  std::vector<std::string> lines;
  std::string why;
  int error = 0;
  const IniRead read = read_ini_lines(lines, &why, &error);
  // Its settings would be lost under a new file, and the run would go on without them.
  if (read == IniRead::unreadable) refuse_unreadable_ini(why, error);
  // A folder in its place holds no settings and takes no file: the run goes on with the defaults.
  if (read == IniRead::folder)
    warn_qubx(0, cat({"the initialization file is a folder: ", st.ini_path}),
              " no file can be read or written there", " the run goes on with the default library files");
  if (read == IniRead::none)
    warn_qubx(0, no_initialization_file_words(), " kelpo.ini is neither read nor written",
              " the run goes on with the default library files");
  if (read == IniRead::not_file)
    warn_qubx(0, cat({"the initialization file is no plain file: ", st.ini_path}),
              cat({why, ": it is neither read, made nor written"}),
              " the run goes on with the default library files");
  if (read == IniRead::missing) {
    filemodule::write_free(Stream::console, "kelpo initialization file is not created yet: ");
    filemodule::write_free(Stream::console, st.ini_path);
    initwrit("ALL ", "");
    // The new file names no library, exactly as a file with blank lines: the first run takes the
    // default library too, so that it does not stop where every later run goes on.
  }

  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string line = cleaned(lines[number - 1]);
    if (line.empty()) continue;
    filemodule::write_line(Stream::check, cat({st.ini_path, line}));
    std::string word, rest;
    split_first_word(line, word, rest);
    if (key4(word) != "FILE") continue;
    std::string key_word, after_key;
    split_first_word(rest, key_word, after_key);
    if (rest.empty()) continue;  // FILE alone on the line
    const std::string key = key4(key_word);
    const std::string value = quoted(cleaned(rest.size() > 4 ? rest.substr(4) : std::string()));
    if (key_in(key, {"WAVE", "WAVF", "VDWF", "VDW ", "VDWC", "TABL", "DIR "}))
      filemodule::write_free(Stream::report, cat({st.ini_path, " :  ", line}));

    if (key == "WAVE" || key == "WAVF") {
      library_settings().wavefile_name = value;
      filemodule::write_line(Stream::check, cat({" WAVE FUNCTIONS FILE : ", value}));
    } else if (key == "TABL") {
      library_settings().tablfile_name = value;
      filemodule::write_line(Stream::check, cat({" Atomic Tables  FILE : ", value}));
    } else if (key == "VDWC" || key == "VDW " || key == "VDWF") {
      library_settings().vdwfile_name = value;
      filemodule::write_line(Stream::check, cat({" Van Der Waals Coefficients FILE: ", value}));
    } else if (key == "PARA") {
      filemodule::write_line(Stream::check, cat({" Parameters File : ", value}));
      std::string name = value;
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      if (auto slash = name.find_last_of('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
      } else if (auto back = name.find_last_of('\\'); back != std::string::npos) {
        name = name.substr(back + 1);
      }
      data_files::state.parfile_name = name;
    } else if (!key_in(key, {"DIR ", "DISP", "TBCV", "GKLP", "CONS", "REST", "KLVW", "DENS", "ANOM", "IMPO",
                             "MOLL", "KELP", "QUBX", "MAPS", "COLO", "    "})) {
      filemodule::write_line(msg, "");
      filemodule::write_line(msg, cat({" Warning, unknown keyword in line:  ", line}));
      filemodule::write_line(msg, cat({" in file:  ", st.ini_path, "; ",
                                       reader_place(st.ini_path, static_cast<long>(number),
                                                    cat({"keyword after FILE '", trimmed(key_word), "'"}))}));
    }
  }

  const std::string tag = platform::get_os();
  filemodule::write_free(Stream::check, cat({"operating system  : ", tag}));
  const std::string sep = tag == "win32" ? "\\" : "/";
  if (unquoted(library_settings().tablfile_name).empty()) {
    filemodule::write_free(msg, "no Table file declared, taking default file");
    library_settings().tablfile_name = cat({"LibKelpo", sep, "kelpo.tab"});
  }
  if (unquoted(library_settings().wavefile_name).empty()) {
    filemodule::write_free(msg, "no WAVEF file declared, taking default file");
    library_settings().wavefile_name = cat({"LibKelpo", sep, "WAVEF"});
  }
  // No van der Waals file declared: the shipped one, found wherever the library is.
  if (unquoted(library_settings().vdwfile_name).empty())
    library_settings().vdwfile_name = cat({kLibraryFolder, sep, kVdwCoefficientsFile});
  filemodule::write_line(msg,
                         cat({" Atomic Tables  FILE : ", text::trim_both(library_settings().tablfile_name)}));
  filemodule::write_line(msg,
                         cat({" WAVE FUNCTIONS FILE : ", text::trim_both(library_settings().wavefile_name)}));
  filemodule::write_line(Stream::report, cat({"FILE  DIR   ", text::trim_both(st.workdir)}));
  filemodule::write_line(Stream::report,
                         cat({"FILE  TABL  ", text::trim_both(library_settings().tablfile_name)}));
  filemodule::write_line(Stream::report,
                         cat({"FILE  WAVE  ", text::trim_both(library_settings().wavefile_name)}));
  filemodule::write_line(Stream::report,
                         cat({"FILE  VDW   ", text::trim_both(library_settings().vdwfile_name)}));
  // The library files are read by this run's later commands and by later runs: no output of the
  // run replaces them, even before a command has read them. They are known by looks here; the
  // commands that load them open them.
  const std::pair<const std::string*, std::pair<std::string_view, std::string_view>> library[] = {
      {&library_settings().tablfile_name, {"kelpo.tab", "the atomic tables file"}},
      {&library_settings().wavefile_name, {"WAVEF", "the wave-function file"}},
      {&library_settings().vdwfile_name, {kVdwCoefficientsFile, "the van der Waals coefficients file"}},
  };
  for (const auto& [declared, file] : library)
    if (const LibraryFile found = look_up_library_file(*declared, file.first); found.found)
      filemodule::note_input(found.path, file.second);
  filemodule::write_line(Stream::check, "done initqubrex  ");
}

void initwrit(std::string_view key, std::string_view value) {
  auto& st = fm();
  run_mode::state.msg_unit = filemodule::dialogue_stream();
  const std::string key_text = text::fixed(key, 4);
  const std::string value_text = text::trim_both(value);
  const std::string note = cat({"initialize  FILE  ", key_text, " ", value_text});
  filemodule::write_free(run_mode::state.msg_unit, note);
  filemodule::write_free(Stream::report, note);

  std::vector<std::string> lines;
  std::string why;
  const IniRead read = read_ini_lines(lines, &why);
  if (read == IniRead::none) {
    warn_qubx(0, no_initialization_file_words(),
              cat({" nothing is written: FILE  ", key_text, " holds for this run only"}));
    return;
  }
  if (read == IniRead::not_file) {
    warn_qubx(0, cat({"the initialization file is no plain file: ", st.ini_path}), why,
              cat({" it is left as it is: FILE  ", key_text, " holds for this run only"}));
    return;
  }
  // A link is never written through: the file it leads to may be another's than the settings'.
  if (std::error_code ec; read == IniRead::read &&
                          std::filesystem::is_symlink(std::filesystem::symlink_status(st.ini_path, ec))) {
    warn_qubx(0, cat({"the initialization file is a symbolic link: ", st.ini_path}),
              " the run never writes through a link, nor replaces it",
              cat({" it keeps its former settings: FILE  ", key_text, " holds for this run only"}));
    return;
  }
  if (read == IniRead::unreadable || read == IniRead::folder) {  // a new file would lose its settings
    warn_qubx(0, cat({"the initialization file cannot be read: ", st.ini_path}), why,
              cat({" it is kept as it is: FILE  ", key_text, " holds for this run only"}));
    return;
  }
  // A write-protected file is not replaced behind its protection (the new text is renamed over it).
  if (const int refused = read == IniRead::read
                              ? platform::access_to_write(platform::Folder::of_file(st.ini_path),
                                                          platform::RunFile::bare_name(st.ini_path))
                              : 0;
      refused != 0) {
    warn_qubx(0, cat({"the initialization file cannot be written: ", st.ini_path}), refused_because(refused),
              cat({" it keeps its former settings: FILE  ", key_text, " holds for this run only"}));
    return;
  }
  const bool whole = key_text == "ALL " || read == IniRead::missing;
  // Written under a temporary name: the file keeps its settings whole until the new text is complete.
  filemodule::FileStream out;
  if (!filemodule::stage_file(
          out, st.ini_path)) {  // the folder could not be made: the run goes on without the file
    filemodule::commit_file(st.ini_path, false);
    return;
  }
  if (whole) {
    out << " FILE  DIR   \n";
    out << " FILE  DISP  " << text::trim_both(library_settings().viewer_prog) << "\n";
    out << " FILE  TABL  " << text::trim_both(library_settings().tablfile_name) << "\n";
    out << " FILE  WAVE  " << text::trim_both(library_settings().wavefile_name) << "\n";
    out << " FILE  VDW   " << text::trim_both(library_settings().vdwfile_name) << "\n";
  } else {
    // Every other line is kept, cleaned, in its order; the new setting ends the file.
    for (const std::string& raw : lines) {
      const std::string line = cleaned(raw);
      if (line.empty()) continue;
      std::string first, rest, second, after;
      split_first_word(line, first, rest);
      split_first_word(rest, second, after);
      if (key4(first) == "FILE" && key4(second) == key_text) continue;
      out << line << "\n";
    }
    out << "FILE  " << key_text << "   " << value_text << "\n";
  }
  if (!filemodule::close_file(out, st.ini_path))
    warn_qubx(0, cat({" the initialization file cannot be written: ", st.ini_path}),
              " it keeps its former settings", "");
}

void directory(std::string& dir) {
  const std::string& ini = filemodule::state.ini_path;
  // A name that holds no file (a named pipe, which would hold the read, a device, a link that leads
  // to no file) holds no FILE DIR line either: initqubrex says what it is.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(ini, ec)) &&
      !std::filesystem::is_regular_file(ini, ec) && !std::filesystem::is_directory(ini, ec))
    return;
  platform::FileStream in;
  const mode_t opened = open_ini(in, ini);
  if (opened == 0) {
    filemodule::write_free(filemodule::Stream::console, "cannot open kelpo initialization file:");
    filemodule::write_free(filemodule::Stream::console, ini + refusal_note(ini));
    return;
  }
  if (!S_ISREG(opened)) return;  // put there since the look: initqubrex says what it is
  std::string line;
  long number = 0;
  for (platform::LineRead r;
       (r = platform::read_line_within(in, line, platform::kRecordLineBound)) != platform::LineRead::end;) {
    ++number;
    if (r == platform::LineRead::too_long) refuse_unreadable_ini(ini_line_too_long(number));
    std::string s = text::padded(line, 300);  // whole: a folder cut at a width would be another
    lib::charemoveleft(s);
    if (s.compare(0, 4, "FILE") != 0) continue;
    s.replace(0, 4, "    ");
    lib::charemoveleft(s);
    if (s.compare(0, 4, "DIR ") != 0) continue;
    s.replace(0, 3, "   ");
    dir = cleaned(s);
    if (!dir.empty()) dirfilast(dir);
    return;
  }
}

void initdir() {
  auto& st = fm();
  const Stream con = Stream::console;
  filemodule::write_line(con, "");
  filemodule::write_line(con, " STOP : stop program        ");
  filemodule::write_free(con, "qubrex initialization file: ");
  filemodule::write_line(con, st.ini_path);
  filemodule::write_line(con, "");
  filemodule::write_free(con, "current working directory :");
  filemodule::write_free(con, cat({"FILE DIR  ", st.workdir}));
  filemodule::write_line(con, "");
  // The answer outlasts the run: every later run given a bare file name looks for it there.
  filemodule::write_line(con,
                         " the answer is stored in kelpo.ini as FILE DIR for later runs too (to undo it: "
                         "INIT, then DIR, then \".\")");
  filemodule::write_line(con, " Working directory   ?  ");
  std::string answer;
  if (!shell::read_line(con, answer)) return;
  if (text::is_blank(answer)) return;
  if (key4(answer) == "STOP") stop_run();
  st.workdir = text::trim_both(answer);
  dirfilast(st.workdir);
  filemodule::write_free(con, cat({"Working directory : ", st.workdir}));
  initwrit("DIR ", st.workdir);
}

void librqubrex() {
  auto& st = fm();
  for (std::string* value :
       {&library_settings().viewer_prog, &library_settings().tablfile_name, &library_settings().wavefile_name,
        &library_settings().vdwfile_name, &library_settings().converter_prog, &st.workdir})
    *value = cleaned(*value);

  for (;;) {
    show_init_menu();
    std::string line;
    int failed = 0;
    for (;;) {
      const bool ok = shell::read_line(Stream::console, line);
      if (ok && !text::is_blank(text::fixed(line, 4))) break;
      if (++failed == 3) {
        mainmenu();
        return;
      }
    }
    const std::string sub = key4(line);
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, cat({"QUBREX_INIT:    ", sub}));

    if (sub == "INIT") continue;
    if (sub == "DISP") {
      ask_value(library_settings().viewer_prog, " Address of Program used to view PostScript Image ? ");
      initwrit("DISP", library_settings().viewer_prog);
    } else if (sub == "TABL") {
      ask_value(library_settings().tablfile_name,
                cat({" Address of Atomic Tables File ?  [", library_settings().tablfile_name, "]"}));
      initwrit("TABL", library_settings().tablfile_name);
    } else if (sub == "WAVE" || sub == "WAVF") {
      ask_value(library_settings().wavefile_name,
                cat({" Address of Wave Functions File ?  [", library_settings().wavefile_name, "]"}));
      initwrit(sub, library_settings().wavefile_name);
    } else if (sub == "VDWC" || sub == "VDW " || sub == "VDWF") {
      ask_value(library_settings().vdwfile_name,
                cat({" Address of Van der Waals coefs file ? [", library_settings().vdwfile_name, "]"}));
      if (library_settings().vdwfile_name.empty())
        library_settings().vdwfile_name = cat({kLibraryFolder, "/", kVdwCoefficientsFile});
      initwrit(sub, library_settings().vdwfile_name);
    } else if (sub == "TBCV") {
      ask_value(library_settings().converter_prog,
                cat({" Address of tape41totbcv.exe ?  [", library_settings().converter_prog, "]"}));
      if (library_settings().converter_prog.empty()) library_settings().converter_prog = "tape41totbcv.exe";
      initwrit("TBCV", library_settings().converter_prog);
    } else if (sub == "DIR ") {
      const std::string before = st.workdir;
      ask_value(st.workdir, cat({" Working directory ?   [", st.workdir, "] "}));
      if (st.workdir != before) dirfilast(st.workdir);
      initwrit("DIR ", st.workdir);
    } else if (sub == "STOP") {
      stop_run();
    } else if (sub == "QUIT" || sub == "EXIT" || sub == "END ") {
      mainmenu();
      return;
    } else {
      filemodule::write_line(run_mode::state.msg_unit, sub);
      filemodule::write_line(run_mode::state.msg_unit, " Command not known:");
      filemodule::write_line(run_mode::state.msg_unit,
                             " expecting:  EXIT  STOP  DISP TABL WAVE VDWC TBCV or DIR ");
    }
  }
}

void init_disp_file() {
  const Stream msg = filemodule::notes_stream();
  filemodule::write_line(Stream::check, "start init_disp_file  ");
  const std::string tag = platform::get_os();
  std::vector<std::string> lines;
  read_ini_lines(lines);  // a file that cannot be read ends the run when its settings are read
  for (const std::string& raw : lines) {
    const std::string line = cleaned(raw);
    if (line.empty()) continue;
    filemodule::write_line(Stream::check, cat({"kelpo.ini:: ", line}));
    std::string word, rest;
    split_first_word(line, word, rest);
    if (key4(word) != "FILE") continue;
    rest = cleaned(line.size() > 4 ? line.substr(4) : std::string());
    if (key4(rest) != "DISP" || lib::nbwords(line) < 3) continue;
    library_settings().viewer_prog =
        trimmed(quoted(cleaned(rest.size() > 4 ? rest.substr(4) : std::string())));
    filemodule::write_line(Stream::check,
                           cat({" DISPLAY Program for Postscript: ", library_settings().viewer_prog}));
    filemodule::write_line(msg, cat({" DISPLAY Program for Postscript:  ", library_settings().viewer_prog}));
  }
  if (library_settings().viewer_prog.empty() && tag == "win32") {
    library_settings().viewer_prog = "C:\\Program Files\\Ghostgum\\gsview\\gsview32.exe";
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, " FILE DISP : no program was assigned in kelpo.ini file");
    filemodule::write_free(msg, "setting postscript display program to default:");
    filemodule::write_line(msg, cat({" ", library_settings().viewer_prog}));
    filemodule::write_line(msg, "");
  }
  filemodule::write_line(Stream::check, "done init_disp_file  ");
}

}  // namespace shell
