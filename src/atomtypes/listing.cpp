// Opening an existing text file for the species readers.
#include "atomtypes/listing.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/filemodule.hpp"  // for input_name

namespace species::listing {

bool open_existing(std::ifstream& stream, const std::string& name) {
  if (stream.is_open()) stream.close();
  stream.clear();
  std::error_code error;
  if (name.empty() || std::filesystem::is_directory(name, error)) return false;
  std::string opened;
  if (!filemodule::input_name(name, opened)) return false;
  stream.open(opened);
  return stream.is_open();
}

}  // namespace species::listing
