// Opening an existing text file for the species readers.
#include "atomtypes/listing.hpp"

#include <filesystem>
#include <system_error>

#include "shell/filemodule.hpp"  // for open_for_reading

namespace species::listing {

bool open_existing(platform::FileStream& stream, const std::string& name) {
  if (stream.is_open()) stream.close();
  stream.clear();
  std::error_code error;
  if (name.empty() || std::filesystem::is_directory(name, error)) return false;
  bool folder = false;
  filemodule::open_for_reading(stream, name, &folder);
  if (folder) stream.close();
  stream.clear();
  return stream.is_open();
}

}  // namespace species::listing
