// The read-only state that a density set-up prepares and every evaluator reads.
//
// Nothing here is written during an evaluation, so the evaluators can run on many points at once.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel, Contributor, Mat3
#include "density/multipoles.hpp"     // for PlmArray
#include "density/radial.hpp"         // for slater_radial_fn
#include "density/spatial_index.hpp"  // for SpatialIndex

namespace density {

// What a density kind sums.
struct KindRule {
  std::string code = "TOT ";  // 4 characters
  bool constant = false;      // "UNI" and "NUC" return constant_value
  double constant_value = 0.0;
  bool spherical = true;
  bool multipoles = true;
  std::array<bool, 7> levels{};  // levels L = 1..7 taken (index L-1)
  bool report_negative = false;  // only the total density is reported when negative
};
KindRule kind_rule(std::string_view denstype);

// A sum of Slater terms c r'^n E_i E_j at one argument r' = max(r, 1e-6), where E_i = exp(-zeta_i r').
// Terms that are products of two basis functions share the exponentials of the basis; a term
// without a basis has j < 0 and its own exponent zeta_i.
struct ExpSum {
  struct Term {
    int i = 0, j = -1;
    int power = 0;
    double c = 0.0;
    bool operator==(const Term&) const = default;
  };
  // What exp_sum reads: distinct exponents once (ascending; zero gives the factor 1 of a term
  // without a pair; zeros pad the list to whole vectors of four) and the terms, equal ones merged,
  // as columns c, i, j, power in decreasing order of reach. Beyond its reach (and up to
  // checked_up_to) a term is below 1e-13 / n of the whole sum of its n terms, and is skipped:
  // from slice b of the checked range on, only the first terms_in_slice[b] terms are summed; the
  // first m terms read the exponentials zeta[0 .. needed[m]).
  struct Ordered {
    static constexpr int kSlices = 512;
    std::vector<double> zeta;
    std::vector<double> c;
    std::vector<int> i, j, power;
    std::vector<int> needed;
    std::vector<int> terms_in_slice;
    double slice_width = 1.0;
    int max_power = 0;
    double checked_up_to = 0.0;
  };
  std::vector<double> zeta;
  std::vector<Term> terms;
  int max_power = 0;
  Ordered ordered;  // set by finish_exp_sum
  bool empty() const { return terms.empty(); }
};

// Prepares the ordered form of a sum for exp_sum, measuring the reach of its terms on arguments up
// to max_argument.
void finish_exp_sum(ExpSum& sum, double max_argument);

// The spherical part of one atom for one kind: terms at d, and terms at kappa' d (contracted valence).
struct SphericalPart {
  ExpSum at_d;
  ExpSum at_kd;
};

// One non-zero multipole coefficient (slot 0-based) with occupancy / multiplicity folded in.
struct WeightedSlot {
  int slot = 0;
  double p = 0.0;
};

struct MultipoleLevel {
  double c = 0.0, zeta = 0.0, kappa = 1.0;
  int n = 0;
  bool same_exponential = false;  // zeta and kappa'' equal those of the previous level of the list
  std::vector<WeightedSlot> slots;
};

// The radial functions c r'^n exp(-zeta r') of a list of levels at r' = max(kappa'' d, 1e-6), one
// exponential shared by consecutive levels of equal zeta and kappa'' (the same value as a fresh
// slater_radial_fn call).
class LevelRadials {
 public:
  double operator()(const MultipoleLevel& level, double d) {
    const double r = level.kappa * d;
    const double rr = r < 1e-6 ? 1e-6 : r;
    if (!level.same_exponential) exponential_ = std::exp(-level.zeta * rr);
    double power = 1.0;
    for (int i = 0; i < level.n; ++i) power *= rr;
    return level.c * power * exponential_;
  }

 private:
  double exponential_ = 0.0;
};

// The density data of one atom of the molecule.
struct AtomTerms {
  SphericalPart spherical;                  // the kind's spherical part
  SphericalPart total;                      // the total spherical part (fast density tables)
  std::vector<MultipoleLevel> kind_levels;  // levels of the kind, limited by the atom's level
  int kind_last_slot = 0;                   // highest slot (1-based) the kind's levels read
  std::vector<MultipoleLevel> all_levels;   // every level of the atom (fast density)
  double kappa_prime = 1.0;
  bool hydrogen = false;
};

struct Prepared {
  DensityModel model;
  std::vector<Contributor> list;
  std::vector<Mat3>
      vsmat;  // per kept symmetry operation: map-frame direction -> orthonormal frame of the atom
  multipoles::PlmArray plm;
  KindRule rule;
  // Terms by set: set_of[k] for list entry k (-1: not an atom of the molecule).
  std::vector<AtomTerms> term_sets;
  std::vector<int> set_of;
  SpatialIndex index;
  // Fast density: tapered total spherical density of every list entry at r = 0, 0.05, ... 8.0 Angstrom.
  std::vector<std::array<double, 161>> sph_rho_table;
};

// The constants of the evaluators.
constexpr double cutoff_radius = 8.0;
constexpr double taper_width = 0.5;
constexpr double taper_frequency = 6.283185307179586;

inline double taper(double d) {
  if (d + taper_width <= cutoff_radius) return 1.0;
  return taper_width * (std::cos(taper_frequency * (d + taper_width - cutoff_radius)) + 1.0);
}

// Value of a term sum at r.
double exp_sum(const ExpSum& sum, double r);
// The spherical part at distance d (contracted terms at kd = kappa' d).
inline double spherical_value(const SphericalPart& part, double d, double kd) {
  // Most kinds fill one of the two sums only: the call on an empty one is saved.
  const double contracted = part.at_kd.ordered.c.empty() ? 0.0 : exp_sum(part.at_kd, kd);
  const double plain = part.at_d.ordered.c.empty() ? 0.0 : exp_sum(part.at_d, d);
  return contracted + plain;
}

}  // namespace density
