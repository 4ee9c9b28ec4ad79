// The table of unfinished outputs, the lock record written from it, the signals that end a run and
// the clock the endings wait by.
#include "platform/unfinished_outputs.hpp"

#include <fcntl.h>    // for F_DUPFD_CLOEXEC: the folder of a slot's file
#include <pthread.h>  // for pthread_sigmask
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_identity.hpp"  // for identity_of

namespace platform {
namespace detail {

UnfinishedSlot g_unfinished[kSlots];
int g_lock_folder = -1;
char g_lock_name[kPathLength] = {};
char g_lock_aside[kPathLength] = {};
volatile std::sig_atomic_t g_lock_fd = -1;
volatile std::sig_atomic_t g_fault_signal = 0;

bool copy_path(char* to, const std::string& from) {
  if (from.size() >= kPathLength) return false;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = '\0';
  return true;
}

int write_all(int fd, const char* data, std::size_t size, long long at) {
  while (size > 0) {
    const ssize_t put = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    data += put;
    if (at >= 0) at += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int copy_start(int from, int to, long long length, bool at_end) {
  char buffer[65536];
  for (long long at = 0; length < 0 || at < length;) {
    const std::size_t want = length < 0
                                 ? sizeof buffer
                                 : static_cast<std::size_t>(std::min<long long>(sizeof buffer, length - at));
    const ssize_t got = ::pread(from, buffer, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return length < 0 ? 0 : EIO;
    if (const int error = write_all(to, buffer, static_cast<std::size_t>(got), at_end ? -1 : at); error != 0)
      return error;
    at += got;
  }
  return 0;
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

// The record is written over the older one whenever the table changes, and a record cut short of
// its "end" by a process killed while writing it is read up to where it is whole (run_lock.cpp). A
// temporary file of another folder is not recorded: a record names only files beside the lock,
// which a later run may remove.
void write_lock_record() {
  const int fd = g_lock_fd;
  if (fd < 0) return;
  std::string record = std::to_string(static_cast<long>(::getpid())) + "\n";
  const std::optional<FileIdentity> folder = identity_of(g_lock_folder);
  for (const UnfinishedSlot& slot : g_unfinished) {
    if (slot.used == 0 || slot.temporary[0] == '\0' || !folder || identity_of(slot.folder) != folder)
      continue;
    const std::string name = slot.temporary;
    if (name.find('\n') == std::string::npos) record += name + "\n";
  }
  record += "end\n";
  if (::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()) &&
      ::ftruncate(fd, static_cast<off_t>(record.size())) != 0) {
    // A record that cannot be cut still ends at its "end" line.
  }
}

bool keep_lock_name(int folder, const std::string& name) {
  g_lock_name[0] = '\0';
  g_lock_aside[0] = '\0';
  if (!copy_path(g_lock_name, name)) return false;
  copy_path(g_lock_aside, aside_name(name));
  g_lock_folder = folder;
  return true;
}

void remove_own_lock_name(int fd) {
  const std::optional<FileIdentity> held = identity_of(fd);
  if (held && g_lock_folder >= 0) remove_judged(g_lock_folder, g_lock_name, g_lock_aside, *held);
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

int add_unfinished_output(const Folder& folder, const std::string& temporary, const std::string& final_name,
                          const FileIdentity& made) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.temporary, temporary) || !copy_path(slot.final_name, final_name)) return -1;
    slot.folder = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (slot.folder < 0) return -1;
    slot.made = made;
    if (!copy_path(slot.aside, aside_name(temporary))) slot.aside[0] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    write_lock_record();
    return i;
  }
  return -1;
}

int add_in_place(int fd, long long older_end, const std::string& name, int aside) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.final_name, name)) break;
    slot.folder = -1;
    slot.temporary[0] = '\0';
    slot.appended_fd = fd;
    slot.aside_fd = aside;
    slot.older_end = older_end;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  if (fd >= 0) ::close(fd);
  if (aside >= 0) ::close(aside);
  return -1;
}

void remove_unfinished_output(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  UnfinishedSlot& unfinished = g_unfinished[slot];
  const int appended = unfinished.appended_fd, aside = unfinished.aside_fd, folder = unfinished.folder;
  unfinished.used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  unfinished.appended_fd = -1;
  unfinished.aside_fd = -1;
  unfinished.folder = -1;
  if (aside >= 0) ::close(aside);
  if (folder >= 0) ::close(folder);
  if (appended >= 0) {
    ::close(appended);
    return;  // the lock record lists temporary files only
  }
  write_lock_record();
}

bool detail::undo_unfinished(const detail::UnfinishedSlot& slot) {
  if (slot.appended_fd < 0) {
    const int error = remove_judged(slot.folder, slot.temporary, slot.aside, slot.made);
    return error == 0 || error == ESTALE;
  }
  // The start of an overwritten file's older text goes back first.
  if (slot.aside_fd >= 0 && copy_start(slot.aside_fd, slot.appended_fd, -1) != 0) return false;
  // Else the new text stays after the older one, which is whole.
  return ::ftruncate(slot.appended_fd, static_cast<off_t>(slot.older_end)) == 0;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace platform
