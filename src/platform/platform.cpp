// The real platform of a POSIX system.
#include "platform/platform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;  // the process's environment (the size of a command's arguments)

namespace platform {
namespace {

// ---- What an interrupt cleans up ----------------------------------------------------------------
// Read by the signal handler: plain arrays written before their flag is set.
constexpr int kSlots = 32;
constexpr std::size_t kPathLength = 4096;
struct UnfinishedSlot {
  volatile std::sig_atomic_t used = 0;
  char temporary[kPathLength] = {};
  char final_name[kPathLength] = {};
};
UnfinishedSlot g_unfinished[kSlots];
char g_report[kPathLength] = {};
char g_check[kPathLength] = {};
char g_lock_path[kPathLength] = {};
volatile std::sig_atomic_t g_lock_fd = -1;

bool copy_path(char* to, const std::string& from) {
  if (from.size() >= kPathLength) return false;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = '\0';
  return true;
}

// ---- Ending the run from a signal handler ------------------------------------------------------
// Everything below runs inside a signal handler, or in the terminate handler with the signals held,
// so it calls only what is safe there: system calls on fixed data, nothing allocated, no stream of
// the library.

// How long the ending waits for a stream that takes nothing (a console pipe whose reader stopped
// reading, a terminal on hold) before it leaves that stream's lines out; and how long a thread
// that meets a second ending waits for the first to end the process before it ends it itself.
constexpr long kStreamMilliseconds = 2000;
constexpr long kOtherEndingMilliseconds = 10000;

long long now_milliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleep_milliseconds(long milliseconds) {
  const long long until = now_milliseconds() + milliseconds;
  for (long long left = milliseconds; left > 0; left = until - now_milliseconds()) {
    timespec t{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    ::nanosleep(&t, nullptr);
  }
}

std::size_t text_length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// One stream the ending writes its block to. Its writes never wait past the stream's deadline: a
// stream that takes nothing by then, or that is gone (no reader, at the size limit), only loses
// the rest of the block. Pieces of at most 256 bytes, each once the stream can take one: a pipe or
// a terminal that is ready takes that much without waiting.
struct EndingStream {
  int fd = -1;
  long long deadline = 0;
  bool open = true;

  void put(const char* text) {
    std::size_t left = text_length(text);
    while (open && left > 0) {
      const long long wait = deadline - now_milliseconds();
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, wait > 0 ? static_cast<int>(wait) : 0);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0 || (ready.revents & POLLOUT) == 0) {
        open = false;
        break;
      }
      const ssize_t done = ::write(fd, text, std::min<std::size_t>(left, 256));
      if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (done <= 0) {
        open = false;
        break;
      }
      text += done;
      left -= static_cast<std::size_t>(done);
    }
  }
};

// The unfinished outputs an abnormal end removes: one reading of the table, so that the outputs it
// names are those it removed.
struct Removed {
  bool slot[kSlots] = {};
};

// ---- The command the run waits for --------------------------------------------------------------
// A command of the run (SYST, LS, DIR, the viewer) runs in a process group of its own, led by the
// process started, so that an ending of the run can signal all that the command started and wait
// for it. Written by run_command before the interrupts may come, read by the ending.
volatile std::sig_atomic_t g_command = 0;            // the command's process (and group), 0: none
volatile std::sig_atomic_t g_command_terminal = -1;  // the terminal handed to it, -1: none
volatile std::sig_atomic_t g_command_alone = 0;      // 1: SIGINT and SIGQUIT end the command alone
char g_command_line[kPathLength] = {};               // the command, as the ending names it

// How long the ending waits for the command to end on the signal before it kills it, in the words
// that say so; and how long it then waits for the killed command to go.
constexpr long kCommandMilliseconds = 5000;
constexpr const char* kCommandNotEnded =
    " the command it was running did not end within 5 seconds of the signal and was killed (SIGKILL):\n";
constexpr const char* kCommandSecondSignal =
    " a second signal came before the command it was running had ended: it was killed (SIGKILL):\n";
constexpr long kKilledMilliseconds = 2000;

// The signal that passes a fault on to the run's thread (set with the handlers).
volatile std::sig_atomic_t g_fault_signal = 0;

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

// Whether another ending signal waits on this thread (held back while the ending runs).
bool second_ending_waits() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    if (sigismember(&pending, signal_number) == 1) return true;
  return g_fault_signal != 0 && sigismember(&pending, g_fault_signal) == 1;
}

// What became of the command the run was waiting for when the run ended.
enum class CommandEnd { none, ended, killed_after_waiting, killed_on_second_signal };

// Passes the ending's signal on to the command (all its process group) and waits until all of it
// has ended: the run's lock stays while the command still works in the folder. A command that does
// not end within the bound, or by the time a second signal comes, is killed (SIGKILL); a killed
// command that still does not go (a process the system holds) is left after a further bound, so
// that the ending always ends. The terminal goes back to the run's group.
CommandEnd end_command(int signal_number) {
  const pid_t command = g_command;
  if (command <= 0) return CommandEnd::none;
  ::kill(-command, signal_number);
  ::kill(-command, SIGCONT);  // a command stopped (Ctrl-Z) takes its signal too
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
        ::kill(-command, signal_number);
        ::kill(-command, SIGCONT);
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

// The block an abnormal end leaves on one stream: its headline, the reason when there is one, the
// command killed, and the unfinished outputs that were removed.
void ending_lines(EndingStream& out, const Removed& removed, const char* headline, const char* reason,
                  const char* reason_more, CommandEnd command) {
  out.put(headline);
  if (reason != nullptr) {
    out.put(reason);
    out.put("\n");
  }
  if (reason_more != nullptr) {
    out.put(" ");
    out.put(reason_more);
    out.put("\n");
  }
  if (command == CommandEnd::killed_after_waiting || command == CommandEnd::killed_on_second_signal) {
    out.put(command == CommandEnd::killed_after_waiting ? kCommandNotEnded : kCommandSecondSignal);
    out.put(" ");
    out.put(g_command_line);
    out.put("\n");
  }
  for (int i = 0; i < kSlots; ++i) {
    if (!removed.slot[i]) continue;
    out.put(" unfinished output removed, not written: ");
    out.put(g_unfinished[i].final_name);
    out.put("\n");
  }
  out.put(" ERROR : STOPPING QUBREX \n");
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  ::sigaction(signal_number, &action, nullptr);
}

// Only one abnormal end runs: two endings met by two threads at once must not remove and write
// twice. The later one waits for the first to end the process, for a bounded time.
std::atomic<int> g_ending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// An abnormal end: a command the run is waiting for gets `command_signal` and is waited for, the
// unfinished outputs are removed, the report, the check file and the console get the ending block,
// and the run lock is released. A stream that is gone (a console pipe without reader, a file at
// its size limit) or that takes nothing (a pipe nobody reads) only loses its lines: its writes
// raise no signal and never wait for ever. The caller then ends the process.
void end_abnormally(const char* headline, const char* reason, const char* reason_more = nullptr,
                    int command_signal = SIGTERM) {
  if (g_ending.exchange(1) != 0) {
    sleep_milliseconds(kOtherEndingMilliseconds);
    return;
  }
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGXFSZ, SIG_IGN);
  const CommandEnd command = end_command(command_signal);
  Removed removed;
  for (int i = 0; i < kSlots; ++i) {
    if (g_unfinished[i].used == 0) continue;
    removed.slot[i] = true;
    ::unlink(g_unfinished[i].temporary);
  }
  const long long deadline = now_milliseconds() + kStreamMilliseconds;
  for (const char* path : {static_cast<const char*>(g_report), static_cast<const char*>(g_check)}) {
    if (path[0] == '\0') continue;
    // Never opened for long: a report that is a named pipe without reader is left out.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    EndingStream report{fd, deadline};
    ending_lines(report, removed, headline, reason, reason_more, command);
    ::close(fd);
  }
  EndingStream console{STDOUT_FILENO, deadline};
  ending_lines(console, removed, headline, reason, reason_more, command);
  if (g_lock_fd >= 0) {
    ::unlink(g_lock_path);
    ::close(g_lock_fd);
  }
}

// Ends the process as the signal ends it by default, whatever this thread holds back.
[[noreturn]] void end_by_signal(int signal_number) {
  set_handler(signal_number, SIG_DFL);
  ::raise(signal_number);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  ::_exit(128 + signal_number);
}

// The signals that end a run in words, and what the ending block says of each.
struct SignalEnding {
  int signal_number;
  const char* headline;
  const char* reason;  // nullptr: none
};
const SignalEnding kInterrupts[] = {
    {SIGINT, "\n ### RUN INTERRUPTED BY SIGINT ###\n", nullptr},
    {SIGTERM, "\n ### RUN INTERRUPTED BY SIGTERM ###\n", nullptr},
    {SIGHUP, "\n ### RUN INTERRUPTED BY SIGHUP ###\n",
     " the terminal of the run was closed, or its connection lost"},
    {SIGQUIT, "\n ### RUN INTERRUPTED BY SIGQUIT ###\n", nullptr},
    {SIGPIPE, "\n ### RUN INTERRUPTED BY SIGPIPE ###\n",
     " the console output was closed: the program reading it stopped before the run ended"},
};
constexpr const char* kFaultHeadline = "\n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n";

// The thread that installed the handlers (the run's own, which writes the run's files): every
// ending runs there, so that nothing writes the run's files while they are removed. Another thread
// that meets an ending passes it on. On Linux the thread is known by its system number and the
// signal is passed by a system call; a fault is passed by a real-time signal that nothing else of
// the program sends.
#if defined(__linux__)
volatile std::sig_atomic_t g_run_thread = 0;
void remember_run_thread() { g_run_thread = static_cast<std::sig_atomic_t>(::syscall(SYS_gettid)); }
bool on_run_thread() { return g_run_thread == 0 || ::syscall(SYS_gettid) == g_run_thread; }
void pass_to_run_thread(int signal_number) {
  ::syscall(SYS_tgkill, static_cast<long>(::getpid()), static_cast<long>(g_run_thread), signal_number);
}
bool passed_in_this_process(const siginfo_t& info) {
  return info.si_code == SI_TKILL && info.si_pid == ::getpid();
}
int passing_signal() { return SIGRTMIN; }
#else
pthread_t g_run_thread;
volatile std::sig_atomic_t g_run_thread_known = 0;
void remember_run_thread() {
  g_run_thread = pthread_self();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_run_thread_known = 1;
}
bool on_run_thread() { return g_run_thread_known == 0 || pthread_equal(pthread_self(), g_run_thread) != 0; }
void pass_to_run_thread(int signal_number) { pthread_kill(g_run_thread, signal_number); }
bool passed_in_this_process(const siginfo_t& info) { return info.si_pid == ::getpid(); }
int passing_signal() { return SIGUSR2; }
#endif
// The words of a fault passed on to the run's thread.
std::atomic<const char*> g_fault_words{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The signals the handlers hold back while one of them runs: every ending is one at a time on its
// thread.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalEnding& ending : kInterrupts) sigaddset(&set, ending.signal_number);
  sigaddset(&set, SIGXFSZ);
  if (g_fault_signal != 0) sigaddset(&set, g_fault_signal);
  return set;
}

// The signals held back while an output is completed (InterruptsHeld): the interrupts and a fault
// passed on by another thread.
sigset_t interrupt_signals() {
  sigset_t set = ending_signals();
  sigdelset(&set, SIGXFSZ);
  return set;
}

// Whether the console's output is a pipe (or socket) that its reader has closed. A SIGPIPE is the
// console's only then; any other write that meets a pipe without reader (a grid written to a named
// pipe whose reader stopped) fails with its own error, which its writer reports naming the file.
bool console_output_gone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

extern "C" void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGPIPE && !console_output_gone()) {
    errno = saved_errno;
    return;
  }
  if (!on_run_thread()) {
    pass_to_run_thread(signal_number);
    // A console without reader is this thread's own write: it waits for the run's thread to end
    // the process rather than go on with a failed write.
    if (signal_number == SIGPIPE) sleep_milliseconds(kOtherEndingMilliseconds);
    errno = saved_errno;
    return;
  }
  // A person typing commands at the terminal ends the command the run waits for, not the session,
  // by Ctrl-C or Ctrl-\ (here the signal came to the run itself: sent to it, or typed while the
  // command was being given the terminal): the command gets it, and the run goes on.
  if ((signal_number == SIGINT || signal_number == SIGQUIT) && g_command_alone != 0 && g_command > 0) {
    ::kill(-static_cast<pid_t>(g_command), signal_number);
    errno = saved_errno;
    return;
  }
  // A command the run is waiting for gets the interrupt too (the console without reader is the
  // run's own: its command is ended as by kill).
  for (const SignalEnding& ending : kInterrupts)
    if (ending.signal_number == signal_number)
      end_abnormally(ending.headline, ending.reason, nullptr,
                     signal_number == SIGPIPE ? SIGTERM : signal_number);
  end_by_signal(signal_number);
}

// Whether a file open on fd, or named path, has reached the size limit.
bool at_limit(int fd, rlim_t limit) {
  struct stat status {};
  return fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<rlim_t>(status.st_size) >= limit;
}
bool at_limit(const char* path, rlim_t limit) {
  struct stat status {};
  return path[0] != '\0' && ::stat(path, &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<rlim_t>(status.st_size) >= limit;
}

// A write went past the largest file the run may make (ulimit -f): the file that reached the limit
// is named, as the final name of an unfinished output (its temporary is removed with the others,
// and an older file of the name stays whole), the report, the check file or the console.
extern "C" void on_file_size_limit(int signal_number) {
  if (!on_run_thread()) {
    // This thread's own write: it waits for the run's thread to end the process.
    const int saved_errno = errno;
    pass_to_run_thread(signal_number);
    sleep_milliseconds(kOtherEndingMilliseconds);
    errno = saved_errno;
    return;
  }
  rlimit limit{};
  const char* file = nullptr;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    for (const UnfinishedSlot& slot : g_unfinished)
      if (file == nullptr && slot.used != 0 && at_limit(slot.temporary, limit.rlim_cur))
        file = slot.final_name;
    if (file == nullptr && at_limit(g_report, limit.rlim_cur)) file = g_report;
    if (file == nullptr && at_limit(g_check, limit.rlim_cur)) file = g_check;
    if (file == nullptr && at_limit(STDOUT_FILENO, limit.rlim_cur))
      file = "the console output (standard output)";
  }
  end_abnormally(kFaultHeadline, " a file reached the largest size the system allows this run (ulimit -f):",
                 file != nullptr ? file : "the file being written");
  ::_exit(1);
}

// A fault passed on to the run's thread by another (below). The same signal from elsewhere ends
// the run as that signal would.
extern "C" void on_fault_passed(int signal_number, siginfo_t* info, void*) {
  const char* words = g_fault_words.load();
  if (words == nullptr || info == nullptr || !passed_in_this_process(*info)) end_by_signal(signal_number);
  end_abnormally(kFaultHeadline, words);
  ::_exit(1);
}

// A fault that no code catches (an exception leaving a worker thread of a parallel loop, where it
// cannot reach the run's own error handling): the run ends as a fatal error does, in words, never
// with the library's own text, and its unfinished outputs are removed, on the run's own thread.
[[noreturn]] void on_uncaught_fault() {
  // From now on no ending runs on this thread beneath this one.
  const sigset_t endings = ending_signals();
  ::pthread_sigmask(SIG_BLOCK, &endings, nullptr);
  const char* what = " the calculation cannot go on: an internal limit of the program was reached";
  if (const std::exception_ptr fault = std::current_exception()) {
    try {
      std::rethrow_exception(fault);
    } catch (const std::bad_alloc&) {
      what = " not enough memory for the calculation asked";
    } catch (const std::length_error&) {
      what = " not enough memory for the calculation asked";
    } catch (...) {
    }
  }
  if (!on_run_thread() && g_fault_signal != 0) {
    const char* none = nullptr;
    if (g_fault_words.compare_exchange_strong(none, what)) pass_to_run_thread(g_fault_signal);
    // The run's thread ends the process; should it not (its thread stopped for good), this one does.
    sleep_milliseconds(kOtherEndingMilliseconds);
  }
  end_abnormally(kFaultHeadline, what);
  ::_exit(1);
}

// ---- Threads the system lets the process start ------------------------------------------------
// The stack of an OpenMP worker as the runtime reads it: OMP_STACKSIZE, else GOMP_STACKSIZE, a
// number with an optional unit B, K, M or G (K when none); 0 when neither is set or valid (the
// system's default stack then).
std::size_t worker_stack_bytes() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::string_view text(value);
    auto skip_blanks = [&text] {
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0)
        text.remove_prefix(1);
    };
    skip_blanks();
    unsigned long long number = 0;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
      if (number > (~0ULL) / 20) return 0;
      number = number * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0) continue;
    text.remove_prefix(digits);
    skip_blanks();
    int shift = 10;
    if (!text.empty()) {
      switch (std::tolower(static_cast<unsigned char>(text.front()))) {
        case 'b':
          shift = 0;
          break;
        case 'k':
          shift = 10;
          break;
        case 'm':
          shift = 20;
          break;
        case 'g':
          shift = 30;
          break;
        default:
          shift = -1;
      }
      text.remove_prefix(1);
      skip_blanks();
    }
    if (shift < 0 || !text.empty() || number > ((~0ULL) >> shift)) continue;
    return static_cast<std::size_t>(number << shift);
  }
  return 0;
}

// Starts up to `wanted` threads that wait until all are started, then lets them end: the count
// started is what the system allows now.
int probe_threads(int wanted) {
  if (wanted <= 0) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (const std::size_t stack = worker_stack_bytes(); stack > 0)
    pthread_attr_setstacksize(&attributes, stack);
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  } gate;
  auto wait_at_gate = [](void* argument) -> void* {
    Gate& g = *static_cast<Gate*>(argument);
    std::unique_lock<std::mutex> hold(g.mutex);
    g.opened.wait(hold, [&g] { return g.open; });
    return nullptr;
  };
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted));
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, wait_at_gate, &gate) != 0) break;
    started.push_back(thread);
  }
  {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return static_cast<int>(started.size());
}

// ---- Temporary files and the record in the lock file -------------------------------------------
// A temporary file is named ".NAME.qubrex-PID-RANDOM.part": the process that made it, and a random
// part that no one can guess beforehand.
constexpr std::string_view kTemporaryMark = ".qubrex-";
constexpr std::string_view kTemporaryEnd = ".part";
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kRandomLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string random_part() {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> letter(0, kRandomLetters.size() - 1);
  std::string part;
  for (std::size_t i = 0; i < kRandomLength; ++i) part += kRandomLetters[letter(source)];
  return part;
}

// Whether a bare name is that of a temporary file of the process (its number as a text).
bool is_temporary_name(std::string_view name, const std::string& process) {
  if (name.size() < 2 || name[0] != '.' || name.find('/') != std::string_view::npos ||
      !name.ends_with(kTemporaryEnd))
    return false;
  const std::string mark = std::string(kTemporaryMark) + process + "-";
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at < 1) return false;
  const std::string_view random =
      name.substr(at + mark.size(), name.size() - kTemporaryEnd.size() - (at + mark.size()));
  return random.size() == kRandomLength && random.find_first_not_of(kRandomLetters) == std::string_view::npos;
}

// The folder of the lock file, made absolute: the temporary files there are recorded.
std::filesystem::path lock_folder() {
  std::error_code ec;
  return std::filesystem::absolute(g_lock_path, ec).lexically_normal().parent_path();
}

// The process number on the first line, the unfinished temporary files of the lock's folder one a
// line (bare names), then "end": the record is written over the older one whenever the table
// changes, and a record cut short of its "end" by a process killed while writing it is read up to
// where it is whole. A temporary file of another folder is not recorded: a record names only files
// beside the lock, which a later run may remove.
void write_lock_record() {
  const int fd = g_lock_fd;
  if (fd < 0) return;
  std::string record = std::to_string(static_cast<long>(::getpid())) + "\n";
  const std::filesystem::path folder = lock_folder();
  for (const UnfinishedSlot& slot : g_unfinished) {
    if (slot.used == 0) continue;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(slot.temporary, ec).lexically_normal();
    const std::string name = path.filename().string();
    if (!ec && path.parent_path() == folder && name.find('\n') == std::string::npos) record += name + "\n";
  }
  record += "end\n";
  if (::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()) &&
      ::ftruncate(fd, static_cast<off_t>(record.size())) != 0) {
    // A record that cannot be cut still ends at its "end" line.
  }
}

// Reads the record of the lock file open on fd (its process gone) and removes the temporary files
// it lists: only plain files of the lock's folder named as that process's temporary files, reached
// without a link, so that a damaged or planted record never names a user's file.
Leftovers remove_leftovers(int fd, const std::string& lock_path) {
  Leftovers found;
  std::string record;
  char buffer[4096];
  for (ssize_t got; record.size() < (1u << 20) &&
                    (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(record.size()))) > 0;)
    record.append(buffer, static_cast<std::size_t>(got));
  std::istringstream lines(record);
  std::string line;
  if (!std::getline(lines, line) || line.empty() || line.size() > 18 ||
      line.find_first_not_of("0123456789") != std::string::npos)
    return found;
  found.process = std::stol(line);
  if (found.process <= 0) return Leftovers{};
  found.removed.push_back(lock_path);
  std::string folder = std::filesystem::path(lock_path).parent_path().string();
  const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return found;
  const std::string process = std::to_string(found.process);
  while (std::getline(lines, line) && line != "end") {
    if (!is_temporary_name(line, process)) continue;
    struct stat status {};
    if (::fstatat(directory, line.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
      continue;
    if (::unlinkat(directory, line.c_str(), 0) == 0)
      found.removed.push_back((std::filesystem::path(folder) / line).string());
  }
  ::close(directory);
  return found;
}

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

// Set once the handlers are installed: the process is a run, whose children are all commands it
// started or processes it adopted from them, so that it may reap any of them.
bool g_reaps_children = false;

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
// The descriptors open in the process now (those above the standard three among them).
std::vector<int> open_descriptors() {
  std::vector<int> found;
  for (const char* folder : {"/proc/self/fd", "/dev/fd"}) {
    DIR* listing = ::opendir(folder);
    if (listing == nullptr) continue;
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != own) found.push_back(static_cast<int>(fd));
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
  }
  const long most = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
  for (int fd = 0; fd < most; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) found.push_back(fd);
  return found;
}

// The descriptors the process was started with: a command the run starts inherits them as the run
// did (a make's jobserver, a file its caller gave it on purpose). Taken before main.
const std::vector<int> g_started_with = open_descriptors();

// Every other descriptor is the run's own (its report, check file, commands and include files,
// journal, lock, the files its commands read and write): closed on exec, so that a command the run
// starts cannot write into them by number. Streams of the library open their files without
// O_CLOEXEC; the flag is set here, before each command, on whatever the run holds open.
void close_own_descriptors_on_exec() {
  for (const int fd : open_descriptors()) {
    if (fd <= STDERR_FILENO || std::binary_search(g_started_with.begin(), g_started_with.end(), fd)) continue;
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
  if (fd >= 0) ::unlink(name.c_str());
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

std::vector<std::string> g_arguments;
std::string g_program;  // argv[0] made absolute at start-up, for systems without /proc

// statvfs: the blocks left to a user without privileges, times their size.
std::optional<unsigned long long> folder_free_bytes(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
}

class RealPlatform final : public Platform {
 public:
  bool read_line(std::string& line) override {
    line.clear();
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  void write(std::string_view text) override { std::cout << text; }
  void flush() override { std::cout.flush(); }
  bool console_is_terminal() override { return isatty(STDIN_FILENO) != 0; }
  void console_shares_file(const std::string& path) override {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return;
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat console {};
      if (::fstat(fd, &console) != 0 || console.st_dev != target.st_dev || console.st_ino != target.st_ino)
        continue;
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_APPEND);
    }
  }

  void sleep_seconds(int seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  DateTime now() override {
    auto tp = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
  }
  double cpu_seconds() override { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

  std::optional<std::string> getenv(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }
  std::vector<std::string> arguments() override { return g_arguments; }
  std::string executable_path() override {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !link.empty()) return link.string();
    return g_program;
  }

  int run_shell(const std::string& command_line, CtrlC keys) override {
    CommandRun run;
    run.alone = keys == CtrlC::ends_command;
    if (fits_one_argument(command_line))
      return run_command({"/bin/sh", "-c", command_line}, false, command_line, run);
    // Too long for one argument: the shell reads the line from a file of its own, which it closes
    // first, so that the command does not inherit it.
    run.script = nameless_file();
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
  int run_program(const std::vector<std::string>& argv) override {
    std::string shown;
    for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
    return run_command(argv, true, shown, CommandRun{});
  }
  std::string start_failure() override { return g_start_failure; }
  void raise_process_limit() override {
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NPROC, &limit);
  }
  void install_interrupt_handlers() override {
    // A console that is a pipe or a log file gets each line as it is written, as a terminal does, so
    // that progress lines show while a long command runs and a run stopped by a signal keeps what it
    // printed before.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    remember_run_thread();
    g_reaps_children = true;
    g_fault_signal = passing_signal();
    struct sigaction action {};
    action.sa_mask = ending_signals();
    action.sa_flags = 0;
    auto install = [&action](int signal_number, void (*handler)(int)) {
      struct sigaction inherited {};
      if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
      action.sa_handler = handler;
      sigaction(signal_number, &action, nullptr);
    };
    for (const SignalEnding& ending : kInterrupts) install(ending.signal_number, on_interrupt);
    install(SIGXFSZ, on_file_size_limit);
    struct sigaction passed = action;
    passed.sa_flags = SA_SIGINFO;
    passed.sa_sigaction = on_fault_passed;
    sigaction(g_fault_signal, &passed, nullptr);
    std::set_terminate(on_uncaught_fault);
  }
  int startable_threads(int wanted) override { return probe_threads(wanted); }
  std::optional<unsigned long long> free_bytes(const std::string& folder) override {
    return folder_free_bytes(folder);
  }
  std::string os_name() override {
#if defined(__APPLE__)
    return "MACOS";
#elif defined(_WIN32)
    return "WINDOWS";
#else
    return "LINUX";
#endif
  }
};

RealPlatform g_real;
Platform* g_current = &g_real;

}  // namespace

Platform& current() { return *g_current; }

void install(Platform* p) { g_current = p != nullptr ? p : &g_real; }

void set_arguments(int argc, char** argv) {
  g_arguments.clear();
  g_program.clear();
  // A bare program name was found through PATH: its folder is unknown here.
  if (argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos) {
    std::error_code ec;
    g_program = std::filesystem::absolute(argv[0], ec).string();
  }
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i]);
}

void keep_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since every number below it is open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int add_unfinished_output(const std::string& temporary, const std::string& final_name) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.temporary, temporary) || !copy_path(slot.final_name, final_name)) return -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    write_lock_record();
    return i;
  }
  return -1;
}

void remove_unfinished_output(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_unfinished[slot].used = 0;
  write_lock_record();
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void set_interrupt_reports(const std::string& report, const std::string& check) {
  // The handler must never see a half-written path: it reads an empty one meanwhile.
  g_report[0] = '\0';
  g_check[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::string r = report.size() < kPathLength ? report : std::string();
  std::string c = check.size() < kPathLength ? check : std::string();
  // Everything but the first character, then the first: the path is whole once it is not empty.
  if (!r.empty()) std::copy(r.begin() + 1, r.end(), g_report + 1);
  if (!c.empty()) std::copy(c.begin() + 1, c.end(), g_check + 1);
  g_report[std::max<std::size_t>(r.size(), 1)] = '\0';
  g_check[std::max<std::size_t>(c.size(), 1)] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!r.empty()) g_report[0] = r[0];
  if (!c.empty()) g_check[0] = c[0];
}

LockResult take_run_lock(const std::string& path, Leftovers* leftovers, std::string* unsafe_because) {
  release_run_lock();
  if (path.size() >= kPathLength) return LockResult::failed;
  // The run that held the lock may remove its file and another make it again: the lock must be
  // on the file that now has the name. A link at the name is not followed (a lock record written
  // through it would write into the file it leads to), and only a plain file of one name is taken:
  // another name of the same file (a hard link) would be written into too.
  for (int tries = 0; tries < 5; ++tries) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != ELOOP && errno != EISDIR) return LockResult::failed;
      if (unsafe_because != nullptr)
        *unsafe_because = errno == ELOOP ? "it is a symbolic link" : "it is a folder";
      return LockResult::unsafe;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0) {
      ::close(fd);
      return LockResult::failed;
    }
    if (S_ISREG(held.st_mode) && held.st_nlink == 0) {  // removed meanwhile by the run that held it
      ::close(fd);
      continue;
    }
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
      ::close(fd);
      if (unsafe_because != nullptr)
        *unsafe_because = S_ISREG(held.st_mode)    ? "it is a file with another name (a hard link)"
                          : S_ISFIFO(held.st_mode) ? "it is a named pipe, not a file"
                                                   : "it is no plain file";
      return LockResult::unsafe;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? LockResult::held_elsewhere : LockResult::failed;
    }
    if (::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      // A record left in the file is that of a run that could not remove it: it no longer runs,
      // since its lock went with it.
      if (leftovers != nullptr) *leftovers = remove_leftovers(fd, path);
      copy_path(g_lock_path, path);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_lock_fd = fd;
      write_lock_record();
      return LockResult::taken;
    }
    ::close(fd);
  }
  return LockResult::failed;
}

void release_run_lock() {
  const int fd = g_lock_fd;
  if (fd < 0) return;
  g_lock_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::unlink(g_lock_path);
  ::close(fd);
}

void advise_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The advice applies to whole pages: those lying entirely inside the block.
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || data == nullptr) return;
  const auto size = static_cast<std::uintptr_t>(page);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + size - 1) / size * size;
  const std::uintptr_t end = (start + bytes) / size * size;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

std::string open_refusal(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::string();
  // Without waiting: a named pipe that no program writes would hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  return error_words(errno);
}

std::string error_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

std::size_t available_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream words(line.substr(13));
    unsigned long long kilobytes = 0;
    if (words >> kilobytes) return static_cast<std::size_t>(kilobytes) * 1024;
  }
#ifdef _SC_AVPHYS_PAGES
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
#endif
  return 0;
}

std::optional<FileIdentity> standard_input_identity() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

namespace {

// The file just made on fd at path, with a name that opens this very file while fd is open: opened
// again through the descriptor, the name reaches it whatever is put at its path.
TemporaryFile made_file(const std::string& path, int fd, const struct stat& made) {
  TemporaryFile t{
      path,
      path,
      fd,
      {static_cast<unsigned long long>(made.st_dev), static_cast<unsigned long long>(made.st_ino)}};
  for (const char* descriptors : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string through = descriptors + std::to_string(fd);
    struct stat reached {};
    if (::stat(through.c_str(), &reached) == 0 && reached.st_dev == made.st_dev &&
        reached.st_ino == made.st_ino) {
      t.opened = through;
      break;
    }
  }
  return t;
}

}  // namespace

std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file) {
  // A name the system allows: a long output name gives its temporary file a short stem.
  const std::string stem = file.size() > 200 ? std::string("qubrex") : file;
  const std::string process = std::to_string(static_cast<long>(::getpid()));
  for (int tries = 0; tries < 100; ++tries) {
    const std::string bare =
        "." + stem + std::string(kTemporaryMark) + process + "-" + random_part() + std::string(kTemporaryEnd);
    const std::string path = folder.empty() ? bare : (std::filesystem::path(folder) / bare).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    return made_file(path, fd, made);
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<TemporaryFile> create_new_file(const std::string& path) {
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat made {};
      if (::fstat(fd, &made) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
      }
      return made_file(path, fd, made);
    }
    if (errno != EEXIST) return std::nullopt;
    // The entry at the name goes, never what a link leads to; a folder stays.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
      errno = EISDIR;
      return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

bool is_made_file(const std::string& path, const FileIdentity& identity) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<unsigned long long>(status.st_dev) == identity.device &&
         static_cast<unsigned long long>(status.st_ino) == identity.inode;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace platform
