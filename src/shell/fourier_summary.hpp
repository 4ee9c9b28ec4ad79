// The reflection counts and resolution range of the last Fourier synthesis, as its plot states
// them under the title.
#pragma once

namespace fourier_summary {

struct State {
  int nhkl_indep = 0;     // independent reflections
  int nhkl_ext = 0;       // reflections after extension
  int hemisphere = 0;     // 1: Friedel pairs merged, the reflections cover a hemisphere
  double sint_min = 0.0;  // lowest sin(theta)/lambda, 1/Angstrom; 0 without a lower limit
  double d_min = 0.0;     // Angstrom
  double d_max = 0.0;
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace fourier_summary
