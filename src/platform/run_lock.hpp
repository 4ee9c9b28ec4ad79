// The lock of a run on its working directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.hpp"  // for FileIdentity
#include "platform/folder.hpp"         // for Folder

namespace platform {

// The lock of a run on its working directory, held from the start-up to the end of the run, so that
// a second run in the same directory is refused instead of silently deleting the first one's check
// file. The lock ends with the process whatever the way it ends.
//
// The lock is a `flock` on a descriptor of the working folder itself: no entry anyone puts at a
// name in the folder can switch it off, and a copy of the folder (`cp -al`) is another folder. A
// run also locks the lock file beside the check file, as earlier versions did (they lock that file
// only), so that an earlier version's run and this one still exclude each other, and keeps there,
// as a record, the process number and the temporary files of the outputs still unfinished that lie
// in its folder (the table of unfinished_outputs.hpp), by their bare names, so that a run killed
// outright (SIGKILL, a crash) leaves a list of what it left behind. A folder the run may not read
// (mode 0300), or one whose file system refuses the folder's lock or its mark (below), is locked by
// the lock file alone, as before (`LockHeld::folder_refused`); so is a folder another program locks
// (`LockHeld::folder_by_other`).
//
// The lock file is opened without following a link, and taken only when it is a plain file that
// holds a run's lock record or nothing (a file of two names only a record in full, never the one
// short line of an earlier version's lock file): `unsafe` when the name is a link or any other
// entry, which is left as it is (a record written there would write into the file it leads to), or
// a file of other data (an input of the run under the lock's name, another user's file), which is
// neither written nor removed. The run, locked on its folder, then keeps no record
// (`LockHeld::record`).
//
// The file lock holds for every user of the folder and under any umask: a `flock` on the file at the
// lock's name, which a descriptor open for reading takes as well as one open for writing. The file
// is given the mode 0644 whatever the umask, so that its owner writes the record and every user of
// the folder reads it. A free lock file the run may not write into (another user's, one a
// restrictive umask made read-only, a file of two names, whose other name keeps what it holds) is
// made anew: its name is removed while the run holds its lock, and the run then makes and locks a
// file of its own at the name, like any other run; a name the folder keeps from the run (another
// user's, the sticky bit) is locked as it is, and holds no record. The lock is always the one on the
// file that has the name, checked after each `flock`: a name is removed or replaced only by the run
// that holds its file's lock, so two runs never hold the locks of two files that each had the name.
// A lock file the run can neither write nor read (another user's, mode 0600) may be a running run's
// lock: `unjudged`, and the run is refused rather than run beside it; so is a free one the run may
// not write on a file system that locks a file only through a descriptor open for writing (NFS),
// where a shared lock still tells a held one. A file of the run's own user that it may neither
// write nor read (mode 0000) is refused the same, as `own_unreadable`, so that the words say whose
// file it is.
//
// A run marks what it holds (a shared record lock of its open file, which no flock meets): its
// folder's descriptor, and, holding its folder, its lock file. A folder another run holds refuses
// the run (`held_elsewhere`); a folder another program locks (no mark: `flock . qubrex job.inp`, a
// user serialising jobs) leaves the run locked by its lock file alone, as earlier versions were
// locked, and refuses it only where it cannot take that file either (`folder_held_by_other`). A lock
// file held refuses the run, whatever else is odd about it: a run's lock file given a second name
// while the run works (a hard link, a backup made with `cp -al`) still refuses the next run in its
// folder. A lock file of two names held by a marked run while this run holds its own folder is
// shared with a run of another folder (`shared_elsewhere`: a copy of the folder made with `cp -al`
// while that run worked); held by a run without the mark (an earlier version's, one in a folder it
// may not read), its holder may work in this folder as well as in the other (`held_shared`).
enum class LockResult {
  taken,
  held_elsewhere,
  shared_elsewhere,
  held_shared,
  folder_held_by_other,
  failed,
  unsafe,
  unjudged,
  own_unreadable
};
// How a run whose lock file is not refused holds its lock.
struct LockHeld {
  bool folder = false;           // the working folder itself is locked
  bool folder_by_other = false;  // else another program holds the folder's lock
  // The lock file's lock is held for this run by the program that started it (flock qubrex.check.lock
  // qubrex job.inp), through a descriptor it handed the run or in its own process: the run works under
  // it, and neither writes into the file nor removes it.
  bool by_starter = false;
  std::string folder_refused;  // else why it cannot be, in the system's words
  // The lock file holds the run's record of its unfinished temporary files; without it, a run killed
  // outright leaves them unlisted, for no later run to name or remove.
  bool record = false;
};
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
// permission denied"), or why no lock file could be made (`failed`: the folder refused it). With
// `held`, how the run holds the lock when it is not refused. A lock file that is an input of the run
// (`file_is_input`) is never taken, written or removed: the run locks its folder, and is refused
// only when another run holds the file (`unsafe` otherwise, the caller saying why; in a folder
// another program locks, `folder_held_by_other`). Every result but `taken`, `unsafe` and `failed`
// refuses the run, and leaves nothing locked.
LockResult take_run_lock(const std::string& path, Leftovers* leftovers = nullptr,
                         std::string* unsafe_because = nullptr, LockHeld* held = nullptr,
                         bool file_is_input = false);
// Releases the lock and removes its file, when the name still holds the file this run locked (a
// user may have removed it, and another run made and locked a new one, which stays); nothing when
// no lock is held.
void release_run_lock();
// The lock file the run holds, by the descriptor it holds it on; none when it holds none.
std::optional<FileIdentity> run_lock_file();
// The folder `path` held open: the one the run locks, named through the lock's own descriptor, where
// `path` names it as the lock was taken; else opened now.
Folder folder_named(const std::string& path);

}  // namespace platform
