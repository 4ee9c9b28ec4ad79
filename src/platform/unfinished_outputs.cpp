// The table of unfinished outputs, the lock record written from it, the signals that end a run and
// the clock the endings wait by.
#include "platform/unfinished_outputs.hpp"

#include <pthread.h>  // for pthread_sigmask
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_identity.hpp"  // for identity_of, holds

namespace platform {
namespace detail {

UnfinishedSlot g_unfinished[kSlots];
char g_lock_path[kPathLength] = {};
volatile std::sig_atomic_t g_lock_fd = -1;
volatile std::sig_atomic_t g_fault_signal = 0;

bool copy_path(char* to, const std::string& from) {
  if (from.size() >= kPathLength) return false;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = '\0';
  return true;
}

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

// ---- The lock record ------------------------------------------------------------------------------

namespace {

// The folder of the lock file, made absolute: the temporary files there are recorded.
std::filesystem::path lock_folder() {
  std::error_code ec;
  return std::filesystem::absolute(g_lock_path, ec).lexically_normal().parent_path();
}

}  // namespace

// The record is written over the older one whenever the table changes, and a record cut short of
// its "end" by a process killed while writing it is read up to where it is whole (run_lock.cpp). A
// temporary file of another folder is not recorded: a record names only files beside the lock,
// which a later run may remove.
void write_lock_record() {
  const int fd = g_lock_fd;
  if (fd < 0) return;
  std::string record = std::to_string(static_cast<long>(::getpid())) + "\n";
  const std::filesystem::path folder = lock_folder();
  for (const UnfinishedSlot& slot : g_unfinished) {
    if (slot.used == 0 || slot.temporary[0] == '\0') continue;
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

void remove_own_lock_name(int fd) {
  struct stat named {};
  if (::lstat(g_lock_path, &named) == 0 && holds(fd, identity_of(named))) ::unlink(g_lock_path);
}

// ---- The signals that end a run ----------------------------------------------------------------

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kInterruptSignals) sigaddset(&set, signal_number);
  if (g_fault_signal != 0) sigaddset(&set, g_fault_signal);
  return set;
}

bool second_ending_waits() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (const int signal_number : kInterruptSignals)
    if (sigismember(&pending, signal_number) == 1) return true;
  return g_fault_signal != 0 && sigismember(&pending, g_fault_signal) == 1;
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace detail

using namespace detail;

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

int add_append_in_place(int fd, long long older_end, const std::string& name) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.final_name, name)) break;
    slot.temporary[0] = '\0';
    slot.appended_fd = fd;
    slot.older_end = older_end;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

void remove_unfinished_output(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  UnfinishedSlot& unfinished = g_unfinished[slot];
  const int appended = unfinished.appended_fd;
  unfinished.used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  unfinished.appended_fd = -1;
  if (appended >= 0) {
    ::close(appended);
    return;  // the lock record lists temporary files only
  }
  write_lock_record();
}

bool detail::undo_unfinished(const detail::UnfinishedSlot& slot) {
  if (slot.appended_fd < 0) return ::unlink(slot.temporary) == 0 || errno == ENOENT;
  // Else the new text stays after the older one, which is whole.
  return ::ftruncate(slot.appended_fd, static_cast<off_t>(slot.older_end)) == 0;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace platform
