// Reading FDEF reflection files into the reflection list, with their coefficient menu.
#include "reflections/fdef_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "lib/angles.hpp"                    // for cos_deg, sin_deg
#include "lib/fortran_format.hpp"            // for read_ints, read_reals, fmt_i, free_int
#include "lib/text_routines.hpp"             // for trim_right
#include "reflections/datamodule.hpp"        // for the reflection list
#include "reflections/reflection_files.hpp"  // for finish_reading
#include "shell/dialogue.hpp"                // for askanswer_char
#include "shell/filemodule.hpp"              // for close_unit
#include "shell/run_mode.hpp"                // for interactive, notes_stream
#include "shell/stream_lines.hpp"            // for read_unit_line
#include "shell/writers.hpp"                 // for write_free, write_line

namespace reflections {
namespace {

using filemodule::Stream;

using filemodule::interactive;

constexpr double four_pi = 12.566370614359172;
// Only the first 70 characters of a line are parsed; anything after them is ignored.
constexpr std::size_t fdef_window = 70;

// Lines that are never reflections: blank over the window, "!" first, or no three leading integers.
bool reflection_line(const std::string& window) {
  // The blank test has to come first: it also catches an empty window, for which looking at
  // window[0] would be invalid.
  if (lib::trim_right(window).empty()) return false;
  if (window[0] == '!') return false;
  return fortran::read_ints(window, 3).has_value();
}

}  // namespace

// Each key shows its own menu and turns the answer into the factors m and n that later weight the
// two structure factors. The FDEF keys store the chosen word in answer; DENFOFC asks for two
// numbers instead and leaves answer untouched.
void menu_coef_tf(std::string_view key, std::string& answer) {
  auto& dm = datamodule::state;
  filemodule::write_free(Stream::console, "property type (dens or pot) :  " + std::string(key));
  // Menu text is shown only in interactive runs; the question itself is asked in either mode.
  auto line = [](std::string_view text) {
    if (interactive()) filemodule::write_line(Stream::console, text);
  };
  std::string choice(3, ' ');
  if (key == "POTFDEF" || key == "CRYSTAL") {
    line("  Fourier Periodic Electrostatic Potential :");
    line("     Deformation (spherical+multipolar)         [DEF] ");
    line("  or F_multipolar                               (MUL) ");
    line("  or F_deformation_spherical (Pval,K1)-Nval     (DFS) ");
    static const std::vector<std::string> allowed = {"DEF", "MUL", "DFS", "NEU", "TOT"};
    shell::askanswer_char(choice, "DEF", 1, " Your choice is ? [DEF] :", " Your choice is: ", 3, &allowed);
    dm.coef_m = 0.0;
    dm.coef_n = 0.0;
    // The potential menu also switches off the noise reduction that an earlier 10 10 answer to
    // DENFOFC may have left on.
    dm.noise_reduction = 0;
    const std::string c = choice.substr(0, 3);
    // The potential takes the opposite signs to the density: DEF gives Fdefsph - Fmul here and
    // Fmul - Fdefsph under DENFDEF. convert_fdef_list relies on this when it negates both factors
    // to change property.
    if (c == "DEF" || c == "TOT") {
      dm.coef_m = -1.0;
      dm.coef_n = 1.0;
    } else if (c == "MUL") {
      dm.coef_m = -1.0;
    } else if (c == "DFS") {
      dm.coef_n = 1.0;
    }
    answer = c;
  } else if (key == "DENFDEF") {
    line("  Fourier Electron Density Map:");
    line("     ( Fmul, Phimul ) - ( Fdefsph, Phidefsph )  [DEF] ");
    line("  or ( Fmul, Phimul )                           (MUL) ");
    line("  or ( Fdefpsh, Phidefsph )                     (SPH) ");
    static const std::vector<std::string> allowed = {"DEF", "MUL", "SPH"};
    shell::askanswer_char(choice, "DEF", 1, " Your choice is ? [DEF] :", " Your choice is: ", 3, &allowed);
    dm.coef_m = 0.0;
    dm.coef_n = 0.0;
    const std::string c = choice.substr(0, 3);
    if (c == "DEF") {
      dm.coef_m = 1.0;
      dm.coef_n = -1.0;
    } else if (c == "MUL") {
      dm.coef_m = 1.0;
    } else if (c == "SPH") {
      dm.coef_n = -1.0;
    }
    answer = c;
  } else if (key == "DENFOFC") {
    line("  Fourier Electron Density Map:");
    line(" { ( m * Fobs - n * Fcal ) , PHIcal }");
    std::array<double, 2> mn{};
    const std::array<double, 2> defaults{1.0, 1.0};
    shell::askanswer_real(mn, "(2F8.3)", defaults, " enter  m n     [ 1. 1. ]",
                          " Fourier Difference m*Fobs - n*Fcal with coef (m,n) = ");
    dm.coef_m = mn[0];
    dm.coef_n = mn[1];
    // The pair 10 10 is a switch, not a pair of weights. The factors go back to 1 1 because
    // noise_reduced() requires exactly those values together with the flag.
    if (mn[0] == 10.0 && mn[1] == 10.0) {
      dm.coef_m = 1.0;
      dm.coef_n = 1.0;
      dm.noise_reduction = 1;
      filemodule::write_free(Stream::console, "  apply noise reduction vs sigma");
      std::array<double, 1> gof{};
      const std::array<double, 1> one{1.0};
      shell::askanswer_real(gof, "(F6.3)", one, " G.O.F. = ? ", " G.O.F. = ");
      dm.gof = gof[0];
    }
    // The sign is written into the text so that a negative n does not print as a double minus: n =
    // -1 reads "+ 1.000 * Fcal".
    if (dm.coef_n >= 0)
      line(fortran::fmt_f(dm.coef_m, 7, 3) + " * Fobs  - " + fortran::fmt_f(dm.coef_n, 7, 3) +
           " * Fcal  map");
    else
      line(fortran::fmt_f(dm.coef_m, 7, 3) + " * Fobs  + " + fortran::fmt_f(-dm.coef_n, 7, 3) +
           " * Fcal map");
  }
}

// The phase is found from the normalised sine and cosine, using whichever inverse function is
// accurate for the angle, then brought into one 360 degree range.
void phase_db(double a, double b, double& amplitude, double& phase) {
  constexpr double pi = 3.141592653589793;
  // The floor keeps the two divisions below defined when a and b are both zero; no branch then
  // sets p, and the phase comes out as 0.
  amplitude = std::max(std::sqrt(a * a + b * b), static_cast<double>(1.0e-8f));
  // Rounding could carry a ratio just past 1, where asin and acos return NaN, hence the clamping.
  const double cs = std::clamp(a / amplitude, -1.0, 1.0);
  const double sn = std::clamp(b / amplitude, -1.0, 1.0);
  double p = 0.0;
  bool decided = false;
  // On the real axis the phase is set to exactly 0 or 180 degrees, so a tiny imaginary residue
  // does not show in it.
  if (std::abs(sn) < static_cast<double>(1.0e-6f)) {
    if (cs > 0) {
      p = 0.0;
      decided = true;
    } else if (cs < 0) {
      p = pi;
      decided = true;
    }
  }
  // Up to |sn| = 0.9 the arcsine is well conditioned, and the sign of the cosine picks the half
  // plane. For cs = -0.866, sn = -0.5 it gives 180 + 30 = 210 degrees.
  if (!decided && std::abs(sn) <= static_cast<double>(0.9f)) {
    if (cs > 0) {
      p = std::asin(sn);
      decided = true;
    } else if (cs < 0) {
      p = pi - std::asin(sn);
      decided = true;
    }
  }
  // Near the imaginary axis asin loses precision, so acos gives the angle and the sign of the sine
  // gives its direction.
  if (!decided) {
    if (sn >= static_cast<double>(0.9f))
      p = std::acos(cs);
    else if (sn <= -static_cast<double>(0.9f))
      p = -std::acos(cs);
  }
  // Only the negated arccosine with a negative cosine gets this low: cs = -0.3, sn = -0.954 gives
  // about -107.5, which becomes 252.5 degrees.
  if (p < -pi / 2) p += 2 * pi;
  phase = 180.0 * p * 0.3183098861837907;
}

void readdata_fdef(std::string_view kind, std::string& coef_choice) {
  auto& dm = datamodule::state;
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "Starting Subroutine READDATA_FDEF");
  const Stream msg = filemodule::notes_stream();
  // The menu must run before the lines are parsed, since it sets the coef_m and coef_n applied to
  // each reflection in the loop.
  menu_coef_tf(kind == "POT" ? "POTFDEF" : kind == "CRY" ? "CRYSTAL" : "DENFDEF", coef_choice);
  const bool potential = kind == "POT" || kind == "CRY";

  std::vector<std::string> lines;
  std::string line;
  while (shell::read_unit_line(Stream::hklfile, line, "a reflection file")) lines.push_back(line);
  std::vector<datamodule::reflection_record> list;
  int n = 0, unreadable = 0, absent = 0;
  // These names follow the column order of the values read, so that a refused value can be matched
  // to its column.
  static const char* const fields[] = {"H",         "K",    "L",      "S",  "Fdefsph",
                                       "Phidefsph", "Fmul", "Phimul", "F3", "PHI3"};
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string& full = lines[number];
    std::string window = full.substr(0, std::min(full.size(), fdef_window));
    // Passing this test guarantees that the same read_ints call below has a value, so hkl can be
    // dereferenced without a further check.
    if (!reflection_line(window)) continue;
    const auto hkl = fortran::read_ints(window, 3);
    // The 0 0 0 term is dropped for the density as well as the potential, and enters none of the
    // counts.
    if ((*hkl)[0] == 0 && (*hkl)[1] == 0 && (*hkl)[2] == 0) continue;
    const auto values = fortran::read_reals(window, 10);
    if (!values) {
      ++unreadable;
      std::string shown = window;
      shown.resize(80, ' ');
      filemodule::write_line(Stream::check, "UNABLE TO READ REFLECTION :");
      filemodule::write_line(Stream::check, shown);
      filemodule::write_line(Stream::report, " UNABLE TO READ REFLECTION :");
      filemodule::write_line(Stream::report, shown);
      continue;
    }
    refuse_unusable(*values, fields, number + 1, window);
    const auto& v = *values;
    const double s = v[3], fdefsph = v[4], phidefsph = v[5], fmul = v[6], phimul = v[7], f3 = v[8];
    // F3 takes part only in this test, never in the coefficient. Lines dropped here are counted
    // apart from the unreadable ones.
    if (fdefsph + fmul + f3 < 0.0001) {
      ++absent;
      continue;
    }
    const std::complex<double> c1(fdefsph * static_cast<float>(lib::cos_deg(phidefsph)),
                                  fdefsph * static_cast<float>(lib::sin_deg(phidefsph)));
    const std::complex<double> c2(fmul * static_cast<float>(lib::cos_deg(phimul)),
                                  fmul * static_cast<float>(lib::sin_deg(phimul)));
    // With the DEF answer, Fmul = 5 and Fdefsph = 3, both at phase 0, this gives 2 for the density
    // and -2 for the potential.
    std::complex<double> c = dm.coef_m * c2 + dm.coef_n * c1;
    double amplitude = 0.0, phase = 0.0;
    // The phase can be taken before the potential scaling because the divisor is real and
    // positive; the amplitude returned here is not used.
    phase_db(c.real(), c.imag(), amplitude, phase);
    if (potential) {
      if (s <= 0.0) {
        // A reflection other than 0 0 0 cannot lie at s = 0: its potential coefficient has no finite
        // value, so the line is reported and left out rather than summed as an infinity.
        ++unreadable;
        filemodule::write_line(Stream::report, " REFLECTION WITH S <= 0 LEFT OUT OF THE POTENTIAL :");
        filemodule::write_line(Stream::report, window);
        continue;
      }
      // At s = 0.5 the divisor is 4 pi * 0.25 = 3.1416, so a coefficient of -2 becomes about
      // -0.637.
      c /= four_pi * s * s;
    }
    datamodule::reflection_record r;
    r.h = static_cast<int>((*hkl)[0]);
    r.k = static_cast<int>((*hkl)[1]);
    r.l = static_cast<int>((*hkl)[2]);
    r.s = s;
    // For FDEF lists Fo and Fc hold the real and imaginary parts, not observed and calculated
    // amplitudes; hkldiffobscal and convert_fdef_list read them that way.
    r.Fo = c.real();
    r.Fc = c.imag();
    r.phi = phase;
    // None of the ten columns is a sigma, so a fixed value fills the field.
    r.sigFo = 10000.0;
    r.key = datamodule::reflection_key(r.h, r.k, r.l);
    list.push_back(r);
    ++n;
  }
  filemodule::close_unit(Stream::hklfile);
  finish_reading(std::move(list), true, static_cast<int>(lines.size()), unreadable);
  // four_prepar compares this kind when the same file is named again, and converts the list in
  // memory if the other property is wanted. The crystal potential is stored as POT because its
  // coefficients are the same.
  dm.fdef_kind = potential ? "POT" : "DEN";
  dm.fdef_choice = coef_choice;
  // The count comes from n because the list itself was moved away in the call to finish_reading.
  filemodule::write_line(Stream::report, " Number of reflections :" + fortran::fmt_i(n, 8));
  if (unreadable > 0)
    filemodule::write_free(msg, fortran::free_int(unreadable) + " Reflections cannot be read");
  if (absent > 0)
    filemodule::write_free(Stream::check,
                           fortran::free_int(absent) + " potentially extinct reflections were discarded");
  filemodule::write_line(Stream::check, "Done Subroutine READDATA_FDEF");
  filemodule::write_line(Stream::check, "");
}

}  // namespace reflections
