// The one door to the operating system: console, clock, sleep, environment, arguments and launching.
//
// Usual usage:
//   platform::current().write_line(" hello");          // console output
//   std::string line; platform::current().read_line(line);
// Tests install a ScriptedPlatform (scripted_platform.hpp) with platform::install() and get
// the real one back with platform::install(nullptr).
#pragma once

#include <signal.h>  // for sigset_t

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whom the terminal's Ctrl-C that ends a command speaks for (run_shell): the run's stored work,
// which ends with it as interrupted, or a person typing commands at the terminal, whose session
// goes on, as under a shell.
enum class CtrlC { ends_run, ends_command };

// The status run_shell and run_program return for a command that could not be started.
constexpr int kNotStarted = -2;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console. read_line strips the end-of-line characters and returns false at end of input.
  virtual bool read_line(std::string& line) = 0;
  virtual void write(std::string_view text) = 0;
  void write_line(std::string_view text) {
    write(text);
    write("\n");
  }
  virtual void flush() = 0;
  virtual bool console_is_terminal() = 0;
  // An output about to be written through a name that leads to the file the console writes
  // (/dev/stdout when the console goes to a file): the console is flushed and from now on writes
  // at the file's end, as that output does, so that neither overwrites the other's lines.
  virtual void console_shares_file(const std::string& path) { (void)path; }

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

// What an interrupt cleans up. Read by a signal handler: fixed slots, nothing allocated there.
// An unfinished output: the temporary file being written, and the name it is meant to get.
// Returns the slot to give back when the file is complete or removed (-1: no slot was free, the
// file is then only not cleaned up).
int add_unfinished_output(const std::string& temporary, const std::string& final_name);
void remove_unfinished_output(int slot);
// The report and check file that an interrupt writes its lines to (empty: none).
void set_interrupt_reports(const std::string& report, const std::string& check);

// Holds the interrupts back on this thread for its lifetime: the output being completed (its
// temporary file renamed to its name, or removed) and its slot given back above happen as one
// step, so that an interrupt finds every output either unfinished, and removes and names it, or
// complete under its name. An interrupt met meanwhile ends the run when the hold ends. Holds
// nest. The interrupts are handled on the thread that installed the handlers (the run's own), so
// the run's files are completed there.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The lock of a run on its working directory: a lock file beside the check file, held from the
// start-up to the end of the run, so that a second run in the same directory is refused instead
// of silently deleting the first one's check file. The lock ends with the process whatever the
// way it ends. The file records the process number and the temporary files of the outputs still
// unfinished that lie in its folder (the table above), by their bare names, so that a run killed
// outright (SIGKILL, a crash) leaves a list of what it left behind. The lock file is opened without
// following a link, and taken only when it is a plain file of one name: `unsafe` when the name is
// a link or any other file, which is left as it is (a lock written there would write into the
// file it leads to).
enum class LockResult { taken, held_elsewhere, failed, unsafe };
// What a run killed outright left: found when the lock is taken, since a lock file that can be
// locked with a record in it belongs to a process that no longer runs.
struct Leftovers {
  long process = 0;                  // its process number (0: no leftover found)
  std::vector<std::string> removed;  // the lock file taken over, then the temporary files removed
};
// Takes the lock; with `leftovers`, the unfinished temporary files recorded by a process that no
// longer runs are removed and named there (never a file of a running process: its lock holds, and
// only files of the lock's own folder named as that process's temporary files, never through a
// link). With `unsafe_because`, why a lock name that is not a plain file cannot be taken ("it is a
// symbolic link").
LockResult take_run_lock(const std::string& path, Leftovers* leftovers = nullptr,
                         std::string* unsafe_because = nullptr);
// Releases the lock and removes its file (nothing when no lock is held).
void release_run_lock();

// The platform every routine of the program talks to.
Platform& current();
// Installs p (not owned) as the current platform; nullptr restores the real one.
void install(Platform* p);
// Command-line arguments of the real platform (main() hands them over once).
void set_arguments(int argc, char** argv);
// Opens /dev/null on a standard stream (0, 1 or 2) that the process was started without, before
// anything else opens a file: the file would otherwise take that number, and a run whose standard
// input is closed would read that file (its lock, its report) as typed commands. A closed standard
// input is then the end of the console's answers. main() calls it first.
void keep_standard_streams();

// Asks the system to back a large block of memory, allocated but not yet written, with large pages
// where it offers them: its first writes then fault in a few large pages instead of many small
// ones, which on a virtual machine costs far more than the writing. Only a hint: the memory and its
// use are the same either way.
void advise_large_pages(void* data, std::size_t bytes);

// Why the system refuses to open an existing file to read it, in its own words ("too many open
// files", "permission denied"); empty when the file does not exist or opens now.
std::string open_refusal(const std::string& path);
// The system's own words for an error number (errno), in lower case: "too many open files".
std::string error_words(int error);

// The memory the system can give the program now without swapping, in bytes (Linux: MemAvailable,
// else the free physical pages), or 0 when the system does not tell.
std::size_t available_memory_bytes();

// The identity of a file (its device and inode), to tell whether two names, or a name and the
// standard input, are one file.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A temporary file of the run, made to be renamed to an output's name once the output is complete:
// ".NAME.qubrex-PID-RANDOM.part" in the folder given, the random part chosen here so that no one
// can plant a file or a link at the name beforehand. It is made new (O_CREAT | O_EXCL, a link at
// the name never followed), so that it is the run's own file. create_new_file makes one under a
// name of the run's choice.
struct TemporaryFile {
  std::string path;       // its name
  std::string opened;     // a name that opens this very file while fd is open (/proc/self/fd/N), or path
  int fd = -1;            // open for reading and writing; the caller closes it
  FileIdentity identity;  // the file made, which alone is renamed (is_made_file)
};
// Makes one for the output file named `file` (its bare name) in `folder` (empty: the current
// folder); nullopt, with errno telling why, when the system makes none.
std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file);
// A file of the run made new under a name the run chooses itself (its report, check file, journal,
// working files): whatever the name holds that is not a folder (a file, a symbolic link, a named
// pipe) is removed first, the entry itself and never a file a link leads to, and the file is made
// new (O_CREAT | O_EXCL, a link never followed, close on exec), tried again when another entry takes
// the name in between; so nothing planted at the name is written through or into. nullopt, with
// errno telling why (EISDIR for a folder, EEXIST when the name is taken again and again), when the
// system makes none.
std::optional<TemporaryFile> create_new_file(const std::string& path);
// Whether the name still holds the file that was made (a plain file of that identity, not a link or
// another file put in its place): only such a file is renamed to an output's name.
bool is_made_file(const std::string& path, const FileIdentity& identity);
// The file the process reads as standard input, when it is a file of the file system (not a
// terminal or a pipe that is closed); nullopt when the system does not tell.
std::optional<FileIdentity> standard_input_identity();
// The file a name leads to (links followed); nullopt when there is none.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace platform
