// The standard streams of the process compared with the files the start-up replaces.
#include "shell/standard_streams.hpp"

#include <sys/stat.h>  // for fstat, lstat: the identity of a descriptor's file and of a name's
#include <unistd.h>    // for the standard descriptors

#include <filesystem>

#include "platform/file_identity.hpp"  // for identity_of
#include "shell/writers.hpp"           // for write_line

namespace shell {
namespace {

// Whether the descriptor is open on the plain file that the name itself holds.
bool descriptor_on(int descriptor, const std::string& path) {
  struct stat named {};
  struct stat opened {};
  if (path.empty() || ::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  return platform::identity_of(named) == platform::identity_of(opened);
}

}  // namespace

bool standard_input_reads(const std::string& path) { return descriptor_on(STDIN_FILENO, path); }

std::string console_streams_into(const std::string& path) {
  const bool output = descriptor_on(STDOUT_FILENO, path);
  const bool error = descriptor_on(STDERR_FILENO, path);
  if (output && error) return "the standard output and the standard error";
  if (output) return "the standard output";
  if (error) return "the standard error";
  return std::string();
}

void tell_console_replaced(const std::string& streams, const std::string& file, std::string_view role) {
  if (streams.empty()) return;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  const std::string first = " the console (" + streams + ") wrote into " +
                            (ec ? file : full.lexically_normal().string()) +
                            ", which this run replaced by its " + std::string(role);
  const std::string second =
      " the console's lines of this run are not kept: send them to another file to keep them";
  using filemodule::Stream;
  for (Stream s : {Stream::console, Stream::report, Stream::check}) {
    filemodule::write_line(s, first);
    filemodule::write_line(s, second);
  }
}

}  // namespace shell
