// What the start-up tells of the system's resources: a lock held, leftovers of an earlier run, threads.
#include "commands/run_resources.hpp"

#include <omp.h>

#include <algorithm>
#include <string>

#include "platform/interrupts.hpp"  // for WorkersLeaveInterrupts
#include "platform/platform.hpp"    // for startable_threads
#include "platform/run_files.hpp"   // for error_words
#include "shell/errors.hpp"         // for errorw
#include "shell/shell_text.hpp"     // for cat
#include "shell/writers.hpp"        // for write_line

namespace shell {

using filemodule::Stream;
using text::cat;

namespace {

void tell(std::string_view line) {
  for (Stream s : {Stream::console, Stream::report, Stream::check}) filemodule::write_line(s, line);
}

}  // namespace

void refuse_when_locked(platform::LockResult lock, const std::string& lock_name, const std::string& why,
                        const std::string& workdir) {
  if (lock == platform::LockResult::held_elsewhere)
    errorw(0, cat({"another qubrex run is working in the directory: ", workdir.empty() ? "." : workdir}),
           " its check file qubrex.check would be lost: wait for that run to end",
           cat({" or run this one from another directory (lock file: ", lock_name, ")"}));
  // Held through another of its names by a run that locks its own directory, while this directory is
  // free: a copy of that run's directory made of hard links shares its lock file, which the copy's
  // runs may not take or remove as theirs.
  if (lock == platform::LockResult::shared_elsewhere)
    errorw(
        0,
        cat({"the lock file of this directory is shared with a qubrex run working elsewhere: ", lock_name}),
        " it is another name of that run's lock file (a copy of its directory made with cp -al, or a hard "
        "link)",
        " remove this directory's qubrex.check.lock (that run keeps its own) and run again");
  // Held by a run that locks no directory (an earlier version's, one in a directory it may not
  // read): it may work here as well as where the file's other name lies, and its lock file stays.
  if (lock == platform::LockResult::held_shared)
    errorw(
        0, cat({"another qubrex run holds the lock file of this directory: ", lock_name}),
        " the file has another name too (a copy of a directory made with cp -al, or a hard link): that run "
        "may be working in this directory, whose check file qubrex.check would be lost",
        " wait for that run to end, or run this one from another directory");
  // A directory another program locks (flock . qubrex job.inp), where the lock file cannot be taken:
  // the run would have no lock at all.
  if (lock == platform::LockResult::folder_held_by_other)
    errorw(
        0,
        cat({"the directory is locked by another program (no qubrex run) and the run lock cannot be taken: ",
             lock_name}),
        cat({" ", why}),
        " this run would work without a lock: move that entry away, or run once the directory's lock is "
        "free");
  // A lock file the run can neither take nor judge may be the lock of another user's run.
  if (lock == platform::LockResult::unjudged)
    errorw(0, cat({"the run lock cannot be taken: ", lock_name}),
           cat({" ", why, "; it may be the lock of another user's run"}),
           " when no qubrex run is working in the directory, have that file removed, and run again");
  // The user's own file there, which the user may not read, is said to be so.
  if (lock == platform::LockResult::own_unreadable)
    errorw(0, cat({"the run lock cannot be taken: ", lock_name}),
           cat({" ", why, "; it is your own file, which you may not read"}),
           " when no qubrex run is working in the directory, move that file away, and run again");
}

void tell_leftovers(const platform::Leftovers& leftovers) {
  if (leftovers.process <= 0 || (leftovers.removed.empty() && leftovers.kept.empty())) return;
  const std::string earlier = cat({" an earlier run here (process ", std::to_string(leftovers.process),
                                   ") was stopped before it could clean up;"});
  if (!leftovers.removed.empty()) {
    tell(cat({earlier, " removed what it left:"}));
    for (const std::string& name : leftovers.removed) tell(cat({"    ", name}));
  }
  if (leftovers.kept.empty()) return;
  // Another user's files, which the folder keeps: said as they are, none of them claimed removed.
  tell(cat({leftovers.removed.empty() ? earlier : std::string(),
            " what it left that the folder keeps from this run stays (",
            platform::error_words(leftovers.kept_error), "):"}));
  for (const std::string& name : leftovers.kept) tell(cat({"    ", name}));
}

void tell_lock_held(platform::LockResult lock, const std::string& lock_name, const std::string& why,
                    const platform::LockHeld& held) {
  const auto tell_unlisted = [] {
    tell("     this run keeps no list of its unfinished outputs: killed outright, it would leave their");
    tell("     temporary files (.NAME.qubrex-PID-RANDOM.part) for no later run to name or remove");
  };
  if (lock == platform::LockResult::unsafe || (lock == platform::LockResult::failed && !why.empty())) {
    tell(cat({" ### WARNING: the run lock ", lock_name, " cannot be taken safely: ", why, ";"}));
    if (held.folder) {
      tell("     it is left as it is, and the run locks its folder alone: a second run there is refused;");
      tell_unlisted();
      return;
    }
    tell(cat(
        {"     it is left as it is, and the folder cannot be locked either (", held.folder_refused, "):"}));
    tell("     this run goes on without a lock: a second run started in this folder meanwhile is not");
    tell("     refused, and would replace this run's check file");
    return;
  }
  if (lock != platform::LockResult::taken) return;
  if (held.by_starter) {
    tell(cat({" the run lock ", lock_name, " is held for this run by the program that started it:"}));
    tell("     the run works under that lock, and leaves the file as it is");
    return;
  }
  if (held.folder_by_other)
    tell(cat({" the folder of this run is locked by another program (no qubrex run): the run is locked by ",
              lock_name, " alone"}));
  else if (!held.folder)
    tell(cat({" the folder of this run cannot be locked (", held.folder_refused, "): the run is locked by ",
              lock_name, " alone"}));
  if (!held.record) {
    // Another user's lock file that the folder keeps, locked as it is.
    tell(cat({" the run lock ", lock_name, " is another user's file that the folder keeps from this run:"}));
    tell_unlisted();
  }
}

void fit_worker_threads() {
  // The threads started here leave the interrupts to the run's own thread.
  const platform::WorkersLeaveInterrupts workers_leave_interrupts;
  const int wanted = omp_get_max_threads();
  if (wanted > 1) {
    // Besides its own thread the run needs wanted - 1 workers; when the system refuses some, one
    // stack's room is left for what the runtime itself allocates with its threads.
    const int workers = platform::current().startable_threads(wanted - 1);
    if (workers < wanted - 1) {
      const int threads = std::max(1, workers);
      omp_set_num_threads(threads);
      tell(cat({" the system lets this run start ", std::to_string(threads), " threads of the ",
                std::to_string(wanted), " asked (a limit on memory or on processes):"}));
      tell(" the calculations run on fewer threads, with the same results");
    }
  }
  // The threads are started now, while the memory for their stacks is free: the runtime keeps
  // them for every later parallel loop.
#pragma omp parallel
  { [[maybe_unused]] volatile int started = omp_get_thread_num(); }
}

}  // namespace shell
