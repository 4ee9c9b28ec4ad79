// A private temporary file for the plot description.
#include "plots/scratch_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/platform.hpp"   // for TMPDIR
#include "platform/run_files.hpp"  // for remove_judged

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plots {

ScratchFile::ScratchFile() {
  std::string dir = platform::current().getenv("TMPDIR").value_or("");
  if (dir.empty()) dir = "/tmp";
  std::string pattern = (std::filesystem::path(dir) / "qubrex_plotud_XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
#if defined(_WIN32)
  if (_mktemp_s(name.data(), name.size()) != 0) return;
  file_ = std::fopen(name.data(), "wx");
#else
  // mkstemp creates the file with mode 0600 under a name it alone chose.
  const int fd = mkstemp(name.data());
  if (fd < 0) return;
  // The file made, which alone is removed (a system that does not tell which it is keeps it).
  const std::optional<platform::FileIdentity> made = platform::identity_of(fd);
  if (made) made_ = *made;
  file_ = made ? fdopen(fd, "w") : nullptr;
  if (file_ == nullptr) {
    close(fd);
    if (made) platform::remove_judged(name.data(), made_);
  }
#endif
  if (file_ != nullptr) path_ = name.data();
}

ScratchFile::~ScratchFile() {
  if (file_ != nullptr) std::fclose(file_);
#if defined(_WIN32)
  if (!path_.empty()) std::remove(path_.c_str());
#else
  // Only the file made: another entry put at the name since stays.
  if (!path_.empty()) platform::remove_judged(path_, made_);
#endif
}

void ScratchFile::line(std::string_view text) {
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
}

}  // namespace plots
