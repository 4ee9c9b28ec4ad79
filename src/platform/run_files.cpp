// The run's own files: temporary files of outputs, files made new under names the run chooses, and
// the identity of files.
#include "platform/run_files.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>     // for FIONREAD: the text a pipe holds
#include <sys/mman.h>      // for memfd_create: an unnamed file where no folder takes one
#include <sys/resource.h>  // for the largest file the run may write
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>  // for mkstemp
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

using detail::copy_start;
using detail::kRandomLength;
using detail::kRandomLetters;
using detail::kTemporaryMark;
using detail::write_all;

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

std::optional<FileIdentity> file_identity(const std::string& path) {
  const EntryFacts file = look_through(Folder::of_file(path), RunFile::bare_name(path));
  if (!file.exists()) return std::nullopt;
  return file.identity;
}

std::optional<TemporaryFile> create_temporary_file(const Folder& folder, const std::string& file) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = detail::own_name_beside(file, kTemporaryEnd);
    const int fd = make_exclusive(folder, name);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return std::nullopt;
    const EntryFacts made = facts_of(fd);
    if (!made.exists()) {
      const int error = errno;
      ::unlinkat(folder.fd(), name.c_str(), 0);
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    return TemporaryFile{folder.path_of(name), name, fd, made.identity};
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<Descriptor> hold_entry(const Folder& folder, const std::string& name,
                                     const EntryFacts& judged) {
  Descriptor held(open_at(folder, name, O_PATH | O_NOFOLLOW));
  if (held.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    return Descriptor();
  }
  if (!same_entry(judged, facts_of(held.get()))) return std::nullopt;
  return held;
}

std::optional<PrivateFile> make_private_file(const std::string& folder, const std::string& stem) {
  std::string pattern = (std::filesystem::path(folder) / (stem + "_XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::nullopt;
  const EntryFacts made = facts_of(fd);
  std::FILE* stream = made.exists() ? ::fdopen(fd, "w") : nullptr;
  if (stream == nullptr) {
    ::close(fd);
    // The file made alone is removed: one whose identity the system does not tell stays.
    if (made.exists()) remove_judged(Folder::of_file(pattern), RunFile::bare_name(pattern), made.identity);
    return std::nullopt;
  }
  return PrivateFile{stream, pattern, made.identity};
}

bool same_entry(const EntryFacts& judged, const EntryFacts& now) {
  return now.exists() && judged.identity == now.identity && (judged.mode & S_IFMT) == (now.mode & S_IFMT);
}

bool is_made_file(const Folder& folder, const std::string& name, const FileIdentity& identity) {
  const Look at = look_at(folder, name);
  return at.entry.is_file() && at.entry.identity == identity;
}

std::string descriptor_path(int fd, const FileIdentity& identity) {
  for (const char* descriptors : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string through = descriptors + std::to_string(fd);
    struct stat reached {};
    if (::stat(through.c_str(), &reached) == 0 && identity_of(reached) == identity) return through;
  }
  return std::string();
}

namespace {

// An unnamed file of the run, open for reading and writing: in the folder given, else in the folder of
// temporary files, else in memory. -1 with errno when none can be made.
int unnamed_file(const Folder& near) {
  std::error_code ec;
  const std::filesystem::path temporary_path = std::filesystem::temp_directory_path(ec);
  const Folder temporary(ec ? std::string("/tmp") : temporary_path.string());
  for (const Folder* folder : {&near, &temporary}) {
    if (!folder->is_open()) continue;
    const int fd = open_at(*folder, ".", O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) return fd;
  }
  return ::memfd_create("qubrex", MFD_CLOEXEC);
}

}  // namespace

EntryToJudge open_to_judge(const Folder& folder, const std::string& name) {
  using Kind = EntryToJudge::Kind;
  EntryToJudge entry;
  const auto refused = [&entry](int error) {
    entry.kind = Kind::unopened;
    entry.error = error;
  };
  // An entry that changes at every look and open is not judged (EAGAIN).
  for (int tries = 0; tries < 4; ++tries) {
    // Looked at first, so that a pipe or a device found there is never opened: a program blocked in
    // its open of a pipe for writing would be let go by a reader that leaves at once.
    const Look looked = look_at(folder, name);
    if (looked.error != 0 && !looked.entry.exists()) {
      refused(looked.error);
      return entry;
    }
    entry.entry = looked.entry;
    entry.kind = !looked.entry.exists() ? Kind::nothing : looked.entry.is_file() ? Kind::file : Kind::other;
    if (entry.kind != Kind::file) return entry;
    const int fd = open_at(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ELOOP || error == ENXIO) continue;  // another entry came: look again
      refused(error);
      return entry;
    }
    const EntryFacts held = facts_of(fd);
    if (!same_entry(looked.entry, held)) {
      ::close(fd);  // not the entry looked at: what the name holds now is looked at again
      continue;
    }
    entry.entry = held;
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
  const EntryFacts held = facts_of(fd);
  mode = held.mode;
  identity = held.identity;
  if (S_ISREG(held.mode)) return fd;
  ::close(fd);
  if (!held.exists()) mode = 0;
  return -1;
}

// ---- The run's own file from its making to its end ----------------------------------------------

namespace {

// Gives the file `from` the name `to` in place of the entry judged there, and of no other: the two
// entries are exchanged in one step, and the one that comes out at `from` is looked at. The judged
// entry is removed there; another one, put at `to` after the look, gets its name back (exchanged
// again), and EEXIST is returned as for a name taken. Where the file system exchanges no names, the
// name is replaced by a rename right after the look, as close to it as the system allows.
int replace_judged(const Folder& folder, const std::string& from, const std::string& to,
                   const EntryFacts& judged) {
  const int exchanged = exchange(folder, from, to);
  if (exchanged == 0) {
    const Look out = look_at(folder, from);
    if (same_entry(judged, out.entry)) {
      ::unlinkat(folder.fd(), from.c_str(), 0);
      return 0;
    }
    if (exchange(folder, to, from) == 0) return EEXIST;
    // Not given back in one step: the output keeps the name, and what came to it stays beside it
    // under a name aside, which no run removes as a temporary file.
    for (int tries = 0; tries < 100; ++tries)
      if (rename_without_replacing(folder, from, detail::aside_name(from)) != EEXIST) break;
    return 0;
  }
  if (exchanged == ENOENT && look_at(folder, from).entry.exists())
    return rename_without_replacing(folder, from, to);  // gone meanwhile
  if (exchanged != EINVAL && exchanged != ENOSYS) return exchanged;
  return ::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string RunFile::bare_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

RunFile::RunFile(RunFile&& other) noexcept { *this = std::move(other); }

RunFile& RunFile::operator=(RunFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  folder_ = std::move(other.folder_);
  path_ = std::move(other.path_);
  name_ = std::move(other.name_);
  fd_ = std::exchange(other.fd_, -1);
  identity_ = other.identity_;
  made_ = std::exchange(other.made_, false);
  temporary_ = std::exchange(other.temporary_, false);
  slot_ = std::exchange(other.slot_, -1);
  error_ = other.error_;
  return *this;
}

RunFile RunFile::temporary(const Folder& folder, const std::string& final_name) {
  RunFile file;
  // Made and registered as one step: an interrupt finds it in the table of unfinished outputs.
  const InterruptsHeld held;
  const std::optional<TemporaryFile> made = create_temporary_file(folder, bare_name(final_name));
  file.take(folder, made);
  if (!made) return file;
  file.temporary_ = true;
  file.slot_ = add_unfinished_output(folder, made->name, final_name, made->identity);
  return file;
}

RunFile RunFile::made_exclusive(const Folder& folder, const std::string& name) {
  RunFile file;
  const int fd = make_exclusive(folder, name);
  const EntryFacts made = facts_of(fd);
  std::optional<TemporaryFile> taken;
  if (fd >= 0 && made.exists())
    taken = TemporaryFile{folder.path_of(name), name, fd, made.identity};
  else if (fd >= 0)
    ::close(fd);
  file.take(folder, taken);
  return file;
}

void RunFile::take(const Folder& folder, const std::optional<TemporaryFile>& made) {
  folder_ = folder;
  if (!made) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  path_ = made->path;
  name_ = made->name;
  fd_ = made->fd;
  identity_ = made->identity;
  made_ = true;
}

int RunFile::release_descriptor() { return std::exchange(fd_, -1); }

int RunFile::commit(const std::string& name) { return take_name(name, nullptr); }

int RunFile::replace(const std::string& name, const EntryFacts& judged) { return take_name(name, &judged); }

int RunFile::take_name(const std::string& name, const EntryFacts* judged) {
  if (!made_ || !temporary_) return EINVAL;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  const InterruptsHeld held;  // complete, or removed and named by an interrupt
  const Look temporary = look_at(folder_, name_);
  if (!temporary.entry.exists())
    return temporary.error != 0 ? temporary.error : ENOENT;  // its folder removed
  if (!temporary.entry.is_file() || temporary.entry.identity != identity_) return ESTALE;
  const int error = judged != nullptr ? replace_judged(folder_, name_, name, *judged)
                                      : rename_without_replacing(folder_, name_, name);
  if (error != 0) return error;
  remove_unfinished_output(slot_);
  slot_ = -1;
  made_ = false;
  temporary_ = false;
  path_ = folder_.path_of(name);
  name_ = name;
  return 0;
}

void RunFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (made_ && temporary_) {
    const InterruptsHeld held;
    remove_judged(folder_, name_, identity_);
    remove_unfinished_output(slot_);
  }
  slot_ = -1;
  made_ = false;
  temporary_ = false;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int duplicate(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void rewind(int fd) {
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
}

int reopen_from_start(int fd, const std::string& opened) {
  int own = -1;
  if (!opened.empty()) {
    do {
      own = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
    } while (own < 0 && errno == EINTR);
  }
  if (own < 0) own = duplicate(fd);
  if (own >= 0) ::lseek(own, 0, SEEK_SET);  // where the name opens the held descriptor itself (/dev/fd)
  return own;
}

int copy_pipe(int pipe, const Folder& near, int& error) {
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
  Descriptor copy(unnamed_file(near));
  if (copy.get() < 0) {
    error = errno;
    return -1;
  }
  // A writer is there: the rest is waited for, to the writer's end.
  error = wait_on(pipe);
  off_t at = 0;
  while (error == 0) {
    if (got > 0) {
      error = write_all(copy.get(), buffer, static_cast<std::size_t>(got), at);
      at += got;
    }
    if (error != 0) break;
    got = ::read(pipe, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      got = 0;
      continue;
    }
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
  }
  return error == 0 ? copy.release() : -1;
}

bool pipe_has_writer(int fd) {
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return true;
  char byte = 0;
  // A read of one byte where none waits: the pipe's end at once tells no writer, EAGAIN a writer.
  return ::read(fd, &byte, 1) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

int wait_on(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

int cut(int fd, std::uintmax_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno; }

int open_judged_to_write(const Folder& folder, const std::string& name, const EntryFacts& judged,
                         bool through, bool append) {
  const Descriptor path(open_at(folder, name, O_PATH | (through ? 0 : O_NOFOLLOW)));
  if (path.get() < 0) return -1;
  const EntryFacts reached = facts_of(path.get());
  if (!reached.is_file() || !same_entry(judged, reached)) {
    errno = ESTALE;
    return -1;
  }
  const std::string reopened = "/proc/self/fd/" + std::to_string(path.get());
  const int flags = O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0);
  int fd = ::open(reopened.c_str(), O_RDWR | flags);
  if (fd < 0 && append && errno == EACCES) fd = ::open(reopened.c_str(), O_WRONLY | flags);
  return fd;
}

int copy_whole(int from, int to, bool at_end) {
  const EntryFacts text = facts_of(from);
  if (!text.exists()) return errno != 0 ? errno : EBADF;
  if (at_end) return copy_start(from, to, -1, true);
  if (const int error = copy_start(from, to, static_cast<long long>(text.size)); error != 0) return error;
  static_cast<void>(::fchmod(to, text.mode & 07777));  // else the copy keeps the permissions it was given
  return 0;
}

InPlace::InPlace(int fd, std::uintmax_t older_end, const std::string& name) : older_end_(older_end) {
  const int own = duplicate(fd);
  if (own >= 0) slot_ = add_in_place(own, static_cast<long long>(older_end), name, -1);
}

InPlace InPlace::overwrite(int fd, const Folder& near, const std::string& name) {
  InPlace file;
  const EntryFacts older = facts_of(fd);
  file.older_end_ = older.size;
  // The new text reaches no further than the largest file the run may write.
  std::uintmax_t reach = older.size;
  if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    reach = std::min<std::uintmax_t>(reach, limit.rlim_cur);
  file.aside_ = Descriptor(unnamed_file(near));
  if (file.aside_.get() < 0) {
    file.error_ = errno;
    return file;
  }
  if (const int error = copy_start(fd, file.aside_.get(), static_cast<long long>(reach)); error != 0) {
    file.error_ = error;
    return file;
  }
  // The table of unfinished outputs holds a descriptor of each, so that a signal gives the start back:
  // without both, the file is not written in place.
  Descriptor own(duplicate(fd));
  Descriptor aside(own.get() >= 0 ? duplicate(file.aside_.get()) : -1);
  if (aside.get() < 0) {
    file.error_ = errno;
    return file;
  }
  file.slot_ = add_in_place(own.release(), static_cast<long long>(older.size), name, aside.release());
  return file;
}

int InPlace::give_back(int fd) const {
  if (aside_.get() >= 0)
    if (const int error = copy_start(aside_.get(), fd, static_cast<long long>(facts_of(aside_.get()).size));
        error != 0)
      return error;
  return cut(fd, older_end_);
}

InPlace::~InPlace() { remove_unfinished_output(slot_); }

InPlace::InPlace(InPlace&& other) noexcept
    : older_end_(other.older_end_),
      slot_(std::exchange(other.slot_, -1)),
      aside_(std::move(other.aside_)),
      error_(other.error_) {}

InPlace& InPlace::operator=(InPlace&& other) noexcept {
  if (this != &other) {
    remove_unfinished_output(slot_);
    older_end_ = other.older_end_;
    slot_ = std::exchange(other.slot_, -1);
    aside_ = std::move(other.aside_);
    error_ = other.error_;
  }
  return *this;
}

// ---- A stream on a descriptor --------------------------------------------------------------------

namespace {
constexpr std::size_t kStreamBuffer = 1 << 16;
}  // namespace

DescriptorBuffer::DescriptorBuffer(DescriptorBuffer&& other) noexcept { *this = std::move(other); }

DescriptorBuffer& DescriptorBuffer::operator=(DescriptorBuffer&& other) noexcept {
  if (this == &other) return *this;
  close();
  std::streambuf::operator=(other);
  fd_ = std::exchange(other.fd_, -1);
  written_end_ = other.written_end_;
  buffer_ = std::move(other.buffer_);
  other.setg(nullptr, nullptr, nullptr);
  other.setp(nullptr, nullptr);
  return *this;
}

bool DescriptorBuffer::attach(int fd) {
  if (fd_ >= 0 || fd < 0) return false;
  fd_ = fd;
  written_end_ = 0;
  buffer_.assign(kStreamBuffer, '\0');
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return true;
}

bool DescriptorBuffer::write_out() {
  const int error = write_all(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()), -1);
  // What could not be written is dropped: the stream has failed, as a file buffer's does.
  setp(nullptr, nullptr);
  if (error != 0) {
    errno = error;
    return false;
  }
  if (const off_t at = ::lseek(fd_, 0, SEEK_CUR); at > 0 && static_cast<std::uintmax_t>(at) > written_end_)
    written_end_ = static_cast<std::uintmax_t>(at);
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
