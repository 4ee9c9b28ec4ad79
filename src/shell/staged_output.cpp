#include "shell/staged_output.hpp"

#include <utility>

namespace filemodule {

void StagedOutputs::stage(const StagedKey& key, platform::FileStream& out, platform::RunFile file,
                          std::ios_base::openmode mode, bool device) {
  out.attach(file.release_descriptor(), mode);
  outputs_[key] = {std::move(file), device};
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
    if (key.name.empty() && key.unit >= 0) numbers.push_back(key.unit);
  return numbers;
}

std::vector<std::string> StagedOutputs::names() const {
  std::vector<std::string> found;
  for (const auto& [key, output] : outputs_)
    if (key.unit < 0) found.push_back(key.name);
  return found;
}

}  // namespace filemodule
