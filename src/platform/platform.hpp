// The one door to the operating system: console, clock, sleep, environment, arguments and launching.
//
// Usual usage:
//   platform::current().write_line(" hello");          // console output
//   std::string line; platform::current().read_line(line);
// Tests install a ScriptedPlatform (scripted_platform.hpp) with platform::install() and get
// the real one back with platform::install(nullptr).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/commands.hpp"       // for CtrlC, kNotStarted
#include "platform/file_identity.hpp"  // for FileIdentity
#include "platform/line_reader.hpp"    // for LineRead

namespace platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Console. read_line takes the next line, its end-of-line characters stripped: LineRead::end at
  // the end of the input; a line longer than kCommandLineBound (the standard input a device or a
  // file without line ends) is read no further than that, LineRead::too_long.
  virtual LineRead read_line(std::string& line) = 0;
  virtual void write(std::string_view text) = 0;
  void write_line(std::string_view text) {
    write(text);
    write("\n");
  }
  virtual void flush() = 0;
  virtual bool console_is_terminal() = 0;
  // An output about to be written into `file`, a plain file it opened through a name (/dev/stdout
  // when the console goes to a file): where the console writes that file, the console is flushed and
  // from now on writes at the file's end, as that output does, so that neither overwrites the other's
  // lines.
  virtual void console_shares_file(const FileIdentity& file) { (void)file; }

  // Time.
  virtual void sleep_seconds(int seconds) = 0;
  virtual DateTime now() = 0;
  virtual double cpu_seconds() = 0;  // processor time used by the process

  // Process environment.
  virtual std::optional<std::string> getenv(const std::string& name) = 0;
  virtual std::vector<std::string> arguments() = 0;  // without the program name
  // Full path of the running program, empty when the system does not tell; the shipped atomic
  // library is looked for relative to it.
  virtual std::string executable_path() = 0;

  // run_shell runs a command line through the system's command interpreter (/bin/sh -c, the line
  // as given; a line too long for one argument of a program is read by the shell from a private
  // file without a name, so that it runs whole), run_program a program with an argument vector (no
  // shell); both wait for it and return its exit status (127: no such program), -1 when the command
  // was ended by a signal, kNotStarted when no process could be started (start_failure() says why).
  //
  // The command runs in a process group of its own. An interrupt of the run (SIGINT, SIGTERM,
  // SIGHUP, SIGQUIT) while it runs is passed on to the whole group, and the run ends as interrupted
  // once the command has ended (its lock kept until then); a command still running 5 seconds later,
  // or when a second signal comes, is killed (SIGKILL) and the ending says so. When the run is the
  // foreground job of its terminal, the command is the terminal's foreground while it runs: it
  // reads the terminal, and its Ctrl-Z stops the run's job with it until fg or bg. The terminal's
  // Ctrl-C (or Ctrl-\) that ends the command goes on to the run's job, which ends as interrupted,
  // unless `keys` says that a person types the commands at that terminal: then, as under a shell,
  // it ends the command only, and so does a SIGINT or SIGQUIT sent to the run meanwhile; the run
  // goes on. A command the run waits for has SIGCHLD at its default, whatever the run was started
  // with, and what a command left running that the run adopted is reaped when it ends.
  virtual int run_shell(const std::string& command_line, CtrlC keys) = 0;
  virtual int run_program(const std::vector<std::string>& argv) = 0;
  // The system's words for why the last command could not be started ("resource temporarily
  // unavailable"); empty when it was started.
  virtual std::string start_failure() = 0;

  // Raises the soft limit on the number of user processes to its hard limit (Linux start-up).
  virtual void raise_process_limit() = 0;

  // Operating-system probe: "LINUX", "MACOS" or "WINDOWS".
  virtual std::string os_name() = 0;

  // The bytes new files may still take in a folder (the space free to a user without privileges),
  // nullopt when the system does not tell (no such folder, no such query).
  virtual std::optional<unsigned long long> free_bytes(const std::string& folder) = 0;

  // How many threads, up to `wanted`, the system lets the process start now beside its own, each
  // with the stack an OpenMP worker gets (OMP_STACKSIZE or GOMP_STACKSIZE when set, else the
  // system's default): fewer under a limit on memory (ulimit -v) or on processes.
  virtual int startable_threads(int wanted) = 0;

  // Makes an interrupt (SIGINT, SIGTERM, SIGHUP: a closed terminal, SIGQUIT) end the run tidily: the
  // unfinished outputs registered below are removed, the report and the check file say so, the
  // run lock goes, and the process ends as the signal would have ended it. SIGPIPE (the program
  // reading the console stopped) ends the same way, its words in the report and the check file; a
  // SIGPIPE of another write (an output to a pipe whose reader stopped) leaves that write to fail,
  // and its writer names the file.
  // SIGXFSZ (a file reached the size limit, ulimit -f) ends the run as a fatal error in words
  // naming that file, with exit status 1; so does a fault no code catches (an exception leaving a
  // worker thread). A signal the run was started with ignored (nohup) stays ignored. An
  // interrupt or a fault that another thread meets (a worker of a parallel loop) is passed on to
  // the thread that installed the handlers, so that it stops the writing of the run's files while
  // they are removed. The ending always ends the process within seconds: a stream that is gone or
  // that takes nothing (a console pipe nobody reads) only loses its lines, and a second signal
  // does not wait for ever for the first ending. A command the run waits for (run_shell,
  // run_program) gets the interrupt and is waited for first. Between the commands of the run
  // SIGCHLD is ignored, so that a process a command left running, adopted by the run, is reaped by
  // the system when it ends; the run starts no process but through run_shell and run_program.
  // The scripted platform installs nothing.
  virtual void install_interrupt_handlers() = 0;
};

// The platform every routine of the program talks to.
Platform& current();
// Installs p (not owned) as the current platform; nullptr restores the real one.
void install(Platform* p);
// The running system's tag: "win32" (an OS variable beginning "win", as Windows sets it),
// "linux", "macos" or "unkno", from the current platform's probe (os_name).
std::string get_os();
// Command-line arguments of the real platform (main() hands them over once).
void set_arguments(int argc, char** argv);
// Opens /dev/null on a standard stream (0, 1 or 2) that the process was started without, before
// anything else opens a file: the file would otherwise take that number, and a run whose standard
// input is closed would read that file (its lock, its report) as typed commands. A closed standard
// input is then the end of the console's answers. main() calls it first.
void keep_standard_streams();

}  // namespace platform
