// A private temporary file for the plot description.
#include "plots/scratch_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/platform.hpp"   // for TMPDIR
#include "platform/run_files.hpp"  // for make_private_file, remove_judged

#if defined(_WIN32)
#include <io.h>
#endif

namespace plots {

ScratchFile::ScratchFile() {
  std::string dir = platform::current().getenv("TMPDIR").value_or("");
  if (dir.empty()) dir = "/tmp";
#if defined(_WIN32)
  std::string pattern = (std::filesystem::path(dir) / "qubrex_plotud_XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (_mktemp_s(name.data(), name.size()) != 0) return;
  file_ = std::fopen(name.data(), "wx");
  if (file_ != nullptr) path_ = name.data();
#else
  // Made with mode 0600 under a name the system alone chose.
  const std::optional<platform::PrivateFile> made = platform::make_private_file(dir, "qubrex_plotud");
  if (!made) return;
  file_ = made->stream;
  path_ = made->path;
  made_ = made->identity;
#endif
}

ScratchFile::~ScratchFile() {
  if (file_ != nullptr) std::fclose(file_);
#if defined(_WIN32)
  if (!path_.empty()) std::remove(path_.c_str());
#else
  // Only the file made: another entry put at the name since stays.
  if (!path_.empty())
    platform::remove_judged(platform::Folder::of_file(path_), platform::RunFile::bare_name(path_), made_);
#endif
}

void ScratchFile::line(std::string_view text) {
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
}

}  // namespace plots
