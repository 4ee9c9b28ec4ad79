// Interrupts and the abnormal end of a run: the signal handlers, which remove the unfinished outputs
// and leave their block in the report, the check file and the console.
#include "platform/interrupts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>  // for std::size
#include <new>
#include <stdexcept>
#include <string>

#include "platform/commands.hpp"            // for the command the run waits for
#include "platform/file_identity.hpp"       // for FileIdentity
#include "platform/unfinished_outputs.hpp"  // for the table of unfinished outputs, the lock, the clock

namespace platform {
namespace {
using namespace detail;

char g_report[kPathLength] = {};
char g_check[kPathLength] = {};
// The descriptors the run writes the report and the check file on, and the files they were open on
// when given: the ending writes its block on them while they still are (a file the run made may
// be one it cannot open again, read-only under its umask), else through the names, only into those
// same files (opened without following a link, never waiting, and compared with them).
struct ReportDescriptor {
  volatile std::sig_atomic_t fd = -1;
  FileIdentity file;  // none: device and inode 0
};
ReportDescriptor g_report_fd, g_check_fd;

// The descriptor given for a report and the file it is open on; without one, the plain file at the
// report's name now (a link not followed), which alone the ending writes into through that name.
void keep_descriptor(ReportDescriptor& kept, int fd, const std::string& path) {
  kept.fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  kept.file = {};
  struct stat status {};
  if (fd < 0) {
    if (!path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      kept.file = identity_of(status);
    return;
  }
  if (::fstat(fd, &status) != 0) return;
  kept.file = identity_of(status);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  kept.fd = fd;
}

// Whether the descriptor is open on the file given.
bool open_on(int fd, const ReportDescriptor& kept) { return fd >= 0 && holds(fd, kept.file); }

// The descriptor kept, while it is still open on the file it was given for; -1 otherwise.
int kept_descriptor(const ReportDescriptor& kept) {
  const int fd = kept.fd;
  return open_on(fd, kept) ? fd : -1;
}

// The file the descriptor was given for, opened again through its name (the run closed its stream):
// never through a link, never waiting, and only while the name holds that same file; -1 otherwise.
int reopened(const char* path, const ReportDescriptor& kept) {
  if (kept.file == FileIdentity{}) return -1;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0 && !open_on(fd, kept)) {
    ::close(fd);
    return -1;
  }
  return fd;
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
// names are those it removed. What became of each: removed (a temporary file, or the new text of a
// file written in place, given back its older text), or, for a file appended to in place, cut back to
// its older text (or left whole when it could not be cut).
enum class Undone : unsigned char { nothing, removed, cut_back, not_cut_back, not_given_back };
struct Removed {
  Undone slot[kSlots] = {};
};

constexpr const char* kCommandNotEnded =
    " the command it was running did not end within 5 seconds of the signal and was killed (SIGKILL):\n";
constexpr const char* kCommandSecondSignal =
    " a second signal came before the command it was running had ended: it was killed (SIGKILL):\n";

// The block an abnormal end leaves on one stream: its headline, the reason when there is one, the
// command killed, and the unfinished outputs that were removed or cut back.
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
    out.put(command_shown());
    out.put("\n");
  }
  for (int i = 0; i < kSlots; ++i) {
    if (removed.slot[i] == Undone::nothing) continue;
    // An append is no output of its own: the file stays, with the text it had before the run.
    out.put(removed.slot[i] == Undone::removed ? " unfinished output removed, not written: "
            : removed.slot[i] == Undone::cut_back
                ? " unfinished append cut back to the older text, the file kept: "
            : removed.slot[i] == Undone::not_cut_back
                ? " unfinished append could not be cut back to the older text: "
                : " unfinished output written in place could not be given back its older text: ");
    out.put(g_unfinished[i].final_name);
    out.put("\n");
  }
  out.put(" ERROR : STOPPING QUBREX \n");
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
    const bool undone = undo_unfinished(g_unfinished[i]);
    removed.slot[i] = g_unfinished[i].appended_fd < 0 ? Undone::removed
                      : g_unfinished[i].aside_fd >= 0 ? (undone ? Undone::removed : Undone::not_given_back)
                      : undone                        ? Undone::cut_back
                                                      : Undone::not_cut_back;
  }
  const long long deadline = now_milliseconds() + kStreamMilliseconds;
  const struct {
    const char* path;
    const ReportDescriptor& kept;
  } reports[] = {{g_report, g_report_fd}, {g_check, g_check_fd}};
  for (const auto& file : reports) {
    if (file.path[0] == '\0') continue;
    const int kept = kept_descriptor(file.kept);
    // Never opened for long: a report that is a named pipe without reader is left out.
    const int fd = kept >= 0 ? kept : reopened(file.path, file.kept);
    if (fd < 0) continue;
    if (kept >= 0) ::lseek(fd, 0, SEEK_END);
    EndingStream report{fd, deadline};
    ending_lines(report, removed, headline, reason, reason_more, command);
    if (kept < 0) ::close(fd);
  }
  EndingStream console{STDOUT_FILENO, deadline};
  ending_lines(console, removed, headline, reason, reason_more, command);
  if (g_lock_fd >= 0) {
    remove_own_lock_name(g_lock_fd);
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
constexpr SignalEnding kInterrupts[] = {
    {SIGINT, "\n ### RUN INTERRUPTED BY SIGINT ###\n", nullptr},
    {SIGTERM, "\n ### RUN INTERRUPTED BY SIGTERM ###\n", nullptr},
    {SIGHUP, "\n ### RUN INTERRUPTED BY SIGHUP ###\n",
     " the terminal of the run was closed, or its connection lost"},
    {SIGQUIT, "\n ### RUN INTERRUPTED BY SIGQUIT ###\n", nullptr},
    {SIGPIPE, "\n ### RUN INTERRUPTED BY SIGPIPE ###\n",
     " the console output was closed: the program reading it stopped before the run ended"},
};
// Every interrupt held back while an output is completed has its words here, in the same order.
constexpr bool every_interrupt_has_words() {
  if (std::size(kInterrupts) != std::size(kInterruptSignals)) return false;
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i)
    if (kInterrupts[i].signal_number != kInterruptSignals[i]) return false;
  return true;
}
static_assert(every_interrupt_has_words());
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
  sigset_t set = interrupt_signals();
  sigaddset(&set, SIGXFSZ);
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
  if ((signal_number == SIGINT || signal_number == SIGQUIT) && pass_to_command_alone(signal_number)) {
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
bool at_limit(int folder, const char* name, rlim_t limit) {
  struct stat status {};
  return name[0] != '\0' && ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) && static_cast<rlim_t>(status.st_size) >= limit;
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
      if (file == nullptr && slot.used != 0 &&
          (slot.appended_fd >= 0 ? at_limit(slot.appended_fd, limit.rlim_cur)
                                 : at_limit(slot.folder, slot.temporary, limit.rlim_cur)))
        file = slot.final_name;
    if (file == nullptr && at_limit(AT_FDCWD, g_report, limit.rlim_cur)) file = g_report;
    if (file == nullptr && at_limit(AT_FDCWD, g_check, limit.rlim_cur)) file = g_check;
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

}  // namespace

WorkersLeaveInterrupts::WorkersLeaveInterrupts() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kInterruptSignals)
    if (signal_number != SIGPIPE) sigaddset(&held, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

WorkersLeaveInterrupts::~WorkersLeaveInterrupts() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void set_interrupt_reports(const std::string& report, const std::string& check, int report_fd, int check_fd) {
  keep_descriptor(g_report_fd, report_fd, report);
  keep_descriptor(g_check_fd, check_fd, check);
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

void install_run_handlers() {
  // A console that is a pipe or a log file gets each line as it is written, as a terminal does, so
  // that progress lines show while a long command runs and a run stopped by a signal keeps what it
  // printed before.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  remember_run_thread();
  reap_children_between_commands();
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

}  // namespace platform
