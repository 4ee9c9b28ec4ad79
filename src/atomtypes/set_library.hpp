// The one entry point through which a calculation obtains the atomic data of its chemical species.
#pragma once

namespace species {

// Refills every species of atomtypemodule::state.chemicallist, in this order: Slater functions of
// the multipole levels and their normalisation (tables file or built-in), populations (tables file
// or built-in), wave functions of the populated orbital types (wave-function file). Nothing is
// cached: both files are read again at every call.
void set_library();

}  // namespace species
