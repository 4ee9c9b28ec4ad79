// Finding the atomic library files: the declared name, else the shipped library near the program.
#include "shell/library_files.hpp"

#include <filesystem>

#include "lib/text_routines.hpp"   // for removequotes
#include "platform/platform.hpp"   // for the program's own path
#include "platform/run_files.hpp"  // for open_refusal
#include "shell/errors.hpp"        // for warn_qubx
#include "shell/filemodule.hpp"    // for open_for_reading and the working directory
#include "shell/shell_text.hpp"    // for cat, trim_both
#include "shell/writers.hpp"       // for write_line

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

// A file that can be opened for reading (a folder is not one). A named pipe is read whole to its
// writer's end, once, and read again from that text; one that no program writes into is refused
// (why says so), never waited for.
bool readable(const std::string& path, std::string* why = nullptr) {
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return false;
  filemodule::FileStream in{std::ios::in};
  bool folder = false;
  if (const filemodule::FileOutcome input = filemodule::open_for_reading(in, path, &folder); !input) {
    if (why != nullptr) *why = input.words;
    return false;
  }
  if (in.is_open()) return !folder;
  // A file that is there but that the system refuses to open (permission denied) is no missing one.
  if (why != nullptr) {
    if (const std::string refusal = platform::open_refusal(path); !refusal.empty())
      *why = cat({"the system refused to open it: ", refusal});
  }
  return false;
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

}  // namespace shell
