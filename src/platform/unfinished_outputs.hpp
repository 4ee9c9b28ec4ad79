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
#include "platform/folder.hpp"         // for Folder

namespace platform {

// An unfinished output: the temporary file being written (its bare name in `folder`, a descriptor of
// which the slot holds while it is used), and the name it is meant to get. `made` is the file the run made
// there, which alone an abnormal end removes: an entry put at the temporary name since stays. Returns
// the slot to give back when the file is complete or removed (-1: no slot was free, the file is then
// only not cleaned up). The lock record follows the table.
int add_unfinished_output(const Folder& folder, const std::string& temporary, const std::string& final_name,
                          const FileIdentity& made);
// An output written in place into the file `name` (one that is not staged: written through a link,
// or in a folder the run cannot write): an abnormal end gives the file back what it had, on `fd`, a
// descriptor of that file the table keeps and closes when the slot is given back: for an overwrite,
// the start of its older text copied back from `aside` (an unnamed file, kept and closed the same;
// -1 for an append), and its older end, `older_end`. The slot (-1: none was free, the descriptors are
// closed and the file is then only not given back). The lock record lists temporary files only.
int add_in_place(int fd, long long older_end, const std::string& name, int aside);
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

// Writes the whole of the bytes given to fd, at the offset `at` (at its position where `at` is
// negative: a device): 0, or the system's error. Copies `length` bytes of `from` from its start (the
// whole of it where `length` is negative) to the start of `to`, or with `at_end` to its position: 0,
// or the system's error (EIO: `from` ended first). Both safe in a signal handler.
int write_all(int fd, const char* data, std::size_t size, long long at);
int copy_start(int from, int to, long long length, bool at_end = false);

// Milliseconds of a steady clock, and a sleep that lasts its time whatever interrupts it.
long long now_milliseconds();
void sleep_milliseconds(long milliseconds);

// ---- The table of unfinished outputs -----------------------------------------------------------
// Read by the signal handler: plain arrays written before their flag is set.
constexpr int kSlots = 32;
struct UnfinishedSlot {
  volatile std::sig_atomic_t used = 0;
  // The folder of the temporary file (a descriptor of it, which lives as long as the slot's output),
  // and its bare name there; empty for an append in place.
  int folder = -1;
  char temporary[kPathLength] = {};
  char final_name[kPathLength] = {};
  // The temporary file the run made (its device and inode), which alone is removed, and the name
  // beside it it is renamed to to be looked at and removed (empty: none fits the buffer).
  FileIdentity made;
  char aside[kPathLength] = {};
  // An output written in place: the file's descriptor (-1: a temporary file), the start of its older
  // text kept aside (-1: an append) and the end it is cut back to.
  int appended_fd = -1;
  int aside_fd = -1;
  long long older_end = 0;
};
// Ends an unfinished output as a run ends abnormally: its temporary file removed (only while its
// name holds the file made), or the file written in place given back what it had (safe in a signal
// handler). False when the file could not be given back (or removed).
bool undo_unfinished(const UnfinishedSlot& slot);
extern UnfinishedSlot g_unfinished[kSlots];

// ---- The run lock's file and its record ----------------------------------------------------------
// The lock file held (its folder's descriptor, its bare name there and its own descriptor, -1: none),
// set by the run lock once it is taken, and the name of the run's own beside it that its removal
// renames it to.
extern int g_lock_folder;
extern char g_lock_name[kPathLength];
extern char g_lock_aside[kPathLength];
extern volatile std::sig_atomic_t g_lock_fd;
// Keeps the lock's folder and name for the handlers, and chooses the name aside for its removal; false
// when the name does not fit.
bool keep_lock_name(int folder, const std::string& name);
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
