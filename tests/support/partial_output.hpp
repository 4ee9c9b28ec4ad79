// For tests that interrupt the real program while it writes an output: how far the output's
// temporary file (the hidden ".part" beside its name) has got.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace testing_support {

// The size of the temporary file of an output being written in the folder (at least 1 while one
// is there), 0 when there is none. A temporary file removed while it is looked at counts as none:
// the file a dialogue opens for the answer and gives up before the writer stages the name again
// vanishes between the listing and the reading of its size, and a size that cannot be read is no
// sign that the writing has begun.
inline std::uintmax_t partial_size(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.path().filename().string().ends_with(".part")) continue;
    std::error_code size_ec;
    const std::uintmax_t size = std::filesystem::file_size(entry.path(), size_ec);
    if (!size_ec) return std::max<std::uintmax_t>(size, 1);
  }
  return 0;
}

}  // namespace testing_support
