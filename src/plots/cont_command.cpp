// The CONT dialogue: line mode, contouring scheme and its levels.
#include "plots/cont_command.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"    // for fmt_f
#include "lib/text_routines.hpp"     // for fit
#include "plots/contour_levels.hpp"  // for the Laplacian levels
#include "shell/calcul_option.hpp"   // for the property code of the Laplacian scheme
#include "shell/contourmodule.hpp"   // for the options and levels
#include "shell/dialogue.hpp"        // for askanswer_char, askanswer_real
#include "shell/gridmodule.hpp"      // for the current grid (automatic scheme)
#include "shell/interpreter.hpp"     // for select ("PLOT")
#include "shell/run_mode.hpp"        // for the run mode
#include "shell/writers.hpp"         // for console, write_line

namespace plots {
namespace {

using filemodule::Stream;

using filemodule::console;
// Asks for the line mode and the contouring scheme and leaves the answers in contourmodule's
// shared state. Gradient, basin and bond path modes go straight on to the PLOT command;
// isocontours go on to a scheme, which fills the levels or, for the manual one, stores only an
// increment and a range. Family 0 of the levels holds the positive ones, family 1 their negatives
// and family 2 the single level zero.
void message(std::string_view text) { filemodule::write_line(run_mode::state.msg_unit, text); }

char ask_letter(const char* question, const char* fallback, const std::vector<std::string>& allowed) {
  std::string answer(1, ' ');
  shell::askanswer_char(answer, fallback, 1, question, " Your choice :", 1, &allowed);
  // An empty or blank answer counts as the fallback, so the caller always gets a letter to switch
  // on.
  return answer.empty() || answer[0] == ' ' ? fallback[0] : answer[0];
}

double ask_real(const std::string& question, const char* label, const char* layout, double fallback,
                std::optional<double> bound) {
  double value = fallback;
  const double defaults[1] = {fallback};
  // An engaged bound of 0.0 is still a bound; only nullopt asks without a limit.
  if (bound) {
    const double limits[2] = {*bound, 0.0};
    shell::askanswer_real(std::span<double>(&value, 1), layout, defaults, question, label, limits, "MIN");
  } else {
    shell::askanswer_real(std::span<double>(&value, 1), layout, defaults, question, label);
  }
  return value;
}

}  // namespace

void sel_cont() {
  auto& c = contourmodule::state;
  filemodule::write_line(Stream::report, " Setting Contour Options ");
  message(" Setting Contour Options ");
  // Cleared before the mode is asked, so no levels of an earlier dialogue remain, whichever way
  // this one ends.
  for (auto& family : c.level) family.fill(0.0);
  c.line_mode = 'I';
  console(" I  : Isocontour lines ");
  console(" G  : Gradient   lines ");
  console(" B  : Basin      lines ");
  // P is accepted besides the letters that the question shows.
  c.line_mode = ask_letter(" Gradient, Basin IsoContour lines ? G/B/[I] :", "I", {"I", "G", "B", "P"});
  if (c.line_mode != 'I') {
    console(c.line_mode == 'G'   ? "now plotting Gradient lines in 2D map"
            : c.line_mode == 'B' ? "now plotting  Basin lines in 2D map"
                                 : "now plotting  Bond Path of 2D map");
    console("Enter 2D grid file name  ");
    shell::select("PLOT", 4);
    return;
  }
  console("Contouring : ");
  console("A  Automatic  L  ~Logarithmic    R  square_Root");
  console("P laPlacian 2,4,8 * 10**N N=-1,0,1,2,3 ");
  console("M  Manual ");
  c.cont_mode = ask_letter(" Contouring ? A L R P [M]: ", "M", {"A", "L", "M", "R", "P"});
  auto zero_family = [&] {
    c.nlevel[2] = 1;
    c.level[2][0] = 0.0;
  };
  // Mirrors the whole family, unused entries included, so it has to run after the positive levels
  // are filled in.
  auto negatives = [&] {
    for (int k = 0; k < contourmodule::kMaxLevels; ++k)
      c.level[1][static_cast<std::size_t>(k)] = -c.level[0][static_cast<std::size_t>(k)];
  };
  switch (c.cont_mode) {
    case 'A': {
      zero_family();
      message(" Automatic Contouring ");
      message("");
      const auto& g = gridmodule::state;
      // With no grid there is no rms: the levels stay zero, and the counts of families 0 and 1 and
      // the legend keep what they had.
      if (!gridmodule::gridvalue_allocated()) break;
      // A grid with nz of 0 counts as one layer. The product is formed in double, so large point
      // counts do not overflow an int.
      const double count = static_cast<double>(g.nx) * g.ny * std::max(g.nz, 1);
      double sum = 0.0;
      for (double v : g.GRIDVALUE) sum += v * v;
      const double rms = count > 0.0 ? std::sqrt(sum / count) : 0.0;
      console(" automatic contouring of grid,  rms=" + fortran::fmt_f(rms, 9, 4));
      // An rms of 0.7 gives an increment of 0.1 and levels from 0.1 to 2.1, which is three times
      // the rms.
      c.cont_incr = rms * (1.0 / 7.0);
      for (int k = 0; k < 21; ++k) c.level[0][static_cast<std::size_t>(k)] = (k + 1) * c.cont_incr;
      negatives();
      c.nlevel[0] = c.nlevel[1] = 21;
      c.legend = lib::fit("Contour +/-rms* 1/7 2/7 ... 21/7", 40);
      break;
    }
    case 'P':
      c.nlevel = {21, 21, 1};
      c.level[2][0] = 0.0;
      // Changes an option outside the contour state: the choice of this scheme also sets the
      // property code.
      calcul_option::state.property_code = "L   ";
      c.legend = lib::fit("Contour +/-2,4,8 *10**n n=-1,0,1...", 40);
      for (int k = 0; k < 21; ++k)
        c.level[0][static_cast<std::size_t>(k)] = contourmodule::kLaplacianLevels[k];
      negatives();
      c.IMPR = {-5, -1, -5};
      break;
    case 'L': {
      zero_family();
      message(" ~Log contouring : ... 1 1.4 2 3 5 7 10 14 20 ...");
      c.legend = lib::fit("contour ~Log1.4", 40);
      c.nlevel[0] = c.nlevel[1] = 35;
      // The lower limit depends on history: once the manual scheme has been chosen, manual_chosen
      // stays set here and the minimum has to be at least 1.0e-7 instead of 0.
      double v = ask_real(" Contour Level Minimum ? [0.001] : ", " Contour Level  : ", "(F9.3)", 0.001,
                          c.manual_chosen ? 1.0e-7 : 0.0);
      static constexpr double kSteps[7] = {1, 1.41, 2, 3, 4, 5, 7};
      // Five decades of seven steps make the 35 levels: from 0.001 the first group runs to 0.007,
      // the second starts at 0.01 and the last ends at 70.
      for (int group = 0; group < 5; ++group) {
        for (int m = 0; m < 7; ++m) c.level[0][static_cast<std::size_t>(7 * group + m)] = v * kSteps[m];
        v *= 10.0;
      }
      negatives();
      break;
    }
    case 'R':
      zero_family();
      message(" square root contouring : ");
      message(" 0.01 0.04 0.09 0.16 0.25 ... 16 25 ");
      c.legend = lib::fit("contour sq. root 0.01 0.04 ...", 40);
      c.nlevel[0] = c.nlevel[1] = 50;
      // The square roots of the levels are 0.1 apart: k = 1 gives 0.01, k = 40 gives 16 and k = 50
      // gives 25.
      for (int k = 1; k <= 50; ++k) c.level[0][static_cast<std::size_t>(k - 1)] = 0.01 * k * k;
      negatives();
      break;
    default: {  // M
      c.manual_chosen = true;
      c.cont_incr =
          ask_real(" Contour Level Increment ? [0.05] : ", " Contour Level Increment          : ", "(F9.3)",
                   0.05, 1.0e-7);
      // The suggested range is ten increments to either side of zero, -0.5 to 0.5 for the default
      // of 0.05. Neither end is asked with a limit, as both may be negative.
      const double d = 10.0 * c.cont_incr;
      c.level_min = ask_real(" Contour Minimum Level ?   [" + fortran::fmt_f(-d, 7, 2) + "]",
                             " Contour Minimum Level : ", "(F9.3)", -d, std::nullopt);
      c.level_max = ask_real(" Contour Maximum Level ?   [" + fortran::fmt_f(d, 6, 2) + "]",
                             " Contour Maximum Level : ", "(F9.3)", d, std::nullopt);
      break;
    }
  }
}

}  // namespace plots
