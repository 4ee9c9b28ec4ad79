// Hydrogen and oxygen shape surfaces of the mask grids.
#include "maps/shape_surfaces.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "atomtypes/element_data.hpp"  // for zatomic, covalent_radius
#include "grids/grid_axes.hpp"         // for matricedimopt, loopnnz
#include "lib/fortran_format.hpp"      // for fmt_i
#include "lib/vectors.hpp"             // for Vec3
#include "model/cellmodule.hpp"        // for get_direct_tensor
#include "model/params.hpp"            // for the molecule and its bond table
#include "shell/gridmodule.hpp"        // for the current grid
#include "shell/planmodule.hpp"        // for atoplan grid_axes
#include "shell/writers.hpp"           // for check, console, write_line
#include "symmetry/atom_contrib.hpp"   // for the contributing atoms

namespace maps {
namespace {

using filemodule::Stream;
using lib::Vec3;

using filemodule::check;
using filemodule::console;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 unit(const Vec3& a) {
  const double n = norm(a);
  return n > 0.0 ? scale(a, 1.0 / n) : a;
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// One-based access to the shared parameters: p(1) is state.p[0]. k must lie in 1..12, as nothing
// here checks it.
double& p(int k) { return magnat_module::state.p[static_cast<std::size_t>(k - 1)]; }

constexpr double rv_h = 1.2;
const double rv_o = static_cast<double>(1.52f);
const double single_02 = static_cast<double>(0.2f);

using grids::for_each_node;

// Position of atom m as the shapes see it: the list entry numbered by the atom number recorded in
// list entry m. False when either number falls outside the list.
bool atom_position(int m, Vec3& position) {
  const auto& list = atom_contrib::state.contrib_dens;
  const int n = atom_contrib::state.ncontrib_dens;
  if (m < 1 || m > n) return false;
  const int k = list[static_cast<std::size_t>(m - 1)].natom;
  if (k < 1 || k > n) return false;
  position = list[static_cast<std::size_t>(k - 1)].xyz;
  return true;
}

// Testing the size of nbonds as well as natom makes an empty bond table reject every number. The
// other bond columns are then indexed without a test of their own, so they must be as long as
// nbonds.
bool in_table(int n) {
  return n >= 1 && n <= params::mol.natom && n <= static_cast<int>(params::mol.nbonds.size());
}

// The closest atom of a hydrogen node when it has exactly one N or O neighbour: its table entry a,
// its position and its neighbour's. False for any other node or a position outside the list.
bool single_bonded_hydrogen(std::span<const int> zgrid, std::span<const int> index, std::size_t node,
                            std::size_t& a, Vec3& ph, Vec3& pn) {
  if (zgrid[node] != 1) return false;
  const int n = index[node];
  if (!in_table(n)) return false;
  const auto& mol = params::mol;
  a = static_cast<std::size_t>(n - 1);
  if (mol.nbonds_N[a] + mol.nbonds_O[a] != 1) return false;
  return atom_position(n, ph) && atom_position(mol.bond[a][0], pn);
}

// Centred coordinates of node (i, j, k) of the analytic shapes.
template <class Visit>
void for_each_centred(int outer, Visit visit) {
  const auto& gm = gridmodule::state;
  const int nx = gm.nx, ny = gm.ny, nz = gm.nz;
  // Node n/2 + 1 (integer division) is the origin: with nx = 5 node 3 has x = 0 and the range is
  // -2 to +2 steps, with nx = 4 it is -2 to +1. The grid's limits and axes play no part.
  auto coords = [&](int i, int j, int k) {
    return Vec3{gm.grid_step[0] * (i - nx / 2 - 1), gm.grid_step[1] * (j - ny / 2 - 1),
                gm.grid_step[2] * (k - nz / 2 - 1)};
  };
  auto node = [&](int i, int j, int k) {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(nx) * ((j - 1) + static_cast<std::size_t>(ny) * (k - 1));
  };
  if (outer == 0) {  // i outermost, then j, then k
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j)
        for (int k = 1; k <= nz; ++k) visit(node(i, j, k), coords(i, j, k));
  } else if (outer == 1) {  // k outermost, then i, then j
    for (int k = 1; k <= nz; ++k)
      for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) visit(node(i, j, k), coords(i, j, k));
  } else {  // k outermost, then j, then i
    for (int k = 1; k <= nz; ++k)
      for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) visit(node(i, j, k), coords(i, j, k));
  }
}

void grid_size_line() {
  const auto& gm = gridmodule::state;
  console("NNX NNY NNZ" + fortran::fmt_i(gm.nx, 6) + fortran::fmt_i(gm.ny, 6) + fortran::fmt_i(gm.nz, 6));
}

}  // namespace

// Changes nodes whose closest atom is a hydrogen bound to one N or O, on the side facing away from
// that neighbour: a term is added to the value, then a disc around the bond axis replaces it.
// zgrid holds the closest atom's atomic number and index its one-based number; without a filled
// bond table no node qualifies.
void surf_flat_h(std::span<const int> zgrid, std::span<const int> index) {
  auto& G = gridmodule::state.GRIDVALUE;
  const auto& mol = params::mol;
  check("start surf_flat_H ");
  const double rmax = (p(12) + p(8)) / p(1);
  for_each_node([&](std::size_t node, const Vec3& P) {
    std::size_t a = 0;
    Vec3 ph{}, pn{};
    if (!single_bonded_hydrogen(zgrid, index, node, a, ph, pn)) return;
    const Vec3 v = sub(ph, pn);
    const Vec3 w = sub(P, ph);
    const double d = dot(v, w);
    if (d <= 0.0) return;
    auto& st = magnat_module::state;
    // With the preset parameters a hydrogen on O gets ratio 1 - 0.5/1.2 = 0.583 and radius0 0.7,
    // one on N gets 0.667 and 0.8. Both remain in the shared state, where surf_cyl_h reads
    // radius0.
    st.ratio = mol.nbonds_O[a] == 1 ? 1.0 - p(2) / rv_h : 1.0 - p(3) / rv_h;
    st.radius0 = rv_h * st.ratio;
    const double r0 = st.radius0;
    const double lb = std::max(norm(v), 0.01);
    const double t = d / lb;
    const double rho2 = dot(w, w) - t * t;
    const double rho = std::sqrt(std::abs(rho2));
    double& g = G[node];
    g += (rv_h - r0) * (10.0 / 27.0) * ((t / r0) * (t / r0) + std::abs(rho / rv_h - 1.0));
    const double q = std::sqrt(rho2) / rmax;
    // Within rmax the value is replaced by 1 on the axis falling to 0 at the rim. From q = 1 to
    // 1.4, at heights between r0 - p(11) and r0 - 0.2, a shallow trough replaces it, lowest at q =
    // 1.2 with -0.04. Elsewhere the sum above stays.
    if (q < 1.0)
      g = 1.0 - q;
    else if (r0 - p(11) < t && t < r0 - single_02 && q < 1.4)
      g = (q - 1.4) * (q - 1.0);
  });
  check(" end surf_flat_H ");
}

// Changes nodes whose closest atom is an oxygen. The bond table gives a frame, fa towards the
// neighbours and fb as second axis; the value is raised behind the oxygen, then two lobes are
// written on axes built from that frame.
void surf_flat_o(std::span<const int> zgrid, std::span<const int> index) {
  auto& G = gridmodule::state.GRIDVALUE;
  const auto& mol = params::mol;
  check("start surf_flat_O ");
  auto& st = magnat_module::state;
  st.radius0 = rv_o - p(4);
  const double r0 = st.radius0;
  // With the preset parameters r0 = 1.02, L = 1.096, lambda = 0.721 and thr = 0.712. L must stay
  // below rv_o: acos needs L / rv_o within 1, and 1 - lambda is a divisor below.
  const double L = std::sqrt(r0 * r0 + p(6) * p(6));
  const double r_o = (p(6) + p(12)) / p(1);
  const double s_alpha = (p(6) + p(12)) / L;
  const double c_alpha = std::sqrt(std::abs(1.0 - s_alpha * s_alpha));
  const double beta = 0.9599027777777779 - std::asin(s_alpha);
  const double c_beta = std::cos(beta);
  const double s_beta = std::sqrt(1.0 - c_beta * c_beta);
  const double c_gamma = std::cos(std::acos(L / rv_o) + beta);
  const double lambda = L / rv_o;
  const double thr = c_alpha - 0.2;
  // An oxygen that is neither carbonyl- nor hydroxyl-like keeps the frame of the one before it.
  Vec3 fa{}, fb{};
  // The frame is carried from node to node by reference, so the nodes must be visited one after
  // the other. Until a first frame is set both axes are zero; with the preset parameters v is then
  // 0 and neither lobe test passes, so the node keeps its value.
  for_each_node([&](std::size_t node, const Vec3& P) {
    if (zgrid[node] != 8) return;
    const int n = index[node];
    if (!in_table(n)) return;
    const std::size_t a = static_cast<std::size_t>(n - 1);
    const double g0 = G[node];
    Vec3 po{};
    if (!atom_position(n, po)) return;
    const Vec3 r = sub(P, po);
    if (mol.nbonds[a] == 1 && mol.nbonds_C[a] == 1) {
      const int c = mol.bond[a][0];
      if (in_table(c)) {
        const auto& row = mol.bond[static_cast<std::size_t>(c - 1)];
        // The carbon's row also lists this oxygen, so slot 1 is taken when slot 0 holds it. If the
        // number found lies outside the list, atom_position fails and the earlier frame stays.
        const int xa = row[0] == n ? row[1] : row[0];
        Vec3 pk{}, px{};
        if (atom_position(c, pk) && atom_position(xa, px)) {
          const Vec3 u = sub(pk, po);
          const Vec3 wh = unit(sub(px, po));
          fa = unit(u);
          fb = unit(sub(wh, scale(u, dot(u, fa))));
        }
      }
    } else if (mol.nbonds[a] == 2 && mol.nbonds_H[a] > 0) {
      Vec3 p1{}, p2{};
      if (atom_position(mol.bond[a][0], p1) && atom_position(mol.bond[a][1], p2)) {
        const Vec3 uh = unit(sub(p1, po));
        const Vec3 wh = unit(sub(p2, po));
        // The sum and difference of two unit vectors are perpendicular, so fa bisects the two
        // bonds and fb is normal to the plane of the three atoms, which puts the lobes above and
        // below that plane.
        fa = unit(add(uh, wh));
        const Vec3 c = unit(sub(uh, wh));
        fb = cross(fa, c);
      }
    }
    const double rr = dot(r, r);
    const double rn = std::max(std::sqrt(rr), 0.01);
    const double pa = dot(r, fa);
    const double pb = dot(r, fb);
    const double q = std::sqrt(pa * pa + pb * pb);
    double v = 0.0;
    // Nodes within the angle beta of -fa. With preset parameters, a node 1.52 straight behind the
    // oxygen has d = 0.8 + 0.2 - 0.721 = 0.279 and v = 0.95 x 1.52 = 1.444, so g rises by 0.5 x
    // 1.444 / 1.096 = 0.659.
    if (-pa >= q * c_beta) {
      const double d = std::max(0.8 * q / rn + 0.2 - lambda, 0.0);
      v = -0.95 * pa * d / (1.0 - lambda);
    } else if (-pa > rn * c_gamma - 0.09) {
      const double m = std::abs(pb) * s_beta - pa * c_beta;
      const double d = std::max(0.8 * m / rn + 0.2 - lambda, 0.0);
      v = d / (L * (1.0 - lambda));
    }
    double& g = G[node];
    g = g0 + p(4) * v / L;
    // The lobe axes lean away from fa, towards +fb and -fb. A node belongs to a lobe when the
    // cosine to its axis exceeds thr; l1 is tried first, and a node in neither keeps the raised
    // value.
    const Vec3 l1 = sub(scale(fb, 0.819), scale(fa, 0.5773));
    const Vec3 l2 = sub(scale(fb, -0.819), scale(fa, 0.5773));
    const double c1 = dot(r, l1), c2 = dot(r, l2);
    const double rn2 = std::max(rn, 0.001);
    double c = 0.0;
    if (c1 / rn2 > thr)
      c = c1;
    else if (c2 / rn2 > thr)
      c = c2;
    else
      return;
    const double q2 = std::sqrt(rr - c * c) / r_o;
    if (q2 < 1.0) g = 1.0 - q2;
  });
  filemodule::write_line(Stream::check, " end surf_flat_O ");
  filemodule::flush(Stream::check);
}

void surf_empty(int nx, int ny, int nz, std::span<double> g) {
  check("start surf_empty");
  console("surf empty");
  // With p(1) = 1, c is 3: -0.1 becomes -0.07, -1/3 becomes 0 and -0.5 becomes +0.25, so deep
  // negatives end positive. Zero and positive values are left alone.
  const double c = 3.0 * p(1);
  const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
  for (std::size_t i = 0; i < n && i < g.size(); ++i)
    if (g[i] < 0.0) g[i] = g[i] * (1.0 + c * g[i]);
  check(" end surf_empty ");
}

void surf_custom_h() {
  auto& G = gridmodule::state.GRIDVALUE;
  check("start surf_custom");
  filemodule::flush(Stream::check);
  grid_size_line();
  std::fill(G.begin(), G.end(), static_cast<double>(-0.2f));
  // s is the distance from a sphere of radius 3.38 centred at z = -2.18, whose top is at z = 1.2.
  // The value is a ridge: 0 at s = 0 and s = -0.3, highest at s = -0.15, where both branches give
  // 0.15.
  for_each_centred(0, [&](std::size_t node, const Vec3& c) {
    const double rho = std::sqrt(c[0] * c[0] + c[1] * c[1]);
    const double s = std::sqrt((c[2] + 2.18) * (c[2] + 2.18) + rho * rho) - 3.38;
    G[node] = s <= -0.15 ? s + 0.3 : -s;
  });
  const double edge = 0.96 - 1.15;
  // The order of the tests matters: later ones overwrite or lower what earlier ones set, while g0
  // keeps the first pass's value. On the axis at z = 0.7 the first pass gives -0.2 and the last
  // test -0.45.
  for_each_centred(1, [&](std::size_t node, const Vec3& c) {
    const double z = c[2];
    const double rho = std::sqrt(c[0] * c[0] + c[1] * c[1]);
    const double g0 = G[node];
    double value = g0;
    if (z < 0.5) value = z - 0.65;
    if (z - rho < edge && g0 > 0.0) value = z - rho - edge;
    if (rho - 1.15 > -0.03 && g0 > -0.03) value = std::min(value, 1.15 - rho);
    if (z >= 0.5 && z < 0.9 && value < 0.0 && rho < 0.65) value = rho - 0.45;
    G[node] = value;
  });
  console("surf custom H done ");
  // charj2_vdwr reverses the sign once more, so the written map has the signs of the two passes
  // above.
  for (double& v : G) v = -v;
}

void surf_custom_o() {
  auto& G = gridmodule::state.GRIDVALUE;
  check("start surf_custom");
  filemodule::flush(Stream::check);
  p(1) = 1.0;
  grid_size_line();
  std::fill(G.begin(), G.end(), static_cast<double>(-0.2f));
  // The lengths are 1.000 and 1.001, near enough to 1 for dot products to serve as projections.
  // The slight excess can make R*R - pe*pe negative on an axis, hence the clamp in along.
  const Vec3 a1{0.577, 0.817, 0.0}, a2{0.577, -0.817, 0.0}, b1{-0.56, 0.0, -0.83}, b2{-0.56, 0.0, 0.83};
  for_each_centred(2, [&](std::size_t node, const Vec3& r) {
    const double u = norm(r) / 1.54;
    G[node] = u <= 0.9 ? (u - 1.0) + 0.3 / 1.54 : 1.0 - u;
  });
  const double ninety = 0.8999999999999999;
  for_each_centred(2, [&](std::size_t node, const Vec3& r) {
    const double R = norm(r);
    auto along = [&](const Vec3& e, double& pe, double& rhoe) {
      pe = dot(e, r);
      const double s = R * R - pe * pe;
      rhoe = s > 0.0 ? std::sqrt(s) : 0.0;
    };
    const double g0 = G[node];
    double value = g0;
    double pe = 0, rhoe = 0;
    // The first pass is positive between R = 1.24 and 1.54, and that shell is cut here. Inside the
    // cone where pe - rhoe exceeds -0.24 the value turns negative: on an axis at R = 1.4 it is
    // about -1.64. The a1 step starts from the a2 result.
    if (g0 >= 0.0) {
      along(a2, pe, rhoe);
      if (pe > 0.4) {
        const double e = pe - rhoe + 0.24;
        if (pe - rhoe < -0.24 && e > -0.1)
          value = std::max(value, e);
        else if (pe - rhoe >= -0.24)
          value = std::min(g0, -e);
      }
      along(a1, pe, rhoe);
      if (pe > 0.4) {
        const double e = pe - rhoe + 0.24;
        if (pe - rhoe <= -0.24 && e > -0.1)
          value = std::max(value, e);
        else if (pe - rhoe > -0.24)
          value = std::min(value, -e);
      }
    }
    // Replaces the values around each b axis by a tube wall, positive for rhoe between 0.45 and
    // 0.75 and highest, 0.15, at 0.6. Near pe = 0.6 the minimum with t closes the wall's inner
    // end. Where both tubes reach, b1 is written last.
    for (const Vec3* b : {&b2, &b1}) {
      along(*b, pe, rhoe);
      if (pe > 0.5 && R < 1.24) {
        if (rhoe < 0.6)
          value = rhoe - 0.45;
        else if (rhoe < ninety)
          value = 0.75 - rhoe;
        const double t = pe - 0.6;
        if (rhoe > 0.45 && rhoe < 0.75 && std::abs(t) < 0.1) value = std::min(value, t);
      }
    }
    G[node] = value;
  });
  console("surf custom O done ");
  for (double& v : G) v = -v;
}

void surf_cyl_h(std::span<const int> zgrid, std::span<const int> index) {
  auto& G = gridmodule::state.GRIDVALUE;
  check("start surf_cyl_H ");
  const double rmax = (p(12) + p(8)) / p(1);
  // Taken from the shared state, so a shape that sets radius0 must run first. After a reset it is
  // 0, no node with d above 0 passes the height test, and the grid stays unchanged.
  const double r0 = magnat_module::state.radius0;
  for_each_node([&](std::size_t node, const Vec3& P) {
    double& g = G[node];
    std::size_t a = 0;
    Vec3 ph{}, pn{};
    if (g > 1.0 || !single_bonded_hydrogen(zgrid, index, node, a, ph, pn)) return;
    const Vec3 v = sub(ph, pn), w = sub(P, ph);
    const double d = dot(v, w);
    const double t = d / std::max(norm(v), 0.01);
    const double q = std::sqrt(dot(w, w) - t * t) / rmax;
    if (d > 0.0 && g < 0.0 && t < r0 - static_cast<double>(0.01f) && q < 1.1) g = 1.0 - q;
  });
  check(" end surf_cyl_H ");
}

void surf_cyl_bottom_h(std::span<const int> zgrid, std::span<const int> index) {
  auto& gm = gridmodule::state;
  auto& G = gm.GRIDVALUE;
  const auto& mol = params::mol;
  check("start surf_bottom_H ");
  const auto& list = atom_contrib::state.contrib_dens;
  const int ncontrib = atom_contrib::state.ncontrib_dens;
  const double rmax = (p(12) + p(8)) / p(1);
  for_each_node([&](std::size_t node, const Vec3& P) {
    // The last hydrogen of the list within 1 A of the node.
    int near = 0;
    for (int m = 1; m <= ncontrib; ++m) {
      const auto& e = list[static_cast<std::size_t>(m - 1)];
      if (e.natom < 1 || e.natom > mol.natom) continue;
      if (species::zatomic(mol.atom[static_cast<std::size_t>(e.natom - 1)].chem) != 1) continue;
      if (norm(sub(P, e.xyz)) <= 1.0) near = m;
    }
    std::size_t a = 0;
    Vec3 ph{}, pn{};
    if (near == 0 || !single_bonded_hydrogen(zgrid, index, node, a, ph, pn)) return;
    const Vec3 v = sub(ph, pn), w = sub(P, ph);
    const double t = dot(v, w) / std::max(norm(v), 0.01);
    const double q = std::sqrt(std::abs(dot(w, w) - t * t)) / rmax;
    if (!(q > 0.3 && q < 1.6)) return;
    auto& st = magnat_module::state;
    st.radius0 = mol.nbonds_O[a] == 1 ? 1.2 - 0.5 : 1.2 - static_cast<double>(0.4f);
    const double s = p(11) / p(1);
    st.ratio = s;
    double& g = G[node];
    // On O with p(1) = 1 and p(11) = 0.6, radius0 is 0.7 and s 0.6: this trough covers t from 0.09
    // to 0.5, the next one t from -0.1 to 0.09, where q = 1 gives -0.16. The minimum can lower a
    // value but not raise it.
    if (st.radius0 - s - 0.01 < t && t < st.radius0 - 0.2)
      g = std::min(g, (q - 1.4) * (q - 1.0));
    else if (st.radius0 - s - 0.2 < t && t <= st.radius0 - s)
      g = std::min(g, (q - 1.4) * (q - 0.6));
  });
  check(" end surf_cyl_bottom_H ");
}

}  // namespace maps
