// Gradient lines of plane maps by bicubic interpolation of the stored grid.
#include "plots/gradient_lines.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/fortran_format.hpp"  // for the border records
#include "lib/text_routines.hpp"   // for trim_right
#include "shell/dialogue.hpp"      // for askanswer_char
#include "shell/gridmodule.hpp"    // for the plotted plane
#include "shell/writers.hpp"       // for write_free, write_line

namespace topology {
namespace {

using filemodule::Stream;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The plotted plane and its geometry.
struct Plane {
  int nx = 0, ny = 0;
  // Positions x and y are fractions from 0 to 1 of the plane, and dimX and dimY are its full side
  // lengths; scale turns lengths into plot units.
  double dimX = 0.0, dimY = 0.0, scale = 0.0;
  // Borrowed from gridmodule's GRIDVALUE with x running fastest; that vector must not be resized
  // while a Plane is in use.
  const double* values = nullptr;
  double at(int i, int j) const {  // 1-based node
    return values[static_cast<std::size_t>(i - 1) +
                  static_cast<std::size_t>(nx) * static_cast<std::size_t>(j - 1)];
  }
  // Gives the 1-based cell holding a point: with 101 nodes, x = 0.5 falls in cell 51. The cast
  // cuts towards zero, so a point slightly below 0 also gives cell 1, which inside_cells rejects.
  std::array<int, 2> cell(double x, double y) const {
    return {static_cast<int>(x * (nx - 1)) + 1, static_cast<int>(y * (ny - 1)) + 1};
  }
};

// The four values around (x, y) used for the local gradient; their differences give g.
struct LocalGradient {
  double gx = 0.0, gy = 0.0;
  std::array<double, 4> f{};
};

// Interpolates at four points 0.01 of a grid step around (x, y) and takes central differences, so
// the gradient is per grid step, not per unit of length. Needs at least four nodes on each axis,
// or the clamp bounds cross; gradient_lines checks this.
LocalGradient local_gradient(const Plane& p, double x, double y) {
  auto [ix, iy] = p.cell(x, y);
  // The block of the last cells is shifted inward by one node so that no value outside the grid is read.
  const int bx = std::clamp(ix, 2, p.nx - 2), by = std::clamp(iy, 2, p.ny - 2);
  Block4 g{};
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 4; ++l) g[k - 1][l - 1] = p.at(bx - 2 + k, by - 2 + l);
  // Position within the 4 x 4 block, whose nodes are numbered 1 to 4. With 101 nodes and x =
  // 0.505, the block holds nodes 50 to 53 and u = 50.5 - 51 + 3 = 2.5, midway between its inner
  // nodes.
  const double u = x * (p.nx - 1) - bx + 3, v = y * (p.ny - 1) - by + 3;
  LocalGradient out;
  out.f = {ff4x4int(u + 0.01, v, g), ff4x4int(u, v + 0.01, g), ff4x4int(u - 0.01, v, g),
           ff4x4int(u, v - 0.01, g)};
  // The two samples lie 0.02 apart, hence the factor 50.
  out.gx = (out.f[0] - out.f[2]) * 0.5 * 100.0;
  out.gy = (out.f[1] - out.f[3]) * 0.5 * 100.0;
  return out;
}

// The first cell on each axis counts as outside while the last one is accepted; reaching x = 1 or
// y = 1 ends a line.
bool inside_cells(const Plane& p, double x, double y) {
  const auto [ix, iy] = p.cell(x, y);
  return !(ix < 2 || ix > p.nx - 1 || iy < 2 || iy > p.ny - 1);
}

// The vertical axis is flipped, so y = 0 lands at the top of the map. Code 3 moves with the pen up
// and code 2 draws.
void plot_line(const GradientPen& pen, const Plane& p, double x, double y, int code) {
  if (pen.plot) pen.plot(p.dimX * x * p.scale, (1.0 - y) * p.dimY * p.scale, code);
}

void plot_text(const GradientPen& pen, const std::string& text) {
  if (pen.plot_file != nullptr) *pen.plot_file << text << '\n';
}

// Walks downhill from a start near an atom in steps of 0.015 length units, at most 999 of them. It
// ends on leaving the inner cells or when it no longer gets anywhere.
void atom_line(const GradientPen& pen, const Plane& p, double x, double y) {
  plot_line(pen, p, x, y, 3);
  int drawn = 0, short_moves = 0;
  double ax = x, ay = y;
  const double radius = 0.0225 / std::max(p.dimX, p.dimY);
  for (int step = 1; step <= 999; ++step) {
    if (!inside_cells(p, x, y)) return;
    const LocalGradient g = local_gradient(p, x, y);
    // The floor avoids a division by zero where the map is flat.
    const double gn = std::max(std::hypot(g.gx, g.gy), 1e-7);
    x -= 0.015 * g.gx / (gn * p.dimX);
    y -= 0.015 * g.gy / (gn * p.dimY);
    if (step == 1) {
      ax = x;
      ay = y;
      short_moves = 0;
    } else if (std::hypot(x - ax, y - ay) < radius) {
      if (++short_moves >= 10) return;
    } else {
      short_moves = 0;
      ax = x;
      ay = y;
    }
    // Only every fifth point is joined, so the last steps of a line, up to four, are not drawn.
    if (++drawn == 5 && x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0) {
      plot_line(pen, p, x, y, 2);
      drawn = 0;
    }
  }
}

}  // namespace

double lagr(int k, int l, double x, double y, const Block4& g) {
  // The Lagrange factor is 1 at node m and 0 at the other three nodes. For m = 2 and t = 2.5 it is
  // 1.5 * 0.5 * 0.75 = 0.5625.
  auto basis = [](int m, double t) {
    double b = 1.0;
    for (int n = 1; n <= 4; ++n)
      if (n != m) b *= (t - n) / static_cast<double>(m - n);
    return b;
  };
  return basis(k, x) * basis(l, y) * g[k - 1][l - 1];
}

// The sum of the sixteen terms is cubic along each axis and passes exactly through the block's
// node values.
double ff4x4int(double x, double y, const Block4& g) {
  double sum = 0.0;
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 4; ++l) sum += lagr(k, l, x, y, g);
  return sum;
}

// Chooses by the start of the label, case-sensitively, so the chlorine test must come before the
// one for C. An empty result tells gradient_lines to draw nothing around that label.
std::string gradient_colour(const std::string& label) {
  auto starts = [&](std::string_view prefix) { return label.rfind(prefix, 0) == 0; };
  if (starts("D") || starts("Q") || starts("cp")) return "";
  if (starts("CL") || starts("Cl")) return "green";
  if (starts("N")) return "blue ";
  if (starts("O")) return "red  ";
  if (starts("C")) return "black";
  if (starts("H")) return "greyg";
  if (starts("S")) return "yello";
  if (starts("F")) return "green";
  return "viole";
}

// Draws in two stages, first lines starting around each atom, then, if wanted, lines starting
// along the four borders. It reads the plane from gridmodule, which must be filled beforehand.
void gradient_lines(const GradientPen& pen) {
  const auto& gm = gridmodule::state;
  Plane p;
  p.nx = gm.nx;
  p.ny = gm.ny;
  p.dimX = gm.grid_step[0];
  p.dimY = gm.grid_step[1];
  p.values = gm.GRIDVALUE.data();
  filemodule::write_free(Stream::check, ": gradient lines ");
  filemodule::write_free(Stream::check, ": NNX  NNY " + std::to_string(p.nx) + " " + std::to_string(p.ny));
  filemodule::write_free(Stream::check, ": number of atoms in grid " + std::to_string(gm.natoms_plane));
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::report, "");
  plot_text(pen, "");
  plot_text(pen, "%" + std::string(30, '='));
  plot_text(pen, "");
  // A map without extent or with fewer than four nodes along an axis has no cell to interpolate in.
  const bool drawable =
      p.dimX > 0.0 && p.dimY > 0.0 && p.nx >= 4 && p.ny >= 4 &&
      gm.GRIDVALUE.size() >= static_cast<std::size_t>(p.nx) * static_cast<std::size_t>(p.ny);
  if (drawable) {
    // The same 16 cm for the longer side as in contourv, so the lines fit the marks and bonds
    // drawn afterwards.
    p.scale = 16.0 / std::max(p.dimX, p.dimY);
    const double reach = 0.1575 / std::max(p.dimX, p.dimY);
    for (int a = 0; a < gm.natoms_plane && a < static_cast<int>(gm.ATOMGRID.size()); ++a) {
      std::string label = a < static_cast<int>(gm.plot_labels.size()) ? gm.plot_labels[a] : std::string();
      if (label.empty() && a < static_cast<int>(gm.LAB1.size())) label = gm.LAB1[a];
      label.resize(5, ' ');
      plot_text(pen, "");
      plot_text(pen, "%================= atom " + label);
      const std::string colour = gradient_colour(label);
      if (colour.empty()) continue;
      plot_text(pen, " " + colour);
      const auto& pos = gm.ATOMGRID[static_cast<std::size_t>(a)];
      double x = pos[0], y = pos[1];
      // When the third coordinate is not close to zero, the start climbs the gradient for up to 20
      // steps towards a nearby maximum in the plane. Each step stays below 0.01 of the plane and
      // shrinks with the slope: a gradient of 1 moves 0.03 / 4 = 0.0075.
      if (std::abs(pos[2]) >= 1e-4) {
        for (int k = 0; k < 20; ++k) {
          const auto [ix, iy] = p.cell(x, y);
          if (ix < 2 || ix > p.nx - 2 || iy < 2 || iy > p.ny - 2) break;
          const LocalGradient g = local_gradient(p, x, y);
          const double gn = std::hypot(g.gx, g.gy);
          x += 0.03 * g.gx / (3.0 * gn + 1.0);
          y += 0.03 * g.gy / (3.0 * gn + 1.0);
        }
      }
      // An atom whose start has climbed more than 0.7 cm away on the plot gets no lines.
      if (p.scale * std::hypot((x - pos[0]) * p.dimX, (y - pos[1]) * p.dimY) > 0.7) continue;
      const std::string name(lib::trim_right(label));
      filemodule::write_line(Stream::report,
                             " gradient lines around atom : " + label.substr(0, 1) + " (" + name + ")");
      filemodule::write_line(Stream::console,
                             " gradient lines around atom : " + label.substr(0, 1) + " (" + name + ") ");
      for (int i = 1; i <= 60; ++i) {
        const double theta = 6.0 * i * kDegree;
        // Dividing by w keeps the offset at a constant fraction, reach, of the plane while theta
        // remains a true angle. On a 10 x 5 plane the starts lie 0.1575 away along x and about
        // 0.079 along y.
        const double w = std::sqrt(p.dimY * p.dimY * std::cos(theta) * std::cos(theta) +
                                   p.dimX * p.dimX * std::sin(theta) * std::sin(theta));
        atom_line(pen, p, x + reach * p.dimY * std::cos(theta) / w, y + reach * p.dimX * std::sin(theta) / w);
      }
    }
  }
  std::string answer(1, ' ');
  const std::vector<std::string> allowed{"Y", "N"};
  // The question is put even when the map cannot be drawn, so the sequence of answers does not
  // depend on the grid.
  shell::askanswer_char(answer, "Y", 1, "Draw gradient lines from Borders?  N[Y] :", " Your choice :", 1,
                        &allowed);
  if (answer != "N" && drawable) {
    plot_text(pen, " grey ");
    // Thins the starts on large grids: 101 nodes give a spacing of 3, so j runs 2, 5, ... 98,
    // which is 33 lines.
    const int sx = p.nx > 30 ? p.nx / 30 : 1, sy = p.ny > 30 ? p.ny / 30 : 1;
    for (int b = 1; b <= 4; ++b) {
      plot_text(pen, "");
      plot_text(pen, "%%% Border no. " + fortran::fmt_i(b, 2) + std::string(43, '='));
      plot_text(pen, "");
      const int last = b <= 2 ? p.nx - 1 : p.ny - 1, spacing = b <= 2 ? sx : sy;
      for (int j = 2; j <= last; j += spacing) {
        // Starts lie one node in from the edge, because inside_cells rejects the first cell.
        // Borders 1 and 2 run along x at low and high y, 3 and 4 along y at low and high x.
        int ni = j, nj = 2;
        if (b == 2) nj = p.ny - 1;
        if (b == 3) {
          ni = 2;
          nj = j;
        }
        if (b == 4) {
          ni = p.nx - 1;
          nj = j;
        }
        double x = (ni - 1.0) / (p.nx - 1), y = (nj - 1.0) / (p.ny - 1);
        plot_line(pen, p, x, y, 3);
        for (int k = 1; k <= 900; ++k) {
          if (!inside_cells(p, x, y)) break;
          const LocalGradient g = local_gradient(p, x, y);
          const double gn = std::hypot(g.gx, g.gy);
          const double r =
              std::sqrt((g.f[0] * g.f[0] + g.f[1] * g.f[1] + g.f[2] * g.f[2] + g.f[3] * g.f[3]) / 4.0);
          // Stops near a critical point or on flat ground: the slope is below 1% of the root mean
          // square of the four sampled values, or below 0.0001.
          if (gn < 0.01 * r || gn < 1e-4) break;
          const bool back =
              (b == 1 && g.gy > 0) || (b == 2 && g.gy < 0) || (b == 3 && g.gx > 0) || (b == 4 && g.gx < 0);
          // The sign is chosen anew at each step so that the line keeps moving away from its own
          // border, uphill or downhill as the slope there requires.
          const double sigma = back ? -1.0 : 1.0;
          x -= sigma * 0.05 * g.gx / ((gn + 0.001) * p.dimX);
          y -= sigma * 0.05 * g.gy / ((gn + 0.001) * p.dimY);
          filemodule::write_line(Stream::check, "K X Y Gn" + fortran::fmt_i(b, 4) + fortran::fmt_i(j, 4) +
                                                    fortran::fmt_i(k, 4) + fortran::fmt_f(x, 8, 4) +
                                                    fortran::fmt_f(y, 8, 4) + fortran::fmt_f(gn, 8, 4));
          // A point outside the plane is not drawn, and the check at the top of the loop then ends
          // the line.
          if (x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0) plot_line(pen, p, x, y, 2);
        }
      }
    }
  }
  plot_text(pen, "");
  plot_text(pen, "%%% end of 4 Borders " + std::string(43, '='));
  plot_text(pen, "");
  filemodule::write_free(Stream::check, "finished gradient_lines ");
  filemodule::write_line(Stream::console, "");
}

}  // namespace topology
