// What the start-up tells of the system's resources: a lock another run holds, what an earlier run
// left and this one removed, and the worker threads the system lets this run start.
//
// Usual usage, once the report and the check file are open and before any parallel loop:
//   tell_leftovers(leftovers);  // found when the run lock was taken
//   fit_worker_threads();
#pragma once

#include <string>

#include "platform/run_lock.hpp"  // for LockResult, Leftovers

namespace shell {

// Ends the run when another run holds the lock `lock` of the working directory `workdir`, or may
// hold it (a lock file the run can neither write nor read: `why` the system's words); nothing for
// any other outcome.
void refuse_when_locked(platform::LockResult lock, const std::string& lock_name, const std::string& why,
                        const std::string& workdir);
// Names on the console, in the report and in the check file the files removed for an earlier run
// that was killed before it could remove them (nothing when there were none).
void tell_leftovers(const platform::Leftovers& leftovers);
// Says that the run lock could not be taken safely (its name is a link or no plain file, left as it
// is: why) and that the run goes on without it.
void tell_unsafe_lock(const std::string& lock, const std::string& why);

// Lowers the number of threads the parallel loops use to what the system lets the process start
// (a limit on memory or on processes), saying so, and starts them now, before the run's grids take
// the memory their stacks need, holding the interrupts back (platform::WorkersLeaveInterrupts). The
// results are the same at any number of threads.
void fit_worker_threads();

}  // namespace shell
