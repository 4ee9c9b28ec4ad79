#include "shell/staged_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/platform.hpp"  // for current
#include "shell/dated_names.hpp"  // for take_name_beside, move_to_dated_name

namespace filemodule {

namespace {

// The refusal of a staged output whose temporary file is no longer the one the run made.
FileOutcome temporary_replaced(const std::string& name, const platform::RunFile& file) {
  return {
      FileOutcome::Kind::replaced,
      name,
      0,
      "its temporary file " + file.path() + " was replaced by another file or a link before it was complete",
      {},
      {}};
}

}  // namespace

StagedOutput StagedOutput::of(platform::RunFile file, std::string name, std::string asked, OpenMode mode,
                              bool device) {
  StagedOutput output;
  output.file = std::move(file);
  output.name = std::move(name);
  output.asked = std::move(asked);
  output.mode = mode;
  output.device = device;
  return output;
}

std::ios_base::openmode StagedOutput::stream_mode() const {
  using std::ios;
  return mode == OpenMode::append ? ios::in | ios::out | ios::app : ios::in | ios::out;
}

FileOutcome StagedOutput::commit() {
  int error = file.commit(name);
  std::string dated;
  // A file that came to the name meanwhile stays, and so does what the folder keeps from this run
  // (another user's file or link in a folder with the sticky bit): the output takes the next free
  // dated name beside it.
  std::error_code ec;
  if (error == EEXIST || ((error == EPERM || error == EACCES) &&
                          std::filesystem::exists(std::filesystem::symlink_status(name, ec)))) {
    const shell::NameTaken taken =
        shell::take_name_beside(asked.empty() ? name : asked, shell::Beside::dated,
                                [&](const std::string& free) { return file.commit(free); });
    error = taken.error;
    dated = taken.name;
  }
  if (error == ESTALE) return temporary_replaced(name, file);
  if (error != 0) return FileOutcome::system_error(name, error);
  if (dated.empty()) return FileOutcome::done(name);
  FileOutcome outcome = FileOutcome::done(dated);
  outcome.taken = name;
  return outcome;
}

FileOutcome StagedOutput::copy_into_device(bool& changed) const {
  changed = false;
  int in = -1;
  do {
    in = ::open(file.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return errno == ELOOP ? temporary_replaced(name, file) : system_refusal(name, errno);
  if (!platform::holds(in, file.identity())) {
    ::close(in);
    return temporary_replaced(name, file);
  }
  platform::FileStream target;
  const FileOutcome opened = open_device(target, name, device_pipe);
  if (opened && !platform::holds(target.descriptor(), device_file)) {
    changed = true;
    ::close(in);
    return FileOutcome::refused(name, {});
  }
  bool copied = static_cast<bool>(opened);
  int error = opened.error;
  char buffer[65536];
  while (copied) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      if (!copied) error = errno;
      break;
    }
    errno = 0;
    target.write(buffer, static_cast<std::streamsize>(got));
    copied = !target.fail();
    if (!copied) error = errno;
  }
  ::close(in);
  if (copied) {
    errno = 0;
    target.close();
    copied = !target.fail();
    if (!copied) error = errno;
  }
  if (copied) return FileOutcome::done(name);
  return !opened.words.empty() ? opened : system_refusal(name, error);
}

int StagedOutput::start_anew(platform::FileStream& out) {
  mode = OpenMode::staged;
  errno = 0;
  out.flush();
  if (out.fail() || ::ftruncate(out.descriptor(), 0) != 0 || out.seekp(0).fail()) return errno;
  return 0;
}

int StagedOutput::keep_older_file() {
  // Only the older file the output's look found at its name is moved (its entry, a link not
  // followed): what came to the name since stays, and the output takes a dated name beside it at
  // its commit. Moved without replacing: a file that came to the dated name meanwhile stays, and the
  // next dated name is taken. An older file the folder keeps from this run (another user's, in a
  // folder with the sticky bit) cannot be moved: it stays, and the new one takes a dated name beside
  // it at its commit.
  const std::optional<platform::FileIdentity>& older = file.replaceable();
  // The dated name is looked at after the move: an entry put at the name between its look and the
  // move is not the older file, and gets its name back (the output then goes beside it).
  if (!older || platform::entry_identity(name) != *older) return 0;
  int error = 0;
  kept = shell::move_to_dated_name(name, error);
  if (kept.empty() && !((error == EPERM || error == EACCES) && platform::folder_keeps(name))) return error;
  if (!kept.empty() && platform::entry_identity(kept) != *older &&
      platform::rename_without_replacing(kept, name) == 0)
    kept.clear();
  return 0;
}

FileOutcome StagedOutput::end(bool ok) {
  FileOutcome outcome = FileOutcome::refused(name, {});
  if (ok && keeps_older && !device && !beside) {
    // The new text is complete on the disk before the older file is moved aside.
    if (const int error = keep_older_file(); error != 0) {
      file.discard();
      return FileOutcome::system_error(name, error);
    }
  }
  bool changed = false;
  if (ok && device) outcome = copy_into_device(changed);
  // A device that another file took the place of meanwhile takes nothing: the output is a file
  // beside what the name holds now, as if that had stood there from the start.
  if (ok && (!device || changed)) outcome = commit();
  // An older file kept aside for an output that could not take the name is back under its name,
  // unless a file came there meanwhile: it then stays under its dated name, in `kept`.
  if (!outcome && !kept.empty() && platform::rename_without_replacing(kept, name) == 0) kept.clear();
  file.discard();  // the temporary file, unless it took its name
  return outcome;
}

bool StagedOutput::give_back_end(platform::FileStream& out) {
  if (!appended) return false;
  const std::uintmax_t older_end = appended->older_end();
  // Cut after the close, which writes what the stream still holds.
  const int fd = ::fcntl(out.descriptor(), F_DUPFD_CLOEXEC, 0);
  out.close();
  out.clear();
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(older_end)) != 0) {
      // The new text stays after the older one, which is whole.
    }
    ::close(fd);
  }
  appended.reset();  // an abnormal end meanwhile cut it back too
  return true;
}

FileOutcome open_device(platform::FileStream& f, const std::string& name, bool pipe) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (pipe && error == ENXIO)
      return {
          FileOutcome::Kind::unread_pipe, name, error, "it is a named pipe that no program reads", {}, {}};
    return pipe ? system_refusal(name, error) : FileOutcome::refused(name, {}, error);
  }
  // Written as any file from here on: a write waits for the reader of a pipe.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return FileOutcome::refused(name, {}, error);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
    platform::current().console_shares_file(platform::identity_of(opened));
  f.attach(fd, std::ios::out | std::ios::app);
  return f.is_open() ? FileOutcome::done(name) : FileOutcome::refused(name, {}, EBADF);
}

void StagedOutputs::stage(const StagedKey& key, platform::FileStream& out, StagedOutput output) {
  out.attach(output.file.release_descriptor(), output.stream_mode());
  outputs_[key] = std::move(output);
}

void StagedOutputs::hold(const StagedKey& key, StagedOutput output) { outputs_[key] = std::move(output); }

std::size_t StagedOutputs::count(int unit) const {
  const auto it = outputs_.find(StagedKey::of_unit(unit));
  return it != outputs_.end() && it->second.staged() ? 1 : 0;
}

std::size_t StagedOutputs::count(const std::string& name) const {
  const auto it = outputs_.find(StagedKey::of_name(name));
  return it != outputs_.end() && it->second.staged() ? 1 : 0;
}

StagedOutput* StagedOutputs::find(const StagedKey& key) {
  const auto it = outputs_.find(key);
  return it == outputs_.end() ? nullptr : &it->second;
}

std::optional<StagedOutput> StagedOutputs::take(const StagedKey& key) {
  const auto it = outputs_.find(key);
  if (it == outputs_.end()) return std::nullopt;
  std::optional<StagedOutput> output(std::move(it->second));
  outputs_.erase(it);
  return output;
}

bool StagedOutputs::discard(const StagedKey& key) {
  std::optional<StagedOutput> output = take(key);
  if (!output) return false;
  output->file.discard();
  return true;
}

std::vector<int> StagedOutputs::units() const {
  std::vector<int> numbers;
  for (const auto& [key, output] : outputs_)
    if (key.name.empty() && key.unit >= 0 && output.staged()) numbers.push_back(key.unit);
  return numbers;
}

std::vector<std::string> StagedOutputs::names() const {
  std::vector<std::string> found;
  for (const auto& [key, output] : outputs_)
    if (key.unit < 0 && output.staged()) found.push_back(key.name);
  return found;
}

std::vector<int> StagedOutputs::appended_in_place() const {
  std::vector<int> numbers;
  for (const auto& [key, output] : outputs_)
    if (key.name.empty() && key.unit >= 0 && output.appended) numbers.push_back(key.unit);
  return numbers;
}

void StagedOutputs::let_go(StagedOutput output) {
  output.file.discard();
  for (StagedOutput& earlier : let_go_) {
    if (earlier.name != output.name) continue;
    earlier = std::move(output);
    return;
  }
  let_go_.push_back(std::move(output));
}

const StagedOutput* StagedOutputs::find_let_go(const std::string& name) const {
  for (const StagedOutput& output : let_go_)
    if (output.name == name) return &output;
  return nullptr;
}

std::optional<StagedOutput> StagedOutputs::take_let_go(const std::string& name) {
  for (auto it = let_go_.begin(); it != let_go_.end(); ++it) {
    if (it->name != name) continue;
    std::optional<StagedOutput> output(std::move(*it));
    let_go_.erase(it);
    return output;
  }
  return std::nullopt;
}

}  // namespace filemodule
