// Basin boundary lines between the atoms of a plotted plane.
#include "plots/basin_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"         // for fmt_i, fmt_f
#include "plots/pen.hpp"                  // for newpen, plot, raw_line
#include "plots/plane_interpolation.hpp"  // for lagrint2d
#include "plots/plot_bonds.hpp"           // for bond_select
#include "plots/plotted_atoms.hpp"        // for the atoms of the plane
#include "shell/gridmodule.hpp"           // for the point counts
#include "shell/writers.hpp"              // for write_free, write_line

namespace plots {
namespace {

using filemodule::Stream;
using fortran::fmt_f;

// Sorts the plotted atom pairs into bonds and contacts and, for the pairs that pass its tests,
// draws a line from a low point between the two atoms down the map on both sides. A first pass
// over the pairs fills the partner lists and from them the second neighbours; the second pass
// needs these complete, since they rule out contacts. The lists hold atom numbers from 1, so that
// 0 can mark an empty slot, while the loops count from 0.
constexpr int kPartners = 10, kSecond = 20;

// Central differences over 2h = 0.006: the factor 0.5 * 1000 / 3 is 1 / 0.006, so a change of h
// needs the factor changed with it.
double gradient_norm_at(double x, double y, double& gx, double& gy) {
  constexpr double h = 0.003;
  gx = (lagrint2d(x + h, y) - lagrint2d(x - h, y)) * 0.5 * (1000.0 / 3.0);
  gy = (lagrint2d(x, y + h) - lagrint2d(x, y - h)) * 0.5 * (1000.0 / 3.0);
  return std::sqrt(gx * gx + gy * gy);
}

}  // namespace

void basin_lines() {
  const PlottedAtoms a = plotted_atoms();
  const auto& g = gridmodule::state;
  filemodule::write_free(Stream::check, " : basin lines ");
  filemodule::write_free(Stream::check, " : NNX  NNY " + std::to_string(g.nx) + " " + std::to_string(g.ny));
  filemodule::write_line(Stream::check, "number of atoms in grid" + fortran::fmt_i(a.n, 5));
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::report, "");
  raw_line("");
  raw_line("%======basin lines ============");
  raw_line("");
  auto page = [&](double x, double y, int code) {
    const auto [px, py] = a.page(x, y);
    plot(px, py, code);
  };
  newpen(6);
  const auto n = static_cast<std::size_t>(a.n);
  std::vector<std::array<int, kPartners>> partners(n, std::array<int, kPartners>{});
  std::vector<std::vector<int>> second(n);
  auto name = [&](int atom) { return a.name(atom); };

  // The pairs within 0.5 to 4 Angstrom, with their type.
  auto pair_type = [&](int i, int j, double& d2) {
    const auto &pi = a.position[static_cast<std::size_t>(i)], &pj = a.position[static_cast<std::size_t>(j)];
    // The first two coordinates are plane fractions, scaled by DX and DY; the third is added as it
    // stands. d2 is set for a rejected pair too.
    d2 = std::pow((pj[0] - pi[0]) * a.DX, 2) + std::pow((pj[1] - pi[1]) * a.DY, 2) +
         std::pow(pj[2] - pi[2], 2);
    if (d2 < 0.25 || d2 > 16.0) return static_cast<int>(kNoPair);
    return bond_select(a.labels[static_cast<std::size_t>(i)], a.labels[static_cast<std::size_t>(j)], pi, pj,
                       a.DX, a.DY);
  };
  for (int i = 0; i + 1 < a.n; ++i)
    for (int j = i + 1; j < a.n; ++j) {
      double d2 = 0.0;
      if (pair_type(i, j, d2) != kBond) continue;
      // Entered under both atoms; as i < j visits a pair once, no list gets a partner twice. A
      // full list drops the partner on its own side only.
      for (const auto& [from, to] : {std::pair{i, j}, std::pair{j, i}}) {
        auto& list = partners[static_cast<std::size_t>(from)];
        const auto slot = std::find(list.begin(), list.end(), 0);
        if (slot != list.end()) {
          *slot = to + 1;
        } else {
          filemodule::write_line(Stream::check, " basin lines: more than 10 bonded partners of " +
                                                    name(from + 1) + ", " + name(to + 1) + " is left out");
        }
      }
    }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "List of Bonds ");
  for (std::size_t i = 0; i < n; ++i) {
    std::string row = name(static_cast<int>(i) + 1);
    for (int k = 0; k < 6; ++k) row += " " + name(partners[i][static_cast<std::size_t>(k)]);
    filemodule::write_free(Stream::check, row);
  }
  // Partners fill from the front, so the first 0 ends a list. An atom reached through two partners
  // is entered twice, and entries past kSecond are dropped without a message.
  for (std::size_t i = 0; i < n; ++i)
    for (int b : partners[i]) {
      if (b == 0) break;
      for (int c : partners[static_cast<std::size_t>(b - 1)]) {
        if (c == 0) break;
        if (c != static_cast<int>(i) + 1 && second[i].size() < kSecond) second[i].push_back(c);
      }
    }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "List of Second neighbours ");
  for (std::size_t i = 0; i < n; ++i) {
    std::string row = name(static_cast<int>(i) + 1);
    for (int c : second[i]) row += " " + name(c);
    filemodule::write_free(Stream::check, row);
  }

  for (int i = 0; i + 1 < a.n; ++i)
    for (int j = i + 1; j < a.n; ++j) {
      double d2 = 0.0;
      const int type = pair_type(i, j, d2);
      if (type == kNoPair) continue;
      auto has = [&](int who, int atom) {
        const auto& list = second[static_cast<std::size_t>(who)];
        return std::find(list.begin(), list.end(), atom + 1) != list.end();
      };
      // Both directions are asked, as a full list may lack the neighbour on one side.
      if (type == kContact && (has(i, j) || has(j, i))) continue;
      const double d = std::sqrt(d2);
      const std::string pair_names = name(i + 1) + name(j + 1);
      const std::string kind = type == kBond ? "BOND   " : "CONTACT";
      filemodule::write_line(Stream::console, " basin line between atoms " + pair_names +
                                                  "  distance=" + fmt_f(d, 5, 2) + "   " + kind);
      raw_line("");
      raw_line("%% basin line between atoms " + pair_names + " d=" + fmt_f(d, 5, 2) + "   " + kind);
      raw_line("");
      filemodule::write_line(Stream::check, " found bond between atoms : " + pair_names +
                                                " distance : " + fmt_f(d, 6, 3) + " (A)");
      filemodule::write_line(Stream::report, " found bonds between atoms : " + pair_names +
                                                 " distance : " + fmt_f(d, 6, 3) + " (A)");

      // The lowest value along the axis between the two atoms.
      const auto &pi = a.position[static_cast<std::size_t>(i)], &pj = a.position[static_cast<std::size_t>(j)];
      double ux = pj[0] - pi[0], uy = pj[1] - pi[1];
      // Two atoms one above the other in the plane have no axis in it.
      if (ux == 0.0 && uy == 0.0) continue;
      // Makes the axis a unit vector in plane fractions pointing to larger x; a vertical pair just
      // keeps the sign of uy.
      if (ux != 0.0) {
        const double len = std::hypot(ux, uy);
        ux /= len;
        uy /= len;
        if (pj[0] < pi[0]) {
          ux = -ux;
          uy = -uy;
        }
      } else {
        uy = uy > 0.0 ? 1.0 : -1.0;
      }
      const double mx = 0.5 * (pi[0] + pj[0]), my = 0.5 * (pi[1] + pj[1]);
      double tx = 0.005 * ux, ty = 0.005 * uy;
      double qx = mx + tx, qy = my + ty;
      // Turns the step round unless the value falls ahead. q starts one step off the middle even
      // when both sides are higher.
      if (!(lagrint2d(mx + tx, my + ty) < lagrint2d(mx, my))) {
        tx = -tx;
        ty = -ty;
        qx = mx + tx;
        qy = my + ty;
      }
      for (int step = 0; step < 100; ++step) {
        if (!(lagrint2d(qx + tx, qy + ty) < lagrint2d(qx, qy))) break;
        qx += tx;
        qy += ty;
      }
      const double rx = qx + 0.005 * uy, ry = qy - 0.005 * ux;
      double gx = 0.0, gy = 0.0;
      // Gives the pair up where the slope beside the axis is over ten times the value: with 0.05
      // there, a gradient above 0.5. A negative value drops the pair whatever the slope.
      if (gradient_norm_at(rx, ry, gx, gy) > 10.0 * lagrint2d(rx + 0.003, ry)) continue;
      for (int k : {1, -1}) {
        // With the axis along x, k = 1 gives the offset (0, -0.005). The gradient is taken at this
        // offset all the way down, so that the two traces from the same q lean to opposite sides.
        const double ex = k * 0.005 * uy, ey = -k * 0.005 * ux;
        page(qx, qy, 3);
        const auto [sx, sy] = a.page(qx, qy);
        plot(sx - k * 0.005 * ux, sy - k * 0.005 * uy, 2);
        double px = qx, py = qy;
        for (int m = 1; m <= 150; ++m) {
          const double w = static_cast<double>(static_cast<float>(std::sqrt(static_cast<double>(m))));
          const double norm = gradient_norm_at(px + ex, py + ey, gx, gy);
          // The step is 0.003 * w * norm / (1 + w * norm) long, so always under 0.003: with norm 1
          // it is 0.0015 at m = 1 and about 0.0027 at m = 100, where w is 10.
          px -= 0.003 * w * gx / (1.0 + w * norm);
          py -= 0.003 * w * gy / (1.0 + w * norm);
          // Points outside the plane are not drawn but the trace goes on, and it may come back in.
          if (px > 0.0 && px < 1.0 && py > 0.0 && py < 1.0) page(px, py, 2);
        }
      }
    }
  raw_line("");
  raw_line("%=====end of basin lines ========");
  raw_line("");
}

}  // namespace plots
