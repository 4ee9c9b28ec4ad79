// A folder held open, and what the names in it hold: a name is looked at and acted on (opened, made,
// renamed, removed) only relative to the folder's descriptor, so that the folder judged is the folder
// acted on, whatever is put at the folder's own path meanwhile.
//
// Usual usage:
//   const platform::Folder folder = platform::Folder::of_file("/w/map.cube");  // "/w", held open
//   const platform::Look at = platform::look_at(folder, "map.cube");           // one look
//   const int fd = platform::open_at(folder, "map.cube", O_RDONLY | O_NOFOLLOW);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_identity.hpp"  // for FileIdentity

namespace platform {

// An entry as a look saw it: its type and permission bits (st_mode; 0: nothing there), its owner and
// group, its identity and its size.
struct EntryFacts {
  unsigned mode = 0;
  long owner = -1;
  long group = -1;
  FileIdentity identity;
  std::uintmax_t size = 0;

  bool exists() const { return mode != 0; }
  bool is_file() const;
  bool is_folder() const;
  bool is_link() const;
  bool is_pipe() const;
  bool is_character_device() const;
  // A socket or a block device: no file an output can be.
  bool is_no_file() const;
};

// A folder held open (its descriptor, close on exec) from the moment it is named: the names of a file
// are looked up there. The folder is the one its path named when it was opened (a link to a folder is
// followed then, once).
// Copies share the one descriptor, closed with the last of them; a folder given a descriptor held
// elsewhere (`borrowed`: the run lock's) never closes it.
class Folder {
 public:
  Folder() = default;
  // The folder `path` ("" is the current folder), or, for of_file, the folder of a file's name.
  explicit Folder(const std::string& path);
  static Folder of_file(const std::string& file_path);
  static Folder borrowed(int fd, const std::string& path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // Whether the folder (as its open found it) lets the group or others put an entry in it, or keeps
  // its entries for their owners (the sticky bit).
  bool shared() const;
  bool sticky() const;
  // Whether this process may make a file in it (its real user, as access(2) judges).
  bool takes_new_file() const;
  // A file's path in it, for messages.
  std::string path_of(const std::string& name) const;

 private:
  std::shared_ptr<const int> owned_;
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  EntryFacts facts_;
};

// What a name of a folder holds, looked at once: its own entry (a link not followed) and, for a link,
// the file it leads to (none: a link to nothing); for any other entry that file is the entry itself.
struct Look {
  EntryFacts entry;
  EntryFacts file;
  int error = 0;  // why the system could not say, when not because nothing is there

  bool is_link() const { return entry.is_link(); }
};
Look look_at(const Folder& folder, const std::string& name);
// What the name leads to, links followed (nothing when it leads to nothing).
EntryFacts look_through(const Folder& folder, const std::string& name);
// What a whole path holds itself, or leads to `through_link`: for a name the run compares with what it
// holds open, and acts on by no name (its commands file, its standard streams).
EntryFacts look_at_path(const std::string& path, bool through_link);
// The entry a descriptor holds (fstat); nothing when the system does not tell.
EntryFacts facts_of(int fd);

// openat(2) in the folder, tried again when interrupted: the descriptor, or -1 with errno.
int open_at(const Folder& folder, const std::string& name, int flags, unsigned mode = 0666);
// Gives the entry `from` the name `to` (both in the folder) without replacing what holds `to`: 0 when
// done, EEXIST (nothing renamed) when `to` holds an entry, else the system's error. Where the file
// system has no such rename, by a second name and the removal of the first; where it has no second
// names either, by a rename once `to` is found free.
int rename_without_replacing(const Folder& folder, const std::string& from, const std::string& to);
// Exchanges the entries of two names of the folder in one step: 0, or the system's error (EINVAL,
// ENOSYS: the file system exchanges no names).
int exchange(const Folder& folder, const std::string& one, const std::string& other);
// Removes the entry at `name` only where it is the entry `judged` (a plain file, unless `plain_file`
// is false; never a folder): renamed aside first, to a name of the run's own beside it
// (".NAME.qubrex-PID-RANDOM.gone", made without replacing anything), looked at there and removed under
// that name; any other entry gets its name back at once. 0 when removed; ESTALE when the name held
// another entry, or none; else the system's error, nothing removed. What stays open: unlinkat(2)
// takes a name, so a process that may write the folder and finds the random name aside in the
// instant between the look there and the removal would have its own entry removed.
int remove_judged(const Folder& folder, const std::string& name, const FileIdentity& judged,
                  bool plain_file = true);
// Whether the permission bits of a file let this process write it: the owner's, the group's or the
// others' bits, whichever speak for it. Root's run writes its own files, and judges another user's
// file as the group or the others are judged, so that a colleague's file is not replaced behind its
// bits.
bool bits_let_write(const EntryFacts& file);
// Whether the system lets this process write the file at the name (its real user, as access(2)
// judges: an access list too); the system's error when not.
int access_to_write(const Folder& folder, const std::string& name);
// The run's effective user, as the owner of an entry is compared with it.
long effective_user();

// A file made new at a name of the folder that holds nothing (O_CREAT | O_EXCL, a link never followed,
// close on exec), open for reading and writing; -1 with errno (EEXIST: the name holds an entry, which
// stays as it is).
int make_exclusive(const Folder& folder, const std::string& name);

// For the platform's own files: the names of the run's own beside another and the removals a signal
// handler makes, on a folder's descriptor and fixed buffers only (nothing allocated).
namespace detail {

// The mark that follows the name a file of the run's own beside another is made for, then the
// process and a random part that no one can guess beforehand.
inline constexpr std::string_view kTemporaryMark = ".qubrex-";
inline constexpr std::size_t kRandomLength = 12;
inline constexpr std::string_view kRandomLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
// ".NAME.qubrex-PID-RANDOM" + `end` (a short stem for a long name): a bare name chosen anew at each
// call; nothing is made.
std::string own_name_beside(const std::string& name, std::string_view end);
// The name aside an entry is renamed to to be looked at before its removal (end ".gone"), which no
// run removes as a temporary file.
inline std::string aside_name(const std::string& name) { return own_name_beside(name, ".gone"); }

int rename_without_replacing(int folder, const char* from, const char* to);
// remove_judged under the name aside `aside` chosen beforehand (EEXIST, nothing removed, when it holds
// an entry); with none (empty), the entry is removed right after its look.
int remove_judged(int folder, const char* name, const char* aside, const FileIdentity& judged,
                  bool plain_file = true);

}  // namespace detail
}  // namespace platform
