#include "shell/staged_output.hpp"

#include <fcntl.h>  // for the flags of an open

#include <cerrno>
#include <utility>

#include "platform/platform.hpp"            // for current: the console's file
#include "platform/unfinished_outputs.hpp"  // for InterruptsHeld
#include "shell/dated_names.hpp"            // for take_name_beside, move_to_dated_name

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

// The facts of a complete output's name at its commit, as one look found them.
Facts commit_facts(const platform::Look& at, const StagedOutput& output) {
  Facts facts;
  facts.entry = at.entry.exists() ? Entry::file : Entry::nothing;
  facts.judged = !output.beside() && output.judged && platform::same_entry(*output.judged, at.entry);
  facts.keeps_older = output.keeps_older;
  return facts;
}

}  // namespace

void StagedOutput::judged_at(const platform::Folder& where, Action how) {
  StagedOutput fresh = of({}, std::move(name), std::move(asked), mode);
  fresh.keeps_older = keeps_older;
  fresh.folder = where;
  fresh.way = how;
  *this = std::move(fresh);
}

StagedOutput StagedOutput::of(platform::RunFile file, std::string name, std::string asked, OpenMode mode) {
  StagedOutput output;
  output.folder = file.folder();
  output.file = std::move(file);
  output.name = std::move(name);
  output.asked = std::move(asked);
  output.mode = mode;
  return output;
}

std::ios_base::openmode StagedOutput::stream_mode() const {
  using std::ios;
  return mode == OpenMode::append ? ios::in | ios::out | ios::app : ios::in | ios::out;
}

FileOutcome StagedOutput::commit() {
  const std::string bare = platform::RunFile::bare_name(name);
  // A name that holds nothing takes the file without a look at it.
  int error = file.commit(bare);
  if (error == EEXIST) {
    const platform::Look at = platform::look_at(folder, bare);
    if (decide(Road::commit, commit_facts(at, *this)) == Action::take_name)
      error = file.replace(bare, *judged);
  }
  std::string dated;
  // A file that came to the name meanwhile stays, and so does what the folder keeps from this run
  // (another user's file or link in a folder with the sticky bit): the output takes the next free
  // dated name beside it.
  if (error == EEXIST || error == EPERM || error == EACCES) {
    const shell::NameTaken taken = shell::take_name_beside(
        asked.empty() ? name : asked, shell::Beside::dated,
        [&](const std::string& free) { return file.commit(platform::RunFile::bare_name(free)); });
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

FileOutcome StagedOutput::copy_into_file() {
  // Read from the temporary file the run made, never another put at its name.
  const platform::Descriptor text(
      platform::open_at(file.folder(), file.name(), O_RDONLY | O_NOFOLLOW | O_NOCTTY));
  if (text.get() < 0) return errno == ELOOP ? temporary_replaced(name, file) : system_refusal(name, errno);
  if (!platform::holds(text.get(), file.identity())) return temporary_replaced(name, file);
  // A device: opened once now, written at its end, and only where it is the device its look judged.
  FileOutcome refusal = FileOutcome::done(name);
  const platform::Descriptor device(
      open_device(folder, platform::RunFile::bare_name(name), device_pipe, refusal));
  if (device.get() < 0) return refusal;
  if (platform::facts_of(device.get()).identity != device_file) return FileOutcome::refused(name, {});
  const int error = platform::copy_whole(text.get(), device.get(), true);
  return error == 0 ? FileOutcome::done(name) : system_refusal(name, error);
}

int StagedOutput::start_anew(platform::FileStream& out) {
  mode = OpenMode::staged;
  errno = 0;
  out.flush();
  if (out.fail()) return errno;
  if (const int error = platform::cut(out.descriptor(), 0); error != 0) return error;
  return out.seekp(0).fail() ? errno : 0;
}

int StagedOutput::keep_older_file() {
  // Only the older file the output's look found at its name is moved (its entry, a link not
  // followed): what came to the name since stays, and the output takes a dated name beside it at
  // its commit. Moved without replacing: a file that came to the dated name meanwhile stays, and the
  // next dated name is taken. The dated name is looked at after the move: an entry put at the name
  // between its look and the move is not the older file, and gets its name back.
  const std::string bare = platform::RunFile::bare_name(name);
  if (decide(Road::commit, commit_facts(platform::look_at(folder, bare), *this)) != Action::set_aside)
    return 0;
  int error = 0;
  kept = shell::move_to_dated_name(folder, name, error);
  if (kept.empty()) return error == EPERM || error == EACCES ? 0 : error;
  const std::string dated = platform::RunFile::bare_name(kept);
  if (!platform::same_entry(*judged, platform::look_at(folder, dated).entry) &&
      platform::rename_without_replacing(folder, dated, bare) == 0)
    kept.clear();
  return 0;
}

FileOutcome StagedOutput::end(bool ok) {
  FileOutcome outcome = FileOutcome::refused(name, {});
  if (ok && way == Action::device) {
    outcome = copy_into_file();
    // A device that another file took the place of meanwhile takes nothing: the output is a file
    // beside what the name holds now, as if that had stood there from the start.
    if (!outcome && outcome.words.empty()) {
      way = Action::beside;
      outcome = commit();
    }
    file.discard();
    return outcome;
  }
  if (ok && keeps_older) {
    // The new text is complete on the disk before the older file is moved aside.
    if (const int error = keep_older_file(); error != 0) {
      file.discard();
      return FileOutcome::system_error(name, error);
    }
  }
  if (ok) outcome = commit();
  // An older file kept aside for an output that could not take the name is back under its name,
  // unless a file came there meanwhile: it then stays under its dated name, in `kept`.
  if (!outcome && !kept.empty() &&
      platform::rename_without_replacing(folder, platform::RunFile::bare_name(kept),
                                         platform::RunFile::bare_name(name)) == 0)
    kept.clear();
  file.discard();  // the temporary file, unless it took its name
  return outcome;
}

bool StagedOutput::give_back_end(platform::FileStream& out) {
  if (!in_place) return false;
  // Given back after the close, which writes what the stream still holds.
  const platform::Descriptor file_written(platform::duplicate(out.descriptor()));
  out.close();
  out.clear();
  if (file_written.get() >= 0 && in_place->give_back(file_written.get()) != 0) {
    // The new text stays after the older one, which is whole.
  }
  in_place.reset();  // an abnormal end meanwhile gave it back too
  return true;
}

void StagedOutput::complete_in_place(platform::FileStream& out) {
  if (!in_place || !in_place->overwrites() || !out.is_open()) return;
  const platform::InterruptsHeld held;  // complete, or given back by an interrupt
  out.flush();
  if (!out.fail() && platform::cut(out.descriptor(), out.written_end()) == 0) in_place.reset();
}

int open_device(const platform::Folder& folder, const std::string& name, bool pipe, FileOutcome& refusal) {
  // Without waiting at the open; written as any file from here on: a write waits for a pipe's reader.
  const int fd = platform::open_at(folder, name, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY);
  const int error = fd < 0 ? errno : platform::wait_on(fd);
  if (error != 0) {
    const std::string shown = folder.path_of(name);
    if (pipe && error == ENXIO)
      refusal = {
          FileOutcome::Kind::unread_pipe, shown, error, "it is a named pipe that no program reads", {}, {}};
    else
      refusal = pipe ? system_refusal(shown, error) : FileOutcome::refused(shown, {}, error);
    const platform::Descriptor refused(fd);
    return -1;
  }
  if (const platform::EntryFacts opened = platform::facts_of(fd); opened.is_file())
    platform::current().console_shares_file(opened.identity);
  return fd;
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
    if (key.name.empty() && key.unit >= 0 && output.in_place) numbers.push_back(key.unit);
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
