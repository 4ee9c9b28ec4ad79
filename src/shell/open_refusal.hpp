// Messages of a file that cannot be opened: why the system refused it, when the file exists.
#pragma once

#include <string>
#include <string_view>

#include "platform/run_files.hpp"  // for open_refusal, error_words

namespace shell {

// The words a message gives for an input that cannot be opened: when the file exists, why the
// system refused to open it ("the system refused to open it: too many open files"), else
// `otherwise` (the message of a missing file).
inline std::string refused_or(const std::string& path, std::string_view otherwise) {
  const std::string refusal = platform::open_refusal(path);
  return refusal.empty() ? std::string(otherwise) : " the system refused to open it: " + refusal;
}

// The same words between brackets, to follow a file name ("" when the file does not exist).
inline std::string refusal_note(const std::string& path) {
  const std::string refusal = platform::open_refusal(path);
  return refusal.empty() ? std::string() : " (the system refused to open it: " + refusal + ")";
}

// The same words for an error number met while opening (an output, whose file may not exist yet).
inline std::string refused_because(int error) {
  return " the system refused to open it: " + platform::error_words(error);
}

}  // namespace shell
