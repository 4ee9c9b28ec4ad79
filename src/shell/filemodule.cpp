// The global file state and the line-oriented writes and reads on its streams.
#include "shell/filemodule.hpp"

#include <fcntl.h>     // for open: whether a named pipe has a reader
#include <sys/mman.h>  // for memfd_create: the text of a named pipe read as an input
#include <sys/stat.h>  // for stat: the device and inode of a file
#include <unistd.h>    // for close, read, write: the copy of a file appended to

#include <algorithm>  // for find: the process's groups
#include <cerrno>
#include <exception>  // for uncaught_exceptions: a writer left by an exception
#include <filesystem>
#include <optional>

#include "platform/line_reader.hpp"         // for read_line_within: the bound of a commands line
#include "platform/platform.hpp"            // for the console
#include "platform/unfinished_outputs.hpp"  // for InterruptsHeld
#include "shell/dated_names.hpp"            // for take_name_beside, when a file takes a name beside another
#include "shell/path_text.hpp"              // for diremove
#include "shell/run_mode.hpp"               // for the mode that places an answer
#include "shell/writers.hpp"                // for the writers defined here

namespace filemodule {

State state;

void reset() {
  discard_unfinished();
  while (!state.held_files.empty()) release_made_file(state.held_files.begin()->first);
  for (const auto& [name, held] : state.piped_inputs)
    if (held.fd >= 0) ::close(held.fd);
  state = State{};
}

void install_run_end(EndOfRun end) { file_ends::state.installed = end; }

void end_run(std::string_view text1, std::string_view text2, std::string_view text3) {
  if (file_ends::state.installed != nullptr) file_ends::state.installed(text1, text2, text3);
  // Never reached in a run: the start-up installs the error block, which ends it.
  throw std::logic_error("the run ended on a file, and no end of the run is installed: " +
                         std::string(text1) + std::string(text2));
}

void take_over_earlier_file(const std::string& name, const platform::FileIdentity& judged) {
  struct stat there {};
  if (::lstat(name.c_str(), &there) == 0 && S_ISREG(there.st_mode) && platform::identity_of(there) == judged)
    state.own_files[judged].earlier = true;
}

namespace {
std::ostream* out_stream(Stream s) {
  switch (s) {
    case Stream::report:
      return state.report.is_open() ? &state.report : nullptr;
    case Stream::check:
      return state.check.is_open() ? &state.check : nullptr;
    case Stream::journal:
      return state.journal.is_open() ? &state.journal : nullptr;
    case Stream::console:
    case Stream::cmdfile:
    case Stream::include:
    case Stream::none:
      return nullptr;
    default: {
      auto it = state.units.find(static_cast<int>(s));
      return it != state.units.end() && it->second.is_open() ? &it->second : nullptr;
    }
  }
}
// The file a written stream goes to, for the message of a failed write.
std::string file_name(Stream s) {
  switch (s) {
    case Stream::report:
      return state.outfile_name;
    case Stream::check:
      return state.checkfile_name;
    case Stream::journal:
      return state.journal_name;
    default:
      return unit_name(s);
  }
}

// The output on a unit (staged or written in place), or nullptr.
StagedOutput* unit_output(Stream s) { return state.staged.find(StagedKey::of_unit(static_cast<int>(s))); }

// A file appended to in place (no temporary file could be made beside it) whose new text is not
// complete gets back the end it had when it was opened, on the descriptor it was opened on: its
// older text stays whole and nothing of the new text is left after it. The unit is closed. False
// when the unit is no such file.
bool give_back_end(Stream s) {
  StagedOutput* output = unit_output(s);
  const auto it = state.units.find(static_cast<int>(s));
  if (output == nullptr || !output->appended || output->staged() || it == state.units.end() ||
      !it->second.is_open())
    return false;
  state.written.erase(static_cast<int>(s));
  output->give_back_end(it->second);
  state.staged.take(StagedKey::of_unit(static_cast<int>(s)));  // the output ends, not complete
  return true;
}

// Closes a stream whose write failed, without further checks: the error block must not write to
// it again. A file appended to in place gets back its end.
void discard(Stream s) {
  if (give_back_end(s)) return;
  if (std::ostream* os = out_stream(s)) {
    os->clear();
    if (auto* f = dynamic_cast<FileStream*>(os)) f->close();
  }
  if (auto it = state.units.find(static_cast<int>(s)); it != state.units.end()) it->second.clear();
}

// A close that failed (a full disk, a removed device, a staged output that could not take its
// name) ends the run naming the file and why. A failure met while that error is being reported only
// closes the stream.
void check_written(Stream s, const FileOutcome& closed) {
  if (closed) return;
  const std::string name = closed.name.empty() ? file_name(s) : closed.name;
  discard(s);
  if (state.write_failed) return;
  struct Reporting {
    Reporting() { state.write_failed = true; }
    ~Reporting() { state.write_failed = false; }
  } reporting;
  end_run("qubrex program cannot write the file:", name, write_failure_words(closed));
}
// A write or flush that failed: the run ends naming the file and the likely causes.
void check_written(Stream s, bool ok) {
  if (!ok) check_written(s, FileOutcome::refused(file_name(s), {}));
}

// The reports and the journal are checked at every write and flush; files of other streams when
// they are closed (their writers may check them with messages of their own first).
bool checked_at_write(Stream s) { return s == Stream::report || s == Stream::check || s == Stream::journal; }

}  // namespace

void close_checked(Stream s) {
  if (s != Stream::report && s != Stream::check && s != Stream::journal) {
    check_written(s, close_unit_checked(s));
    return;
  }
  std::ostream* os = out_stream(s);
  if (os == nullptr) return;
  bool ok = !os->fail();
  if (ok) ok = !os->flush().fail();
  if (auto* f = dynamic_cast<FileStream*>(os)) {
    f->close();
    ok = ok && !f->fail();
  }
  state.written.erase(static_cast<int>(s));
  check_written(s, ok);
}

FileStream& unit(Stream s) { return state.units[static_cast<int>(s)]; }

namespace {

// The same file: the paths made absolute and normal, symbolic links of existing parts resolved. A
// name is made absolute first, so that it gives one path whether or not anything of it exists yet.
std::filesystem::path normal_path(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  if (ec) return std::filesystem::path(name).lexically_normal();
  auto p = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) p = absolute.lexically_normal();
  return p;
}

// Writes the whole of the bytes given on fd: 0, or the system's error.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// Copies the file open on `in` (read from its start, whatever its position) into the temporary file
// open on fd, whose permissions become the file's (in `mode`, set once the temporary file is open for
// its writer). The system's error code, 0 on success.
int copy_into(int fd, int in, mode_t& mode) {
  if (in < 0) return EBADF;
  struct stat status {};
  int error = ::fstat(in, &status) == 0 ? 0 : errno;
  mode = status.st_mode & 07777;
  char buffer[65536];
  for (off_t at = 0; error == 0;) {
    const ssize_t got = ::pread(in, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    at += got;
    error = write_all(fd, buffer, static_cast<std::size_t>(got));
  }
  return error;
}

// A second descriptor of an output's file, held across its close and its commit: the file its name
// took is known from it (note_written), never from a look at the name.
struct Witness {
  int fd = -1;
  explicit Witness(int of) : fd(of >= 0 ? ::fcntl(of, F_DUPFD_CLOEXEC, 0) : -1) {}
  ~Witness() {
    if (fd >= 0) ::close(fd);
  }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
};

using platform::identity_of;

// The one rule on what other users put in a folder: a link or a named pipe of another user than the
// run's own (root's run too), in a folder whose mode lets the group or others write it or that is
// sticky, is never followed, written into or replaced by an output. The folder is looked at only for
// such an entry.
bool others_at(const std::string& name, const struct stat& entry) {
  if (!(S_ISLNK(entry.st_mode) || S_ISFIFO(entry.st_mode)) || entry.st_uid == ::geteuid()) return false;
  const std::string folder = std::filesystem::path(name).parent_path().string();
  struct stat mode {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &mode) != 0) return false;
  return (mode.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0;
}

// What a name holds, looked at once (NameLook), its path left unresolved.
NameLook look_at(const std::string& name) {
  NameLook at;
  at.name = name;
  at.entry_found = ::lstat(name.c_str(), &at.entry) == 0;
  int error = at.entry_found ? 0 : errno;
  if (at.entry_found && !S_ISLNK(at.entry.st_mode)) {
    at.found = true;
    at.file = at.entry;
  } else if (at.entry_found) {
    at.found = ::stat(name.c_str(), &at.file) == 0;
    if (!at.found) error = errno;
  }
  if (!at.found && error != ENOENT && error != ENOTDIR) at.error = error;
  at.others = at.entry_found && others_at(name, at.entry);
  return at;
}
bool is_link(const NameLook& at) { return at.is_link(); }

// The name's path resolved, from a look at it: its folder's path resolved, and its file name. The
// name itself is read only where it holds a link (which leads elsewhere) or where its last part names
// no entry of its own ("." or "..").
std::filesystem::path path_at(const NameLook& at) {
  namespace fs = std::filesystem;
  const fs::path name(at.name);
  const fs::path file = name.filename();
  if (at.is_link() || file.empty() || file == "." || file == "..") return normal_path(at.name);
  const fs::path folder = name.parent_path();
  return normal_path(folder.empty() ? std::string(".") : folder.string()) / file;
}

// Whether an output may write through the link at its name: the link leads to a file, and where the
// output was let go after its question and is staged again (held), the question found this link
// there, leading to that file. A link to no file is never followed (no file is made where it
// points), nor one that came to the name after the output's question.
bool may_write_through(const NameLook& at, const std::optional<HeldName>& held) {
  if (!at.found) return false;
  if (!held) return true;
  return held->through && held->entry && at.entry_found && *held->entry == identity_of(at.entry) &&
         *held->through == identity_of(at.file);
}

// Whether the name holds a link the output never follows (may_write_through): the output is not the
// file it leads to, and is staged beside it.
bool link_passed_over(const NameLook& at, const std::optional<HeldName>& held) {
  return is_link(at) && !may_write_through(at, held);
}

// Whether the name holds a plain file that its output's question did not find there (held): a file
// another run completed meanwhile, which the output never replaces.
bool came_after_question(const NameLook& at, const std::optional<HeldName>& held) {
  if (!held || !at.entry_found || !S_ISREG(at.entry.st_mode)) return false;
  return !held->entry || *held->entry != identity_of(at.entry);
}

// Only a plain file is written under a temporary name and renamed: a device (/dev/null), a pipe or a
// link the output writes through keeps what it is, and a folder where no new file can be made is
// written in place. A link the output never follows, and another user's entry (others_at), is staged
// beside, as a plain file is, and nothing is written in place of it.
bool can_stage(const std::string& name, const NameLook& at, const std::optional<HeldName>& held) {
  namespace fs = std::filesystem;
  if (at.others) return true;
  if (at.entry_found && !S_ISREG(at.entry.st_mode) && (!is_link(at) || may_write_through(at, held)))
    return false;
  fs::path folder = fs::path(name).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK) == 0;
}

// What open_judged returns when the name no longer holds the entry its look judged (a link or a file
// put in its place, or the entry gone): nothing was opened, nothing emptied, and the output is judged
// again from a new look.
constexpr int kEntryChanged = -1;
// How many times an output is judged again from a new look before the run gives up on its name.
constexpr int kLooksAtAName = 4;

// Opens the entry the look at an output's name judged, to be written in place, in the mode of a
// stream that writes it (trunc: emptied; app: at its end; in: read back too; neither trunc nor app:
// as it is, for its writer to stage). The open never follows a link the look did not judge: the file
// a plain entry is, opened without following a link; the file the run's own link led to (through),
// opened through the link and held to that file; a name that held nothing, made new (exclusive,
// never through a link). The descriptor is compared with the look before anything is emptied:
// another entry at the name (kEntryChanged) is neither opened nor emptied. 0, kEntryChanged, or the
// system's error (ELOOP for a link the look found and the output does not follow).
int open_judged(FileStream& f, const NameLook& at, std::ios::openmode mode, bool through) {
  const bool reads = (mode & std::ios::in) != 0, writes = (mode & (std::ios::out | std::ios::app)) != 0;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (!writes ? O_RDONLY : reads ? O_RDWR : O_WRONLY);
  if ((mode & std::ios::app) != 0) flags |= O_APPEND;
  std::optional<platform::FileIdentity> judged;
  if (through) {
    judged = identity_of(at.file);
  } else if (at.entry_found) {
    if (at.is_link()) return ELOOP;
    judged = identity_of(at.entry);
    flags |= O_NOFOLLOW;
  } else {
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  int fd = -1;
  do {
    fd = ::open(at.name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    const bool changed = error == ELOOP || (judged ? error == ENOENT : error == EEXIST);
    return changed ? kEntryChanged : error;
  }
  const std::optional<platform::FileIdentity> held = platform::identity_of(fd);
  int error = held ? 0 : errno;
  if (error == 0 && judged && *held != *judged) error = kEntryChanged;
  if (error == 0) {
    const int now = ::fcntl(fd, F_GETFL);
    if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0 && (mode & std::ios::trunc) != 0 && ::ftruncate(fd, 0) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  f.attach(fd, mode & ~std::ios::trunc);
  return f.is_open() ? 0 : EBADF;
}

// The refusal of an open that failed with `error` (open_judged's), in the system's words or, for a
// name whose entry changed at every look, in the program's.
FileOutcome changed_or_refused(const std::string& name, int error) {
  if (error == kEntryChanged)
    return FileOutcome::refused(name, "what the name holds changed while it was opened");
  return system_refusal(name, error);
}

// Removes the entry at the name (a link is not followed) where it is still the plain file `file` (a
// file the run made, the file a unit held): never what came to the name since, whether before the
// look at the removal or between that look and the removal (platform::remove_judged).
void remove_entry_of(const std::string& name, const platform::FileIdentity& file) {
  platform::remove_judged(name, file);
}

// Closes a staged unit and removes its temporary file: the output is not kept.
void discard_staged(Stream s) {
  auto it = state.units.find(static_cast<int>(s));
  if (it != state.units.end()) {
    it->second.close();
    it->second.clear();
  }
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));
  state.written.erase(static_cast<int>(s));
}

// A file as the system knows it: its device and inode when it exists, and its path with links and
// dots resolved.
struct Identity {
  std::optional<platform::FileIdentity> file;
  std::string path;
};
// The identity of a name already looked at (look_at), its path resolved (normal_path).
Identity identity_at(const NameLook& at, std::string path) {
  Identity id;
  id.path = std::move(path);
  if (at.found) id.file = identity_of(at.file);
  return id;
}
Identity identify(const std::string& name) {
  Identity id;
  id.path = normal_path(name).string();
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) id.file = identity_of(info);
  return id;
}

// A plain file this run made, as the system describes it: recorded with the permissions it was
// made with.
void note_made(const struct stat& made) {
  if (!S_ISREG(made.st_mode)) return;
  State::OwnFile& own = state.own_files[identity_of(made)];
  own.made = true;
  own.permissions = static_cast<unsigned>(made.st_mode & 07777);
}
void note_made(int fd) {
  struct stat made {};
  if (fd >= 0 && ::fstat(fd, &made) == 0) note_made(made);
}

// Whether the name holds, itself (not through a link), a plain file this run made, with the
// permissions it made it with: a write protection the umask gave it (0277 makes every file read-only
// for its owner) does not keep the run from replacing its own file; one given since is respected.
// The entry judged: its identity, its owner and its type and permission bits.
bool made_by_this_run_as(const platform::FileIdentity& file, uid_t owner, mode_t mode) {
  if (!S_ISREG(mode) || owner != ::geteuid()) return false;
  const auto it = state.own_files.find(file);
  return it != state.own_files.end() && it->second.made &&
         it->second.permissions == static_cast<unsigned>(mode & 07777);
}
bool made_by_this_run_at(const NameLook& at) {
  return at.entry_found && made_by_this_run_as(identity_of(at.entry), at.entry.st_uid, at.entry.st_mode);
}

// Whether the name holds, itself, a plain file of an earlier run that a caller took over.
bool taken_over(const NameLook& at) {
  if (!at.entry_found || !S_ISREG(at.entry.st_mode)) return false;
  const auto it = state.own_files.find(identity_of(at.entry));
  return it != state.own_files.end() && it->second.earlier;
}

// Whether the permission bits of the file a look found let this process write it (the owner's, the
// group's or the others' bits, whichever speak for it; root's always).
bool bits_let_write(const NameLook& at) {
  if (!at.found) return false;
  const uid_t user = ::geteuid();
  if (user == 0) return true;
  const struct stat& f = at.file;
  if (f.st_uid == user) return (f.st_mode & S_IWUSR) != 0;
  bool member = f.st_gid == ::getegid();
  if (!member) {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
      member = std::find(groups.begin(), groups.end(), f.st_gid) != groups.end();
  }
  return (f.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// Whether an existing name may be written as an output: a write-protected file is not replaced behind
// its protection, unless this run made it or took it over from an earlier run. 0, or the system's
// error of the test. The system is asked only where the file's bits refuse (an access list may let
// the process write all the same).
int write_protection(const std::string& name, const NameLook& at) {
  if (bits_let_write(at) || ::access(name.c_str(), W_OK) == 0) return 0;
  const int error = errno;
  return made_by_this_run_at(at) || taken_over(at) ? 0 : error;
}

// A file this run wrote and named, the temporary file a staged output made, as the run made it (its
// identity and permission bits): read back later, it is the run's own output, not an input.
void note_produced(const platform::FileIdentity& file, unsigned permissions) {
  State::OwnFile& own = state.own_files[file];
  own.made = true;
  own.named = true;
  own.permissions = permissions;
}

// The file a staged output became once it took its name, as the run's own descriptor of it (the
// witness, held across the commit) sees it: recorded as a file this run wrote (note_produced, with
// the permission bits it was made with, else those it has), and its version given back. Nothing when
// the descriptor is not of the file made.
std::optional<platform::FileVersion> note_written(int witness, const platform::FileIdentity& made,
                                                  unsigned permissions) {
  struct stat now {};
  if (witness < 0 || ::fstat(witness, &now) != 0 || identity_of(now) != made) return std::nullopt;
  note_produced(made, permissions != 0 ? permissions : static_cast<unsigned>(now.st_mode & 07777));
  return platform::version_of(now);
}

// What a file opened "old" on a stream is read as.
std::string_view input_role(Stream s) {
  switch (s) {
    case Stream::parfile:
      return "the parameters file";
    case Stream::hklfile:
      return "a reflection file";
    case Stream::grid2d:
      return "a grid file";
    default:
      return "an input file";
  }
}

// An output on a file the run keeps, or on no file (a socket, a block device, a named pipe for a
// writer that completes its file in place), ends the run: the writer has no question to ask again.
[[noreturn]] void end_on_kept(const std::string& name, const std::string& what, bool own) {
  const std::string place = source_place();
  end_run(" the output file " + name + " is" + kept_words(own) + what,
          " " + kept_reason(own) + ": give it another name",
          place.empty() ? std::string() : " last line read: " + place);
}
[[noreturn]] void end_on_pipe(const std::string& name, const std::string& why) {
  const std::string place = source_place();
  end_run(" cannot write the output file " + name, " " + why + ": an output is written to a file",
          place.empty() ? std::string() : " last line read: " + place);
}

// An unnamed file of the run that holds the text a named pipe gave: in the working directory, else
// in the folder of temporary files, else in memory. -1 (errno telling why) when none can be made.
int new_pipe_copy() {
  std::error_code ec;
  const std::string work = state.workdir.substr(0, state.workdir.find_last_not_of(' ') + 1);
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  for (const std::string& folder :
       {work.empty() ? std::string(".") : work, ec ? std::string("/tmp") : temporary.string()}) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  return ::memfd_create("qubrex-pipe", MFD_CLOEXEC);
}

// Reads the named pipe open on `pipe` (opened without waiting) into a new unnamed file, until its
// writer closes it. The first read does not wait: when it finds no writer (the pipe's end at once)
// there is nothing new, and -1 is returned with error 0; -1 with the system's error when the text
// cannot be read or kept.
int copy_pipe(int pipe, int& error) {
  char buffer[65536];
  ssize_t got = 0;
  do {
    got = ::read(pipe, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  error = 0;
  if (got == 0) return -1;
  if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    error = errno;
    return -1;
  }
  const int copy = new_pipe_copy();
  if (copy < 0) {
    error = errno;
    return -1;
  }
  // A writer is there: the rest is waited for, to the writer's end.
  const int flags = ::fcntl(pipe, F_GETFL);
  if (flags < 0 || ::fcntl(pipe, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  if (error == 0 && got > 0) error = write_all(copy, buffer, static_cast<std::size_t>(got));
  while (error == 0) {
    got = ::read(pipe, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = write_all(copy, buffer, static_cast<std::size_t>(got));
  }
  if (error != 0) {
    ::close(copy);
    return -1;
  }
  return copy;
}

// The text a named pipe gave, kept for the reads of its name; what the pipe gives now when a writer
// is there, else what it gave before. False, with the refusal, when neither.
bool read_pipe(const std::string& name, int pipe, FileOutcome& refusal) {
  int error = 0;
  const int copy = copy_pipe(pipe, error);
  if (error != 0) {
    refusal = system_refusal(name, error);
    return false;
  }
  const std::string key = normal_path(name).string();
  if (copy >= 0) {
    State::HeldFile& kept = state.piped_inputs[key];
    if (kept.fd >= 0) ::close(kept.fd);
    const std::optional<platform::FileIdentity> made = platform::identity_of(copy);
    kept = {copy, made ? platform::descriptor_path(copy, *made) : std::string()};
    return true;
  }
  if (state.piped_inputs.count(key) > 0) return true;
  refusal = FileOutcome::refused(name, "it is a named pipe that no program writes into");
  return false;
}

// A reader of its own on the kept text of a named pipe, from its start; -1 with errno when none.
int open_piped_text(const std::string& name) {
  const auto it = state.piped_inputs.find(normal_path(name).string());
  if (it == state.piped_inputs.end()) {
    errno = ENOENT;
    return -1;
  }
  if (!it->second.opened.empty()) return ::open(it->second.opened.c_str(), O_RDONLY | O_CLOEXEC);
  // Without a name that opens it, the one descriptor is read from its start.
  const int fd = ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Opens an input without waiting at the open (a named pipe without a writer would hold it): a
// descriptor that reads it, or -1 with the refusal. A pipe's text is read whole here (read_pipe).
// `found`, when given, takes what the open found at the name (the named pipe itself for a pipe's
// text): the input is judged on it, never on another look at the name.
int input_descriptor(const std::string& name, FileOutcome& refusal, struct stat* found = nullptr) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    refusal = system_refusal(name, errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    refusal = system_refusal(name, errno);
    ::close(fd);
    return -1;
  }
  if (found != nullptr) *found = info;
  if (S_ISFIFO(info.st_mode)) {
    const bool read = read_pipe(name, fd, refusal);
    ::close(fd);
    if (!read) return -1;
    fd = open_piped_text(name);
    if (fd < 0) refusal = system_refusal(name, errno);
    return fd;
  }
  // Read as any file from here on: a read waits for what a device gives.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The stream reads the descriptor, whatever it read before (closed first).
void attach_input(FileStream& in, int fd) {
  if (in.is_open()) in.close();
  in.attach(fd, std::ios::in);
}

// The stream reads, from its start, a descriptor of its own on the file open on `fd`; false when
// none could be had.
bool read_again_from_start(FileStream& in, int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  ::lseek(own, 0, SEEK_SET);
  attach_input(in, own);
  return in.is_open();
}

}  // namespace

FileOutcome open_input(FileStream& in, const std::string& name) {
  FileOutcome refusal = FileOutcome::done(name);
  const int fd = input_descriptor(name, refusal);
  if (fd < 0) return refusal;
  in.attach(fd, std::ios::in);
  return FileOutcome::done(name);
}

FileOutcome open_for_reading(FileStream& in, const std::string& name, bool* folder) {
  if (folder != nullptr) *folder = false;
  if (const auto held = state.held_files.find(name); held != state.held_files.end()) {
    // A reader of its own on the file made, from its start: through the name that opens the held
    // descriptor (read only), else on the held descriptor itself (its writer has closed).
    int fd = -1;
    if (!held->second.opened.empty()) {
      do {
        fd = ::open(held->second.opened.c_str(), O_RDONLY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
      read_again_from_start(in, held->second.fd);
    } else {
      ::lseek(fd, 0, SEEK_SET);  // where the name opens the held descriptor itself (/dev/fd)
      attach_input(in, fd);
    }
    return FileOutcome::done(name);
  }
  FileOutcome refusal = FileOutcome::done(name);
  struct stat found {};
  const int fd = input_descriptor(name, refusal, &found);
  if (fd >= 0) {
    if (folder != nullptr) *folder = S_ISDIR(found.st_mode);
    attach_input(in, fd);
    return FileOutcome::done(name);
  }
  // Only a named pipe's refusal comes back; where any other file did not open, the caller tells why
  // (what the name holds, looked at for the words alone: nothing is read there).
  if (found.st_mode == 0) {
    struct stat there {};
    if (::stat(name.c_str(), &there) != 0 || !S_ISFIFO(there.st_mode)) return FileOutcome::done(name);
  } else if (!S_ISFIFO(found.st_mode)) {
    return FileOutcome::done(name);
  }
  return refusal;
}

bool read_unit_again(Stream s, FileStream& in) {
  const auto it = state.units.find(static_cast<int>(s));
  return it != state.units.end() && it->second.is_open() &&
         read_again_from_start(in, it->second.descriptor());
}

namespace {

// is_run_report of a name whose path is resolved already (normal_path).
bool is_run_report_path(const std::filesystem::path& path) {
  for (const std::string* own : {&state.outfile_name, &state.checkfile_name})
    if (!own->empty() && path == normal_path(*own)) return true;
  return false;
}

}  // namespace

bool is_run_report(const std::string& name) { return !name.empty() && is_run_report_path(normal_path(name)); }

namespace {

bool same_input(const Identity& id, const State::InputFile& input) {
  return (id.file && input.file && *id.file == *input.file) || id.path == input.path;
}

// The same file: the same device and inode where both exist, else the same resolved path.
bool same_identity(const Identity& ia, const Identity& ib) {
  if (ia.file && ib.file) return *ia.file == *ib.file;
  return ia.path == ib.path;
}

// note_input of a name whose identity is known already.
void note_input_identified(const std::string& name, const Identity& id, std::string_view role, bool kept);

}  // namespace

void note_input(const std::string& name, std::string_view role, bool kept) {
  if (name.empty()) return;
  note_input_identified(name, identify(name), role, kept);
}

namespace {

void note_input_identified(const std::string& name, const Identity& id, std::string_view role, bool kept) {
  if (const auto own = id.file ? state.own_files.find(*id.file) : state.own_files.end();
      own != state.own_files.end() && own->second.named)
    return;
  for (State::InputFile& input : state.inputs) {
    if (!same_input(id, input)) continue;
    // Known already, under its first role; read again as the model or a commands file, it is kept.
    if (kept && !input.kept) {
      input.kept = true;
      input.role = std::string(role);
    }
    return;
  }
  state.inputs.push_back({name, std::string(role), id.path, id.file, kept});
}

}  // namespace

void note_standard_input() {
  namespace fs = std::filesystem;
  const auto input = platform::standard_input_identity();
  if (!input) return;
  std::error_code ec;
  const fs::file_status status = fs::status("/dev/stdin", ec);
  if (ec || !(fs::is_regular_file(status) || fs::is_fifo(status) || fs::is_socket(status))) return;
  std::string name = "the standard input";
  std::string path;
  if (fs::is_regular_file(status)) {
    const fs::path file = fs::canonical("/dev/stdin", ec);
    if (!ec) name = path = file.string();
  }
  for (State::InputFile& known : state.inputs) {
    if (known.file == input) {
      known.kept = true;
      return;
    }
  }
  state.inputs.push_back({name, "the answers piped to the standard input", path, input, true});
}

std::string kept_words(bool own) { return own ? " a file this run writes: " : " a file this run reads: "; }

std::string kept_reason(bool own) {
  return own ? "an output never replaces a file of the run itself"
             : "an output never replaces an input of the run";
}

namespace {

// kept_as of a file whose identity is known already.
std::string kept_as_identified(const Identity& id, bool* own) {
  if (own != nullptr) *own = false;
  // The lock lies beside the check file under the check file's usual name, also when the check file
  // took a dated name beside an older one it could not replace.
  const std::string lock =
      state.checkfile_name.empty()
          ? std::string()
          : (std::filesystem::path(state.checkfile_name).parent_path() / "qubrex.check.lock").string();
  const std::pair<const std::string*, const char*> own_files[] = {
      {&state.outfile_name, "this run's report"},
      {&state.checkfile_name, "this run's check file"},
      {&lock, "this run's lock file"},
      {&state.journal_name, "this run's journal"},
      {&state.ini_path, "the initialization file"},
  };
  for (const auto& [file, role] : own_files) {
    if (file->empty() || !same_identity(id, identify(*file))) continue;
    if (own != nullptr) *own = true;
    return *file + " (" + role + ")";
  }
  for (const State::InputFile& input : state.inputs)
    if (input.kept && same_input(id, input)) return input.name + " (" + input.role + ")";
  return std::string();
}

// not_a_file and is_device of a name already looked at.
std::string not_a_file_at(const NameLook& at) {
  if (!at.found) return std::string();
  if (S_ISSOCK(at.file.st_mode)) return "it is a socket, not a file";
  if (S_ISBLK(at.file.st_mode)) return "it is a block device, not a file";
  return std::string();
}
bool is_device_at(const std::string& name, const NameLook& at) {
  if (!at.found) return false;
  if (S_ISCHR(at.file.st_mode) || S_ISFIFO(at.file.st_mode)) return true;
  if (!S_ISREG(at.file.st_mode) || !is_link(at)) return false;
  std::error_code ec;
  const std::string full = std::filesystem::absolute(name, ec).lexically_normal().generic_string();
  return full.starts_with("/dev/") || full.starts_with("/proc/");
}

}  // namespace

std::string kept_as(const std::string& name, bool* own) {
  if (own != nullptr) *own = false;
  if (name.empty()) return std::string();
  return kept_as_identified(identify(name), own);
}

bool is_device(const std::string& name) { return is_device_at(name, look_at(name)); }

NameLook look_at_name(const std::string& name) {
  NameLook at = look_at(name);
  at.whole = true;
  at.path = path_at(at).string();
  return at;
}

std::string kept_as(const NameLook& at, bool* own) {
  if (own != nullptr) *own = false;
  if (at.name.empty()) return std::string();
  return kept_as_identified(identity_at(at, at.whole ? at.path : path_at(at).string()), own);
}

std::string not_a_file(const NameLook& at) { return not_a_file_at(at); }

bool is_device(const NameLook& at) { return !at.others && is_device_at(at.name, at); }

AnswerJudgement judge_answer(const NameLook& at, OpenMode mode, const AnswerRoad& road) {
  AnswerJudgement j;
  j.mode = mode;
  // Another user's link is never followed: what it leads to is not judged, the output goes beside it.
  if (!at.others) j.words = kept_as(at, &j.own);
  if (!j.words.empty()) {
    const bool report =
        road.stored && is_run_report_path(at.whole ? std::filesystem::path(at.path) : path_at(at));
    // A new output beside an existing file replaces nothing: it takes a dated name.
    const bool beside =
        road.stored && mode == OpenMode::new_file && !road.default_name && at.found && !is_device(at);
    if (!report && !beside) {
      j.refusal = Refusal::kept;
      return j;
    }
    // No run reads its own report as an output's: the output is opened as a new file, beside it.
    if (report) j.mode = OpenMode::new_file;
    j.words.clear();
    j.own = false;
  }
  if (is_device(at)) j.mode = OpenMode::staged;
  if (const std::string why = not_a_file_at(at); !why.empty() && !at.others) {
    if (!road.stored) {
      j.refusal = Refusal::no_file;
      j.words = why;
      return j;
    }
    j.mode = OpenMode::new_file;  // beside it, as beside any existing name
  }
  return j;
}

std::string others_entry(const NameLook& at) {
  if (!at.others) return std::string();
  if (at.is_link())
    return at.found ? "it is another user's link to a file elsewhere"
                    : "it is another user's link to no file";
  // A pipe this run may not write is said so, as where no other user put it.
  if (::access(at.name.c_str(), W_OK) != 0)
    return "it is a named pipe this run may not write (" + platform::error_words(errno) + ")";
  return "it is another user's named pipe";
}

namespace {

// redirected_name of a name whose path is resolved already.
std::string redirected_at(const std::string& name, const std::filesystem::path& path) {
  if (state.redirected.empty() || name.empty()) return std::string();
  auto it = state.redirected.find(path.string());
  return it == state.redirected.end() ? std::string() : it->second;
}

}  // namespace

std::string redirected_name(const std::string& name) {
  if (state.redirected.empty() || name.empty()) return std::string();
  return redirected_at(name, normal_path(name));
}

void note_redirect(const std::string& asked, const std::string& dated) {
  state.redirected[normal_path(asked).string()] = dated;
}

void note_redirect(const NameLook& asked, const std::string& dated) {
  state.redirected[asked.whole ? asked.path : path_at(asked).string()] = dated;
}

void tell_dated_name(const FileOutcome& outcome, const std::string& asked) {
  if (!outcome || outcome.taken.empty()) return;
  namespace fs = std::filesystem;
  const std::string& dated = outcome.name;
  const shell::DatedNameLines lines = shell::dated_name_lines(fs::path(outcome.taken).filename().string(),
                                                              fs::path(dated).filename().string(), dated);
  new_line(Stream::console);
  write_line(Stream::console, lines.warning);
  write_line(Stream::console, lines.named);
  write_line(notes_stream(), lines.note);
  // A later read of the name, and of the name this run's dated name was asked under, reads it.
  note_redirect(outcome.taken, dated);
  if (!asked.empty()) note_redirect(asked, dated);
}

bool made_by_this_run(const std::string& name) { return made_by_this_run_at(look_at(name)); }

bool made_by_this_run(const platform::EntryToJudge& judged) {
  return judged.owner >= 0 && made_by_this_run_as(judged.identity, static_cast<uid_t>(judged.owner),
                                                  static_cast<mode_t>(judged.mode));
}

std::string keep_protected_aside(const NameLook& at) {
  const std::string& name = at.name;
  if (name.empty() || !at.entry_found || !S_ISREG(at.entry.st_mode)) return std::string();
  const int protection = write_protection(name, at);
  if (protection == 0 || !kept_as(at).empty()) return std::string();
  int error = 0;
  const std::string kept = shell::move_to_dated_name(name, error);
  if (kept.empty()) return kept;
  namespace fs = std::filesystem;
  const std::string why = platform::error_words(protection);
  new_line(Stream::console);
  write_line(Stream::console, " Warning! The file  " + fs::path(name).filename().string() +
                                  "  cannot be written (" + why + "): it is kept as " +
                                  fs::path(kept).filename().string());
  const std::string line = " the file " + name + " cannot be written (" + why + "): it is kept as " + kept;
  write_line(Stream::report, line);
  write_line(Stream::check, line);
  return kept;
}

namespace {

// What a name the program chooses itself holds: only a plain file (never a link) is judged as a
// file, checked as a kept one; anything else at the name is replaced, never written through.
enum class Entry { missing, plain, folder, other };
Entry entry_of(const NameLook& at) {
  if (!at.entry_found) return Entry::missing;
  if (S_ISDIR(at.entry.st_mode)) return Entry::folder;
  return S_ISREG(at.entry.st_mode) ? Entry::plain : Entry::other;
}
Entry entry_at(const std::string& name) { return entry_of(look_at(name)); }

// The run's own file made new under a name it chooses itself: whatever the name holds but a folder
// is removed, never what a link leads to (platform::RunFile::made_new). Where the name keeps what it
// holds (another user's file, link or named pipe in a folder whose sticky bit keeps it from this
// run), or where the caller keeps it (`kept`, the system's refusal of it), the file is made beside
// it instead, under the first free dated name, by exclusive create: nothing any name holds is removed,
// and a name taken first by another sends the file to the next ("_2").
struct OwnFile {
  platform::RunFile file;
  FileOutcome outcome;  // done, naming the file made, and, made beside, the name kept and why
};
OwnFile make_own_file(const std::string& name, int kept = 0) {
  OwnFile own;
  // Another user's link or named pipe in a folder others may write is never removed (others_at),
  // whoever runs: the file is made beside it, and the outcome says what it is. Where the folder's
  // sticky bit keeps it from this run, the system's refusal says so (below).
  std::string others;
  if (kept == 0) {
    const NameLook at = look_at(name);
    if (at.others && !platform::folder_keeps(name)) {
      others = others_entry(at);
      kept = EPERM;
    }
  }
  if (kept == 0) {
    own.file = platform::RunFile::made_new(name);
    const int error = own.file.error();
    own.outcome = own.file ? FileOutcome::done(name) : FileOutcome::system_error(name, error);
    const Entry entry = own.file ? Entry::missing : entry_at(name);
    if (own.file || (error != EPERM && error != EACCES) || entry == Entry::missing || entry == Entry::folder)
      return own;
    kept = error;
  }
  platform::RunFile made;
  const shell::NameTaken taken =
      shell::take_name_beside(name, shell::Beside::dated, [&made](const std::string& free) {
        made = platform::RunFile::made_exclusive(free);
        return made ? 0 : made.error();
      });
  // A folder where no file can be made beside either: the refusal of the name itself.
  if (taken.error != 0) {
    if (!own.outcome.name.empty()) return own;
    own.outcome = FileOutcome::system_error(taken.name, taken.error);
    return own;
  }
  own.file = std::move(made);
  own.outcome = FileOutcome::done(taken.name);
  own.outcome.taken = name;
  own.outcome.error = kept;
  own.outcome.words = others;
  return own;
}

// ---- What an output may do at its name ---------------------------------------------------------

// Who chose an output's name: a person (an answer to a question, which the file dialogue judged
// first) or the program itself (pot.fmt, zatomic.grd, a name made from an input's, a working file).
enum class Chooser { person, program };

// What a road to an output asks of its name beyond what every output asks.
struct OutputRules {
  Chooser chooser = Chooser::person;
  // An output replacing what its name holds without a question (the default its question offered,
  // taken, or an output's "unknown"): judged as any output and staged, but where it would be written
  // in place (a link it writes through, a folder where no file can be made) it is opened as it is,
  // for its writer to stage, so that nothing is emptied at the question.
  bool as_is_in_place = false;
  // A file at the name refuses the output, a device aside ("new").
  bool new_only = false;
  // A write-protected file refuses it, unless this run made it or took it over (its own), or it came
  // to the name after the output's question (it stays: the output goes beside it).
  bool protection = false;
  // The initialization file may be written (INIT rewrites it through a stream of its own).
  bool initialization_file = false;
};

// How an output is written at its name.
struct Verdict {
  enum class Way { refused, as_is, device, in_place, staged };
  Way way = Way::staged;
  Refusal why = Refusal::none;
  std::string words;     // kept: what the file is (kept_as); no_file: why it is none (not_a_file)
  bool own = false;      // kept: one of the run's own files
  int error = 0;         // protection: the system's refusal
  bool through = false;  // in place: written through the link at the name, which its question found
  bool plain = false;    // a plain file is at the name (the program's own names)
  bool beside = false;   // staged beside another user's entry (others_at), which it never replaces
};

// The one place that decides, from the one look at an output's name (and, for an output let go after
// its question and staged again, from what the name held then), what the output may replace and how
// it is written: refused (a file the run keeps, no file an output can be, a folder, an existing or
// write-protected file where the road refuses one), written into a device, written in place (a link
// it writes through, a folder where no new file can be made), or staged beside the name, replacing at
// its commit only what the name held at its question. A link that came to the name after the
// question is never written through: the output is staged beside it, and takes a dated name; nor is
// another user's link or named pipe in a folder other users may write (others_at), whatever the
// question found: the output is staged beside it, replaces nothing at the name, and takes a dated
// name. `path` is the name's path resolved (normal_path), which the kept files are compared with.
Verdict judge_output(const std::string& name, const std::string& path, const NameLook& at,
                     const std::optional<HeldName>& held, const OutputRules& rules) {
  Verdict v;
  const auto refused = [&v](Refusal why) {
    v.way = Verdict::Way::refused;
    v.why = why;
    return v;
  };
  if (rules.chooser == Chooser::program) {
    // Another user's link or named pipe is no older output of the program's name: it stays as it is.
    v.beside = at.others;
    if (v.beside) return v;
    const Entry entry = entry_of(at);
    v.plain = entry == Entry::plain;
    if (entry == Entry::folder) return refused(Refusal::folder);
    if (entry != Entry::plain) return v;  // replaced, never written through or into
    v.words = kept_as_identified(identity_at(at, path), &v.own);
    if (!v.words.empty()) return refused(Refusal::kept);
    // A file the folder keeps from this run is not refused: the run's own goes beside it.
    if (rules.protection) v.error = write_protection(name, at);
    if (v.error != 0 && !platform::folder_keeps(name)) return refused(Refusal::protection);
    v.error = 0;
    return v;
  }
  const bool passed_over = at.others || link_passed_over(at, held);
  const bool device = at.found && !passed_over && is_device_at(name, at);
  v.beside = at.others;
  if (!passed_over) {
    if (!name.empty()) v.words = kept_as_identified(identity_at(at, path), &v.own);
    if (!v.words.empty() && !(rules.initialization_file && !state.ini_path.empty() &&
                              same_identity(identity_at(at, path), identify(state.ini_path))))
      return refused(Refusal::kept);
    v.words = not_a_file_at(at);
    if (!v.words.empty()) return refused(Refusal::no_file);
    if (rules.new_only && at.found && !device) return refused(Refusal::exists);
    if (rules.protection && at.found && !came_after_question(at, held)) v.error = write_protection(name, at);
    if (v.error != 0) return refused(Refusal::protection);
  }
  if (device) {
    v.way = Verdict::Way::device;
  } else if (!can_stage(name, at, held)) {
    v.way = rules.as_is_in_place && at.found ? Verdict::Way::as_is : Verdict::Way::in_place;
    v.through = may_write_through(at, held);
  }
  return v;
}

// What the commit of an output staged on its verdict may replace: what the name held at its question
// (`held`, for an output let go and staged again), else what the look found there, but never another
// user's entry that the output goes beside.
std::optional<platform::FileIdentity> replaceable_at(const NameLook& at, const Verdict& v,
                                                     const std::optional<HeldName>& held) {
  if (v.beside) return std::nullopt;
  if (held) return held->entry;
  if (!at.entry_found) return std::nullopt;
  return identity_of(at.entry);
}

// The refusal of a verdict, with its reason as open_unit gives it.
FileOutcome refusal_of(const std::string& name, const Verdict& v) {
  switch (v.why) {
    case Refusal::folder:
      return FileOutcome::refused(name, "it is a directory");
    case Refusal::kept:
      return FileOutcome::refused(name, "it is" + kept_words(v.own) + v.words);
    case Refusal::no_file:
      return FileOutcome::refused(name, v.words);
    case Refusal::exists:
      return FileOutcome::refused(name, "the file exists");
    case Refusal::protection:
      return system_refusal(name, v.error);
    case Refusal::none:
      break;
  }
  return FileOutcome::done(name);
}

// A writer with no question to ask again ends the run on an output its verdict refuses as a file the
// run keeps or as no file.
void end_on_refusal(const std::string& name, const Verdict& v) {
  if (v.why == Refusal::kept) end_on_kept(name, v.words, v.own);
  if (v.why == Refusal::no_file) end_on_pipe(name, v.words);
}

// The one way an output is staged: a temporary file beside its name (or in `folder`), replacing at
// its commit only `replaceable`, what the name held at its question as its judgement found it
// (replaceable_at), registered under `key` with `out` attached to it. The name is not looked at
// again. An append starts as a copy of the file appended to (its permissions too), read on
// `appended`, a descriptor of the file its judgement found, and is written at its end. 0, or the system's
// error when no temporary file, or no copy, can be made (nothing is then registered).
int stage_output(const StagedKey& key, FileStream& out, StagedOutput output,
                 const std::optional<platform::FileIdentity>& replaceable, const std::string& folder = {},
                 int appended = -1) {
  platform::RunFile t = platform::RunFile::temporary(output.name, folder, replaceable);
  if (!t) return t.error();
  if (output.mode == OpenMode::append) {
    mode_t mode = 0;
    // No room for the copy (a full disk): the file stays as it was and is not appended to.
    if (const int error = copy_into(t.descriptor(), appended, mode); error != 0) return error;
    if (::fchmod(t.descriptor(), mode) != 0) {
      // The copy keeps the permissions the system gave it.
    }
  }
  struct stat made {};
  if (::fstat(t.descriptor(), &made) == 0) output.permissions = static_cast<unsigned>(made.st_mode & 07777);
  output.file = std::move(t);
  output.held.reset();                                  // its commit replaces what its temporary file says
  if (key.unit >= 0) state.unit_names.erase(key.unit);  // its name is its own
  state.staged.stage(key, out, std::move(output));
  return 0;
}

// An output written in place on a unit, registered with its stream open: its name is its own.
void hold_in_place(Stream s, StagedOutput output) {
  state.unit_names.erase(static_cast<int>(s));
  state.staged.hold(StagedKey::of_unit(static_cast<int>(s)), std::move(output));
}

// The value of a new output of the name opened on a unit. An output of the name that its writer let
// go after its question goes on: it keeps the name it was asked under and what the name held then.
StagedOutput output_of(const std::string& name, OpenMode mode, const std::string& asked,
                       std::optional<StagedOutput> let_go = std::nullopt) {
  StagedOutput output = let_go ? std::move(*let_go) : StagedOutput{};
  output.name = name;
  output.mode = mode;
  if (!asked.empty()) output.asked = asked;
  return output;
}

// open_unit's modes remade and fixed. Their writers say why they cannot write these names in
// write_failure_words' terms (a folder at zatomic.grd is no full disk).
FileOutcome open_chosen_name(Stream s, const std::string& name, bool remade, int kept = 0) {
  using std::ios;
  for (int looks = 1;; ++looks) {
    // What the name holds, looked at once. A file the run may not write at a name it chose itself
    // for an output (pot.fmt of an earlier run under a umask that left it read-only) is kept under a
    // dated name, never a reason to stop: the name is then looked at again.
    NameLook at = look_at(name);
    if (!remade && entry_of(at) == Entry::plain && !keep_protected_aside(at).empty()) at = look_at(name);
    // A file the caller keeps is not judged for its protection: the run's own goes beside it.
    const Verdict v = judge_output(name, normal_path(name).string(), at, std::nullopt,
                                   {.chooser = Chooser::program, .protection = kept == 0});
    if (v.way == Verdict::Way::refused) return refusal_of(name, v);
    FileStream& f = unit(s);
    int error = 0;
    if (remade) {
      OwnFile made = make_own_file(name, kept);
      note_made(made.file.descriptor());
      if (made.file) {
        f.attach(made.file.release_descriptor());
        state.unit_names[static_cast<int>(s)] = made.outcome.name;  // a working file of the run
        return made.outcome;
      }
      error = made.outcome.error;
    } else {
      StagedOutput output = output_of(name, OpenMode::fixed, {});
      output.beside = v.beside;
      error = stage_output(StagedKey::of_unit(static_cast<int>(s)), f, std::move(output),
                           replaceable_at(at, v, std::nullopt));
      if (error == EACCES && v.plain) {
        // A folder this run cannot write, where no temporary file can be made: the plain file the
        // look found is emptied in place, as a staged output is there; another entry put there
        // since is judged anew.
        error = open_judged(f, at, ios::in | ios::out | ios::trunc, false);
        if (error == kEntryChanged && looks < kLooksAtAName) continue;
        if (f.is_open()) hold_in_place(s, output_of(name, OpenMode::fixed, {}));
      }
    }
    if (!f.is_open()) {
      f.clear();
      return error != 0 ? changed_or_refused(name, error)
                        : FileOutcome::refused(name, "the file cannot be made");
    }
    return FileOutcome::done(name);
  }
}

// An output let go after its question, whose question staged it, staged again under `key` on that
// question's judgement (HeldName::staged): the name is not looked at again, and the commit replaces
// only what the question found there. None when the name has no such output.
std::optional<FileOutcome> stage_let_go_again(const StagedKey& key, FileStream& out,
                                              const std::string& name) {
  const StagedOutput* let_go = state.staged.find_let_go(name);
  if (let_go == nullptr || !let_go->held || !let_go->held->staged) return std::nullopt;
  std::optional<StagedOutput> output = state.staged.take_let_go(name);
  const std::optional<platform::FileIdentity> replaceable = output->held->entry;
  output->mode = OpenMode::staged;
  if (const int error = stage_output(key, out, std::move(*output), replaceable); error != 0)
    return system_refusal(name, error);
  return FileOutcome::done(name);
}

// open_unit's output modes (new, staged, output_unknown, append), on a name looked at once (`at`,
// `path` its resolved path, a folder refused already).
FileOutcome open_output(Stream s, const std::string& name, const std::string& path, const NameLook& at,
                        OpenMode mode, const std::string& asked, bool& changed,
                        const std::optional<HeldName>& looked = std::nullopt) {
  changed = false;
  using std::ios;
  const bool exists = at.found;
  const StagedOutput* let_go = state.staged.find_let_go(name);
  const std::optional<HeldName> held = let_go != nullptr ? let_go->held : looked;
  // Nothing of another user's entry is taken, nor of a link that came after the question: an append
  // beside it starts empty.
  if (mode == OpenMode::append && (at.others || link_passed_over(at, held))) mode = OpenMode::staged;
  // An output never replaces a file the run keeps. A file opened as it is (output_unknown, where it
  // would be written in place) may be read; a writer stages it before writing, and is refused there. A device
  // is an output in every mode but "old" (a named pipe opened for reading too would be its own reader).
  const Verdict v = judge_output(name, path, at, held,
                                 {.as_is_in_place = mode == OpenMode::output_unknown,
                                  .new_only = mode == OpenMode::new_file,
                                  .protection = true});
  if (v.way == Verdict::Way::refused) return refusal_of(name, v);
  // Opened as it is only where it would be written in place; else staged as any output.
  if (mode == OpenMode::output_unknown && v.way != Verdict::Way::as_is) mode = OpenMode::staged;
  if (mode == OpenMode::append && !exists) return FileOutcome::refused(name, "no such file");
  FileStream& f = unit(s);
  const std::string asked_for = !asked.empty() || let_go == nullptr ? asked : let_go->asked;
  // Why the open failed, when it says.
  FileOutcome opened = FileOutcome::done(name);
  errno = 0;
  int error = 0;  // open_judged's
  if (v.way == Verdict::Way::device) {
    // Written into the device the look judged, opened once: another file at the name by then is
    // judged anew.
    opened = open_device(f, name, S_ISFIFO(at.file.st_mode));
    if (opened && !platform::holds(f.descriptor(), identity_of(at.file))) {
      f.close();
      error = kEntryChanged;
    }
  } else if (v.way == Verdict::Way::as_is) {
    error = open_judged(f, at, ios::in | ios::out, v.through);  // a write-protected file is no output
    // This run's own, read-only under its umask: read as it is; its writer stages it anew.
    if (error == EACCES && made_by_this_run_at(at)) error = open_judged(f, at, ios::in, v.through);
  } else if (v.way == Verdict::Way::staged) {
    // An append starts as a copy of the file its look judged, read on a descriptor of that file.
    FileStream appended;
    if (mode == OpenMode::append) error = open_judged(appended, at, ios::in, false);
    if (error == 0) {
      // What the name held at the question of an output let go speaks for this staging alone.
      StagedOutput output = output_of(name, mode, asked_for, state.staged.take_let_go(name));
      error = stage_output(StagedKey::of_unit(static_cast<int>(s)), f, std::move(output),
                           replaceable_at(at, v, held), {}, appended.descriptor());
      return error == 0 ? FileOutcome::done(name) : system_refusal(name, error);
    }
  } else {
    // In place: emptied, or at its end for an append (opened to write only where it cannot be read).
    const ios::openmode at_end = ios::in | ios::out | ios::app;
    error =
        open_judged(f, at, mode == OpenMode::append ? at_end : ios::in | ios::out | ios::trunc, v.through);
    if (error == EACCES && mode == OpenMode::append)
      error = open_judged(f, at, ios::out | ios::app, v.through);
  }
  if (error == kEntryChanged) {
    changed = true;
    return changed_or_refused(name, error);
  }
  if (!f.is_open()) {
    if (error == 0) error = errno;
    f.clear();
    if (!opened.words.empty()) return opened;
    return error != 0 ? system_refusal(name, error) : FileOutcome::refused(name, "the file cannot be opened");
  }
  if (v.way == Verdict::Way::in_place) state.staged.take_let_go(name);
  StagedOutput output = output_of(name, mode, asked_for);
  // What the name held at the question, as its look found it: what a later staging of the name may
  // replace, and the one link it may write through.
  output.held.reset();
  if (at.entry_found && v.way != Verdict::Way::device)
    output.held = HeldName{
        identity_of(at.entry),
        v.through ? std::optional<platform::FileIdentity>(identity_of(at.file)) : std::nullopt, false};
  output.device = v.way == Verdict::Way::device;
  if (!exists) {
    output.made = true;  // nothing was at the name: a let-go removes the file again
    note_made(f.descriptor());
  }
  // An append written in place gets back this end when it is not completed: the end the file it
  // opened had (a name that is no plain file has none).
  if (mode == OpenMode::append) {
    struct stat opened_file {};
    const bool plain = ::fstat(f.descriptor(), &opened_file) == 0 && S_ISREG(opened_file.st_mode);
    output.appended.emplace(
        plain ? f.descriptor() : -1,
        plain ? static_cast<std::uintmax_t>(opened_file.st_size) : static_cast<std::uintmax_t>(-1), name);
  }
  hold_in_place(s, std::move(output));
  return FileOutcome::done(name);
}

// open_unit's `old`: the input opened to be read only (a device and a named pipe too: a pipe is
// never its own writer), never waited for at its open, and judged on what that open found at the
// name: nothing else at the name is looked at.
FileOutcome open_input_unit(Stream s, const std::string& name, const std::string& path) {
  FileOutcome refusal = FileOutcome::done(name);
  struct stat found {};
  const int fd = input_descriptor(name, refusal, &found);
  if (fd < 0) {
    if (refusal.error == ENOENT || refusal.error == ENOTDIR)
      return FileOutcome::refused(name, "no such file");
    return refusal;
  }
  if (S_ISDIR(found.st_mode)) {
    ::close(fd);
    return FileOutcome::refused(name, "it is a directory");
  }
  FileStream& f = unit(s);
  f.attach(fd, std::ios::in);
  state.unit_names[static_cast<int>(s)] = name;
  if (!name.empty()) {
    const Identity id{identity_of(found), path};
    note_input_identified(name, id, input_role(s), s == Stream::parfile);
  }
  return FileOutcome::done(name);
}

}  // namespace

std::string unit_name(Stream s) {
  if (const StagedOutput* output = state.staged.find(StagedKey::of_unit(static_cast<int>(s))))
    return output->name;
  const auto it = state.unit_names.find(static_cast<int>(s));
  return it != state.unit_names.end() ? it->second : std::string();
}

bool is_staged(Stream s) { return state.staged.count(static_cast<int>(s)) > 0; }

std::optional<platform::FileVersion> unit_file(Stream s) {
  const auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return std::nullopt;
  return platform::version_of(it->second.descriptor());
}

FileOutcome open_working_file_beside(Stream s, const std::string& name, int kept) {
  state.unit_write_errors.erase(static_cast<int>(s));
  close_unit(s);
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));
  return open_chosen_name(s, name, true, kept);
}

bool writes_device(Stream s) {
  const StagedOutput* output = state.staged.find(StagedKey::of_unit(static_cast<int>(s)));
  return output != nullptr && output->device;
}

std::optional<std::string> output_folder(Stream s) {
  const StagedOutput* output = state.staged.find(StagedKey::of_unit(static_cast<int>(s)));
  if (output == nullptr) return std::string();
  if (output->device) return std::nullopt;
  if (!output->staged()) return std::string();
  const std::string folder = std::filesystem::path(output->file.path()).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

FileOutcome open_unit(Stream s, const std::string& name_in, OpenMode mode, const std::string& asked,
                      const NameLook* look) {
  namespace fs = std::filesystem;
  using std::ios;
  if (look != nullptr && (look->name != name_in || !look->whole)) look = nullptr;
  state.unit_write_errors.erase(static_cast<int>(s));
  // A device the unit holds open already stays open: a pipe's reader would take its closing for the
  // end of the output.
  if (mode != OpenMode::old && is_open(s) && unit_name(s) == name_in && writes_device(s))
    return FileOutcome::done(name_in);
  close_unit(s);
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));  // nothing left of a closed output
  if (mode == OpenMode::remade || mode == OpenMode::fixed)
    return open_chosen_name(s, name_in, mode == OpenMode::remade);
  if (mode == OpenMode::staged)
    if (std::optional<FileOutcome> again =
            stage_let_go_again(StagedKey::of_unit(static_cast<int>(s)), unit(s), name_in))
      return *again;
  std::string name = name_in;
  // The name's path, resolved once: it tells whether the name is the run's report, and what this
  // run wrote for it under a dated name.
  std::filesystem::path path = look != nullptr ? fs::path(look->path) : normal_path(name);
  if (!name.empty() && is_run_report_path(path))
    return FileOutcome::refused(name, "it is this run's report or check file");
  std::error_code ec;
  if (mode == OpenMode::old) {
    // A name this run wrote under a dated name reads what this run wrote, not the older file.
    if (const std::string dated = redirected_at(name, path); !dated.empty() && fs::exists(dated, ec)) {
      write_line(Stream::report,
                 " " + name + " was written by this run as " + dated + ": " + dated + " is read");
      write_line(Stream::check,
                 " " + name + " was written by this run as " + dated + ": " + dated + " is read");
      name = dated;
      path = normal_path(name);
    }
    return open_input_unit(s, name, path.string());
  }
  // What the name holds, looked at once (by the question, when it hands its look): every question
  // below is answered from this look. Where the entry is no longer the one it judged when the output
  // is opened in place, the output is judged again from a new look.
  // What the first look found speaks for the looks after it, as what an output's question found: a
  // file, a link or a pipe that came to the name since is never replaced, written into or through,
  // and the output goes beside it.
  std::optional<HeldName> first;
  for (int looks = 1;; ++looks) {
    const NameLook at = look != nullptr && looks == 1 ? *look : look_at(name);
    if (at.error != 0) return system_refusal(name, at.error);
    if (at.found && S_ISDIR(at.file.st_mode) && !at.others)
      return FileOutcome::refused(name, "it is a directory");
    bool changed = false;
    FileOutcome opened = open_output(s, name, path.string(), at, mode, asked, changed, first);
    if (!changed || looks == kLooksAtAName) return opened;
    if (!first)
      first = HeldName{
          at.entry_found ? std::optional<platform::FileIdentity>(identity_of(at.entry)) : std::nullopt,
          at.is_link() && at.found ? std::optional<platform::FileIdentity>(identity_of(at.file))
                                   : std::nullopt,
          false};
  }
}

namespace {

// The unit's file as the dialogue left it, closed: its name, whether it was past its start, and
// the size it had when it was opened to append to (the dialogue then wrote a separation after it).
// A staged output is discarded: the name keeps what it held. The output itself, let go, with what
// its name held at the question (none when nothing was open).
struct Released {
  std::string name;
  bool appended = false;
  std::uintmax_t old_size = 0;
  bool old_size_known = false;
  // The file as the dialogue opened it, held to give it back its end: never a file put at its name
  // meanwhile.
  int fd = -1;
  std::optional<StagedOutput> output;

  Released() = default;
  Released(Released&& other) noexcept
      : name(std::move(other.name)),
        appended(other.appended),
        old_size(other.old_size),
        old_size_known(other.old_size_known),
        fd(std::exchange(other.fd, -1)),
        output(std::move(other.output)) {}
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  Released& operator=(Released&&) = delete;
  ~Released() {
    if (fd >= 0) ::close(fd);
  }
};
Released release(Stream s) {
  Released r;
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return r;
  r.name = unit_name(s);
  StagedOutput* on_unit = unit_output(s);
  if (on_unit != nullptr && on_unit->staged()) {
    // Its temporary file goes; what the name held at the question stays with the output.
    r.output = output_of(r.name, on_unit->mode, on_unit->asked);
    r.output->held = HeldName{on_unit->file.replaceable(), std::nullopt, true};
    discard_staged(s);
    return r;
  }
  // The file as the question opened it, which the writer's output may replace.
  struct stat opened {};
  const bool known = ::fstat(it->second.descriptor(), &opened) == 0;
  it->second.flush();
  r.appended = it->second.tellp() > 0;
  const bool created = on_unit != nullptr && on_unit->made;
  StagedOutput output = output_of(r.name, on_unit != nullptr ? on_unit->mode : OpenMode::staged,
                                  on_unit != nullptr ? on_unit->asked : std::string());
  if (on_unit != nullptr && on_unit->appended) {
    r.old_size = on_unit->appended->older_end();
    r.old_size_known = true;
    on_unit->appended.reset();
  }
  if (r.appended && r.old_size_known) r.fd = ::fcntl(it->second.descriptor(), F_DUPFD_CLOEXEC, 0);
  // What the name held at the question, as its look found it (the entry, and the file the link it
  // writes through led to); a file opened otherwise than by a question is the file it opened.
  const std::optional<HeldName> question = on_unit != nullptr ? on_unit->held : std::nullopt;
  close_unit(s);
  // A file the question made held nothing before it: it is removed, while the name holds it.
  if (created && known) remove_entry_of(r.name, identity_of(opened));
  if (created || known) {
    output.held =
        created ? HeldName{} : question.value_or(HeldName{identity_of(opened), std::nullopt, false});
    r.output = std::move(output);
  }
  return r;
}

// An older file the dialogue wrote its separation after in place is given back its own end.
void restore(const Released& r) {
  if (r.appended && r.old_size_known && r.fd >= 0 && ::ftruncate(r.fd, static_cast<off_t>(r.old_size)) != 0) {
    // The separation stays: the file itself is whole.
  }
}

}  // namespace

void release_unit(Stream s) {
  // A device stays open for the writer, which opens the same name (open_unit keeps it).
  if (is_open(s) && (unit_output(s) != nullptr ? unit_output(s)->device : is_device(unit_name(s)))) return;
  Released r = release(s);
  if (r.output) state.staged.let_go(std::move(*r.output));
  restore(r);
}

bool stage_unit(Stream s, bool keep_appended) {
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return false;
  FileStream& f = it->second;
  const std::string name = unit_name(s);
  if (StagedOutput* output = unit_output(s); output != nullptr && output->staged()) {
    // Staged when the dialogue opened it: the copy of a file appended to starts anew when the
    // writer keeps nothing of the old text.
    if (!keep_appended && output->mode == OpenMode::append) {
      if (const int error = output->start_anew(f); error != 0) {
        const FileOutcome failed = FileOutcome::system_error(name, error);
        discard_staged(s);
        end_run("qubrex program cannot write the file:", name, write_failure_words(failed));
      }
    }
    return true;
  }
  // A file the dialogue opened as it was: an output never replaces a file the run keeps.
  const NameLook at = look_at(name);
  const Verdict v = judge_output(name, normal_path(name).string(), at, std::nullopt, {});
  if (v.way == Verdict::Way::refused) {
    discard(s);
    end_on_refusal(name, v);
  }
  if (v.way == Verdict::Way::device) return true;  // opened write-only at its end, as a device is written
  if (v.way == Verdict::Way::in_place) {
    f.flush();
    const bool appended = keep_appended && f.tellp() > 0;
    if (appended) return true;
    // Emptied on the descriptor its question opened, while the look finds there the file it is (through
    // the link found there). Where the name leads elsewhere now, that descriptor is let go and the
    // output is opened in place anew on what a new look judges: never what the question did not find
    // is emptied through the question's descriptor.
    if (!f.fail() && at.found && platform::holds(f.descriptor(), identity_of(at.file))) {
      if (::ftruncate(f.descriptor(), 0) != 0 || f.seekp(0).fail()) {
        close_unit(s);
        return false;
      }
      return true;
    }
    const std::string asked = unit_output(s) != nullptr ? unit_output(s)->asked : std::string();
    close_unit(s);
    return static_cast<bool>(open_unit(s, name, OpenMode::staged, asked));
  }
  // The text appended to is copied from the file the question opened, on a descriptor of its own.
  const Witness question_file(keep_appended ? f.descriptor() : -1);
  Released r = release(s);
  const bool appended = keep_appended && r.appended;
  const std::optional<HeldName> held = r.output ? r.output->held : std::nullopt;
  StagedOutput output = r.output ? std::move(*r.output) : output_of(name, OpenMode::staged, {});
  output.mode = appended ? OpenMode::append : OpenMode::staged;
  const int error = stage_output(StagedKey::of_unit(static_cast<int>(s)), f, std::move(output),
                                 replaceable_at(at, v, held), {}, question_file.fd);
  restore(r);
  if (error == 0) return true;
  // No temporary file, or no copy of the file appended to, can be made (a full disk, no descriptor
  // left): the run ends and the file stays as it was.
  f.clear();
  end_run("qubrex program cannot write the file:", name,
          write_failure_words(FileOutcome::system_error(name, error)));
}

namespace {

// The one road out of a staged output, taken out of its registry (by unit or by name): complete
// (ok), it takes its name, or a dated one beside a file that came to its name meanwhile, said in
// the lines every dated name gets (a device's output is copied into the device); else, or when
// that fails, its temporary file is removed. An interrupt waits until it is done. The outcome
// names the file the output became, or why it became none; `kept`, when given, the dated name an
// older file of the name was moved to (keeps_older).
FileOutcome end_staged(const StagedKey& key, bool ok, std::string* kept = nullptr, int witness = -1) {
  const platform::InterruptsHeld held;  // complete, or removed and named by an interrupt
  StagedOutput output = std::move(*state.staged.take(key));
  // The file the name takes is the temporary file the run made, as it made it: known without a look.
  const platform::FileIdentity made = output.file.identity();
  FileOutcome outcome = output.end(ok);
  if (kept != nullptr) *kept = output.kept;
  tell_dated_name(outcome, output.asked);
  if (outcome && !output.device) outcome.written = note_written(witness, made, output.permissions);
  return outcome;
}

// close_unit_checked, the dated name an older file was kept under given in `kept` (when given).
FileOutcome close_unit_ended(Stream s, std::string* kept) {
  auto it = state.units.find(static_cast<int>(s));
  const std::string name = file_name(s);
  const StagedKey key = StagedKey::of_unit(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) {
    state.staged.discard(key);
    return FileOutcome::done(name);
  }
  FileStream& f = it->second;
  // A stream that failed earlier: the system's reason was kept at that write.
  const bool failed_before = f.fail();
  errno = 0;
  bool ok = !failed_before && !f.flush().fail();
  const int flush_error = errno;
  if (!ok && give_back_end(s)) {
    const auto kept_error = state.unit_write_errors.find(static_cast<int>(s));
    const int error =
        failed_before ? (kept_error != state.unit_write_errors.end() ? kept_error->second : 0) : flush_error;
    state.unit_write_errors.erase(static_cast<int>(s));
    return FileOutcome::system_error(name, error);
  }
  const Witness witness(f.descriptor());
  f.close();
  ok = ok && !f.fail();
  int error = errno;
  if (const auto kept_error = state.unit_write_errors.find(static_cast<int>(s)); failed_before)
    error = kept_error != state.unit_write_errors.end() ? kept_error->second : 0;
  state.unit_write_errors.erase(static_cast<int>(s));
  FileOutcome outcome = ok ? FileOutcome::done(name) : FileOutcome::system_error(name, error);
  f.clear();
  state.written.erase(static_cast<int>(s));
  if (state.staged.count(static_cast<int>(s)) > 0) {
    const FileOutcome ended = end_staged(key, static_cast<bool>(outcome), kept, witness.fd);
    if (outcome) outcome = ended;
  } else if (const std::optional<StagedOutput> in_place = state.staged.take(key)) {
    // Written in place: its end is its close, and its file the one its descriptor wrote.
    if (outcome && !in_place->device) outcome.written = platform::version_of(witness.fd);
  }
  return outcome;
}

}  // namespace

FileOutcome close_unit_checked(Stream s) { return close_unit_ended(s, nullptr); }

FileOutcome close_unit_keeping_older(Stream s, std::string& kept) {
  kept.clear();
  if (StagedOutput* output = unit_output(s); output != nullptr && output->staged())
    output->keeps_older = true;
  return close_unit_ended(s, &kept);
}

FileOutcome stage_file(FileStream& out, const std::string& name) {
  commit_file(name, false);
  if (std::optional<FileOutcome> again = stage_let_go_again(StagedKey::of_name(name), out, name))
    return *again;
  std::optional<StagedOutput> let_go = state.staged.take_let_go(name);
  const std::optional<HeldName> held = let_go ? let_go->held : std::nullopt;
  for (int looks = 1;; ++looks) {
    const NameLook at = look_at(name);
    // kelpo.ini is rewritten here by INIT, its one writer; an output named so is refused at its
    // question.
    const Verdict v = judge_output(name, normal_path(name).string(), at, held, {.initialization_file = true});
    if (v.way == Verdict::Way::refused) end_on_refusal(name, v);
    if (v.way == Verdict::Way::in_place) {
      const int error = open_judged(out, at, std::ios::out | std::ios::trunc, v.through);
      if (error == kEntryChanged && looks < kLooksAtAName) continue;  // judged again
      return error == 0 ? FileOutcome::done(name) : changed_or_refused(name, error);
    }
    StagedOutput output = output_of(name, OpenMode::staged, {}, std::move(let_go));
    if (v.way == Verdict::Way::device) {
      // Never a file in the system's device folder: the temporary file lies in the working directory.
      const std::string folder = state.workdir.substr(0, state.workdir.find_last_not_of(' ') + 1);
      output.device = true;
      output.device_file = identity_of(at.file);
      output.device_pipe = S_ISFIFO(at.file.st_mode);
      if (const int error = stage_output(StagedKey::of_name(name), out, std::move(output), std::nullopt,
                                         folder.empty() ? "." : folder);
          error != 0)
        return FileOutcome::system_error(name, error);
      return FileOutcome::done(name);
    }
    if (const int error =
            stage_output(StagedKey::of_name(name), out, std::move(output), replaceable_at(at, v, held));
        error != 0)
      return FileOutcome::system_error(name, error);
    return FileOutcome::done(name);
  }
}

FileOutcome stage_fixed_file(FileStream& out, const std::string& name) {
  commit_file(name, false);
  for (int looks = 1;; ++looks) {
    const NameLook at = look_at(name);
    const Verdict v =
        judge_output(name, normal_path(name).string(), at, std::nullopt, {.chooser = Chooser::program});
    if (v.why == Refusal::folder) return FileOutcome::system_error(name, EISDIR);
    if (v.way == Verdict::Way::refused) end_on_refusal(name, v);
    int error = stage_output(StagedKey::of_name(name), out, output_of(name, OpenMode::fixed, {}),
                             replaceable_at(at, v, std::nullopt));
    if (error == 0) return FileOutcome::done(name);
    if (!v.plain || error != EACCES) return FileOutcome::system_error(name, error);
    // A folder this run cannot write: the plain file the look found is written in place; another
    // entry put there since is judged anew.
    error = open_judged(out, at, std::ios::out | std::ios::trunc, false);
    if (error == kEntryChanged && looks < kLooksAtAName) continue;
    return error == 0 ? FileOutcome::done(name) : changed_or_refused(name, error);
  }
}

FileOutcome open_new_file(FileStream& out, const std::string& name, int kept) {
  OwnFile made = make_own_file(name, kept);
  if (!made.file) return made.outcome;
  note_made(made.file.descriptor());
  out.attach(made.file.release_descriptor(), std::ios::out);
  return out.is_open() ? made.outcome : FileOutcome::system_error(made.outcome.name, EBADF);
}

FileOutcome hold_made_file(FileStream& out, const std::string& name, int kept) {
  release_made_file(name);
  OwnFile made = make_own_file(name, kept);
  if (!made.file) return made.outcome;
  note_made(made.file.descriptor());
  const std::string& taken = made.outcome.name;
  // The writer writes on a second descriptor of the file made, the reader opens it through the one
  // held here.
  const int writer = ::fcntl(made.file.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (writer < 0) return FileOutcome::system_error(taken, errno);
  out.attach(writer, std::ios::out);
  const int fd = made.file.release_descriptor();
  state.held_files[taken] = {fd, platform::descriptor_path(fd, made.file.identity())};
  return made.outcome;
}

std::string reading_name(const std::string& name) {
  const auto it = state.held_files.find(name);
  if (it == state.held_files.end() || it->second.opened.empty()) return name;
  // Where the name opens the held descriptor itself (/dev/fd on some systems), it reads from the
  // start, whatever the writer left.
  ::lseek(it->second.fd, 0, SEEK_SET);
  return it->second.opened;
}

void release_made_file(const std::string& name) {
  const auto it = state.held_files.find(name);
  if (it == state.held_files.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  state.held_files.erase(it);
}

FileOutcome commit_file(const std::string& name, bool ok) {
  if (state.staged.count(name) == 0) return FileOutcome::refused(name, {});
  return end_staged(StagedKey::of_name(name), ok);
}

FileOutcome close_file(FileStream& out, const std::string& name) {
  FileOutcome outcome = FileOutcome::done(name);
  const Witness witness(out.descriptor());
  if (out.is_open()) {
    errno = 0;
    out.flush();
    bool ok = !out.fail();
    out.close();
    ok = ok && !out.fail();
    if (!ok) outcome = FileOutcome::system_error(name, errno);
  } else {
    outcome = FileOutcome::refused(name, {});
  }
  out.clear();
  if (state.staged.count(name) > 0) {
    FileOutcome committed =
        end_staged(StagedKey::of_name(name), static_cast<bool>(outcome), nullptr, witness.fd);
    if (outcome) outcome = std::move(committed);
  } else if (outcome) {
    outcome.written = platform::version_of(witness.fd);  // written in place
  }
  return outcome;
}

void note_failed_write(Stream s, int error) { state.unit_write_errors[static_cast<int>(s)] = error; }

std::vector<std::string> discard_unfinished() {
  std::vector<std::string> names;
  for (const std::string& name : state.staged.names()) {
    names.push_back(name);
    commit_file(name, false);
  }
  for (int number : state.staged.units()) {
    auto it = state.units.find(number);
    if (it != state.units.end()) {
      it->second.close();
      it->second.clear();
    }
    names.push_back(unit_name(static_cast<Stream>(number)));
    state.staged.discard(StagedKey::of_unit(number));
    state.written.erase(number);
  }
  for (int number : state.staged.appended_in_place()) give_back_end(static_cast<Stream>(number));
  return names;
}

void close_unit(Stream s, bool delete_file) {
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end()) return;
  const bool was_open = it->second.is_open();
  const bool staged = state.staged.count(static_cast<int>(s)) > 0;
  // A staged output closed while an exception leaves its writer (a guard's close) is unfinished.
  if (staged && (delete_file || std::uncaught_exceptions() > 0)) {
    discard_staged(s);
    return;
  }
  // A file appended to in place and not completed is not removed: it gets back its end.
  if ((delete_file || std::uncaught_exceptions() > 0) && give_back_end(s)) return;
  // A file written through write() is checked as it is closed; a file only read may carry the
  // failure flag of its end and is closed as it is.
  const bool written = state.written.erase(static_cast<int>(s)) > 0;
  if (staged) {
    state.written.insert(static_cast<int>(s));
    check_written(s, close_unit_checked(s));
    return;
  }
  const std::string name = unit_name(s);
  // The file the unit holds, which alone delete_file removes.
  const std::optional<platform::FileVersion> file =
      was_open && delete_file ? platform::version_of(it->second.descriptor()) : std::nullopt;
  bool ok = true;
  if (was_open && written) ok = !it->second.fail() && !it->second.flush().fail();
  if (!ok && !delete_file && give_back_end(s)) {
    check_written(s, FileOutcome::refused(name, {}));
    return;
  }
  if (was_open) it->second.close();
  // An output written in place ends here (an append complete: an abnormal end now leaves it whole).
  state.staged.take(StagedKey::of_unit(static_cast<int>(s)));
  ok = ok && !(was_open && written && it->second.fail());
  it->second.clear();
  if (!ok && !delete_file) check_written(s, FileOutcome::refused(name, {}));
  // Only the plain file the unit held is removed: a device written in place (/dev/null) stays what it
  // is, and so does what came to the name since.
  if (file) remove_entry_of(name, file->identity);
}

bool is_open(Stream s) {
  switch (s) {
    case Stream::console:
      return true;
    case Stream::cmdfile:
      return state.cmdfile.is_open();
    case Stream::include:
      return state.include.is_open();
    default:
      return out_stream(s) != nullptr;
  }
}

void write(Stream s, std::string_view text) {
  if (text.empty()) return;
  if (s == Stream::console) {
    platform::current().write(text);
  } else if (std::ostream* os = out_stream(s)) {
    const bool was_good = !os->fail();
    errno = 0;
    os->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (was_good && os->fail()) note_failed_write(s, errno);
    state.written.insert(static_cast<int>(s));
    if (checked_at_write(s)) check_written(s, !os->fail());
  } else {
    return;
  }
  state.line_open[static_cast<int>(s)] = text.back() != '\n';
}

void write_line(Stream s, std::string_view text) {
  write(s, text);
  write(s, "\n");
}

void new_line(Stream s) { write(s, "\n"); }

bool line_open(Stream s) {
  auto it = state.line_open.find(static_cast<int>(s));
  return it != state.line_open.end() && it->second;
}

void flush(Stream s) {
  if (s == Stream::console) {
    platform::current().flush();
    return;
  }
  if (std::ostream* os = out_stream(s)) {
    os->flush();
    if (checked_at_write(s)) check_written(s, !os->fail());
  }
}

platform::LineRead read_bounded_line(Stream s, std::string& line) {
  using platform::LineRead;
  line.clear();
  if (s == Stream::console) {
    state.line_open[static_cast<int>(s)] = false;
    // An answer is taken whole, as a line of the commands, up to the same bound: a standard input
    // without line ends (a device, a file of zeros) never fills the memory.
    const LineRead read = platform::current().read_line(line);
    if (read == LineRead::end) return read;
    ++state.console_line;
    if (read == LineRead::too_long) std::string().swap(line);
    return read;
  }
  std::istream* is = nullptr;
  if (s == Stream::cmdfile) {
    if (state.cmdfile.is_open()) is = &state.cmdfile;
  } else if (s == Stream::include) {
    if (state.include.is_open()) is = &state.include;
  } else {
    auto it = state.units.find(static_cast<int>(s));
    if (it != state.units.end() && it->second.is_open()) is = &it->second;
  }
  if (is == nullptr) return LineRead::end;
  if (s != Stream::cmdfile && s != Stream::include) {
    if (!std::getline(*is, line)) return LineRead::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::line;
  }
  // A line of the commands is taken whole (a SYST line runs as written), up to a bound far above
  // any real one, so that a file without line ends never fills the memory.
  const LineRead read = platform::read_line_within(*is, line, platform::kCommandLineBound);
  if (read == LineRead::end) return read;
  long& count = s == Stream::cmdfile ? state.cmdfile_line : state.include_line;
  ++count;
  if (read == LineRead::too_long) {
    std::string().swap(line);  // its memory given back: the block names the place, never the line
    return read;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (count == 1) drop_byte_order_mark(line);
  return read;
}

std::string source_place() {
  if (run_mode::state.inpexist != 1) return std::string();
  const bool include = run_mode::state.input_unit == Stream::include;
  const std::string& name = include ? state.include_name : state.cmdfile_name;
  const long line = include ? state.include_line : state.cmdfile_line;
  std::string bare = std::filesystem::path(name).filename().string();
  if (bare.empty()) bare = name;
  return "line " + std::to_string(line) + " of " + bare;
}

void note_answer(std::string_view question) {
  if (run_mode::state.inpexist != 1) return;
  const auto first = question.find_first_not_of(' ');
  const auto last = question.find_last_not_of(' ');
  state.answered_question =
      first == std::string_view::npos ? std::string() : std::string(question.substr(first, last - first + 1));
  state.answered_place = source_place();
}

void drop_byte_order_mark(std::string& line) {
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
}

}  // namespace filemodule
