// The plot description written during each plot: a private temporary file (readable by its owner
// only, a name no other process can choose), removed when the plot ends, however it ends: the file
// it made, and never another entry put at its name meanwhile.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_identity.hpp"  // for FileIdentity

namespace plots {

class ScratchFile {
 public:
  ScratchFile();  // in TMPDIR (platform environment), else /tmp; without one, lines are dropped
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void line(std::string_view text);
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  platform::FileIdentity made_;  // the file made at path_
};

}  // namespace plots
