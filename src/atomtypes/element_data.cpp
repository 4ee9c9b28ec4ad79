// The conversion of a symbol text to an atomic number.
#include "atomtypes/element_data.hpp"

#include <string>

namespace species {

int zatomic(std::string_view text) {
  std::string symbol(text.substr(0, 2));
  symbol.resize(2, ' ');
  // Charges, oxidation digits and label suffixes in the second position do not belong to the symbol.
  if (std::string_view("-+2345_").find(symbol[1]) != std::string_view::npos) symbol[1] = ' ';
  int z = -999;
  for (int i = 1; i <= max_atomic_number; ++i) {
    if (element_symbol(i) == symbol) {
      z = i;
      break;
    }
  }
  if (symbol == "Q ") z = 0;
  if (symbol == "D ") z = 1;
  if (symbol == "Lp") z = 0;
  return z;
}

}  // namespace species
