// The reader of FDEF reflection files (deformation structure factors written by Kelpo's WRIT FDEF),
// the coefficient menu of FDEF lists and the amplitude and phase of a complex number.
//
// Usual usage (the reflection file open on filemodule::Stream::hklfile):
//   std::string choice;
//   reflections::readdata_fdef("CRY", choice);   // menu, both passes, OBSERV and OBSERV_orig filled
#pragma once

#include <string>
#include <string_view>

namespace reflections {

// key: "POTFDEF", "CRYSTAL" or "DENFDEF"; answer receives the menu answer (3 characters); sets
// datamodule coef_m and coef_n.
void menu_coef_tf(std::string_view key, std::string& answer);
// Amplitude (floored at 1e-8) and phase in degrees, in [-90, 270), of a + i b.
void phase_db(double a, double b, double& amplitude, double& phase);
// kind: "POT", "CRY" (coefficients divided by 4 pi s^2) or any other value (density); coef_choice
// receives the answer of the coefficient menu. Reads the file open on the reflection stream and
// closes it.
void readdata_fdef(std::string_view kind, std::string& coef_choice);

}  // namespace reflections
