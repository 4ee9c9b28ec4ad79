// The density at the W lanes of a stencil (for the files stencil_density*.cpp only, which compile a few
// lane counts each, side by side).
//
// Every point gets exactly the operations of evaluate_among, in the same order, so the values are the
// same bit for bit. The points are the lanes of the loops, whose fixed count (a whole number of
// vectors) lets the compiler keep them in vector registers: the exponentials of an image's Slater
// terms at all the points go in one batch, each term of its sums and each angular polynomial of its
// populations is taken once for all the points.
// The clones of every instruction set must compute the same operations in the same order: no
// product and sum fused into one rounding, which AVX-512 offers and compilers otherwise take.
// The pragma below holds for every function defined after it in the file that includes this header
// (each of those files includes nothing else).
#pragma once

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>  // for the bits of the vectors
#include <cstring>  // for memcpy into vectors
#include <utility>  // for std::integer_sequence
#include <vector>

#include "density/density_module.hpp"    // for evaluate_among_points, the prepared state
#include "density/exp_batch.hpp"         // for exp_in_range, exp_values, exp_fix_outside
#include "density/harmonics.hpp"         // for n_slots
#include "density/slot_polynomials.hpp"  // for Powers, slot_value

namespace density::stencil {

// L lanes in one vector (four for AVX2, eight for AVX-512): the same IEEE operations lane by lane as
// on one double. Bits is the vector of as many 64-bit integers.
template <int L>
struct LaneVector;
template <>
struct LaneVector<4> {
  typedef double Type __attribute__((vector_size(32)));
  typedef std::uint64_t Bits __attribute__((vector_size(32)));
};
template <>
struct LaneVector<8> {
  typedef double Type __attribute__((vector_size(64)));
  typedef std::uint64_t Bits __attribute__((vector_size(64)));
};

// Exponents of one sum that the lanes take at once; a sum with more goes point by point.
constexpr int kMaxExponents = 64;

// The number of the first terms of a sum that matter at argument rr (exp_sum's choice).
inline int terms_at(const ExpSum::Ordered& o, double rr, int n_terms) {
  return rr < o.checked_up_to ? o.terms_in_slice[static_cast<int>(rr / o.slice_width)] : n_terms;
}

// out[p] = exp_sum(sum, r[p]) for the W lanes, L to a vector: each lane takes exp_sum's operations in
// the same order (a term beyond a lane's share of the list leaves its sum as it is).
template <int W, int L>
__attribute__((always_inline)) inline void exp_sums(const ExpSum& sum, const double* r, double* out) {
  const ExpSum::Ordered& o = sum.ordered;
  const int n_terms = static_cast<int>(o.c.size());
  if (n_terms == 0) {
    for (int p = 0; p < W; ++p) out[p] = 0.0;
    return;
  }
  double rr[W];
  for (int p = 0; p < W; ++p) rr[p] = r[p] < 1e-6 ? 1e-6 : r[p];
  // Below the checked range the share shrinks as the argument grows: the nearest and the farthest
  // lane bound it. Beyond it every term counts.
  double nearest = rr[0], farthest = rr[0];
  for (int p = 1; p < W; ++p) nearest = std::min(nearest, rr[p]), farthest = std::max(farthest, rr[p]);
  int most = terms_at(o, nearest, n_terms), least = terms_at(o, farthest, n_terms);
  int m[W];
  if (most == least && farthest < o.checked_up_to) {
    for (int p = 0; p < W; ++p) m[p] = most;
  } else {
    most = 0, least = n_terms;
    for (int p = 0; p < W; ++p) {
      m[p] = terms_at(o, rr[p], n_terms);
      most = std::max(most, m[p]);
      least = std::min(least, m[p]);
    }
  }
  if (most == 0) {
    for (int p = 0; p < W; ++p) out[p] = 0.0;
    return;
  }
  // The lanes are the vectors here, so the exponents need no padding to whole vectors of four.
  const int n_zeta = o.needed[most];
  if (n_zeta > kMaxExponents || o.max_power > 31) {
    for (int p = 0; p < W; ++p) out[p] = exp_sum(sum, r[p]);
    return;
  }
  // exponential k of lane p at e[k][p]; the sums run on whole vectors of L lanes
  using Lanes = typename LaneVector<L>::Type;
  static_assert(W % L == 0);
  constexpr int V = W / L;
  Lanes e[kMaxExponents][V];
  Lanes rr4[V], power[32][V];
  std::memcpy(rr4, rr, sizeof rr4);
  // The exponents ascend, so every argument -zeta rr lies between that of the first exponent at the
  // nearest lane and that of the last at the farthest (products round monotonically): when these
  // are in range, so is every argument, and the exponentials need no test.
  if (o.zeta[0] >= 0.0 && -o.zeta[n_zeta - 1] * farthest >= kLowestExpArgument) {
    for (int k = 0; k < n_zeta; ++k) {
      const double minus_zeta = -o.zeta[k];
      for (int v = 0; v < V; ++v)
        exp_in_range<Lanes, typename LaneVector<L>::Bits>(minus_zeta * rr4[v], e[k][v]);
    }
  } else {
    for (int k = 0; k < n_zeta; ++k) {
      double argument[W];
      for (int p = 0; p < W; ++p) argument[p] = -o.zeta[k] * rr[p];
      double* row = reinterpret_cast<double*>(e[k]);
      if (exp_values(argument, row, W)) exp_fix_outside(argument, row, W);
    }
  }
  for (int v = 0; v < V; ++v) power[0][v] = Lanes{} + 1.0;
  for (int k = 1; k <= o.max_power; ++k)
    for (int v = 0; v < V; ++v) power[k][v] = power[k - 1][v] * rr4[v];
  Lanes total[V];
  for (int v = 0; v < V; ++v) total[v] = Lanes{};
  // the terms every lane takes, then those that only some take
  for (int k = 0; k < least; ++k) {
    const double c = o.c[k];
    const Lanes* pw = power[o.power[k]];
    const Lanes* ei = e[o.i[k]];
    const Lanes* ej = e[o.j[k]];
    for (int v = 0; v < V; ++v) total[v] += c * pw[v] * (ei[v] * ej[v]);
  }
  for (int k = least; k < most; ++k) {
    const double c = o.c[k];
    const double* pw = reinterpret_cast<const double*>(power[o.power[k]]);
    const double* ei = reinterpret_cast<const double*>(e[o.i[k]]);
    const double* ej = reinterpret_cast<const double*>(e[o.j[k]]);
    double* t = reinterpret_cast<double*>(total);
    for (int p = 0; p < W; ++p)
      if (k < m[p]) t[p] += c * pw[p] * (ei[p] * ej[p]);
  }
  const double* t = reinterpret_cast<const double*>(total);
  for (int p = 0; p < W; ++p) out[p] = t[p];
}

// The common factors of the lanes' directions, as Powers computes them.
template <int W>
struct LanePowers {
  double x[W], y[W], z[W], x2[W], y2[W], z2[W], x3[W], y3[W], z3[W], x4[W], y4[W], z4[W], z5[W], z6[W];

  __attribute__((always_inline)) inline void set(const double* ux, const double* uy, const double* uz) {
    for (int p = 0; p < W; ++p) {
      const Powers f(std::array<double, 3>{ux[p], uy[p], uz[p]});
      x[p] = f.x, y[p] = f.y, z[p] = f.z, x2[p] = f.x2, y2[p] = f.y2, z2[p] = f.z2, x3[p] = f.x3;
      y3[p] = f.y3, z3[p] = f.z3, x4[p] = f.x4, y4[p] = f.y4, z4[p] = f.z4, z5[p] = f.z5, z6[p] = f.z6;
    }
  }
  __attribute__((always_inline)) inline Powers at(int p) const {
    Powers f;
    f.x = x[p], f.y = y[p], f.z = z[p], f.x2 = x2[p], f.y2 = y2[p], f.z2 = z2[p], f.x3 = x3[p];
    f.y3 = y3[p], f.z3 = z3[p], f.x4 = x4[p], f.y4 = y4[p], f.z4 = z4[p], f.z5 = z5[p], f.z6 = z6[p];
    return f;
  }
};

// angular[p] += weight * (polynomial of slot N at lane p).
template <int W, int N>
__attribute__((always_inline)) inline void add_slot(const LanePowers<W>& u, double weight, double* angular) {
  for (int p = 0; p < W; ++p) angular[p] += weight * slot_value(u.at(p), N);
}

template <int W, int... N>
__attribute__((always_inline)) inline void add_slot_of(int slot, const LanePowers<W>& u, double weight,
                                                       double* angular, std::integer_sequence<int, N...>) {
  static_cast<void>(((slot == N + 1 ? (add_slot<W, N + 1>(u, weight, angular), true) : false) || ...));
}

// The part of one image at the W lanes: as one_image_density, lane by lane (the term sums L lanes to
// a vector).
template <int W, int L>
__attribute__((always_inline)) inline void image_at_lanes(const Prepared& prep, int k, const double* d,
                                                          const double* vx, const double* vy,
                                                          const double* vz, double* contribution) {
  const AtomTerms& t = prep.term_sets[prep.set_of[k]];
  // the taper, 1 short of its band: every lane there takes no cosine, and the loop vectorises
  double tp[W];
  int in_band = 0;
  for (int p = 0; p < W; ++p) in_band |= d[p] + taper_width <= cutoff_radius ? 0 : 1;
  if (in_band == 0) {
    for (int p = 0; p < W; ++p) tp[p] = 1.0;
  } else {
    for (int p = 0; p < W; ++p) tp[p] = taper(d[p]);
  }
  for (int p = 0; p < W; ++p) contribution[p] = 0.0;
  if (prep.rule.spherical) {
    double contracted[W], plain[W];
    if (t.spherical.at_kd.ordered.c.empty()) {
      for (int p = 0; p < W; ++p) contracted[p] = 0.0;
    } else {
      double kd[W];
      for (int p = 0; p < W; ++p) kd[p] = t.kappa_prime * d[p];
      exp_sums<W, L>(t.spherical.at_kd, kd, contracted);
    }
    if (t.spherical.at_d.ordered.c.empty()) {
      for (int p = 0; p < W; ++p) plain[p] = 0.0;
    } else {
      exp_sums<W, L>(t.spherical.at_d, d, plain);
    }
    for (int p = 0; p < W; ++p) contribution[p] += tp[p] * (contracted[p] + plain[p]);
  }
  if (t.kind_levels.empty()) return;
  // the direction of each lane in the frame of the atom's populations
  double ux[W], uy[W], uz[W];
  const Mat3& m = prep.vsmat[prep.list[k].symop - 1];
  const double m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m10 = m[1][0], m11 = m[1][1], m12 = m[1][2];
  const double m20 = m[2][0], m21 = m[2][1], m22 = m[2][2];
  // No direction on the image itself: 0 / 1 there. The choices and the divisions go in loops of
  // their own, so that both vectorise (a division in a loop with choices is not speculated).
  double n0[W], n1[W], n2[W], divisor[W];
  for (int p = 0; p < W; ++p) {
    const bool on_image = d[p] == 0.0;
    divisor[p] = on_image ? 1.0 : d[p];
    n0[p] = on_image ? 0.0 : vx[p], n1[p] = on_image ? 0.0 : vy[p], n2[p] = on_image ? 0.0 : vz[p];
  }
  for (int p = 0; p < W; ++p) {
    const double u0 = n0[p] / divisor[p], u1 = n1[p] / divisor[p], u2 = n2[p] / divisor[p];
    ux[p] = m00 * u0 + m01 * u1 + m02 * u2;
    uy[p] = m10 * u0 + m11 * u1 + m12 * u2;
    uz[p] = m20 * u0 + m21 * u1 + m22 * u2;
  }
  LanePowers<W> u;
  u.set(ux, uy, uz);
  double multipole[W], exponential[W];
  for (int p = 0; p < W; ++p) multipole[p] = 0.0;
  for (const MultipoleLevel& level : t.kind_levels) {
    double angular[W];
    for (int p = 0; p < W; ++p) angular[p] = 0.0;
    for (const WeightedSlot& s : level.slots)
      add_slot_of<W>(s.slot + 1, u, s.p, angular, std::make_integer_sequence<int, n_slots>());
    double rr[W];
    for (int p = 0; p < W; ++p) {
      const double r = level.kappa * d[p];
      rr[p] = r < 1e-6 ? 1e-6 : r;
    }
    // the library's exponential, as LevelRadials takes it
    if (!level.same_exponential)
      for (int p = 0; p < W; ++p) exponential[p] = std::exp(-level.zeta * rr[p]);
    double power[W];
    for (int p = 0; p < W; ++p) power[p] = 1.0;
    for (int i = 0; i < level.n; ++i)
      for (int p = 0; p < W; ++p) power[p] *= rr[p];
    for (int p = 0; p < W; ++p) multipole[p] += level.c * power[p] * exponential[p] * angular[p];
  }
  for (int p = 0; p < W; ++p) contribution[p] += tp[p] * multipole[p];
}

// evaluate_among_points on W lanes: the n points, then copies of the last one.
template <int W, int L>
__attribute__((always_inline)) inline void points_on_lanes(const Prepared& prep, const Vec3* points, int n,
                                                           const std::vector<int>& candidates, double* out) {
  double px[W], py[W], pz[W], sum[W];
  for (int p = 0; p < W; ++p) {
    const Vec3& point = points[std::min(p, n - 1)];
    px[p] = point[0], py[p] = point[1], pz[p] = point[2], sum[p] = 0.0;
  }
  for (int k : candidates) {
    if (prep.set_of[k] < 0) continue;
    const Vec3& x = prep.list[k].xyz;
    // in three loops: the square root (which may set errno) leaves the other two in vectors
    double vx[W], vy[W], vz[W], d[W];
    for (int p = 0; p < W; ++p) {
      vx[p] = px[p] - x[0], vy[p] = py[p] - x[1], vz[p] = pz[p] - x[2];
      d[p] = vx[p] * vx[p] + vy[p] * vy[p] + vz[p] * vz[p];
    }
    for (int p = 0; p < W; ++p) d[p] = std::sqrt(d[p]);
    int inside = 0;
    for (int p = 0; p < W; ++p) inside |= d[p] < cutoff_radius ? 1 : 0;
    if (inside == 0) continue;
    double contribution[W];
    image_at_lanes<W, L>(prep, k, d, vx, vy, vz, contribution);
    // adding +0 beyond the cut-off leaves a sum as it is (a sum from +0 is never -0)
    for (int p = 0; p < W; ++p) sum[p] += d[p] < cutoff_radius ? contribution[p] : 0.0;
  }
  for (int p = 0; p < n; ++p) out[p] = sum[p];
}

// evaluate_among_points on W lanes: one function per lane count, each compiled for each instruction
// set, as the exponentials' batch (the clones compute the same operations in the same order). Apart,
// each count is optimised on its own: one body holding them all came out slower for every count. With
// AVX-512, eight lanes to a vector (the Laplacian family's 20 lanes become 24).
typedef void lanes_function(const Prepared& prep, const Vec3* points, int n,
                            const std::vector<int>& candidates, double* out);
lanes_function points_on_8_lanes, points_on_20_lanes, points_on_32_lanes, points_on_48_lanes,
    points_on_56_lanes;
__attribute__((target("avx512f"))) lanes_function points_on_8_lanes_avx512, points_on_24_lanes_avx512,
    points_on_32_lanes_avx512, points_on_48_lanes_avx512, points_on_56_lanes_avx512;

}  // namespace density::stencil
