// The PostScript pen layer and the plot file format: prolog, header block, segments, pens, texts,
// comments and trailer.
#include "plots/pen.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "lib/fortran_format.hpp"   // for fmt_f, fmt_i, free_real
#include "lib/text_routines.hpp"    // for fit, trim_right
#include "platform/platform.hpp"    // for the date and time of the plot
#include "plots/bond_lines.hpp"     // for reset_bond_lines
#include "shell/calcul_option.hpp"  // for the property code (legend, unit)
#include "shell/contourmodule.hpp"  // for the page transform, colours, legend
#include "shell/errors.hpp"         // for errorw
#include "shell/filemodule.hpp"     // for stage_file, commit_file and the version
#include "shell/gridmodule.hpp"     // for the grid extremes of the header
#include "shell/writers.hpp"        // for write_line

namespace plots {
namespace {

using fortran::fmt_f;
using fortran::fmt_i;

struct PenState {
  filemodule::FileStream file;
  std::string name_copy = "plotM.ps";
  double pen_x = 0.0, pen_y = 0.0;  // points
  std::string unit_text = std::string(7, ' ');
  // Extent of everything drawn, in points, for the bounding box of the header, and where in the
  // file that line stands: it is written with room for the box and filled in at the end.
  double box_x0 = 0.0, box_y0 = 0.0, box_x1 = 0.0, box_y1 = 0.0;
  bool box_used = false;
  std::streampos box_line_at = -1;
  int left_out = 0;  // segments and texts too far from the page for their fields
};

// The page coordinates a segment or text line can hold: a coordinate beyond them would fill its
// field with asterisks (or be NaN), which no PostScript reader takes. Such a piece lies metres away
// from the page: it is left out, counted and named at the end of the plot.
constexpr double kFarthestPoint = 99999.0;
bool writable(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && std::abs(x) <= kFarthestPoint &&
         std::abs(y) <= kFarthestPoint;
}

// A coordinate of a segment line: 8 columns with one decimal, one column more for a value that fills
// them (-10000.0 to -99999.0), so that a blank always separates it from the field before.
std::string segment_field(double v) {
  std::string field = fmt_f(v, 8, 1);
  if (field.front() != ' ') field.insert(field.begin(), ' ');
  return field;
}

// The bounding box line, always this wide: the measured box replaces the first one in place.
constexpr std::size_t kBoxLineWidth = 48;

std::string box_line(long x0, long y0, long x1, long y1) {
  auto clamp = [](long v) { return std::clamp(v, -999999L, 9999999L); };
  const std::string text = "%%BoundingBox: " + std::to_string(clamp(x0)) + " " + std::to_string(clamp(y0)) +
                           " " + std::to_string(clamp(x1)) + " " + std::to_string(clamp(y1));
  return lib::fit(text, kBoxLineWidth);
}

PenState pen;

// A plot file left unfinished is closed and not kept.
void discard_plot() {
  if (pen.file.is_open()) pen.file.close();
  pen.file.clear();
  filemodule::commit_file(std::string(lib::trim(pen.name_copy)), false);
}

void line(std::string_view text) {
  if (pen.file.is_open()) pen.file << text << '\n';
}

void extend_box(double x, double y) {
  if (!pen.box_used) {
    pen.box_x0 = pen.box_x1 = x;
    pen.box_y0 = pen.box_y1 = y;
    pen.box_used = true;
    return;
  }
  pen.box_x0 = std::min(pen.box_x0, x);
  pen.box_x1 = std::max(pen.box_x1, x);
  pen.box_y0 = std::min(pen.box_y0, y);
  pen.box_y1 = std::max(pen.box_y1, y);
}

double page_x(double x) {
  const auto& c = contourmodule::state;
  return c.xoffset + 72.0 * c.plot_scale * (c.xorig + x);
}
double page_y(double y) {
  const auto& c = contourmodule::state;
  return c.yoffset + 72.0 * c.plot_scale * (c.yorig + y);
}

// An integer in w digits with leading zeros.
std::string zero_padded(int value, int width) {
  std::string s = fmt_i(value, width);
  std::replace(s.begin(), s.end(), ' ', '0');
  return s;
}

// Creates the file and writes the prolog; sets the page transform.
void plots_prolog() {
  auto& c = contourmodule::state;
  discard_plot();
  pen.name_copy = lib::fit(c.plotfile_name, 300);
  c.xorig = c.yorig = 2.0;
  c.plot_scale = 1.0 / 2.52;
  c.xoffset = c.yoffset = 18.0;
  const std::string name(lib::trim(pen.name_copy));
  // Written under a temporary name, which the file takes only when it is complete: a plot that fails
  // leaves no file of the name and an older one whole.
  if (!filemodule::stage_file(pen.file, name)) {
    filemodule::commit_file(name, false);
    shell::errorw(0, "cannot create the plot file:", name, "");
  }
  pen.box_used = false;
  pen.left_out = 0;
  const auto t = platform::current().now();
  const std::string date = zero_padded(t.year, 4) + zero_padded(t.month, 2) + zero_padded(t.day, 2);
  const std::string time = zero_padded(t.hour, 2) + zero_padded(t.minute, 2) + zero_padded(t.second, 2) +
                           "." + zero_padded(t.millisecond, 3);
  line("%!PS-Adobe-2.0 EPSF-1.2");
  line("%%Title: " + pen.name_copy);
  line("%%Creator: postplt");
  line("%%CreationDate: " + date + "  : " + time);
  line("%%Pages: 1");
  // The box is known only when everything is drawn: the line keeps its room and is filled in then,
  // so that readers of the header (Ghostscript among them) find numbers there.
  pen.box_line_at = pen.file.tellp();
  line(box_line(0, 0, 0, 0));
  line("%%EndComments ");
  line("%%EndProlog ");
  line("save");
  line(" ");
  line("/m {moveto} def");
  line("/l {lineto} def");
  line("/s {stroke} def");
  line("/black {0.  0.  0.  setrgbcolor} def");
  line("/red   {1.  0.  0.  setrgbcolor} def");
  line("/green {0.  1.  0.  setrgbcolor} def");
  line("/blue  {0.  0.  1.  setrgbcolor} def");
  line("/yello {0.6 0.6 0.  setrgbcolor} def");
  line("/viole {1.  0.  1.  setrgbcolor} def");
  line("/turqu {0.  1.  1.  setrgbcolor} def");
  line("/greyg {0.1 0.3 0.3 setrgbcolor} def");
  line("/grey  {0.5 0.5 0.5 setrgbcolor} def");
  line(" 0. 0. 0. setrgbcolor");
  line(" ");
  pswrite(0.0, 0.0, " ", 1, 12.0, 0.0);
  line(" ");
}

std::string header_legend(const std::string& legend) {
  const auto& c = contourmodule::state;
  const std::string& code = calcul_option::state.property_code;
  if (c.line_mode == 'I') {
    if (c.cont_mode == 'A' && (code.rfind('L', 0) == 0 || code == "NCI "))
      return "contour +/-2 4 8*10^n n=-1,0,1,2";
    if (c.cont_mode == 'M')
      return "contour incr:" + fmt_f(c.cont_incr, 7, 3) + "  min at:" + fmt_f(c.level_min, 7, 3);
    if (c.cont_mode == 'A') return "contour" + fmt_f(c.cont_incr, 8, 3);
    if (c.cont_mode == 'L')
      return "contour ~Log(2**0.5)   Min at: " + std::string(lib::trim_right(fmt_f(c.level[0][0], 7, 4)));
    if (c.cont_mode == 'R') return "contour sq.root";
  }
  if (c.line_mode == 'G') return "gradient line";
  if (c.line_mode == 'B') return "basin line";
  return legend;
}

void header_unit() {
  const std::string& code = calcul_option::state.property_code;
  if (code == "V   ") pen.unit_text = "e/A";
  if (code == "F   ") pen.unit_text = "e/A3";
  if (code == "D   ") pen.unit_text = "e/A3";
  if (code == "G   ") pen.unit_text = "10e/A4";
  if (!code.empty() && code[0] == 'L') pen.unit_text = "e/A5";
  // Distance and mask grids are not densities: no unit of an earlier map is carried onto them.
  if (code == "W   " || code == "M   ") pen.unit_text.clear();
  pen.unit_text = lib::fit(pen.unit_text, 7);
}

}  // namespace

std::string ps_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '(' || ch == ')' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

void plinit(double clear_above) {
  auto& c = contourmodule::state;
  const auto& g = gridmodule::state;
  std::string version(lib::trim_right(filemodule::state.version));
  if (version.size() > 10) version.resize(10);
  const std::string title = lib::fit("Qubrex " + version + "  plot", 17);
  const auto t = platform::current().now();
  plots_prolog();
  newpen(1);
  plot(0.0, 0.0, 3);
  pscomment("Begin Plot-Header");
  auto two = [](int v) { return zero_padded(v, 2); };
  // The header stands above whatever the map's own texts take; its lowest line is the legend.
  const double lift = std::max(0.0, clear_above - 16.5);
  pswrite(0.0, 22.0 + lift, title, 17, 0.3, 0.0);
  pswrite(7.0, 22.0 + lift, fmt_i(t.year, 4) + " / " + two(t.month) + " / " + two(t.day), 14, 0.3, 0.0);
  pswrite(11.0, 22.0 + lift, two(t.hour) + " : " + two(t.minute), 7, 0.3, 0.0);
  c.legend = lib::fit(header_legend(c.legend), 40);
  pswrite(-1.0, 17.0 + lift, "MIN=" + fmt_f(g.grid_min, 14, 4), 18, 0.3, 0.0);
  header_unit();
  pswrite(12.0, 21.0 + lift, pen.unit_text, 7, 0.3, 0.0);
  pswrite(0.0, 16.5 + lift, c.legend, 40, 0.3, 0.0);
  const double s = std::abs(g.min_position[0]) + std::abs(g.min_position[1]) + std::abs(g.max_position[0]) +
                   std::abs(g.max_position[1]);
  if (s > 0.0) {
    pswrite(1.0, 20.0 + lift, "at" + fmt_f(g.min_position[0], 8, 3) + fmt_f(g.min_position[1], 8, 3), 18,
            0.25, 0.0);
    if (calcul_option::state.property_code != "V   ")
      pswrite(5.7, 20.0 + lift, "  " + fmt_f(g.max_position[0], 8, 3) + fmt_f(g.max_position[1], 8, 3), 18,
              0.25, 0.0);
  }
  pscomment("End Qubrex-Plot-Header");
}

void plot(double x, double y, int pen_code) {
  auto& c = contourmodule::state;
  const double u = c.xorig + x, v = c.yorig + y;
  const double px = 72.0 * (u * c.plot_scale + c.xoffset / 72.0);
  const double py = 72.0 * (v * c.plot_scale + c.yoffset / 72.0);
  if (pen_code > 20) {
    if (pen.left_out > 0) {
      const std::string note = " the plot leaves out " + std::to_string(pen.left_out) +
                               " line(s) or text(s) that lie too far beyond the page to be written";
      filemodule::write_line(filemodule::Stream::console, note);
      filemodule::write_line(filemodule::Stream::report, note);
    }
    line("restore");
    line("showpage");
    line("%%Trailer ");
    line("%End-of-file");
    if (pen.box_used && pen.file.is_open() && pen.box_line_at != std::streampos(-1)) {
      pen.file.seekp(pen.box_line_at);
      pen.file << box_line(
          static_cast<long>(std::floor(pen.box_x0)) - 1, static_cast<long>(std::floor(pen.box_y0)) - 1,
          static_cast<long>(std::ceil(pen.box_x1)) + 1, static_cast<long>(std::ceil(pen.box_y1)) + 1);
      pen.file.seekp(0, std::ios::end);
    }
    close_plot();
    return;
  }
  if (std::abs(pen_code) % 10 == 2 && !(writable(pen.pen_x, pen.pen_y) && writable(px, py))) {
    ++pen.left_out;
  } else if (std::abs(pen_code) % 10 == 2) {
    line(segment_field(pen.pen_x) + segment_field(pen.pen_y) + " m " + segment_field(px) + segment_field(py) +
         " l s");
    extend_box(pen.pen_x, pen.pen_y);
    extend_box(px, py);
  }
  pen.pen_x = px;
  pen.pen_y = py;
  if (pen_code <= 0) {
    c.xorig = u;
    c.yorig = v;
  }
}

void newpen(int pen_number) {
  if (pen_number < 1) return;
  const int k = pen_number / 10;
  int i = pen_number % 10;
  const double width = k == 0 ? 0.6 : 0.6 * std::pow(1.26, k);
  if (i > 7 || i == 0) i = 1;
  line(" " + lib::fit(contourmodule::state.colour[static_cast<std::size_t>(i - 1)], 5));
  line(" " + fmt_f(width, 3, 1) + " setlinewidth");
}

void plinew(double width) { line(fmt_f(std::min(width, 1.6), 4, 2) + " setlinewidth"); }

void pswrite(double x, double y, std::string_view text, int count, double height, double angle) {
  const auto& c = contourmodule::state;
  const double font = 72.0 * 1.2 * height * c.plot_scale + 5.0;
  const double px = page_x(x), py = page_y(y);
  if (!writable(px, py)) {
    ++pen.left_out;
    return;
  }
  std::string used;
  if (count >= 1) {
    used = lib::fit(text, static_cast<std::size_t>(count));
    std::size_t n = used.size();
    while (n > 1 && used[n - 1] == ' ') --n;
    used.resize(n);
  }
  line("  /Times-Roman findfont");
  line(fmt_f(font, 9, 1) + " scalefont");
  line("  setfont");
  line(fmt_f(px, 9, 1) + fmt_f(py, 9, 1) + " m");
  const bool rotated = std::abs(angle) > 1.0;
  if (rotated) line(" " + fortran::free_real(angle) + "  rotate");
  line("(" + ps_string(used) + ") show");
  if (rotated) line(" " + fortran::free_real(-angle) + "  rotate");
  // A text of blanks draws nothing; otherwise its box is estimated from the font size.
  if (used.find_first_not_of(' ') != std::string::npos) {
    extend_box(px, py - 0.25 * font);
    extend_box(px + 0.6 * font * static_cast<double>(used.size()), py + font);
  }
}

bool within_page_width(double x0, double x1) {
  constexpr double kPageWidth = 595.0;  // A4 in points, the narrower of A4 and Letter
  return std::isfinite(x0) && std::isfinite(x1) && page_x(x0) >= 0.0 && page_x(x1) <= kPageWidth;
}

void forget_header_unit() { pen.unit_text = std::string(7, ' '); }

void pscomment(std::string_view text) { line("% " + std::string(text)); }

void raw_line(std::string_view text) { line(text); }

std::ostream& plot_stream() { return pen.file; }

bool plot_open() { return pen.file.is_open(); }

void close_plot() {
  if (!pen.file.is_open()) return;
  const std::string name(lib::trim(pen.name_copy));
  if (!filemodule::close_file(pen.file, name))
    shell::errorw(0, "the plot file could not be written:", name, "");
}

void reset() {
  reset_bond_lines();
  discard_plot();
  pen.name_copy = "plotM.ps";
  pen.pen_x = pen.pen_y = 0.0;
  pen.unit_text = std::string(7, ' ');
  pen.box_used = false;
  pen.box_line_at = -1;
}

}  // namespace plots
