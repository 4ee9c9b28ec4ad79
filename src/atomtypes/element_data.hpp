// Element symbols, covalent and van der Waals radii and atomic masses by atomic number 0 to 103,
// and the conversion of a symbol text to an atomic number.
//
// Usual usage:
//   int z = species::zatomic(atom.chemtype);          // -999 when the text names no element
//   if (z >= 0) r = species::covalent_radius(z);      // Angstrom
#pragma once

#include <array>
#include <string_view>

namespace species {

// One element: 2-character symbol ("C ", "Cl"; entry 0 is "Q "), radii in Angstrom, mass in u.
// The numbers are single-precision values, as tabulated; readers get them widened to double.
struct ElementRecord {
  char symbol[3];
  float covalent;
  float vdw;
  float mass;
};

inline constexpr int max_atomic_number = 103;
extern const std::array<ElementRecord, 104> element_table;

// The 2-character symbol of atomic number z (0 to 103).
inline std::string_view element_symbol(int z) {
  return {element_table[static_cast<std::size_t>(z)].symbol, 2};
}
inline double covalent_radius(int z) { return element_table[static_cast<std::size_t>(z)].covalent; }
inline double vdw_radius(int z) { return element_table[static_cast<std::size_t>(z)].vdw; }
inline double atomic_mass(int z) { return element_table[static_cast<std::size_t>(z)].mass; }

// Atomic number 0 to 103 of a symbol text (at least 2 characters meaningful; shorter texts are
// blank padded), or -999 when it names no element. Charge and digit suffixes "-", "+", "2" to "5"
// and "_" in the second position are ignored (Ca2+ gives 20); "Q" and "Lp" give 0, "D" gives 1.
int zatomic(std::string_view text);

}  // namespace species
