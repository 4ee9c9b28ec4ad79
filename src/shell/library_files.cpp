// Finding the atomic library files: the declared name, else the shipped library near the program.
#include "shell/library_files.hpp"

#include <array>
#include <filesystem>
#include <map>

#include "lib/text_routines.hpp"     // for removequotes
#include "platform/line_reader.hpp"  // for kRecordLineBound
#include "platform/platform.hpp"     // for the program's own path
#include "platform/run_files.hpp"    // for open_refusal
#include "shell/errors.hpp"          // for warn_qubx
#include "shell/filemodule.hpp"      // for open_for_reading and the working directory
#include "shell/shell_text.hpp"      // for cat, trim_both
#include "shell/writers.hpp"         // for write_line

// Path of the installed library relative to the installed program's folder; the build sets it from
// the install directories.
#ifndef QUBREX_INSTALLED_LIBRARY
#define QUBREX_INSTALLED_LIBRARY "../share/qubrex/LibKelpo"
#endif

namespace shell {
namespace {

namespace fs = std::filesystem;
using text::cat;

std::string unquoted(std::string_view text) {
  std::string s(text::trim_both(text));
  lib::removequotes(s);
  return text::trim_both(s);
}

// The texts the loadings that live read, by the path opened.
struct Reading {
  int depth = 0;
  std::map<std::string, std::string> texts;
};

Reading& reading() {
  static Reading r;
  return r;
}

// The whole text of the file open on `in`, read on that descriptor: where a line runs past the
// readers' bound, the text ends one character beyond it, so that the reader refuses that line (a
// device or a file without line ends is read no further).
std::string whole_text(std::istream& in) {
  std::string text;
  std::array<char, 1 << 16> chunk{};
  std::size_t run = 0;  // characters since the last line end
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      run = chunk[i] == '\n' ? 0 : run + 1;
      if (run > platform::kRecordLineBound) {
        text.append(chunk.data(), i + 1);
        return text;
      }
    }
    text.append(chunk.data(), got);
  }
  return text;
}

// The text of a file that can be opened for reading (a folder is not one), from its one open. A
// named pipe is read whole to its writer's end, once, and read again from that text; one that no
// program writes into is refused (why says so), never waited for.
bool read_file_text(const std::string& path, std::string& text, std::string* why) {
  filemodule::FileStream in{std::ios::in};
  bool folder = false;
  if (const filemodule::FileOutcome input = filemodule::open_for_reading(in, path, &folder); !input) {
    if (why != nullptr) *why = input.words;
    return false;
  }
  if (in.is_open()) {
    if (folder) return false;
    text = whole_text(in);
    return true;
  }
  // A file that is there but that the system refuses to open (permission denied) is no missing one.
  if (why != nullptr) {
    if (const std::string refusal = platform::open_refusal(path); !refusal.empty())
      *why = cat({"the system refused to open it: ", refusal});
  }
  return false;
}

bool readable(const std::string& path, std::string* why = nullptr) {
  TextStream text;
  return open_library_text(text, path, why);
}

// An entry at the path that is no folder, looked at only.
bool present(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !path.empty() && !ec && fs::exists(status) && !fs::is_directory(status);
}

// kelpo.ini named nothing: the start-up put the default name in its place.
bool is_default_name(const std::string& name, std::string_view file_name) {
  return name.empty() || name == cat({kLibraryFolder, "/", file_name}) ||
         name == cat({kLibraryFolder, "\\", file_name});
}

}  // namespace

std::vector<std::string> shipped_library_paths(std::string_view file_name) {
  std::vector<std::string> paths;
  const std::string program = platform::current().executable_path();
  if (!program.empty()) {
    const fs::path folder = fs::path(program).parent_path();
    paths.push_back((folder / kLibraryFolder / file_name).lexically_normal().string());
    paths.push_back((folder / QUBREX_INSTALLED_LIBRARY / file_name).lexically_normal().string());
  }
  const std::string relative = cat({kLibraryFolder, "/", file_name});
  paths.push_back(relative);
  const std::string workdir = unquoted(filemodule::state.workdir);
  if (!workdir.empty()) paths.push_back(cat({workdir, relative}));
  return paths;
}

LibraryFile locate_library_file(std::string_view declared, std::string_view file_name) {
  const std::string name = unquoted(declared);
  const bool named = !is_default_name(name, file_name);
  std::string refused;
  if (named) {
    if (readable(name, &refused)) return {name, true, false, {}};
    const std::string joined = cat({unquoted(filemodule::state.workdir), name}).substr(0, 300);
    if (readable(joined, refused.empty() ? &refused : nullptr)) return {joined, true, false, {}};
  }
  for (const std::string& path : shipped_library_paths(file_name))
    if (readable(path)) return {path, true, named, refused};
  return {named ? name : cat({kLibraryFolder, "/", file_name}), false, false, refused};
}

LibraryFile look_up_library_file(std::string_view declared, std::string_view file_name) {
  const std::string name = unquoted(declared);
  const bool named = !is_default_name(name, file_name);
  if (named) {
    if (present(name)) return {name, true, false, {}};
    const std::string joined = cat({unquoted(filemodule::state.workdir), name}).substr(0, 300);
    if (present(joined)) return {joined, true, false, {}};
  }
  for (const std::string& path : shipped_library_paths(file_name))
    if (present(path)) return {path, true, named, {}};
  return {named ? name : cat({kLibraryFolder, "/", file_name}), false, false, {}};
}

LibraryFile find_library_file(std::string_view declared, std::string_view file_name, std::string_view key) {
  const LibraryFile file = locate_library_file(declared, file_name);
  if (file.in_place_of_declared && !file.refused.empty())
    warn_qubx(0,
              cat({" FILE  ", key, "  of kelpo.ini names a file that cannot be read: ", unquoted(declared)}),
              cat({" ", file.refused}), cat({" taking the shipped library file: ", file.path}));
  else if (file.in_place_of_declared)
    warn_qubx(0, cat({" FILE  ", key, "  of kelpo.ini names a missing file: ", unquoted(declared)}),
              cat({" taking the shipped library file: ", file.path}), "");
  if (!file.found)
    for (const std::string& path : shipped_library_paths(file_name))
      filemodule::write_line(filemodule::Stream::check, cat({" library file not found in : ", path}));
  return file;
}

void TextStream::open_text(const std::string& text) {
  str(text);
  clear();
  seekg(0);
  open_ = true;
}

void TextStream::close() {
  str(std::string());
  clear();
  open_ = false;
}

LibraryLoading::LibraryLoading() { ++reading().depth; }

LibraryLoading::~LibraryLoading() {
  if (--reading().depth == 0) reading().texts.clear();
}

bool open_library_text(TextStream& stream, const std::string& path, std::string* why) {
  stream.close();
  Reading& r = reading();
  if (const auto kept = r.texts.find(path); kept != r.texts.end()) {
    stream.open_text(kept->second);
    return true;
  }
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return false;
  std::string text;
  if (!read_file_text(path, text, why)) return false;
  stream.open_text(text);
  if (r.depth > 0) r.texts.emplace(path, std::move(text));
  return true;
}

}  // namespace shell
