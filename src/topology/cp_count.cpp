// The Poincaré–Hopf count of a crystal's critical points over its unit cell.
#include "topology/cp_count.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace topology {
namespace {

using lib::Mat3;
using lib::Vec3;

// The places of one kind in the cell, fractional coordinates in [0, 1).
class Places {
 public:
  Places(const Mat3& frac2orth, double within) : frac2orth_(frac2orth), within_(within) {}

  // True when p (folded into the cell) is a new place.
  bool add(Vec3 p) {
    // Folding by the floor also handles negative values: -0.25 becomes 0.75 and 1.25 becomes 0.25.
    for (double& v : p) v -= std::floor(v);
    // The first place found stands for its neighbourhood; later ones within the limit are dropped
    // and do not shift it.
    for (const Vec3& q : places_)
      if (distance(p, q) < within_) return false;
    places_.push_back(p);
    return true;
  }
  bool has(const Vec3& p) const {
    for (const Vec3& q : places_)
      if (distance(p, q) < within_) return true;
    return false;
  }
  int size() const { return static_cast<int>(places_.size()); }

 private:
  // The distance between two places of the periodic crystal: the difference taken to the nearest
  // lattice point along each axis.
  double distance(const Vec3& p, const Vec3& q) const {
    Vec3 d{};
    // Rounding away whole cells makes places on either side of a cell face neighbours: 0.98 and
    // 0.01 differ by 0.97, which becomes -0.03.
    for (std::size_t j = 0; j < 3; ++j) d[j] = p[j] - q[j] - std::round(p[j] - q[j]);
    double sum = 0.0;
    for (std::size_t j = 0; j < 3; ++j) {
      double x = 0.0;
      for (std::size_t i = 0; i < 3; ++i) x += frac2orth_[j][i] * d[i];
      sum += x * x;
    }
    return std::sqrt(sum);
  }

  Mat3 frac2orth_;
  double within_;
  std::vector<Vec3> places_;
};

Vec3 image(const Mat3& r, const Vec3& t, const Vec3& x) {
  Vec3 y{};
  for (std::size_t j = 0; j < 3; ++j) y[j] = r[j][0] * x[0] + r[j][1] * x[1] + r[j][2] * x[2] + t[j];
  return y;
}

}  // namespace

// The set holds b alone, and the images of a are tested against it one by one until one matches.
// Without operations the answer is false.
bool same_place_in_crystal(const Vec3& a, const Vec3& b, std::span<const Mat3> rot,
                           std::span<const Vec3> trans, const Mat3& frac2orth, double within) {
  Places one(frac2orth, within);
  one.add(b);
  const std::size_t nops = std::min(rot.size(), trans.size());
  for (std::size_t k = 0; k < nops; ++k)
    if (one.has([&] {
          Vec3 y = image(rot[k], trans[k], a);
          for (double& v : y) v -= std::floor(v);
          return y;
        }()))
      return true;
  return false;
}

CellCount count_over_cell(const std::vector<Vec3>& nuclei, const std::vector<CrystalPoint>& points,
                          std::span<const Mat3> rot, std::span<const Vec3> trans, const Mat3& frac2orth) {
  // An operation needs both its matrix and its translation; a surplus in the longer list is
  // ignored.
  const std::size_t nops = std::min(rot.size(), trans.size());
  Places atoms(frac2orth, 0.05), maxima(frac2orth, 0.03), bonds(frac2orth, 0.03), rings(frac2orth, 0.03),
      cages(frac2orth, 0.03);
  // The nuclei must all be placed before the points are read, because the test of a maximum looks
  // them up.
  for (const Vec3& x : nuclei)
    for (std::size_t k = 0; k < nops; ++k) atoms.add(image(rot[k], trans[k], x));
  for (const CrystalPoint& p : points) {
    Places* kind = p.sign == -3   ? &maxima
                   : p.sign == -1 ? &bonds
                   : p.sign == 1  ? &rings
                   : p.sign == 3  ? &cages
                                  : nullptr;
    // A point of any other signature is left out of the count.
    if (kind == nullptr) continue;
    for (std::size_t k = 0; k < nops; ++k) {
      Vec3 y = image(rot[k], trans[k], p.frac);
      for (double& v : y) v -= std::floor(v);
      // Nuclei and maxima are added together in n, so a maximum on a nucleus would count twice if
      // it were kept.
      if (p.sign == -3 && atoms.has(y)) continue;
      // A point that two of four operations send to each place adds two places, not four.
      kind->add(y);
    }
  }
  CellCount count;
  count.n = atoms.size() + maxima.size();
  count.b = bonds.size();
  count.r = rings.size();
  count.c = cages.size();
  return count;
}

}  // namespace topology
