// Interrupts and the abnormal end of a run: the handlers, and the reports they write in.
#pragma once

#include <string>

namespace platform {

// The report and check file that an interrupt writes its lines to (empty: none), and the
// descriptors the run writes them on (-1: none), which the interrupt writes on while they are still
// open on those files: a file the run made may be one it cannot open again (read-only under its
// umask).
void set_interrupt_reports(const std::string& report, const std::string& check, int report_fd = -1,
                           int check_fd = -1);

// The handlers of the real platform (Platform::install_interrupt_handlers): what an interrupt or a
// fault does to the run's unfinished outputs (unfinished_outputs.hpp) and how the run then ends.
void install_run_handlers();

}  // namespace platform
