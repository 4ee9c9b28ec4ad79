// Interrupts and the abnormal end of a run: what an interrupt cleans up, and holding it back.
#pragma once

#include <signal.h>  // for sigset_t

#include <string>

namespace platform {

// What an interrupt cleans up. Read by a signal handler: fixed slots, nothing allocated there.
// An unfinished output: the temporary file being written, and the name it is meant to get.
// Returns the slot to give back when the file is complete or removed (-1: no slot was free, the
// file is then only not cleaned up).
int add_unfinished_output(const std::string& temporary, const std::string& final_name);
void remove_unfinished_output(int slot);
// The report and check file that an interrupt writes its lines to (empty: none), and the
// descriptors the run writes them on (-1: none), which the interrupt writes on while they are still
// open on those files: a file the run made may be one it cannot open again (read-only under its
// umask).
void set_interrupt_reports(const std::string& report, const std::string& check, int report_fd = -1,
                           int check_fd = -1);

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

// The handlers of the real platform (Platform::install_interrupt_handlers).
void install_run_handlers();

}  // namespace platform
