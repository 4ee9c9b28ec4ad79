// Contour options at the start of a plot: property recognition, pens, line styles and levels.
#include "plots/contour_levels.hpp"

#include <algorithm>
#include <cmath>
#include <istream>
#include <optional>
#include <vector>

#include "lib/fortran_format.hpp"   // for fmt_i, fmt_f, fmt_e, read_words, parse_real
#include "lib/number_text.hpp"      // for charealn_whole
#include "lib/text_routines.hpp"    // for charemoveleft
#include "shell/calcul_option.hpp"  // for the property code
#include "shell/contourmodule.hpp"  // for the options and levels
#include "shell/filemodule.hpp"     // for open_for_reading
#include "shell/gridmodule.hpp"     // for the title and the extremes of the current grid
#include "shell/run_mode.hpp"       // for dialogue_stream
#include "shell/writers.hpp"        // for write_line, new_line, write

namespace contourmodule {
namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

// Extremes of the values of a planar grid file (everything after the first section's counts line).
void scan_extremes(std::istream& in) {
  // The starting extremes are inverted, 999 and -999, so the first finite value read replaces both
  // when it lies between them. Each early return below leaves this inverted pair in gridmodule.
  auto& g = gridmodule::state;
  g.grid_min = 999.0;
  g.grid_max = -999.0;
  std::string line;
  if (!std::getline(in, line) || !std::getline(in, line)) return;
  const auto words = fortran::read_words(line);
  if (words.empty()) return;
  const auto n = fortran::parse_int(words[0]);
  if (!n || *n < 0) return;
  // The loop runs from 0 to n inclusive, so n + 1 lines are passed over: a count of 3 skips four
  // lines before the values begin.
  for (long long k = 0; k <= *n; ++k)
    if (!std::getline(in, line)) return;
  // A line shorter than five numbers leaves the others at their values of the line before; a value
  // never read takes no part.
  std::vector<std::optional<double>> five(5);
  while (std::getline(in, line)) {
    line = lib::fit(line, 72);
    lib::charemoveleft(line);
    const auto items = fortran::read_words(line);
    for (std::size_t i = 0; i < 5 && i < items.size(); ++i) {
      const auto v = fortran::parse_real(items[i]);
      // The first word that is not a number ends the line; the remaining places keep what an
      // earlier line put there, which cannot change the extremes.
      if (!v) break;
      five[i] = *v;
    }
    for (const auto& v : five) {
      if (!v || !std::isfinite(*v)) continue;
      g.grid_min = std::min(g.grid_min, *v);
      g.grid_max = std::max(g.grid_max, *v);
    }
  }
}

// Searches the title for fixed, case-sensitive words. A title with none of them leaves the code
// blank, and the levels then follow the general rules of contdefault.
void property_from_title() {
  const std::string& title = gridmodule::state.title;
  std::string& code = calcul_option::state.property_code;
  const std::pair<const char*, const char*> words[] = {{"Static", "D   "},   {"gradient", "G   "},
                                                       {"Laplacia", "L   "}, {"NCI", "NCI "},
                                                       {"Electros", "V   "}, {"Fourier", "F   "}};
  // The loop does not stop at a match, so the last matching word of the table wins: a title
  // holding both "gradient" and "Laplacia" gives L.
  for (const auto& [word, property] : words)
    if (title.find(word) != std::string::npos) code = property;
}

}  // namespace

// Settles the property first, because pens, styles and levels depend on it, then fills the
// positive, negative and zero families in that order. contourv must call it before drawing, since
// its isovalue loop takes IMPR, PEN, nlevel and level from here.
void contdefault(const std::string& grid_file, bool extremes_known, std::istream* grid) {
  auto& c = state;
  auto& g = gridmodule::state;
  std::string& code = calcul_option::state.property_code;
  const Stream msg = filemodule::dialogue_stream();
  if (c.cont_mode == 'A' && c.line_mode == 'I') {
    c.NC = 21;
    filemodule::write_line(msg, " AUTOMATIC CONTOUR  ");
    // The increment is replaced only when it is zero, and only for automatic isocontours; in the
    // other line modes a zero increment stays and gives no stepped levels.
    if (c.cont_incr == 0.0) {
      filemodule::write_line(msg, "CONTOUR DEFAULT VALUES 0.05 increment");
      c.cont_incr = 0.05;
    }
  }
  c.IMPR = {-1, -5, -5};
  // A property that is already set skips both the scan and the title, so grid_min and grid_max are
  // then used as gridmodule holds them.
  if (lib::trim(code).empty()) {
    if (!extremes_known && grid != nullptr) {
      // Reading starts at the stream's current position, so the caller must have rewound it;
      // contourv does so before this call and again after it.
      scan_extremes(*grid);
    } else if (!extremes_known) {
      filemodule::FileStream in{std::ios::in};
      filemodule::open_for_reading(in, grid_file);
      scan_extremes(in);
    }
    property_from_title();
  }
  c.PEN[0] = 4;
  c.PEN[1] = 2;
  c.PEN[2] = 5;
  // Only the first letter is compared here, while the other codes are compared with their padding
  // to four characters.
  const bool laplacian_type = !code.empty() && code[0] == 'L';
  const bool gradient = code == "G   ";
  if (laplacian_type) {
    c.IMPR = {-5, -1, -5};
  } else if (gradient) {
    c.IMPR[0] = c.IMPR[1] = -1;
  }
  // For a gradient map the first two pens change places.
  if (gradient) {
    c.PEN[0] = 2;
    c.PEN[1] = 4;
  }
  const double incr = c.cont_incr;
  for (int f = 0; f < 3; ++f) {
    c.DS = 0.1;
    double top = 0.0, sign = 1.0;
    if (f == 0) {
      c.level_start = gradient ? 0.0 : incr;
      c.level_step = incr;
      // The positive family stops at a fixed top for V and gradient maps, else at the map's
      // maximum but not above 2.5. For V with an increment of 0.05 the count is 0.4 / 0.05 = 8,
      // giving levels 0.05 to 0.40.
      top = code == "V   " ? 0.4 : gradient ? 0.2 : std::min(2.5, g.grid_max);
      c.H = 0.3;
    } else if (f == 1) {
      c.level_start = gradient ? 0.25 : -incr;
      c.level_step = gradient ? incr : -incr;
      // Top and step are both negative here, so their ratio is a positive count: a minimum of
      // -0.32 with step -0.05 gives 6.4, cut to 6 levels, -0.05 to -0.30.
      top = gradient ? 1.0 : std::max(-0.9, g.grid_min);
      c.H = 0.2;
      sign = -1.0;
    } else {
      c.level_start = 0.0;
      c.level_step = incr;
      c.H = 0.2;
    }
    // Outside the automatic mode, a family lying wholly beyond the requested range gets no levels.
    // The count must be zeroed because contourv draws by nlevel, and the continue also leaves the
    // family out of the listing.
    if (c.cont_mode != 'A') {
      const bool skipped = (f == 0 && c.level_max < 0.0) || (f == 1 && c.level_min > 0.0) ||
                           (f == 2 && (c.level_min > 0.0 || c.level_max < 0.0));
      if (skipped) {
        c.nlevel[static_cast<std::size_t>(f)] = 0;
        continue;
      }
    }
    auto& count = c.nlevel[static_cast<std::size_t>(f)];
    auto& levels = c.level[static_cast<std::size_t>(f)];
    // A zero step or increment gives no level rather than an endless count.
    auto whole = [](double ratio) {
      // The ratio is capped before the cast, since converting a double too large for an int is
      // undefined; the fraction is cut off, not rounded.
      return std::isfinite(ratio) ? static_cast<int>(std::min(std::abs(ratio), 1.0e6)) : 0;
    };
    if (c.cont_mode == 'A' || c.cont_mode == 'M') {
      if (f == 2) {
        count = 1;
      } else if (c.cont_mode == 'A') {
        count = c.level_step != 0.0 ? whole(top / c.level_step) : 0;
      } else {
        count = incr != 0.0 ? whole((f == 0 ? c.level_max : c.level_min) / incr) : 0;
      }
      // The cap keeps the filling loops below, which run to NC, inside the family's level array.
      count = std::min(count, kMaxLevels);
      c.NC = f == 2 ? 1 : count;
    }
    if ((laplacian_type || code == "NCI ") && c.cont_mode == 'A') {
      c.legend = lib::fit("contour +/-2,4,8 *10**n n=-1,0,1...", 40);
      if (f == 2) {
        levels[0] = 0.0;
        c.NC = 1;
      } else {
        c.NC = count = 21;
        // The table replaces the stepped levels and the count worked out above; the sign makes the
        // negative family its mirror image, -0.2 to -800000.
        for (int k = 0; k < 21; ++k) levels[static_cast<std::size_t>(k)] = sign * kLaplacianLevels[k];
      }
    } else if (code == "M   " && c.cont_mode == 'A') {
      if (f == 2) {
        levels[0] = 0.0;
        c.NC = 1;
      } else {
        c.NC = count = 21;
        for (int k = 0; k < 21; ++k) levels[static_cast<std::size_t>(k)] = sign * (k + 1) * incr;
      }
    } else if (c.cont_mode == 'M') {
      if (f == 2) {
        levels[0] = 0.0;
      } else {
        for (int k = 0; k < c.NC; ++k) levels[static_cast<std::size_t>(k)] = sign * (k + 1) * incr;
      }
    } else if (c.cont_mode == 'A') {
      if (f == 2) {
        levels[0] = 0.0;
      } else {
        // Levels are counted from the start value, which for the negative family of a gradient map
        // is 0.25: with an increment of 0.05 its 20 levels run from 0.25 to 1.20.
        for (int k = 0; k < c.NC; ++k) levels[static_cast<std::size_t>(k)] = c.level_start + k * c.level_step;
      }
    } else if (c.cont_mode == 'L') {
      // In the L and R schemes the levels and nlevel stay as they came in; NC only bounds the
      // listing here, while contourv draws nlevel lines.
      c.NC = f == 2 ? 1 : 42;
    } else if (c.cont_mode == 'R') {
      c.NC = f == 2 ? 1 : 50;
    }
    // The listing ends with the first level above the map's maximum: for levels 0.1, 0.2, 0.5 and
    // a maximum of 0.3, three are listed.
    if (c.cont_mode == 'R' || (c.cont_mode == 'L' && f == 0)) {
      int n = 0;
      while (n < c.NC && levels[static_cast<std::size_t>(n)] <= g.grid_max) ++n;
      c.NC = std::min(n + 1, kMaxLevels);
    }

    // The listing of the family.
    const std::size_t pen = static_cast<std::size_t>(c.PEN[static_cast<std::size_t>(f)]);
    // Pen numbers count from 1 and the colour table from 0; a pen outside 1 to 10 is listed with a
    // blank colour.
    const std::string colour = pen >= 1 && pen <= 10 ? c.colour[pen - 1] : std::string(5, ' ');
    auto key = [](const char* name, const std::string& value) {
      filemodule::write_line(Stream::check, std::string("   ") + name + value);
    };
    filemodule::write_line(Stream::check, "");
    filemodule::write_line(Stream::check, " Following Group of Cont are Def by the Keys:");
    key("NC   =", fmt_i(c.NC, 4));
    key("DS   =", fmt_f(c.DS, 6, 2));
    key("INT  =", fmt_i(2, 4));
    key("GM   =", fortran::fmt_e(0.0, 12, 2));
    key("IMPR =", fmt_i(c.IMPR[static_cast<std::size_t>(f)], 4));
    key("NDEC =", fmt_i(1, 4));
    key("H    =", fmt_f(c.H, 5, 2));
    key("PEN  =", fmt_i(c.PEN[static_cast<std::size_t>(f)], 4));
    // The keys above are recorded for every line mode, but level values are listed only when
    // isocontours will be drawn.
    if (c.line_mode != 'I') continue;
    static const char* const names[3] = {" Contour Levels : Positive ", " Contour Levels : Negative ",
                                         " Contour Levels : Zero     "};
    filemodule::write_line(Stream::check, " Contour Levels ");
    filemodule::new_line(msg);
    filemodule::write_line(msg, std::string(names[f]) + "  " + colour);
    filemodule::write_line(Stream::report, "  " + colour);
    for (int k = 0; k < c.NC && k < kMaxLevels; ++k) {
      // A level too wide for its six characters (the Laplacian levels reach -800000) is shown whole.
      const std::string text = " " + lib::charealn_whole(6, levels[static_cast<std::size_t>(k)]);
      filemodule::write(Stream::report, text);
      filemodule::write(msg, text);
      if ((k + 1) % 10 == 0) {
        filemodule::write_line(Stream::report, "");
        filemodule::write_line(msg, "");
      }
    }
  }
  filemodule::new_line(msg);
  filemodule::new_line(Stream::report);
}

}  // namespace contourmodule
