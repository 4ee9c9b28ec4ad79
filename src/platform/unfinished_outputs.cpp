// The table of unfinished outputs, the lock record written from it, the signals that end a run and
// the clock the endings wait by.
#include "platform/unfinished_outputs.hpp"

#include <fcntl.h>    // for AT_FDCWD
#include <pthread.h>  // for pthread_sigmask
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/file_identity.hpp"  // for identity_of, entry_identity

namespace platform {
namespace detail {

UnfinishedSlot g_unfinished[kSlots];
char g_lock_path[kPathLength] = {};
char g_lock_aside[kPathLength] = {};
volatile std::sig_atomic_t g_lock_fd = -1;
volatile std::sig_atomic_t g_fault_signal = 0;

bool copy_path(char* to, const std::string& from) {
  if (from.size() >= kPathLength) return false;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = '\0';
  return true;
}

std::string random_part() {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> letter(0, kRandomLetters.size() - 1);
  std::string part;
  for (std::size_t i = 0; i < kRandomLength; ++i) part += kRandomLetters[letter(source)];
  return part;
}

std::string aside_name(const std::string& path) {
  const std::filesystem::path name(path);
  const std::string bare = name.filename().string();
  const std::string stem = bare.size() > 200 ? std::string("qubrex") : bare;
  const std::string process = std::to_string(static_cast<long>(::getpid()));
  return (name.parent_path() /
          ("." + stem + std::string(kTemporaryMark) + process + "-" + random_part() + ".gone"))
      .string();
}

int rename_without_replacing(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat there {};
  if (::lstat(to, &there) == 0) return EEXIST;
  return ::rename(from, to) == 0 ? 0 : errno;
}

int remove_judged(const char* path, const char* aside, const FileIdentity& judged, bool plain_file) {
  // Both looks are of one kind: the judged file, not a folder, and a plain file where one was judged
  // (an entry of another type that took its inode number once it was removed, a link, is not it).
  const auto is_judged = [&judged, plain_file](const struct stat& entry) {
    return identity_of(entry) == judged && !S_ISDIR(entry.st_mode) && (!plain_file || S_ISREG(entry.st_mode));
  };
  struct stat there {};
  if (::lstat(path, &there) != 0 || !is_judged(there)) return ESTALE;
  if (aside[0] == '\0') return ::unlink(path) == 0 ? 0 : errno;
  const int moved = rename_without_replacing(path, aside);
  if (moved != 0) return moved == ENOENT ? ESTALE : moved;
  struct stat looked {};
  if (::lstat(aside, &looked) == 0 && is_judged(looked)) return ::unlink(aside) == 0 ? 0 : errno;
  // Another entry came to the name between its look and the rename: it gets its name back (or stays
  // under the name aside, which no run removes, where a third one took the name meanwhile).
  rename_without_replacing(aside, path);
  return ESTALE;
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

bool keep_lock_name(const std::string& path) {
  g_lock_path[0] = '\0';
  g_lock_aside[0] = '\0';
  if (!copy_path(g_lock_path, path)) return false;
  copy_path(g_lock_aside, aside_name(path));
  return true;
}

void remove_own_lock_name(int fd) {
  const std::optional<FileIdentity> held = identity_of(fd);
  if (held) remove_judged(g_lock_path, g_lock_aside, *held);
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

int add_unfinished_output(const std::string& temporary, const std::string& final_name,
                          const std::optional<FileIdentity>& made) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.temporary, temporary) || !copy_path(slot.final_name, final_name)) return -1;
    slot.made = made ? *made : entry_identity(temporary).value_or(FileIdentity{});
    if (!copy_path(slot.aside, aside_name(temporary))) slot.aside[0] = '\0';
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
  if (slot.appended_fd < 0) {
    const int error = remove_judged(slot.temporary, slot.aside, slot.made);
    return error == 0 || error == ESTALE;
  }
  // Else the new text stays after the older one, which is whole.
  return ::ftruncate(slot.appended_fd, static_cast<off_t>(slot.older_end)) == 0;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace platform
