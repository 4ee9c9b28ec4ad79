// The run's own files: temporary files of outputs, files made new under names the run chooses, and
// the identity of files.
#include "platform/run_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>   // for rename
#include <cstring>  // for strerror
#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unfinished_outputs.hpp"  // for the table of unfinished outputs, InterruptsHeld

namespace platform {
namespace {

using detail::kRandomLength;
using detail::kRandomLetters;
using detail::kTemporaryMark;
using detail::random_part;

// A temporary file is named ".NAME.qubrex-PID-RANDOM.part": the process that made it, and a random
// part that no one can guess beforehand.
constexpr std::string_view kTemporaryEnd = ".part";

}  // namespace

bool is_temporary_name(std::string_view name, const std::string& process) {
  if (name.size() < 2 || name[0] != '.' || name.find('/') != std::string_view::npos ||
      !name.ends_with(kTemporaryEnd))
    return false;
  const std::string mark = std::string(kTemporaryMark) + process + "-";
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at < 1) return false;
  const std::string_view random =
      name.substr(at + mark.size(), name.size() - kTemporaryEnd.size() - (at + mark.size()));
  return random.size() == kRandomLength && random.find_first_not_of(kRandomLetters) == std::string_view::npos;
}

std::string open_refusal(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::string();
  // Without waiting: a named pipe that no program writes would hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  return error_words(errno);
}

std::string error_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

std::optional<FileVersion> version_of(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
  return version_of(info);
}

std::optional<FileIdentity> standard_input_identity() { return identity_of(STDIN_FILENO); }

namespace {

// The file just made on fd at path.
TemporaryFile made_file(const std::string& path, int fd, const struct stat& made) {
  return TemporaryFile{path, fd, identity_of(made)};
}

}  // namespace

std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file) {
  // A name the system allows: a long output name gives its temporary file a short stem.
  const std::string stem = file.size() > 200 ? std::string("qubrex") : file;
  const std::string process = std::to_string(static_cast<long>(::getpid()));
  for (int tries = 0; tries < 100; ++tries) {
    const std::string bare =
        "." + stem + std::string(kTemporaryMark) + process + "-" + random_part() + std::string(kTemporaryEnd);
    const std::string path = folder.empty() ? bare : (std::filesystem::path(folder) / bare).string();
    if (std::optional<TemporaryFile> made = create_exclusive_file(path)) return made;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<TemporaryFile> create_new_file(const std::string& path) {
  for (int tries = 0; tries < 8; ++tries) {
    if (std::optional<TemporaryFile> made = create_exclusive_file(path)) return made;
    if (errno != EEXIST) return std::nullopt;
    // The entry at the name goes, never what a link leads to, and only the one looked at; a folder
    // stays.
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0) continue;
    if (S_ISDIR(there.st_mode)) {
      errno = EISDIR;
      return std::nullopt;
    }
    const int error = remove_judged(path, identity_of(there), false);
    if (error != 0 && error != ESTALE) {
      errno = error;
      return std::nullopt;
    }
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<TemporaryFile> create_exclusive_file(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat made {};
  if (::fstat(fd, &made) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    ::close(fd);
    errno = error;
    return std::nullopt;
  }
  return made_file(path, fd, made);
}

bool folder_keeps(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 && folder_keeps(path, static_cast<long>(entry.st_uid));
}

bool folder_keeps(const std::string& path, long owner) {
  struct stat folder {};
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (owner < 0 || ::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0 ||
      (folder.st_mode & S_ISVTX) == 0)
    return false;
  const uid_t user = ::geteuid();
  return user != 0 && static_cast<uid_t>(owner) != user && folder.st_uid != user;
}

std::string descriptor_path(int fd, const FileIdentity& identity) {
  for (const char* descriptors : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string through = descriptors + std::to_string(fd);
    struct stat reached {};
    if (::stat(through.c_str(), &reached) == 0 && identity_of(reached) == identity) return through;
  }
  return std::string();
}

bool is_made_file(const std::string& path, const FileIdentity& identity) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && identity_of(status) == identity;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identity_of(info);
}

namespace {

EntryToJudge::Kind kind_of(mode_t mode) {
  using Kind = EntryToJudge::Kind;
  if (S_ISREG(mode)) return Kind::file;
  if (S_ISLNK(mode)) return Kind::link;
  if (S_ISFIFO(mode)) return Kind::pipe;
  if (S_ISDIR(mode)) return Kind::folder;
  return Kind::other;
}

}  // namespace

EntryToJudge open_to_judge(const std::string& path) {
  using Kind = EntryToJudge::Kind;
  EntryToJudge entry;
  const auto refused = [&entry](int error) {
    entry.kind = Kind::unopened;
    entry.error = error;
  };
  const auto keep_look = [&entry](const struct stat& status) {
    entry.kind = kind_of(status.st_mode);
    entry.identity = identity_of(status);
    entry.owner = static_cast<long>(status.st_uid);
    entry.mode = static_cast<unsigned>(status.st_mode);
  };
  // An entry that changes at every look and open is not judged (EAGAIN).
  for (int tries = 0; tries < 4; ++tries) {
    // Looked at first, so that a pipe or a device found there is never opened: a program blocked in
    // its open of a pipe for writing would be let go by a reader that leaves at once.
    struct stat looked {};
    if (::lstat(path.c_str(), &looked) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) refused(errno);
      return entry;
    }
    keep_look(looked);
    if (entry.kind != Kind::file) return entry;
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ELOOP || error == ENXIO) continue;  // another entry came: look again
      refused(error);
      return entry;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0) {
      refused(errno);
      ::close(fd);
      return entry;
    }
    if (identity_of(held) != identity_of(looked)) {
      ::close(fd);  // not the entry looked at: what the name holds now is looked at again
      continue;
    }
    keep_look(held);
    entry.size = static_cast<std::uintmax_t>(held.st_size);
    entry.text.attach(fd, std::ios_base::in);
    return entry;
  }
  entry = EntryToJudge{};
  refused(EAGAIN);
  return entry;
}

int open_input_without_waiting(const std::string& path, unsigned& mode, FileIdentity& identity) {
  mode = 0;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat held {};
  if (::fstat(fd, &held) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  mode = static_cast<unsigned>(held.st_mode);
  identity = identity_of(held);
  if (S_ISREG(held.st_mode)) return fd;
  ::close(fd);
  return -1;
}

// ---- The run's own file from its making to its end ----------------------------------------------

namespace {

// A name beside `path` that holds nothing, made of the process and a random part: the entry at
// `path` renamed there without replacing anything; the name, or empty with errno telling why.
std::string rename_aside(const std::string& path) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string aside = detail::aside_name(path);
    const int error = rename_without_replacing(path, aside);
    if (error == 0) return aside;
    if (error != EEXIST || !entry_identity(path)) {
      errno = error == EEXIST ? ENOENT : error;
      return std::string();
    }
  }
  errno = EEXIST;
  return std::string();
}

// Gives the file at `from` the name `to` in place of the entry a look found there (`judged`), and of
// no other: the two entries are exchanged in one step, and the one that comes out at `from` is
// looked at. The judged entry is removed there; another one, put at `to` after the look, gets its
// name back (exchanged again), and EEXIST is returned as for a name taken. Where the file system
// exchanges no names, the name is replaced by a rename right after the look, as close to it as the
// system allows.
int replace_judged(const std::string& from, const std::string& to, const FileIdentity& judged) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kExchange) == 0) {
    if (entry_identity(from) == judged) {
      ::unlink(from.c_str());
      return 0;
    }
    if (::syscall(SYS_renameat2, AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), kExchange) == 0) return EEXIST;
    // Not given back in one step: the output keeps the name, and what came to it stays beside it
    // under a name aside, which no run removes as a temporary file.
    rename_aside(from);
    return 0;
  }
  if (errno == ENOENT && entry_identity(from)) return rename_without_replacing(from, to);  // gone meanwhile
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (entry_identity(to) != judged) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int remove_judged(const std::string& path, const FileIdentity& judged, bool plain_file) {
  // A name aside that another entry took meanwhile (EEXIST) is chosen anew.
  int error = EEXIST;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries)
    error = detail::remove_judged(path.c_str(), detail::aside_name(path).c_str(), judged, plain_file);
  return error;
}

int rename_without_replacing(const std::string& from, const std::string& to) {
  return detail::rename_without_replacing(from.c_str(), to.c_str());
}

RunFile::RunFile(RunFile&& other) noexcept { *this = std::move(other); }

RunFile& RunFile::operator=(RunFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  identity_ = other.identity_;
  made_ = std::exchange(other.made_, false);
  temporary_ = std::exchange(other.temporary_, false);
  slot_ = std::exchange(other.slot_, -1);
  error_ = other.error_;
  replaceable_ = other.replaceable_;
  return *this;
}

RunFile RunFile::temporary(const std::string& final_name, const std::string& folder) {
  return temporary(final_name, folder, entry_identity(final_name));
}

RunFile RunFile::temporary(const std::string& final_name, const std::string& folder,
                           const std::optional<FileIdentity>& replaceable) {
  RunFile file;
  const std::filesystem::path output(final_name);
  file.replaceable_ = replaceable;
  // Made and registered as one step: an interrupt finds it in the table of unfinished outputs.
  const InterruptsHeld held;
  const std::optional<TemporaryFile> made = create_temporary_file(
      folder.empty() ? output.parent_path().string() : folder, output.filename().string());
  file.take(made);
  if (!made) return file;
  file.temporary_ = true;
  file.slot_ = add_unfinished_output(made->path, final_name, made->identity);
  return file;
}

RunFile RunFile::made_new(const std::string& path) {
  RunFile file;
  file.take(create_new_file(path));
  return file;
}

RunFile RunFile::made_exclusive(const std::string& path) {
  RunFile file;
  file.take(create_exclusive_file(path));
  return file;
}

void RunFile::take(const std::optional<TemporaryFile>& made) {
  if (!made) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  path_ = made->path;
  fd_ = made->fd;
  identity_ = made->identity;
  made_ = true;
}

int RunFile::release_descriptor() { return std::exchange(fd_, -1); }

bool RunFile::is_made() const { return made_ && is_made_file(path_, identity_); }

int RunFile::commit(const std::string& final_name) {
  if (!made_ || !temporary_) return EINVAL;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  const InterruptsHeld held;  // complete, or removed and named by an interrupt
  if (!entry_identity(path_)) return errno != 0 ? errno : ENOENT;  // gone (its folder removed)
  if (!is_made()) return ESTALE;
  // Only what the name held when the output was opened is replaced: a file that came to it since
  // (another run's output) stays, and the caller gives this one another name. A name that holds
  // nothing takes the file without a look at it.
  int error = rename_without_replacing(path_, final_name);
  if (error == EEXIST && replaceable_ && entry_identity(final_name) == *replaceable_)
    error = replace_judged(path_, final_name, *replaceable_);
  if (error != 0) return error;
  remove_unfinished_output(slot_);
  slot_ = -1;
  made_ = false;
  temporary_ = false;
  return 0;
}

void RunFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (made_ && temporary_) {
    const InterruptsHeld held;
    remove_judged(path_, identity_);
    remove_unfinished_output(slot_);
  }
  slot_ = -1;
  made_ = false;
  temporary_ = false;
}

AppendInPlace::AppendInPlace(int fd, std::uintmax_t older_end, const std::string& name)
    : older_end_(older_end) {
  const int own = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (own >= 0) slot_ = add_append_in_place(own, static_cast<long long>(older_end), name);
}

AppendInPlace::~AppendInPlace() { remove_unfinished_output(slot_); }

AppendInPlace::AppendInPlace(AppendInPlace&& other) noexcept
    : older_end_(other.older_end_), slot_(std::exchange(other.slot_, -1)) {}

AppendInPlace& AppendInPlace::operator=(AppendInPlace&& other) noexcept {
  if (this != &other) {
    remove_unfinished_output(slot_);
    older_end_ = other.older_end_;
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

// ---- A stream on a descriptor --------------------------------------------------------------------

namespace {
constexpr std::size_t kStreamBuffer = 1 << 16;

// The flags of open(2) for a mode of std::fstream, as std::filebuf maps them.
int open_flags(std::ios_base::openmode mode) {
  using std::ios_base;
  const bool in = (mode & ios_base::in) != 0, out = (mode & ios_base::out) != 0;
  const bool trunc = (mode & ios_base::trunc) != 0, app = (mode & ios_base::app) != 0;
  int flags = O_CLOEXEC | O_NOCTTY;
  if (in && (out || app))
    flags |= O_RDWR;
  else if (in)
    flags |= O_RDONLY;
  else
    flags |= O_WRONLY;
  if (app) flags |= O_APPEND | O_CREAT;
  if (trunc) flags |= O_TRUNC | O_CREAT;
  if (out && !in && !app) flags |= O_TRUNC | O_CREAT;
  return flags;
}
}  // namespace

DescriptorBuffer::DescriptorBuffer(DescriptorBuffer&& other) noexcept
    : std::streambuf(other), fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {
  other.setg(nullptr, nullptr, nullptr);
  other.setp(nullptr, nullptr);
}

DescriptorBuffer& DescriptorBuffer::operator=(DescriptorBuffer&& other) noexcept {
  if (this == &other) return *this;
  close();
  std::streambuf::operator=(other);
  fd_ = std::exchange(other.fd_, -1);
  buffer_ = std::move(other.buffer_);
  other.setg(nullptr, nullptr, nullptr);
  other.setp(nullptr, nullptr);
  return *this;
}

bool DescriptorBuffer::attach(int fd) {
  if (fd_ >= 0 || fd < 0) return false;
  fd_ = fd;
  buffer_.assign(kStreamBuffer, '\0');
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return true;
}

bool DescriptorBuffer::write_out() {
  const char* from = pbase();
  const char* const to = pptr();
  while (from < to) {
    const ssize_t done = ::write(fd_, from, static_cast<std::size_t>(to - from));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      // What could not be written is dropped: the stream has failed, as a file buffer's does.
      setp(nullptr, nullptr);
      return false;
    }
    from += done;
  }
  setp(nullptr, nullptr);
  return true;
}

bool DescriptorBuffer::drop_ahead() {
  if (gptr() != nullptr && egptr() > gptr()) {
    if (::lseek(fd_, -static_cast<off_t>(egptr() - gptr()), SEEK_CUR) < 0) {
      setg(nullptr, nullptr, nullptr);
      return false;
    }
  }
  setg(nullptr, nullptr, nullptr);
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (fd_ < 0) return traits_type::eof();
  if (!drop_ahead()) return traits_type::eof();
  if (pbase() != nullptr && !write_out()) return traits_type::eof();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
  if (fd_ < 0) return traits_type::eof();
  if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (pbase() != nullptr && !write_out()) return traits_type::eof();
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      setg(nullptr, nullptr, nullptr);
      return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(*gptr());
  }
}

int DescriptorBuffer::sync() {
  if (fd_ < 0) return -1;
  if (pbase() != nullptr && !write_out()) return -1;
  return drop_ahead() ? 0 : -1;
}

DescriptorBuffer::pos_type DescriptorBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                     std::ios_base::openmode) {
  if (fd_ < 0 || sync() != 0) return pos_type(off_type(-1));
  const int whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
}

DescriptorBuffer::pos_type DescriptorBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

bool DescriptorBuffer::close() {
  if (fd_ < 0) return false;
  bool ok = pbase() == nullptr || write_out();
  const int error = errno;
  setg(nullptr, nullptr, nullptr);
  if (::close(fd_) != 0 && ok)
    ok = false;
  else if (!ok)
    errno = error;
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return ok;
}

void FileStream::open(const std::string& name, std::ios_base::openmode mode) {
  if (is_open()) {
    setstate(std::ios_base::failbit);
    return;
  }
  int fd = -1;
  do {
    fd = ::open(name.c_str(), open_flags(mode), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    setstate(std::ios_base::failbit);
    return;
  }
  attach(fd, mode);
}

void FileStream::attach(int fd, std::ios_base::openmode mode) {
  if (!buffer_.attach(fd)) {
    setstate(std::ios_base::failbit);
    return;
  }
  clear();
  if ((mode & std::ios_base::app) != 0 || (mode & std::ios_base::ate) != 0) ::lseek(fd, 0, SEEK_END);
}

void FileStream::close() {
  if (!buffer_.close()) setstate(std::ios_base::failbit);
}

}  // namespace platform
