// The lock of a run on its working directory.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The lock of a run on its working directory: a lock file beside the check file, held from the
// start-up to the end of the run, so that a second run in the same directory is refused instead
// of silently deleting the first one's check file. The lock ends with the process whatever the
// way it ends. The file records the process number and the temporary files of the outputs still
// unfinished that lie in its folder (the table above), by their bare names, so that a run killed
// outright (SIGKILL, a crash) leaves a list of what it left behind. The lock file is opened without
// following a link, and taken only when it is a plain file of one name that holds a run's lock
// record or nothing: `unsafe` when the name is a link or any other file, which is left as it is (a
// lock written there would write into the file it leads to), or a file of other data (an input of
// the run under the lock's name, another user's file), which is neither written nor removed.
//
// The lock holds for every user of the folder and under any umask. It is a `flock` on the file at
// the lock's name, which a descriptor open for reading takes as well as one open for writing: a
// run that may not write the lock file (another user's in a group folder, one a restrictive umask
// made read-only) still finds it held (`held_elsewhere`), or judges it free. The file is given the
// mode 0644 whatever the umask, so that its owner writes the record and every user of the folder
// reads it. A lock file the run may read but not write, found free, is made anew: its name is
// removed while the run holds its lock, and the run then makes and locks a file of its own at the
// name, like any other run. The lock is always the one on the file that has the name, checked
// after each `flock`: a name is removed or replaced only by the run that holds its file's lock, so
// two runs never hold the locks of two files that each had the name. A lock file the run can
// neither write nor read (another user's, mode 0600) may be a running run's lock: `unjudged`, and
// the run is refused rather than run beside it; so is a free one the run may not write on a file
// system that locks a file only through a descriptor open for writing (NFS), where a shared lock
// still tells a held one. A file of the run's own user that it may neither write nor read (mode
// 0000) is refused the same, as `own_unreadable`, so that the words say whose file it is.
//
// A file that is held is another run's lock whatever else is odd about it: a run's lock file given a
// second name while the run works (a hard link, a backup made with `cp -al`) still refuses the next
// run (`held_elsewhere`). Only a free file is judged `unsafe` and passed over.
enum class LockResult { taken, held_elsewhere, failed, unsafe, unjudged, own_unreadable };
// What a run killed outright left: found when the lock is taken, since a lock file that can be
// locked with a record in it belongs to a process that no longer runs.
struct Leftovers {
  long process = 0;                  // its process number (0: no leftover found)
  std::vector<std::string> removed;  // the lock file taken over, then the temporary files removed
  // What it left that this run may not remove (another user's files, which a folder with the sticky
  // bit keeps): the lock file, locked as it is, then the temporary files, which stay; and the
  // system's refusal.
  std::vector<std::string> kept;
  int kept_error = 0;
};
// Takes the lock; with `leftovers`, the unfinished temporary files recorded by a process that no
// longer runs are removed and named there (never a file of a running process: its lock holds, a
// process that still runs without it keeps its files, and only files of the lock's own folder named
// as that process's temporary files are removed, never through a link). With `unsafe_because`, why
// a lock name that is not a plain file cannot be taken ("it is a symbolic link"), why a lock file
// the system lets the run neither write nor read is `unjudged` ("the system refused to open it:
// permission denied"), or why no lock file could be made (`failed`: the folder refused it).
LockResult take_run_lock(const std::string& path, Leftovers* leftovers = nullptr,
                         std::string* unsafe_because = nullptr);
// Whether a plain file at the lock's name (never reached through a link) is held by another run,
// asked without taking it: a lock file the run leaves as it is (an input of the run under its name)
// still refuses the run while another run holds it.
bool run_lock_held(const std::string& path);
// Releases the lock and removes its file, when the name still holds the file this run locked (a
// user may have removed it, and another run made and locked a new one, which stays); nothing when
// no lock is held.
void release_run_lock();

}  // namespace platform
