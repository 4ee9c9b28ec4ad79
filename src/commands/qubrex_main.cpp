// The program: start-up (working directory, reports, initialization file), mode decision, the
// command loop and the orderly end of run.
#include "commands/qubrex_main.hpp"

#include <filesystem>
#include <fstream>

#include "basins/basin_hooks.hpp"       // for install_basin_engine
#include "commands/select.hpp"        // for select, built_commands
#include "density/density_setup.hpp"  // for clearallocation
#include "energies/energies.hpp"      // for the energy map of MAPR
#include "lib/fortran_format.hpp"     // for fmt_i, free_int
#include "lib/text_routines.hpp"      // for removequotes, slash_present, charemoveleft, printdatim
#include "loader/readpar.hpp"         // for readpar
#include "platform/platform.hpp"      // for arguments, clock, pauses
#include "shell/errors.hpp"           // for errorw, RunEnd
#include "shell/filemodule.hpp"       // for the streams and the run flags
#include "shell/initfile.hpp"         // for get_os, fil_ini, initqubrex
#include "shell/interpreter.hpp"      // for install_interpreter
#include "shell/menu.hpp"             // for mainmenu, install_command_list
#include "shell/paths.hpp"            // for directory
#include "shell/shell_text.hpp"       // for cat, trimmed
#include "topology/topology_commands.hpp"  // for install_plane_search

namespace shell {
namespace {

using filemodule::Stream;
using text::cat;
using text::trim_both;
using text::trimmed;

filemodule::State& fm() { return filemodule::state; }

void console(std::string_view line) { filemodule::write_line(Stream::console, line); }
void console_free(std::string_view line) { filemodule::write_free(Stream::console, line); }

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

// The report is named after the commands file: the name up to the "." of its first ".inp" (else
// ".INP") followed by "out"; "out" appended when there is neither.
std::string report_name(std::string commands_file) {
  lib::charemoveleft(commands_file);
  commands_file = trimmed(commands_file);
  auto pos = commands_file.find(".inp");
  if (pos == std::string::npos) pos = commands_file.find(".INP");
  if (pos == std::string::npos) return commands_file + "out";
  return commands_file.substr(0, pos + 1) + "out";
}

// Re-creates an empty file; false when it cannot be opened or its old copy cannot be removed.
bool can_open(const std::string& name) {
  std::ofstream probe(name, std::ios::app);
  return probe.is_open();
}
bool delete_file(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(name, ec);
  return !ec && !std::filesystem::exists(name, ec);
}

// The first value of the commands file: the first word (delimited by blanks or commas) or quoted
// text of its first non-empty line. A slash belongs to the value, so an absolute path works.
enum class FirstValue { found, empty, unreadable };
FirstValue first_value(const std::string& file_name, std::string& value) {
  std::ifstream in(file_name);
  std::error_code ec;
  if (!in.is_open() || std::filesystem::is_directory(file_name, ec)) return FirstValue::unreadable;
  std::string line;
  while (std::getline(in, line)) {
    for (char& c : line)
      if (c == '\t' || c == '\r') c = ' ';
    const auto start = line.find_first_not_of(" ,");
    if (start == std::string::npos) continue;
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

// Start-up and mode decision; leaves the command source ready for the loop.
void start_up() {
  auto& st = fm();
  auto& p = platform::current();
  install_interpreter(&select_command);   // what a subsystem's own command lines run through
  install_command_list(&built_commands);  // what HELP and the main menu list
  basins::install_basin_engine();         // the basin types of INTE run in the layer above integration
  topology::install_plane_search();       // the critical points of the Laplacian-family planes

  // 1. Operating system. On Linux the process limit is raised in the process itself: a shell's
  // "ulimit" would only change the limit of that shell (and dash does not know "-u").
  const std::string os = get_os();
  if (os == "linux") p.raise_process_limit();

  // 2-3. Arguments and initialization file.
  const std::vector<std::string> args = p.arguments();
  const std::size_t n = args.size();
  st.cmdfile_name.clear();
  fil_ini(st.ini_path, st.ini_folder);
  console("Qubrex initialization file:  ");
  console(cat({" ", st.ini_path}));

  // 4. The first argument.
  std::string arg = n > 0 ? args[0] : std::string();
  arg.resize(std::max<std::size_t>(arg.size(), 300), ' ');
  lib::removequotes(arg);
  arg = trimmed(arg);
  const bool molecular = !arg.empty() && arg[0] == '%';
  if (molecular) arg = trim_both(arg.substr(1));
  const int p_slash = n > 0 ? lib::slash_present(arg) : 0;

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
    directory(st.workdir);
    console("");
    console(cat({" Working Directory: ", trimmed(st.workdir)}));
    console(" as indicated in 'kelpo.ini' file by FILE DIR ");
    if (!arg.empty()) arg = cat({trimmed(st.workdir), arg});
  }
  if (n > 0)
    console_free(
        cat({molecular ? "qubrex input molecular file was entered" : "qubrex input commands file was entered",
             " as argument: ", arg}));

  // 6-7. Report.
  const std::string workdir = trim_both(st.workdir);
  st.outfile_name = (n > 0 && !molecular) ? report_name(arg) : workdir + "qubrex.out";
  if (!can_open(st.outfile_name)) {
    console_free(cat({"cannot open out file :: ", st.outfile_name}));
    errorw(0, "directory is not accessible: ", workdir,
           cat({"check 'FILE DIR' command in file: ", st.ini_path}));
  }
  if (!delete_file(st.outfile_name))
    errorw(0, "qubrex program cannot delete the file \"qubrex.out\"",
           cat({"another qubrex jobs may already be running in the same directory:  ", workdir}),
           " or \"qubrex.out\" may be opened by an editor");
  st.report.open(st.outfile_name, std::ios::trunc);
  if (!st.report.is_open()) {
    console_free(cat({"cannot open out file :: ", st.outfile_name}));
    errorw(0, "directory is not accessible: ", workdir,
           cat({"check 'FILE DIR' command in file: ", st.ini_path}));
  }

  // 8. Report header.
  const std::string date = date_line();
  filemodule::write_line(Stream::report, date);
  filemodule::flush(Stream::report);

  // 9. Check file.
  st.checkfile_name = workdir + "qubrex.check";
  if (can_open(st.checkfile_name) && !delete_file(st.checkfile_name))
    errorw(0, "cannot delete file \"qubrex.check\" as file is opened", "please close that file at first", "");
  st.check.open(st.checkfile_name, std::ios::trunc);
  if (!st.check.is_open())
    errorw(0, "qubrex program cannot open the check file:", st.checkfile_name,
           cat({"check the working directory: ", workdir}));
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

  // 11. Initialization file.
  st.parfile_name.clear();
  initqubrex();

  // 12-14. Mode decision.
  st.inpexist = 0;
  std::string first;
  if (n > 0 && molecular) {
    st.parfile_name = cat({"%", trim_both(arg)});
    console("");
    console(cat({" input molecular file: ", st.parfile_name}));
  } else if (n > 0) {
    std::string name = arg;
    lib::charemoveleft(name);
    st.cmdfile_name = trimmed(name);
    const std::string& cmd = st.cmdfile_name;
    console_free(cat({"opening qubrex input file :: ", cmd}));
    std::error_code ec;
    if (!std::filesystem::exists(cmd, ec) || !std::ifstream(cmd).is_open())
      errorw(0, cat({"input file= ", cmd}), cat({"working directory= ", st.workdir}),
             "cannot open qubrex input file: check if it exists.");
    filemodule::write_line(Stream::report, cat({" Qubrex input commands file is :  ", cmd}));
    st.inpexist = 1;
    switch (first_value(cmd, first)) {
      case FirstValue::found:
        filemodule::write_line(Stream::report, cat({" Read the file :", cmd}));
        console_free(cat({"Running Qubrex using the commands file ", cmd}));
        break;
      case FirstValue::empty:
        // Still a commands-file run: the error must not wait for a console line.
        errorw(0, cat({" The file ", cmd, " exists but is empty"}), "", "");
      case FirstValue::unreadable:
        st.inpexist = 0;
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
  if (st.inpexist == 1) {
    st.msg_unit = Stream::report;
    filemodule::write_line(Stream::check, cat({" First line: ", trim_both(first)}));
    filemodule::write_line(Stream::report,
                           cat({" Opening command file qubrex.inp ",
                                fortran::fmt_i(static_cast<long long>(trimmed(first).size()), 3)}));
    st.cmdfile.open(st.cmdfile_name);
    st.input_unit = Stream::cmdfile;
    st.parfile_name = first;
    filemodule::write_free(Stream::report,
                           cat({"opening molecular parameters file :  ", trimmed(st.parfile_name)}));
    console_free(cat({"molecular parameters file:  ", trimmed(st.parfile_name)}));
  } else {
    st.msg_unit = Stream::console;
  }

  // 16-17. The model, then the menu of an interactive run.
  model::readpar(0);
  if (st.inpexist == 0) mainmenu();
}

// The command loop; returns at the end of the command source.
void command_loop() {
  auto& st = fm();
  int blank_count = 0;
  st.hkl_loaded = 0;
  for (;;) {
    filemodule::write_free(Stream::check, cat({"inpexist ?:  ", fortran::free_int(st.inpexist)}));
    std::string line;
    if (st.inpexist == 1) {
      if (!filemodule::read_line(st.input_unit, line)) return;
      line = text::fixed(line, 300);
      filemodule::write_line(Stream::report, line);
      filemodule::write_line(Stream::check, cat({" qubrex command = ", line}));
    } else {
      // The end of console input ends the run as the end of a commands file does.
      if (!filemodule::read_line(Stream::console, line)) return;
      line = text::fixed(line, 300);
      filemodule::write_line(Stream::check, line);
      filemodule::flush(Stream::check);
    }
    if (text::is_blank(line)) {
      ++blank_count;
      if (blank_count % 4 == 1) {
        if (st.inpexist == 0) mainmenu();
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
    select_command(line, 300);
  }
}

// The orderly end at the end of the command source.
void end_of_run() {
  auto& st = fm();
  density::clearallocation();
  filemodule::write_line(Stream::report, " end of qubrex program ");
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, cat({" Date & Time : ", lib::printdatim()}));
  filemodule::write_line(Stream::check, " end of Qubrex ...");
  filemodule::write(Stream::console, " end of qubrex program ...");
  // Every output is checked as it is closed: a full disk must not end the run as a success.
  filemodule::close_checked(Stream::report);
  filemodule::close_checked(Stream::check);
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

int qubrex_main() {
  try {
    try {
      energies::install_energy_map();
      start_up();
      command_loop();
      end_of_run();
      return 0;
    } catch (const lib::Failure& failure) {
      fail_run(failure);  // a numeric routine that could not go on ends the run with its error block
    }
  } catch (const RunEnd& end) {
    // The journal must survive the end of the run; a failure here can only be told, not raised.
    if (auto& journal = fm().journal; journal.is_open() && !journal.flush())
      platform::current().write_line(cat({" qubrex program cannot write the file: ", fm().journal_name}));
    return end.status;
  } catch (const std::exception& failure) {
    platform::current().write_line(cat({" ### ERROR DETECTED !! PROGRAM RUN ABORTED ### ", failure.what()}));
    return 2;
  }
}

}  // namespace shell
