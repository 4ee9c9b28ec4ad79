// A staged output: an output written to a temporary file beside its name (platform::RunFile,
// registered for the clean-up of an interrupted run) that takes the name only when complete. It is
// written either on a unit of the file table or on a caller's own stream (a binary file), and kept
// in one registry from its making to its commit or removal. The output carries its whole life: the
// name it takes, the name its question was answered with, how it was opened, and what the name held
// when it was asked for (its temporary file's replaceable()), which alone its commit may replace.
//
// Usual usage (the file table's):
//   staged.stage(StagedKey::of_unit(n), stream, StagedOutput::of(std::move(t), name, asked, mode));
//   ...the writer writes on stream...
//   FileOutcome outcome = staged.take(StagedKey::of_unit(n))->end(complete);
#pragma once

#include <cstddef>
#include <ios>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_files.hpp"  // for FileStream, RunFile
#include "shell/file_outcome.hpp"  // for FileOutcome
#include "shell/open_mode.hpp"     // for OpenMode

namespace filemodule {

// Who writes a staged output: a unit of the file table (by its stream number), or a caller's own
// stream (by the output's final name).
struct StagedKey {
  int unit = -1;
  std::string name;

  static StagedKey of_unit(int number) { return {number, {}}; }
  static StagedKey of_name(const std::string& name) { return {-1, name}; }
  auto operator<=>(const StagedKey&) const = default;
};

struct StagedOutput {
  platform::RunFile file;
  // The name the output takes when complete.
  std::string name;
  // The name its question was answered with, where the run chose `name` beside a file of that one
  // (a dated name); empty otherwise. A file that comes to `name` before the commit makes the next
  // dated name of this one ("_2"), not a dated name of a dated name.
  std::string asked;
  // How it was opened: `append` starts as a copy of the file appended to, written at its end.
  OpenMode mode = OpenMode::staged;
  // Copied into the device at `name` (is_device) when complete, not renamed over it.
  bool device = false;

  static StagedOutput of(platform::RunFile file, std::string name, std::string asked,
                         OpenMode mode = OpenMode::staged, bool device = false);

  // The mode of the stream that writes it: at its end for an append.
  std::ios_base::openmode stream_mode() const;
  // Gives the complete output its name. A file that came to the name after the output was opened
  // (another run's output of the same name) stays, and so does what the folder keeps from this run
  // (another user's file or link, which a folder with the sticky bit lets no other user replace):
  // the output takes a dated name beside it, the next free one of the name it was asked under
  // (shell::take_name_beside), and the outcome names the name it did not take (in `taken`), for the
  // lines its caller prints. A temporary file replaced by another file or a link is
  // not renamed. The outcome names the file made, or why none was (the temporary file is then still
  // to discard).
  FileOutcome commit();
  // A device's output, written to a temporary file first (its writer may write back into what it
  // wrote), copied into the device at its end.
  FileOutcome copy_into_device() const;
  // The end of its life: complete (ok), it takes its name (commit) or is copied into its device;
  // else, or when that fails, its temporary file is removed. What commit and copy_into_device return,
  // or a refusal without words for an output not complete.
  FileOutcome end(bool ok);
};

// Opens a device as named: write-only, at its end (a file behind /dev/stdout keeps the console's
// lines, a named pipe keeps its reader). A named pipe that no program reads would hold the run at
// the open: it is refused. The test opens the pipe without waiting and holds it open until the
// stream has it, so that a reader waiting for a writer does not see the end at once. A failure
// without words when the open itself failed (errno tells why).
FileOutcome open_device(platform::FileStream& f, const std::string& name);

// The staged outputs of the run, by who writes them.
class StagedOutputs {
 public:
  // The one way an output becomes staged: `out` takes the temporary file's descriptor (opened in
  // the output's stream_mode), and the output is registered under `key` until it is taken.
  void stage(const StagedKey& key, platform::FileStream& out, StagedOutput output);

  std::size_t count(int unit) const { return outputs_.count(StagedKey::of_unit(unit)); }
  std::size_t count(const std::string& name) const { return outputs_.count(StagedKey::of_name(name)); }
  StagedOutput& at(int unit) { return outputs_.at(StagedKey::of_unit(unit)); }
  // The staged output of the key, or nullptr.
  StagedOutput* find(const StagedKey& key);
  // The staged output of the key, out of the registry (none when there is none).
  std::optional<StagedOutput> take(const StagedKey& key);
  // Its temporary file removed, the output leaves the registry; false when there was none.
  bool discard(const StagedKey& key);
  // The keys of the outputs written on units, and of those written on a caller's stream.
  std::vector<int> units() const;
  std::vector<std::string> names() const;

 private:
  std::map<StagedKey, StagedOutput> outputs_;
};

}  // namespace filemodule
