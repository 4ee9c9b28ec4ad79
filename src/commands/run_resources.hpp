// What the start-up tells of the system's resources: a lock another run holds, what an earlier run
// left and this one removed, and the worker threads the system lets this run start.
//
// Usual usage, once the report and the check file are open and before any parallel loop:
//   tell_leftovers(leftovers);  // found when the run lock was taken
//   tell_lock_held(lock, lock_name, why, held);
//   fit_worker_threads();
#pragma once

#include <string>

#include "platform/run_lock.hpp"  // for LockResult, LockHeld, Leftovers

namespace shell {

// Ends the run when another run holds the lock `lock` of the working directory `workdir`, or may
// hold it (a lock file the run can neither write nor read: `why` the system's words; a lock file of
// two names held by a run that locks no directory, which may work here), when a run of another
// directory holds its lock file through another name, or when another program locks the directory
// and the lock file cannot be taken (`why`); nothing for any other outcome.
void refuse_when_locked(platform::LockResult lock, const std::string& lock_name, const std::string& why,
                        const std::string& workdir);
// Names on the console, in the report and in the check file the files removed for an earlier run
// that was killed before it could remove them (nothing when there were none).
void tell_leftovers(const platform::Leftovers& leftovers);
// Says how the run holds its lock where that is not in full (nothing otherwise): a lock file that
// could not be taken safely (its name a link or no plain file, left as it is: `why`), with or without
// the lock of the folder; a folder that could not be locked, or that another program locks; and a
// lock file that holds no record of the run's unfinished outputs, which a run killed outright then
// leaves unlisted.
void tell_lock_held(platform::LockResult lock, const std::string& lock_name, const std::string& why,
                    const platform::LockHeld& held);

// Lowers the number of threads the parallel loops use to what the system lets the process start
// (a limit on memory or on processes), saying so, and starts them now, before the run's grids take
// the memory their stacks need, holding the interrupts back (platform::WorkersLeaveInterrupts). The
// results are the same at any number of threads.
void fit_worker_threads();

}  // namespace shell
