// The Slater radial functions of the multipole levels: exponents and powers from the SLAT lines of
// the tables file or the built-in defaults (the normalisation is atomchemtype::set_slater_coef_2).
#pragma once

namespace species {

// Fills alpha (converted to Angstrom^-1) and nl of every species of the table for the levels
// l = 0 .. max_level - 1 from the tables file, or from the built-in defaults when the file or the
// species' entry is missing. Levels not in use get (1.0 bohr^-1, 1).
void readatomtype(int max_level);

}  // namespace species
