// Opening an existing text file for the species readers.
#include "atomtypes/listing.hpp"

#include "shell/library_files.hpp"  // for open_library_text

namespace species::listing {

bool open_existing(shell::TextStream& stream, const std::string& name) {
  return shell::open_library_text(stream, name);
}

}  // namespace species::listing
