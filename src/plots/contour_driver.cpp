// The contour plot driver: page geometry, title, Fourier lines, scale bar, line overlay, bonds,
// marks and labels, bond paths.
#include "plots/contour_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>

#include "lib/fortran_format.hpp"      // for fmt_i, fmt_f, read_ints, read_reals
#include "lib/text_routines.hpp"       // for trim, fit
#include "plots/basin_lines.hpp"       // for basin_lines
#include "plots/bond_lines.hpp"        // for bond_lines
#include "plots/contour_levels.hpp"    // for contdefault
#include "plots/gradient_lines.hpp"    // for gradient_lines
#include "plots/isocontour.hpp"        // for isoval
#include "plots/pen.hpp"               // for the pen layer
#include "plots/plot_bonds.hpp"        // for bond_select, bplot
#include "plots/plot_grid_reader.hpp"  // for readgrid
#include "plots/plot_marks.hpp"        // for tplot
#include "plots/scratch_file.hpp"      // for the plot description
#include "shell/calcul_option.hpp"     // for the property code
#include "shell/contourmodule.hpp"     // for the options and the plane arrays
#include "shell/errors.hpp"            // for errorw, erralloc
#include "shell/filemodule.hpp"        // for open_for_reading, close_unit
#include "shell/fourier_summary.hpp"   // for the reflection lines of Fourier maps
#include "shell/gridmodule.hpp"        // for the plotted plane
#include "shell/open_refusal.hpp"      // for refused_or
#include "shell/path_text.hpp"         // for diremove
#include "shell/run_mode.hpp"          // for interactive, notes_stream
#include "shell/writers.hpp"           // for check, console, write_line

namespace plots {
namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

// Levels are raised by this factor before drawing, so that a line never runs exactly through grid
// values equal to a level; the stored levels stay as set.
constexpr double kLevelLift = 1.0001;

using filemodule::check;
using filemodule::console;
using filemodule::interactive;

std::string fourier_line1() {
  const auto& f = fourier_summary::state;
  const std::string head = f.hemisphere != 0 ? "# reflections independant/extended_in_hemisphere "
                                             : "# reflections independant/extended_in_Ewald_sphere";
  return lib::fit(head + fmt_i(f.nhkl_indep, 8) + fmt_i(f.nhkl_ext, 9), 70);
}

std::string fourier_line2() {
  const auto& f = fourier_summary::state;
  if (f.sint_min == 0.0) return fmt_f(f.d_min, 7, 2) + " <d< inf  (A)";
  return fmt_f(f.d_min, 7, 2) + " <d<" + fmt_f(f.d_max, 7, 2) + " (A)";
}

// The title is drawn on two lines when it names a file ("of:") or is too long for one.
bool title_on_two_lines(const std::string& title_line) {
  const std::string title = lib::fit(title_line, 132);
  const int len = lib::len_trim(title);
  return title.substr(0, static_cast<std::size_t>(len)).find("of:") != std::string::npos || len >= 72;
}

void draw_title(const std::string& title_line, double map_height) {
  const std::string title = lib::fit(title_line, 132);
  const int len = lib::len_trim(title);
  const auto of = title.substr(0, static_cast<std::size_t>(len)).find("of:");
  if (of != std::string::npos) {
    const int k = static_cast<int>(of) + 1;
    pswrite(0.0, map_height + 3.3, title, k - 1, 0.3, 0.0);
    const std::string lower =
        title.substr(std::min<std::size_t>(static_cast<std::size_t>(k + 3), title.size()));
    pswrite(0.0, map_height + 2.3, lower, len - k - 3, 0.3, 0.0);
  } else if (len < 72) {
    pswrite(0.0, map_height + 2.3, title, len, 0.3, 0.0);
  } else {
    pswrite(0.0, map_height + 3.3, title, 71, 0.3, 0.0);
    pswrite(0.0, map_height + 2.3, title.substr(71), len - 71, 0.3, 0.0);
  }
}

void plot_pen(double x, double y, int code) { plot(x, y, code); }

}  // namespace

void add(const std::vector<double>& source, std::vector<double>& pairs, double factor, int n) {
  for (int k = 0; k < n; ++k)
    pairs[2 * static_cast<std::size_t>(k) + 1] = factor * source[static_cast<std::size_t>(k)];
}

void deninv(std::vector<double>& pairs, int nx, int ny) {
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      pairs[2 * (static_cast<std::size_t>(j) * nx + i)] =
          pairs[2 * (static_cast<std::size_t>(ny - 1 - j) * nx + i) + 1];
}

void sfilno(const std::string& name, int& segment, double& factor) {
  segment = 0;
  // The numbers follow the file's own name: its folder (however long, whatever blanks it holds)
  // is passed over, and the name may be as long as the system lets it be.
  const std::string whole(lib::trim_right(name));
  const auto separator = whole.find_last_of("/\\");
  const std::string text = separator == std::string::npos ? whole : whole.substr(separator + 1);
  const auto blank = text.find(' ', 1);
  if (blank == std::string::npos) return;
  const auto start = text.find_first_not_of(' ', blank);
  if (start == std::string::npos) return;
  if (const auto n = fortran::read_ints(text.substr(start, 3), 1)) segment = static_cast<int>((*n)[0]);
  const auto next = text.find_first_not_of(' ', start + 2);
  if (next == std::string::npos) return;
  if (const auto f = fortran::read_reals(text.substr(next, 8), 1)) factor = (*f)[0];
}

bool contourv(bool from_file, std::istream* grid) {
  auto& c = contourmodule::state;
  auto& g = gridmodule::state;
  std::string& code = calcul_option::state.property_code;
  const std::string grid_name(lib::trim(g.gridfile_name));
  check("opening grid file: " + grid_name);
  filemodule::close_unit(Stream::grid2d);
  // A named pipe's text, read when the file was asked, is read again here.
  filemodule::FileStream opened{std::ios::in};
  if (grid == nullptr) {
    const filemodule::FileOutcome readable = filemodule::open_for_reading(opened, grid_name);
    if (!opened.is_open()) {
      if (!readable && readable.error == 0)
        shell::errorw(0, "CANNOT OPEN THE GRID FILE", grid_name, " " + readable.words);
      const std::string refused = shell::refused_or(grid_name, "");
      if (!refused.empty()) shell::errorw(0, "CANNOT OPEN THE GRID FILE", grid_name, refused);
      shell::errorw(0, "GRID FILE NOT FOUND", grid_name);
    }
  } else {
    grid->clear();
    grid->seekg(0);
  }
  std::istream& grid_file = grid != nullptr ? *grid : opened;
  if (!from_file && lib::trim(code).empty()) {
    std::string first;
    std::getline(grid_file, first);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    g.title = lib::fit(first, 80);
  }
  grid_file.clear();
  grid_file.seekg(0);
  ScratchFile scratch;
  c.plot_size = 16.0;
  std::string fourier1, fourier2;
  if (code == "F   ") {
    fourier1 = fourier_line1();
    fourier2 = fourier_line2();
  }
  // A file plotted as it stands sets its levels once its plane is read.
  if (!from_file) {
    contourmodule::contdefault(grid_name, false, &grid_file);
    grid_file.clear();
    grid_file.seekg(0);
  }

  double factor = 1.0;
  int segment = 0;
  sfilno(g.gridfile_name, segment, factor);
  if (grid_name.rfind("STOP", 0) == 0 || segment < 0) return false;
  segment = std::max(segment, 1);
  scratch.line("");
  scratch.line(" File Name : " + lib::fit(g.gridfile_name, 20) + "  Segment No." + fmt_i(segment, 2));
  scratch.line("     Multiply function by : " + fmt_f(factor, 6, 2));

  const PlotGrid plane = readgrid(grid_file, grid_name);
  if (from_file) {
    g.title = plane.title_line;
    const auto [least, greatest] = std::minmax_element(c.DDD.begin(), c.DDD.end());
    g.grid_min = least != c.DDD.end() ? *least : 0.0;
    g.grid_max = greatest != c.DDD.end() ? *greatest : 0.0;
    contourmodule::contdefault(grid_name, true);
  }
  std::fill(c.dens.begin(), c.dens.end(), 0.0);
  std::string short_name = grid_name;
  shell::diremove(short_name);
  g.grid2d_name = short_name;
  if (interactive()) {
    console(" Grid Section No." + fmt_i(plane.section, 4) + " values from grid file: " + short_name);
    console(" " + std::string(lib::trim_right(plane.title)));
    console(" Number of Atoms: " + std::to_string(plane.natoms));
    console(" Dimension of Section X*Y (Angstrom):" + fmt_f(plane.DX, 7, 3) + fmt_f(plane.DY, 7, 3));
  }
  scratch.line(" Grid Section No." + fmt_i(1, 4) + " values from grid file: " + short_name);
  scratch.line(" " + plane.title);
  scratch.line("  from Grid File:  Number of Atoms " + std::to_string(plane.natoms));
  scratch.line("  Dimension of Section: " + fortran::free_real(plane.DX) + " " +
               fortran::free_real(plane.DY) + " AxA");
  scratch.line("    Atom        x         y");
  g.plot_labels.assign(static_cast<std::size_t>(plane.natoms), std::string(5, ' '));
  for (int i = 0; i < plane.natoms; ++i) {
    const auto k = static_cast<std::size_t>(i);
    scratch.line("   " + lib::fit(plane.labels[k], 5) + "  " + fmt_f(c.xa[k], 10, 4) + fmt_f(c.ya[k], 10, 4));
    g.plot_labels[k] = lib::fit(plane.labels[k], 5);
  }
  const int nx = plane.nx, ny = plane.ny;
  const double gx = plane.DX / std::max(nx - 1, 1), gy = plane.DY / std::max(ny - 1, 1);
  const std::string record7a = "   Number of Gridpoints  NX*NY " + fmt_i(nx, 5) + "*" + fmt_i(ny, 5);
  const std::string record7b =
      "   Distance between Gridpoints   dx=" + fmt_f(gx, 10, 5) + ", dy=" + fmt_f(gy, 10, 5);
  for (const auto& l : {record7a, record7b}) {
    scratch.line(l);
    check(l);
  }

  const int n = nx * ny;
  add(c.DDD, c.dens, factor, n);
  if (opened.is_open()) opened.close();
  const std::string title_line = lib::fit(g.title, 132);
  deninv(c.dens, nx, ny);
  for (int k = 0; k < n; ++k) c.dens[2 * static_cast<std::size_t>(k) + 1] = 0.0;

  const double lmax = 16.0;
  const double longest = std::max(plane.DX, plane.DY);
  const double s = longest > 0.0 ? lmax / longest : lmax / 16.0;
  const double px = s * gx, py = s * gy, width = s * plane.DX, height = s * plane.DY;
  const std::string record8a = "   Max.Dim. of Plot " + fmt_f(lmax, 6, 1) + "cm";
  const std::string record8b =
      "   Dimension  x*y " + fmt_f(width, 6, 1) + "cm *" + fmt_f(height, 6, 1) + "cm";
  scratch.line("");
  scratch.line("");
  for (const auto& l : {record8a, record8b}) {
    scratch.line(l);
    check(l);
    if (interactive()) console(l);
  }

  // The header goes above the title (its upper line at height + 3.3 cm) with 0.9 cm to spare.
  plinit(height + (title_on_two_lines(title_line) ? 3.3 : 2.3) + 0.9);
  newpen(1);
  plinew(1.0);
  draw_title(title_line, height);
  if (code == "F   " && !fourier1.empty()) {
    pswrite(0.5, height + 1.5, fourier1, 70, 0.3, 0.0);
    pswrite(0.5, height + 0.7, fourier2, 25, 0.3, 0.0);
  }
  // The 1 Angstrom scale bar, centred above the map; on a map much narrower than 1 Angstrom it would
  // run off the page (metres off for a plane of a thousandth of an Angstrom): it is left out then.
  const double x0 = (width - s) / 2.0, x1 = x0 + s, yb = height + 0.1;
  if (within_page_width(x0, x1)) {
    pswrite(width / 2.0 - 0.5, height + 0.7, "1A", 2, 0.5, 0.0);
    plot(x0, yb, 3);
    plot(x0, yb - 0.25, 2);
    plot(x0, yb - 0.125, 3);
    plot(x1, yb - 0.125, 2);
    plot(x1, yb, 3);
    plot(x1, yb - 0.25, 2);
  } else {
    const std::string why = " the 1 A scale bar would be " + fortran::free_real(std::round(s * 10.0) / 10.0) +
                            " cm long, wider than the page: it is left out of the plot";
    console(why);
    filemodule::write_line(Stream::report, why);
  }
  plot(0.0, 0.0, 3);
  pscomment("--- Contouring ---");

  if (c.line_mode == 'G') {
    topology::gradient_lines(topology::GradientPen{&plot_stream(), plot_pen});
  } else if (c.line_mode == 'B') {
    basin_lines();
  } else if (c.line_mode == 'P') {
    raw_line(" black");
  } else {
    if (nx < kMinContourPoints || ny < kMinContourPoints) {
      const std::string why = " the grid has fewer than " + std::to_string(kMinContourPoints) +
                              " points along an axis: no contour lines are drawn";
      console(why);
      filemodule::write_line(Stream::report, why);
    }
    const ContourGrid grid{c.dens.data(), 2, nx, ny, px, py};
    for (int f = 0; f < 3; ++f) {
      newpen(c.PEN[static_cast<std::size_t>(f)]);
      for (int k = 0; k < c.nlevel[static_cast<std::size_t>(f)] && k < contourmodule::kMaxLevels; ++k)
        isoval(c.IMPR[static_cast<std::size_t>(f)],
               c.level[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)] * kLevelLift, c.DS, c.H,
               grid, plot_pen);
    }
  }
  check(" drawing contour");
  plot(0.0, 0.0, 3);
  pscomment("--- Contouring Finished ---");
  check(" Contouring Finished ");

  c.PEN.fill(1);
  newpen(1);
  std::vector<double> ya_original = c.ya;
  for (double& y : c.ya) y = 1.0 - y;
  check(" Mark Atom Positions on Plot ");
  if (interactive()) console(" Bonds between atoms & distances (Angstrom)");
  check(" Bonds between atoms & distances (Angstrom)");

  // Bonds between the listed points; the list goes to the console, or to the report of a
  // commands-file run.
  const Stream list = filemodule::notes_stream();
  std::vector<std::pair<int, int>> bonds;
  int listed = 0;
  auto height_of = [&](std::size_t i) { return std::abs(plane.DZ) > 0.001 ? c.za[i] * plane.DZ : c.za[i]; };
  for (int i = 0; i + 1 < plane.natoms; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    check(lib::fit(plane.labels[ii], 5) + fmt_f(c.xa[ii], 9, 3) + fmt_f(c.ya[ii], 9, 3) +
          fmt_f(plane.DX, 9, 3) + fmt_f(plane.DY, 9, 3));
    for (int j = i + 1; j < plane.natoms; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      const double zi = height_of(ii), zj = height_of(jj);
      const double d = std::sqrt(std::pow((c.xa[jj] - c.xa[ii]) * plane.DX, 2) +
                                 std::pow((c.ya[jj] - c.ya[ii]) * plane.DY, 2) + std::pow(zj - zi, 2));
      if (bond_select(plane.labels[ii], plane.labels[jj], {c.xa[ii], c.ya[ii], zi}, {c.xa[jj], c.ya[jj], zj},
                      plane.DX, plane.DY) != kBond)
        continue;
      filemodule::write(list, "  " + lib::fit(plane.labels[ii], 5) + " & " + lib::fit(plane.labels[jj], 5) +
                                  fmt_f(d, 6, 3) + "   ");
      if (++listed % 3 == 0) filemodule::write_line(list, "");
      bonds.emplace_back(i, j);
    }
  }
  if (listed % 3 != 0) filemodule::write_line(list, "");
  check("  end search of bonds ");
  bonds.emplace_back(-1, -1);

  std::vector<std::array<double, 2>> positions;
  std::vector<PlotMark> marks;
  for (int i = 0; i < plane.natoms; ++i) {
    const auto k = static_cast<std::size_t>(i);
    positions.push_back({width * c.xa[k], height * (1.0 - ya_original[k])});
    marks.push_back({positions.back()[0], positions.back()[1], g.plot_labels[k], g.crit_sgn[k]});
  }
  const double label_height = std::min(0.5, 0.025 * lmax);
  plinew(1.8);
  pscomment(" --- Bonds --- ");
  bplot(bonds, positions, width, height, plot_pen);
  tplot(width, height, label_height, marks);
  plinew(0.6);
  if (c.line_mode == 'P') bond_lines();
  plot(0.0, 0.0, 999);
  close_plot();
  check("  end PLOTGRID ");
  return true;
}

}  // namespace plots
