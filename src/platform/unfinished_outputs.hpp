// The run's unfinished outputs and what the signal handlers read with them: the table of the
// outputs still being written, holding the interrupts back while one is completed, the run lock's
// file and the record of those outputs kept in it, the signals that end a run, and a steady clock.
// The interrupts, the run lock, the run's files and the commands share it; a handler reads only
// fixed buffers and flags here, nothing allocated.
#pragma once

#include <signal.h>  // for sigset_t, SIGINT...

#include <csignal>  // for std::sig_atomic_t
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.hpp"  // for FileIdentity

namespace platform {

// An unfinished output: the temporary file being written, and the name it is meant to get. `made` is
// the file the run made there (none: the file the name holds now), which alone an abnormal end
// removes: an entry put at the temporary name since stays. Returns the slot to give back when the
// file is complete or removed (-1: no slot was free, the file is then only not cleaned up). The lock
// record follows the table.
int add_unfinished_output(const std::string& temporary, const std::string& final_name,
                          const std::optional<FileIdentity>& made = std::nullopt);
// An output appended in place to the file `name` (one that is not staged: written through a link,
// or in a folder the run cannot write): an abnormal end cuts the file back to `older_end`, the end
// it had before the output, on `fd`, a descriptor of that file the table keeps and closes when the
// slot is given back. The slot (-1: none was free, the descriptor is closed and the file is then
// only not cut back). The lock record lists temporary files only.
int add_append_in_place(int fd, long long older_end, const std::string& name);
// Gives a slot back (the descriptor of an append in place closed).
void remove_unfinished_output(int slot);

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

// For the platform's own files only.
namespace detail {

// The room of a path the handlers read: a longer one is not kept.
constexpr std::size_t kPathLength = 4096;
// Copies a path into a fixed buffer; false when it does not fit.
bool copy_path(char* to, const std::string& from);

// The names of the run's own files beside another: the mark that follows the name they are made
// for, then the process and a random part that no one can guess beforehand (run_files.cpp).
inline constexpr std::string_view kTemporaryMark = ".qubrex-";
inline constexpr std::size_t kRandomLength = 12;
inline constexpr std::string_view kRandomLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
std::string random_part();
// A name of the run's own beside `path` for an entry renamed aside to be looked at before its
// removal: ".NAME.qubrex-PID-RANDOM.gone" (a short stem for a long name), which no run removes as a
// temporary file. Chosen anew at each call; nothing is made.
std::string aside_name(const std::string& path);

// The removals a signal handler makes, on fixed buffers only (nothing allocated).
// Renames `from` to `to` without replacing what holds `to`: 0 when done, EEXIST (nothing renamed)
// when `to` holds an entry, else the system's error. Where the file system has no such rename, by a
// second name and the removal of the first; where it has no second names either, by a rename once
// `to` is found free.
int rename_without_replacing(const char* from, const char* to);
// Removes the entry at `path` only where it is the file `judged` (a plain file unless `plain_file`
// is false; never a folder): looked at, renamed to `aside` (a name of the run's own beside it,
// chosen beforehand, which holds nothing), looked at there and removed under that name; another
// entry keeps or gets back its name. With no name aside (empty), the entry is removed right after
// its look. 0 when removed; ESTALE when the name held another entry, or none; EEXIST (nothing
// removed) when `aside` holds an entry; else the system's error, nothing removed.
// platform::remove_judged is this road with a name aside chosen at the call.
int remove_judged(const char* path, const char* aside, const FileIdentity& judged, bool plain_file = true);

// Milliseconds of a steady clock, and a sleep that lasts its time whatever interrupts it.
long long now_milliseconds();
void sleep_milliseconds(long milliseconds);

// ---- The table of unfinished outputs -----------------------------------------------------------
// Read by the signal handler: plain arrays written before their flag is set.
constexpr int kSlots = 32;
struct UnfinishedSlot {
  volatile std::sig_atomic_t used = 0;
  char temporary[kPathLength] = {};  // empty for an append in place
  char final_name[kPathLength] = {};
  // The temporary file the run made (its device and inode), which alone is removed, and the name
  // beside it it is renamed to to be looked at and removed (empty: none fits the buffer).
  FileIdentity made;
  char aside[kPathLength] = {};
  // An append in place: the file's descriptor (-1: a temporary file) and the end it is cut back to.
  int appended_fd = -1;
  long long older_end = 0;
};
// Ends an unfinished output as a run ends abnormally: its temporary file removed (only while its
// name holds the file made), or the file appended to in place cut back to its older end (safe in a
// signal handler). False when the file could not be cut back (or removed).
bool undo_unfinished(const UnfinishedSlot& slot);
extern UnfinishedSlot g_unfinished[kSlots];

// ---- The run lock's file and its record ----------------------------------------------------------
// The lock file held (its name and descriptor, -1: none), set by the run lock once it is taken, and
// the name of the run's own beside it that its removal renames it to.
extern char g_lock_path[kPathLength];
extern char g_lock_aside[kPathLength];
extern volatile std::sig_atomic_t g_lock_fd;
// Keeps the lock's name for the handlers, and chooses the name aside for its removal; false when the
// name does not fit.
bool keep_lock_name(const std::string& path);
// Writes the record of the unfinished temporary files into the lock file, when a lock is held: the
// process number on the first line, the temporary files of the lock's folder one a line (bare
// names), then "end".
void write_lock_record();
// Removes the lock's name only when it still holds the file locked on fd (remove_judged, by the name
// aside kept): a user may have removed it and another run made and locked a new one, which stays
// (safe in a signal handler).
void remove_own_lock_name(int fd);

// ---- The signals that end a run -----------------------------------------------------------------
// The interrupts: each ends the run in words (interrupts.cpp).
inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// The signal that passes a fault on to the run's thread (0 until the handlers are installed).
extern volatile std::sig_atomic_t g_fault_signal;
// The signals held back while an output is completed: the interrupts and a fault passed on.
sigset_t interrupt_signals();
// Whether another ending signal waits on this thread (held back while the ending runs).
bool second_ending_waits();
void set_handler(int signal_number, void (*handler)(int));

}  // namespace detail
}  // namespace platform
