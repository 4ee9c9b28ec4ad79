// The reflection dialogue of a Fourier calculation and the coefficients and synthesis that follow it.
//
// Usual usage (the crystal potential):
//   std::string code;
//   reflections::four_prepar("CRY", code);   // FDEF file, coefficient menu, list over the sphere
//   reflections::hkldiffobscal();            // FHKL
//   tf_module::prepare();                    // index ranges and cell volume
//   double v = tf_module::fourier_transform(r);
//   tf_module::release();
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace reflections {

// kind "CRY": the crystal potential (an FDEF file, potential coefficients by default); any other
// kind: a Fourier map (file type asked, resolution range for all but FDEF files). Then the merge
// status, the hemisphere, the expansion by symmetry, the coefficient factors of observed data and
// the Simple or Fast question. coef_choice receives the answer of the FDEF coefficient menu (of
// the reading that made the list in memory when the same file is named again).
void four_prepar(std::string_view kind, std::string& coef_choice);
// FHKL of every reflection to sum from the list (FDEF and FCAL lists: Fo + i Fc; FOUR and fcf
// lists: (m Fo - n Fc) exp(i phi), or the noise-reduced difference); doubled but 000 in a hemisphere.
void hkldiffobscal();

}  // namespace reflections

namespace tf_module {

struct State {
  std::array<int, 3> hkl_min{}, hkl_max{};
  double cell_volume = 0.0;
  bool prepared = false;
};
extern State state;
void reset();

// Index ranges of the list and the cell volume.
void prepare();
// (1/V) sum over the coefficients of Re[C(H) exp(-2 pi i H.x)], x the fractional coordinates of the
// map-frame point r (Angstrom); no output, no state change.
double fourier_transform(const std::array<double, 3>& r);
void release();

}  // namespace tf_module
