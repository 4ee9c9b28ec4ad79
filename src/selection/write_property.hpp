// The WRIT command: dipole moment, quadrupole moment or helix axis of a selection of atoms.
#pragma once

namespace selection {

// Asks the property (NONE, AXIS, DIPO, [QUAD]), keeps or replaces the selection (maskatom, which
// keeps the result after the command), offers the neutralisation for the moments and runs the worker.
void write_property();

}  // namespace selection
