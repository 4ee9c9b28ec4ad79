// Interrupts and the abnormal end of a run: the handlers, and the reports they write in.
#pragma once

#include <signal.h>  // for sigset_t

#include <string>

namespace platform {

// The report and check file that an interrupt writes its lines to (empty: none), and the
// descriptors the run writes them on (-1: none), which the interrupt writes on while they are still
// open on those files: a file the run made may be one it cannot open again (read-only under its
// umask). Once they are closed (or without them), the interrupt opens the names again, only to
// write into the same files (the files of the descriptors, else the plain files at the names now):
// never through a link, never into another file put there since.
void set_interrupt_reports(const std::string& report, const std::string& check, int report_fd = -1,
                           int check_fd = -1);

// The handlers of the real platform (Platform::install_interrupt_handlers): what an interrupt or a
// fault does to the run's unfinished outputs (unfinished_outputs.hpp) and how the run then ends.
void install_run_handlers();

// Holds the interrupts sent to the whole process (SIGINT, SIGTERM, SIGHUP, SIGQUIT) back on this
// thread for its lifetime; every thread started meanwhile (the OpenMP workers) keeps them held for
// good. The system then gives such an interrupt to the run's own thread alone, which handles it
// before it goes on: a run stopped (SIGSTOP, Ctrl-Z) and then sent one while it writes an output
// ends before that output is completed, whereas a worker that took it first would pass it on too
// late, the output already completed under its name. A thread's own SIGPIPE stays its own.
class WorkersLeaveInterrupts {
 public:
  WorkersLeaveInterrupts();
  ~WorkersLeaveInterrupts();
  WorkersLeaveInterrupts(const WorkersLeaveInterrupts&) = delete;
  WorkersLeaveInterrupts& operator=(const WorkersLeaveInterrupts&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
