// The reflection data of a run (module datamodule): the reflection list as used and as read, the
// complex Fourier coefficients built from it, its counts, ranges and the coefficient factors.
//
// Usual usage:
//   reflections::four_prepar("CRY", code);   // dialogue, reader, list ready in OBSERV
//   reflections::hkldiffobscal();            // FHKL from the list
//   ... tf_module::fourier_transform(r) ...  // the synthesis at a point
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace datamodule {

// One reflection.
struct reflection_record {
  int h = 0, k = 0, l = 0;
  double s = 0.0;    // sin(theta)/lambda, 1/Angstrom
  double Fo = 0.0;   // FDEF lists: real part of the coefficient
  double Fc = 0.0;   // FDEF lists: imaginary part of the coefficient
  double phi = 0.0;  // phase, degrees
  double sigFo = 0.0;
  int key = 0;  // |h| 1000000 + |k| 1000 + |l|
};

struct State {
  std::vector<reflection_record> OBSERV;       // the list in use: entries 1..Nhkl (1..nhkl_ext once extended)
  std::vector<reflection_record> OBSERV_orig;  // the list as read
  std::vector<std::complex<float>> FHKL;       // coefficient of entry i of OBSERV
  int Nhkl = 0;
  int nhkl_read = 0;
  int nhkl_indep = 0;
  int nhkl_ext = 0;
  double sint_min = 0.0, sint_max = 0.0;
  double sint_min_file = 0.0, sint_max_file = 0.0;
  double resol_low = 0.0, resol_high = 0.0;
  double coef_m = 0.0, coef_n = 0.0;
  int noise_reduction = 0;
  double gof = 1.0;
  int list_extended = 0;
  int friedel_merged = 0;
  std::string file_type;     // FOUR, FCAL, FCF3, FCF6 or FDEF
  std::string fourier_mode;  // S or F
  std::string fdef_kind;     // FDEF lists: DEN or POT, the property their coefficients are for
  std::string fdef_choice;   // FDEF lists: the answer of their coefficient menu
  int lines_read = 0;        // lines of the file the list was read from
  int lines_unreadable = 0;  // of them, reflection lines that could not be read
};

extern State state;
void reset();

// |h| 1000000 + |k| 1000 + |l|.
int reflection_key(int h, int k, int l);

}  // namespace datamodule
