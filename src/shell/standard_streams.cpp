// The standard streams of the process compared with the files the start-up replaces.
#include "shell/standard_streams.hpp"

#include <unistd.h>  // for the numbers of the standard descriptors

#include <filesystem>

#include "platform/folder.hpp"  // for look_at_path, facts_of
#include "shell/writers.hpp"    // for write_line

namespace shell {
namespace {

// Whether the descriptor is open on the plain file that a name itself held when it was looked at.
bool descriptor_on(int descriptor, const platform::EntryFacts& named) {
  const platform::EntryFacts opened = platform::facts_of(descriptor);
  return named.is_file() && opened.is_file() && named.identity == opened.identity;
}

}  // namespace

bool standard_input_reads(const std::string& path) {
  return descriptor_on(STDIN_FILENO, platform::look_at_path(path, false));
}

std::string console_streams_into(const std::string& path) {
  const platform::EntryFacts named = platform::look_at_path(path, false);
  const bool output = descriptor_on(STDOUT_FILENO, named);
  const bool error = descriptor_on(STDERR_FILENO, named);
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
