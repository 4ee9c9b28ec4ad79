// A staged output: an output written to a temporary file beside its name (platform::RunFile,
// registered for the clean-up of an interrupted run) that takes the name only when complete. It is
// written either on a unit of the file table or on a caller's own stream (a binary file), and kept
// in one registry from its making to its commit or removal.
#pragma once

#include <cstddef>
#include <ios>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_files.hpp"  // for FileStream, RunFile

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
  bool device = false;  // copied into the device (is_device) when complete, not renamed over it
};

// The staged outputs of the run, by who writes them.
class StagedOutputs {
 public:
  // The one way an output becomes staged: `out` takes the temporary file's descriptor (opened in
  // `mode`), and the output is registered under `key` until it is taken.
  void stage(const StagedKey& key, platform::FileStream& out, platform::RunFile file,
             std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out, bool device = false);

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
