// What the platform's own files share: the fixed tables that the signal handlers read, and the
// command the run waits for. Not for the program: it goes through the other headers.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

// ---- What an interrupt cleans up (interrupts.cpp) -----------------------------------------------
// Read by the signal handler: plain arrays written before their flag is set.
constexpr int kSlots = 32;
constexpr std::size_t kPathLength = 4096;
struct UnfinishedSlot {
  volatile std::sig_atomic_t used = 0;
  char temporary[kPathLength] = {};
  char final_name[kPathLength] = {};
};
extern UnfinishedSlot g_unfinished[kSlots];
// Copies a path into a fixed buffer; false when it does not fit.
bool copy_path(char* to, const std::string& from);

// Milliseconds of a steady clock, and a sleep that lasts its time whatever interrupts it.
long long now_milliseconds();
void sleep_milliseconds(long milliseconds);

// The signal that passes a fault on to the run's thread (set with the handlers).
extern volatile std::sig_atomic_t g_fault_signal;
// Whether another ending signal waits on this thread (held back while the ending runs).
bool second_ending_waits();
void set_handler(int signal_number, void (*handler)(int));
// The signals held back while an output is completed: the interrupts and a fault passed on.
sigset_t interrupt_signals();

// ---- The run lock (run_lock.cpp) -----------------------------------------------------------------
extern char g_lock_path[kPathLength];
extern volatile std::sig_atomic_t g_lock_fd;
// Writes the record of the unfinished temporary files into the lock file, when a lock is held.
void write_lock_record();
// Removes the lock's name only when it still holds the file locked on fd: a user may have removed
// it and another run made and locked a new one, which stays (safe in a signal handler).
void remove_own_lock_name(int fd);

// ---- The run's own files (run_files.cpp) ---------------------------------------------------------
// Whether a bare name is that of a temporary file of the process (its number as a text).
bool is_temporary_name(std::string_view name, const std::string& process);

// ---- The command the run waits for (commands.cpp) ------------------------------------------------
// A command of the run (SYST, LS, DIR, the viewer) runs in a process group of its own, led by the
// process started, so that an ending of the run can signal all that the command started and wait
// for it. Written by run_command before the interrupts may come, read by the ending.
extern volatile std::sig_atomic_t g_command;           // the command's process (and group), 0: none
extern volatile std::sig_atomic_t g_command_terminal;  // the terminal handed to it, -1: none
extern volatile std::sig_atomic_t g_command_alone;     // 1: SIGINT and SIGQUIT end the command alone
extern char g_command_line[kPathLength];               // the command, as the ending names it
// Set once the handlers are installed: the process is a run, whose children are all commands it
// started or processes it adopted from them, so that it may reap any of them.
extern bool g_reaps_children;

// What became of the command the run was waiting for when the run ended.
enum class CommandEnd { none, ended, killed_after_waiting, killed_on_second_signal };
// Passes the ending's signal on to the command and waits until all of it has ended (commands.cpp).
CommandEnd end_command(int signal_number);
// Sends a signal to the whole command (its process group), and SIGCONT, so that a command stopped
// (Ctrl-Z) takes it too.
void signal_command(pid_t command, int signal_number);
// The signal a person's Ctrl-C (or Ctrl-\) sent to the run passes on to the command alone, the run
// going on: sent to the command now, and again to what is left of it once its shell has ended
// (run_command), as the ending of a run does. g_command_passed keeps it (0: none).
extern volatile std::sig_atomic_t g_command_passed;
void pass_to_command_alone(int signal_number);
// Gives the terminal's foreground to a process group.
void give_terminal(int terminal, pid_t group);

}  // namespace platform::detail
