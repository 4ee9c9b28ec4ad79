// Bond critical points and bond paths of a plotted plane.
#include "plots/bond_lines.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lib/eigen.hpp"                  // for eigenval
#include "lib/fortran_format.hpp"         // for fmt_f
#include "plots/pen.hpp"                  // for newpen, plot, raw_line
#include "plots/plane_interpolation.hpp"  // for lagrint2d
#include "plots/plot_bonds.hpp"           // for bond_select
#include "plots/plotted_atoms.hpp"        // for the atoms of the plane
#include "shell/dialogue.hpp"             // for askanswer_char
#include "shell/writers.hpp"              // for write_free, write_line

namespace plots {
namespace {

using filemodule::Stream;
using fortran::fmt_f;

// Finds a saddle point of the map between two plotted atoms and draws a path uphill from it on
// both sides. For a pair that is wanted, walks from the middle give a rough point, two Newton
// steps refine it, and get_eigenvec2 gives the direction in which the two branches leave it. These
// vectors outlive a call: eigenval works on them in place, so a direction can depend on the call
// before until reset_bond_lines clears them. Positions are fractions of the plane, turned into
// page coordinates only when drawn.
lib::Mat3 kept_vectors{};  // eigenvectors of the last call, rows

struct P2 {
  double x = 0.0, y = 0.0;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(double s, P2 a) { return {s * a.x, s * a.y}; }
double norm(P2 a) { return std::hypot(a.x, a.y); }
// A quarter turn counterclockwise: (1, 0) becomes (0, 1), the direction across a line along x.
P2 turned(P2 v) { return {-v.y, v.x}; }
double f(P2 p) { return lagrint2d(p.x, p.y); }

// Moves q by t while the value falls (descending) or rises; at most 100 moves, returned.
int walk(P2& q, P2 t, bool descending) {
  // The test is strict, so a flat stretch or a value that is not a number ends the walk. A result
  // of 100 means that it ran out of moves rather than reached a turning point.
  int moves = 0;
  for (; moves < 100; ++moves) {
    const double trial = f(q + t), here = f(q);
    if (!(descending ? trial < here : trial > here)) break;
    q = q + t;
  }
  return moves;
}

}  // namespace

void reset_bond_lines() { kept_vectors = lib::Mat3{}; }

void get_eigenvec2(double x, double y, double h, std::array<double, 3>& hessian,
                   std::array<double, 2>& direction) {
  const double f0 = lagrint2d(x, y);
  hessian[0] = (lagrint2d(x + h, y) + lagrint2d(x - h, y) - 2.0 * f0) / (h * h);
  hessian[1] = (lagrint2d(x, y + h) + lagrint2d(x, y - h) - 2.0 * f0) / (h * h);
  hessian[2] = (lagrint2d(x + h, y + h) + lagrint2d(x - h, y - h) - lagrint2d(x - h, y + h) -
                lagrint2d(x + h, y - h)) /
               (4.0 * h * h);
  // The third row and column only pad the matrix and add an eigenvalue 0 along the third axis. At
  // a saddle the largest eigenvalue is above 0, so its vector lies in the plane and its first two
  // components are the whole direction.
  const lib::Mat3 a{{{hessian[0], hessian[2], 0.0}, {hessian[2], hessian[1], 0.0}, {0.0, 0.0, 0.0}}};
  lib::Vec3 values{};
  lib::eigenval(a, kept_vectors, values);
  direction = {kept_vectors[0][0], kept_vectors[0][1]};
}

void bond_lines() {
  const PlottedAtoms a = plotted_atoms();
  const auto& g = gridmodule::state;
  // About half a grid spacing: 100 by 100 points give 0.005.
  const double h = 1.0 / (g.nx + g.ny);
  std::vector<std::pair<int, int>> bonded;
  // Limits only the list used for the second neighbour test; the drawing loop asks type_of again,
  // so a bond past the limit is still drawn.
  const std::size_t capacity = 4 * static_cast<std::size_t>(a.n);
  filemodule::write_free(Stream::check, " : bond lines ");
  filemodule::write_free(Stream::check, " : NNX  NNY " + std::to_string(g.nx) + " " + std::to_string(g.ny));
  filemodule::write_free(Stream::check, " : number of atoms in grid " + std::to_string(a.n));
  filemodule::write_line(Stream::check, "");
  filemodule::write_free(Stream::report, " tracing bond lines ");
  raw_line("");
  raw_line("%======bond lines ============");
  raw_line("");
  auto page = [&](P2 p, int code) {
    const auto [x, y] = a.page(p.x, p.y);
    plot(x, y, code);
  };
  newpen(7);
  std::string choice(1, ' ');
  const std::vector<std::string> allowed{"B", "C"};
  shell::askanswer_char(choice, "B", 1,
                        " Bond lines only, or also Contacts & H-bonds ?  C,[B]: ", " Your choice :", 1,
                        &allowed);
  if (choice != "C") choice = "B";

  auto type_of = [&](int i, int j) {
    return bond_select(a.labels[static_cast<std::size_t>(i)], a.labels[static_cast<std::size_t>(j)],
                       a.position[static_cast<std::size_t>(i)], a.position[static_cast<std::size_t>(j)], a.DX,
                       a.DY);
  };
  for (int i = 0; i + 1 < a.n && bonded.size() < capacity; ++i)
    for (int j = i + 1; j < a.n && bonded.size() < capacity; ++j)
      if (type_of(i, j) == kBond) bonded.emplace_back(i, j);
  auto bonded_to = [&](int k, int i) {
    // The pairs were stored with the smaller number first, so the lookup has to order them the
    // same way.
    return std::find(bonded.begin(), bonded.end(), std::pair{std::min(i, k), std::max(i, k)}) != bonded.end();
  };

  for (int i = 0; i + 1 < a.n; ++i)
    for (int j = i + 1; j < a.n; ++j) {
      const int type = type_of(i, j);
      if (type == kNoPair) continue;
      const std::string names = a.name(i + 1) + a.name(j + 1);
      if (type == kBond) {
        raw_line("");
        raw_line("%% bond line between atoms " + names);
        raw_line("");
        filemodule::write_line(Stream::console, "");
        filemodule::write_line(Stream::console, " bond line between atoms " + names);
        filemodule::write_line(Stream::check, " found bond between atoms : " + names);
      } else {
        if (choice == "B") continue;
        bool second_neighbours = false;
        // A contact is passed over when some third atom is bonded to both of its atoms.
        for (int k = 0; k < a.n && !second_neighbours; ++k)
          second_neighbours = k != i && k != j && bonded_to(k, i) && bonded_to(k, j);
        if (second_neighbours) continue;
        raw_line("");
        raw_line("%% contact line between atoms " + names);
        raw_line("");
        filemodule::write_line(Stream::console, " contact line between atoms " + names);
        filemodule::write_line(Stream::check, " found contact between atoms : " + names);
      }
      filemodule::write_line(Stream::console, "");
      const auto &ai = a.position[static_cast<std::size_t>(i)], &aj = a.position[static_cast<std::size_t>(j)];
      const P2 pi{ai[0], ai[1]}, pj{aj[0], aj[1]};
      const double d = norm(pj - pi);
      // Two atoms one above the other in the plane have no line through them.
      if (d == 0.0) continue;
      P2 e = (1.0 / d) * (pj - pi);
      // Points the direction to larger x whichever atom comes first; this also fixes the side that
      // turned(e) searches.
      if (pi.x != pj.x && e.x < 0.0) e = -1.0 * e;

      // Coarse search: down along the line, up across it.
      const P2 middle = 0.5 * (pi + pj);
      P2 t1 = 0.005 * e;
      if (f(middle + t1) > f(middle)) t1 = -1.0 * t1;
      filemodule::write_line(Stream::console, " middle:" + fmt_f(middle.x, 8, 4) + fmt_f(middle.y, 8, 4));
      P2 q = middle;
      walk(q, t1, true);
      // Climbs across the line, on the turned(e) side only. If all 100 moves (0.05 of the plane)
      // are used up, q has left the line without meeting a ridge, and a finer walk down along e
      // follows before the last climb in steps of 0.00005.
      if (walk(q, 0.0005 * turned(e), false) == 100) walk(q, 0.0005 * e, true);
      walk(q, 0.00005 * turned(e), false);
      // Written as a negated range test so that a coordinate that is not a number is turned away
      // too.
      if (!(q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0 && q.x >= std::min(pi.x, pj.x) &&
            q.x <= std::max(pi.x, pj.x)))
        continue;
      page(q, 3);

      // Refinement: damped Newton steps on the squared gradient norm.
      for (int iteration = 0; iteration < 2; ++iteration) {
        auto F = [&](int da, int db) { return f({q.x + da * h, q.y + db * h}); };
        auto sq = [](double gx, double gy) { return gx * gx + gy * gy; };
        // The squared gradient norm at q + (h, 0); the next three are at the other neighbours, so
        // the map is read up to 2h from q. Their mean stands for the value at q, their differences
        // for its slope.
        const double n_px = sq((F(2, 0) - F(0, 0)) / (2 * h), (F(1, 1) - F(1, -1)) / (2 * h));
        const double n_mx = sq((F(0, 0) - F(-2, 0)) / (2 * h), (F(-1, 1) - F(-1, -1)) / (2 * h));
        const double n_py = sq((F(1, 1) - F(-1, 1)) / (2 * h), (F(0, 2) - F(0, 0)) / (2 * h));
        const double n_my = sq((F(1, -1) - F(-1, -1)) / (2 * h), (F(0, 0) - F(0, -2)) / (2 * h));
        const double phi = 0.25 * (n_px + n_mx + n_py + n_my);
        const P2 grad_phi{(n_px - n_mx) / (2 * h), (n_py - n_my) / (2 * h)};
        // The floor keeps the division below defined where the slope of phi vanishes.
        const double qq = std::max(sq(grad_phi.x, grad_phi.y), static_cast<double>(1.0e-20f));
        const P2 step = (-phi / qq) * grad_phi;
        if (!std::isfinite(step.x) || !std::isfinite(step.y)) break;
        // The damping keeps a move under 1/50 of the plane: a step of 0.02 is halved to 0.01, a
        // step of 1 becomes about 0.0196.
        q = q + (1.0 / (1.0 + 50.0 * norm(step))) * step;
      }
      const P2 cp = q;
      filemodule::write_line(Stream::console, "   CP found at: " + fmt_f(cp.x, 8, 4) + fmt_f(cp.y, 8, 4));
      // The detour through the point relative to the distance of the atoms: 0 on the segment
      // between them. With d = 0.2, legs of 0.17 each give 0.7, and the pair is dropped.
      const double r = (norm(cp - pi) + norm(cp - pj) - d) / d;
      if (r > static_cast<double>(0.6f)) {
        filemodule::write_line(Stream::console, "   CP is far from bond ");
        continue;
      }
      raw_line("%% critical point coordinates" + fmt_f(cp.x, 8, 4) + fmt_f(cp.y, 8, 4));
      raw_line(" red");
      const double arm = static_cast<double>(0.02f);
      page({cp.x + arm, cp.y}, 3);
      page({cp.x - arm, cp.y}, 2);
      page({cp.x, cp.y + arm}, 3);
      page({cp.x, cp.y - arm}, 2);
      page(cp, 3);
      std::array<double, 3> hessian{};
      std::array<double, 2> dir{};
      get_eigenvec2(cp.x, cp.y, h, hessian, dir);
      // A saddle has a negative determinant: second derivatives -2 and 3 with a mixed one of 1
      // give -7. Otherwise there is only the message, and the branches are traced all the same.
      if (hessian[0] * hessian[1] - hessian[2] * hessian[2] >= 0.0)
        filemodule::write_line(Stream::console, "2 Hessian eigenvalues of same sign at cp !");
      for (double sign : {-1.0, 1.0}) {
        raw_line(" red");
        page(cp, 3);
        get_eigenvec2(cp.x, cp.y, h, hessian, dir);
        const P2 ev{dir[0], dir[1]};
        // The first point is set 4h off, since the gradient vanishes at the critical point and
        // uphill steps from there would hardly move.
        P2 p = cp + (4.0 * h * sign) * ev;
        page(p, 2);
        raw_line(" turqu");
        for (int step = 0; step < 50; ++step) {
          const P2 u = p - 0.00005 * turned(ev);
          const P2 grad{(f({u.x + h, u.y}) - f({u.x - h, u.y})) / (2 * h),
                        (f({u.x, u.y + h}) - f({u.x, u.y - h})) / (2 * h)};
          // The move is 2h * |grad| / (1 + |grad|) long, so under 2h, and the 50 steps cover less
          // than 100h: half the plane when h is 0.005.
          p = p + (2.0 * h / (1.0 + norm(grad))) * grad;
          // A point outside the plane is left undrawn, but the trace goes on from it.
          if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0) page(p, 2);
        }
      }
    }
  filemodule::write_line(Stream::console, "");
  raw_line(" black");
  raw_line("");
  raw_line("%=====end of bond lines ========");
  raw_line("");
}

}  // namespace plots
