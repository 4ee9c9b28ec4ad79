// Launching the commands of a run (SYST, LS, DIR, the viewer): each in a process group of its own,
// handed the terminal, inheriting none of the run's own files, and waited for.
#include "platform/commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>  // for memfd_create
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.hpp"       // for identity_of
#include "platform/folder.hpp"              // for Folder, remove_judged
#include "platform/run_files.hpp"           // for error_words, remove_judged
#include "platform/unfinished_outputs.hpp"  // for the signals that end a run, the clock

extern char** environ;  // the process's environment (the size of a command's arguments)

namespace platform {
namespace {
using namespace detail;

// ---- The command the run waits for --------------------------------------------------------------
// A command of the run (SYST, LS, DIR, the viewer) runs in a process group of its own, led by the
// process started, so that an ending of the run can signal all that the command started and wait
// for it. Written by run_command before the interrupts may come, read by the ending.
volatile std::sig_atomic_t g_command = 0;            // the command's process (and group), 0: none
volatile std::sig_atomic_t g_command_terminal = -1;  // the terminal handed to it, -1: none
volatile std::sig_atomic_t g_command_alone = 0;      // 1: SIGINT and SIGQUIT end the command alone
char g_command_line[kPathLength] = {};               // the command, as the ending names it
// The signal a person's Ctrl-C (or Ctrl-\) sent to the run passed on to the command alone (0: none),
// sent again to what is left of the command once its shell has ended.
volatile std::sig_atomic_t g_command_passed = 0;

// Set once the handlers are installed (reap_children_between_commands).
bool g_reaps_children = false;

// How long the ending waits for the command to end on the signal before it kills it, in the words
// that say so; and how long it then waits for the killed command to go.
constexpr long kCommandMilliseconds = 5000;
constexpr long kKilledMilliseconds = 2000;

// Gives the terminal's foreground to a process group: this thread's SIGTTOU is held back meanwhile,
// since a process outside the foreground that asks is otherwise stopped.
void give_terminal(int terminal, pid_t group) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  ::tcsetpgrp(terminal, group);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Sends a signal to the whole command (its process group), and SIGCONT, so that a command stopped
// (Ctrl-Z) takes it too.
void signal_command(pid_t command, int signal_number) {
  ::kill(-command, signal_number);
  ::kill(-command, SIGCONT);
}

}  // namespace

namespace detail {

bool pass_to_command_alone(int signal_number) {
  const pid_t command = g_command;
  if (g_command_alone == 0 || command <= 0) return false;
  g_command_passed = signal_number;
  signal_command(command, signal_number);
  return true;
}

const char* command_shown() { return g_command_line; }

void reap_children_between_commands() { g_reaps_children = true; }

// Passes the ending's signal on to the command (all its process group) and waits until all of it
// has ended: the run's lock stays while the command still works in the folder. A command that does
// not end within the bound, or by the time a second signal comes, is killed (SIGKILL); a killed
// command that still does not go (a process the system holds) is left after a further bound, so
// that the ending always ends. The terminal goes back to the run's group.
CommandEnd end_command(int signal_number) {
  const pid_t command = g_command;
  if (command <= 0) return CommandEnd::none;
  signal_command(command, signal_number);
  CommandEnd how = CommandEnd::ended;
  long long deadline = now_milliseconds() + kCommandMilliseconds;
  bool leader_gone = false, resent = false;
  for (;;) {
    // The command's processes whose parent has ended are the run's (a subreaper, run_command):
    // reaped here as they end, so that the group empties whatever init does.
    int status = 0;
    for (pid_t waited; (waited = ::waitpid(-command, &status, WNOHANG)) > 0;)
      if (waited == command) leader_gone = true;
    if (!leader_gone) {
      const pid_t waited = ::waitpid(command, &status, WNOHANG);
      leader_gone = waited == command || (waited < 0 && errno == ECHILD);
    }
    if (leader_gone) {
      if (::kill(-command, 0) != 0 && errno == ESRCH) break;
      // A process that the command's shell started as the signal came (while it held its own
      // signals back to start it) missed it: what is left once the shell has ended gets it again.
      if (!resent) {
        signal_command(command, signal_number);
        resent = true;
      }
    }
    const long long now = now_milliseconds();
    if (how == CommandEnd::ended) {
      const bool second = second_ending_waits();
      if (second || now >= deadline) {
        how = second ? CommandEnd::killed_on_second_signal : CommandEnd::killed_after_waiting;
        ::kill(-command, SIGKILL);
        deadline = now + kKilledMilliseconds;
      }
    } else if (now >= deadline) {
      break;
    }
    sleep_milliseconds(10);
  }
  const int terminal = g_command_terminal;
  if (terminal >= 0) give_terminal(terminal, ::getpgrp());
  g_command_terminal = -1;
  g_command = 0;
  g_command_alone = 0;
  return how;
}

}  // namespace detail

namespace {

// ---- Running a command ------------------------------------------------------------------------

// Set when the run is continued (SIGCONT) while a command runs at a terminal.
volatile std::sig_atomic_t g_continued = 0;
extern "C" void on_continued(int) { g_continued = 1; }

// Copies a command's text for the ending to name, cut to the buffer.
void keep_command_line(const std::string& shown) {
  const std::size_t n = std::min(shown.size(), kPathLength - 1);
  std::copy(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(n), g_command_line);
  g_command_line[n] = '\0';
}

// Why the last command could not be started, in the system's words (empty: it was started).
std::string g_start_failure;

// A command being run, and the run's terminal when it has one (/dev/tty).
struct CommandRun {
  pid_t pid = -1;
  int terminal = -1;
  bool takes_interrupts = false;  // the run's SIGINT is not ignored
  bool handed = false;            // the command has the terminal's foreground
  bool alone = false;             // the terminal's Ctrl-C ends the command alone (CtrlC::ends_command)
  int script = -1;                // a file the command's shell reads its line from, -1: none

  // Whether the run is the foreground job of its terminal. A run that ignores SIGINT was started
  // in the background by a shell without job control, or to outlive its terminal: the terminal is
  // not its to lend then.
  bool foreground() const {
    return takes_interrupts && terminal >= 0 && ::tcgetpgrp(terminal) == ::getpgrp();
  }
  void hand_terminal() {
    g_command_terminal = terminal;
    give_terminal(terminal, pid);
    handed = true;
  }
  void take_terminal() {
    if (!handed) return;
    g_command_terminal = -1;
    give_terminal(terminal, ::getpgrp());
    handed = false;
  }
};

// ---- What a command inherits ---------------------------------------------------------------------
// Every other descriptor is the run's own (its report, check file, commands and include files,
// journal, lock, the files its commands read and write): closed on exec, so that a command the run
// starts cannot write into them by number. Streams of the library open their files without
// O_CLOEXEC; the flag is set here, before each command, on whatever the run holds open.
void close_own_descriptors_on_exec() {
  for (const int fd : open_descriptors()) {
    if (fd <= STDERR_FILENO || started_with(fd)) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Starts the command in a process group of its own, the terminal's foreground when `run.handed`,
// and records it for the interrupt handler; returns its process number, -1 when none could be
// started. The interrupts are held back until it is recorded; SIGTTOU too, so that the command may
// take the terminal from its new process group.
pid_t start_command(char* const args[], bool search_path, const std::string& shown, const CommandRun& run) {
  close_own_descriptors_on_exec();
  sigset_t held = interrupt_signals(), previous;
  sigaddset(&held, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  const pid_t pid = ::fork();
  const int fork_error = errno;
  if (pid == 0) {
    // Only what is safe between a fork and an exec of a process with threads.
    ::setpgid(0, 0);
    if (run.handed) ::tcsetpgrp(run.terminal, ::getpid());
    // The run's handlers must not run in the command: they go back to their default, and a signal
    // the run was started with ignored stays ignored.
    for (int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, static_cast<int>(g_fault_signal)}) {
      struct sigaction current {};
      if (signal_number != 0 && ::sigaction(signal_number, nullptr, &current) == 0 &&
          current.sa_handler != SIG_IGN)
        set_handler(signal_number, SIG_DFL);
    }
    // The shell's script is the one file the command inherits from the run on purpose.
    if (run.script >= 0) ::fcntl(run.script, F_SETFD, 0);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (search_path)
      ::execvp(args[0], args);
    else
      ::execv(args[0], args);
    ::_exit(127);
  }
  if (pid > 0) {
    // Also here, so that the group exists whichever of the two comes first.
    ::setpgid(pid, pid);
    if (run.handed) ::tcsetpgrp(run.terminal, pid);
    keep_command_line(shown);
    g_command_terminal = run.handed ? run.terminal : -1;
    g_command_alone = run.alone ? 1 : 0;
    g_command_passed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_command = pid;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = fork_error;
  return pid;
}

// The command stopped by its terminal (Ctrl-Z, a read or a write from the background), which would
// have stopped the run's whole job: the job stops now, the terminal back with it, so that the
// shell that started the run has its terminal again. Once the run is continued (or did not take
// the stop), the command goes on, with the terminal when the run has it; a command that cannot go
// on in the background stays stopped until the run is continued.
void follow_stop(CommandRun& run, int stop_signal) {
  run.take_terminal();
  g_continued = 0;
  ::kill(-::getpgrp(), stop_signal);
  if (run.foreground()) {
    run.hand_terminal();
    ::kill(-run.pid, SIGCONT);
  } else if (g_continued != 0) {
    ::kill(-run.pid, SIGCONT);
  }
}

// Waits for the end of the command without reaping it, so that the interrupt handler never meets a
// command already gone; its end as waitid tells it (zero when the wait failed).
siginfo_t wait_for_command(CommandRun& run) {
  // A continued run (fg, bg) learns it from SIGCONT while the command runs at a terminal.
  struct sigaction continued {};
  struct sigaction continued_before {};
  if (run.terminal >= 0) {
    sigemptyset(&continued.sa_mask);
    continued.sa_handler = on_continued;
    ::sigaction(SIGCONT, &continued, &continued_before);
  }
  siginfo_t info{};
  for (;;) {
    info = siginfo_t{};
    const int options = WEXITED | WNOWAIT | (run.terminal >= 0 ? WSTOPPED : 0);
    if (::waitid(P_PID, static_cast<id_t>(run.pid), &info, options) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (info.si_code != CLD_STOPPED) break;
    siginfo_t stop{};
    ::waitid(P_PID, static_cast<id_t>(run.pid), &stop, WSTOPPED | WNOHANG);
    // A SIGSTOP comes from someone, who continues the command.
    if (info.si_status != SIGSTOP) follow_stop(run, info.si_status);
  }
  if (run.terminal >= 0) ::sigaction(SIGCONT, &continued_before, nullptr);
  return info;
}

// Reaps the run's children that have ended: processes that a command left running, which came to
// the run as their parent ended (the run is a subreaper while a command runs).
void reap_adopted() {
  for (int status = 0; ::waitpid(-1, &status, WNOHANG) > 0;) {
  }
}

// Runs a command in a process group of its own and waits for it; its exit status (127: no such
// program), -1 when the command was ended by a signal, kNotStarted when no process could be
// started (g_start_failure says why). `search_path`: the program is looked for as the shell would.
// `run.alone` and `run.script` come from the caller.
//
// Its own process group lets an interrupt of the run reach the whole command (the shell of the
// line and what it started), which the interrupt handler signals and waits for (end_command). When
// the run is the foreground job of its terminal, the command is made the foreground for its time,
// as a shell makes its job: the command reads the terminal, and the terminal's Ctrl-C, Ctrl-\ and
// Ctrl-Z go to it. A command ended by that Ctrl-C (or Ctrl-\) passes it on to the run's job (the
// run, and a script that started it), which ends as the key would have ended it, unless a person
// types the commands at the terminal (`run.alone`): the session then goes on, as under a shell. A
// command that takes the Ctrl-C itself and goes on (an editor) leaves the run going. A command
// stopped by the terminal (Ctrl-Z, or reading it from the background) stops the run's job with it
// (follow_stop).
//
// The run waits for the command with SIGCHLD at its default (a run started with it ignored would
// otherwise find the command gone, its status lost). Once the command has ended, a run (handlers
// installed) ignores SIGCHLD until its next command and reaps what the command left that has
// ended, so that no process it adopted stays a zombie; any other process gets its SIGCHLD back.
int run_command(const std::vector<std::string>& argv, bool search_path, const std::string& shown,
                CommandRun run) {
  g_start_failure.clear();
  if (argv.empty()) return kNotStarted;
  std::cout.flush();
  std::fflush(stdout);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  struct sigaction child_default {};
  struct sigaction child_before {};
  sigemptyset(&child_default.sa_mask);
  child_default.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &child_default, &child_before);
#if defined(__linux__)
  // A process of the command whose parent ends comes to the run rather than to init, so that an
  // ending reaps it and knows when the command is gone (an init may reap late, or never).
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  run.terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  struct sigaction interrupt {};
  run.takes_interrupts = ::sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN;
  run.handed = run.foreground();
  run.pid = start_command(args.data(), search_path, shown, run);
  if (run.pid < 0) g_start_failure = error_words(errno);
  int status = 0;
  if (run.pid > 0) {
    const siginfo_t end = wait_for_command(run);
    // A signal passed to the command alone (pass_to_command_alone) while its shell was starting a
    // process, with its own signals held back, missed that process: what is left of the command
    // once its shell has ended gets it again, as at the end of a run (end_command).
    if (const int passed = g_command_passed; passed != 0) signal_command(run.pid, passed);
    const bool interrupted_at_terminal =
        run.handed && end.si_code == CLD_KILLED && (end.si_status == SIGINT || end.si_status == SIGQUIT);
    run.take_terminal();
    // The terminal's Ctrl-C went to the command alone: it goes on to the run's job as the terminal
    // would have sent it (a script that started the run stops too), and the run ends as
    // interrupted, the command (not reaped yet) waited for to its last process as by any interrupt.
    if (interrupted_at_terminal && !run.alone) {
      ::kill(-::getpgrp(), end.si_status);
      ::raise(end.si_status);
    }
    const sigset_t held = interrupt_signals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_command = 0;
    g_command_alone = 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
#if defined(__linux__)
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
  if (g_reaps_children) {
    struct sigaction ignored = child_default;
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignored, nullptr);
    reap_adopted();
  } else {
    ::sigaction(SIGCHLD, &child_before, nullptr);
  }
  if (run.terminal >= 0) ::close(run.terminal);
  if (run.pid <= 0) return kNotStarted;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a command line can be handed to the shell as one argument of a program: Linux takes no
// argument longer than 32 pages (MAX_ARG_STRLEN, 128 KiB with pages of 4 KiB), and no system more
// than ARG_MAX for the arguments and the environment together.
bool fits_one_argument(const std::string& line) {
  constexpr std::size_t kLongestArgument = 32 * 4096;
  if (line.size() + 1 > kLongestArgument) return false;
  std::size_t total = line.size() + 1 + sizeof("/bin/sh") + sizeof("-c") + 4 * sizeof(char*);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    total += std::strlen(*entry) + 1 + sizeof(char*);
  const long limit = ::sysconf(_SC_ARG_MAX);
  return limit <= 0 || total + 4096 <= static_cast<std::size_t>(limit);
}

// A private file without a name, open to read and write (close on exec): a memory file where the
// system has them, else a temporary file made new (mode 0600, never an existing name or a link) and
// removed at once. -1 when none could be made (errno says why).
int nameless_file() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
  if (const int fd = ::memfd_create("qubrex-command", MFD_CLOEXEC); fd >= 0) return fd;
#endif
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/.qubrex-command-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  // Its name goes at once: only the file made, never another entry put at the name meanwhile.
  if (const std::optional<FileIdentity> made = identity_of(fd))
    remove_judged(Folder::of_file(name), std::filesystem::path(name).filename().string(), *made);
  return fd;
}

// Writes the whole text to fd and goes back to its start; false when it cannot (errno says why).
bool write_from_start(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::lseek(fd, 0, SEEK_SET) == 0;
}

}  // namespace

int run_shell_command(const std::string& command_line, CtrlC keys) {
  CommandRun run;
  run.alone = keys == CtrlC::ends_command;
  if (fits_one_argument(command_line))
    return run_command({"/bin/sh", "-c", command_line}, false, command_line, run);
  // Too long for one argument: the shell reads the line from a file of its own, which it closes
  // first, so that the command does not inherit it.
  run.script = nameless_file();
  // The shell names the file's descriptor in a redirection, which takes one digit in every shell.
  if (const int low = run.script >= 0 ? ::fcntl(run.script, F_DUPFD_CLOEXEC, 3) : -1; low >= 0 && low < 10) {
    ::close(run.script);
    run.script = low;
  } else if (low >= 0) {
    ::close(low);
  }
  const std::string fd = std::to_string(run.script);
  if (run.script < 0 || !write_from_start(run.script, "exec " + fd + "<&-; " + command_line + "\n")) {
    g_start_failure = error_words(errno);
    if (run.script >= 0) ::close(run.script);
    return kNotStarted;
  }
  const int status = run_command({"/bin/sh", "/dev/fd/" + fd}, false, command_line, run);
  ::close(run.script);
  return status;
}

int run_program_command(const std::vector<std::string>& argv) {
  std::string shown;
  for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
  return run_command(argv, true, shown, CommandRun{});
}

std::string command_start_failure() { return g_start_failure; }

}  // namespace platform
