// The checks of a shipped example's outputs, for a run of it made anywhere.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The example whose run takes minutes (the crystal of alanine.inp) is run once in the suite, from
// the repository's top, where its outputs are checked too.
inline const std::string kExampleRunOnceFromTheTop = "alanine.inp";

// Checks the report and every output of the commands file `name` written in `folder`.
void check_example_outputs(const std::string& name, const std::filesystem::path& folder);

}  // namespace testing_support
