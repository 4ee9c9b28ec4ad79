// The searches of one critical point: between atom positions, for extrema, and from a position.
#include "topology/cp_searches.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "atomtypes/element_data.hpp"  // for zatomic and the radii
#include "lib/derivatives.hpp"         // for gradient_norm_simpl
#include "lib/eigen.hpp"               // for eigenval
#include "lib/finite_diff.hpp"         // for the sixth-order stencils of the extremum test
#include "lib/fortran_format.hpp"      // for the fixed-width fields
#include "lib/matrix_inverse.hpp"      // for inverse_matrice3_3
#include "model/params.hpp"            // for the names, residues and species of the atoms
#include "shell/dialogue.hpp"          // for askanswer_real
#include "shell/writers.hpp"           // for check, report, flush
#include "topology/cp_geometry.hpp"    // for the vector arithmetic and fields
#include "topology/cp_table.hpp"       // for ellipticity, distdelta_dp

namespace topology {

// The step scales held here are shared by crit_from_point and crit_minimize_from_point. Both
// shrink theirs during a search and leave it so at the end, so the next search starts from the
// value the last one left.
PositionState position_state;

namespace {

using filemodule::Stream;
using namespace geometry;
using fortran::fmt_e;
using fortran::fmt_i;

using filemodule::check;
using filemodule::report;

// Atom numbers count from 1 and are not checked here, so the caller must pass a number between 1
// and the size of the atom list.
const atome_module::atomtype& atom_of(int n) { return params::mol.atom[static_cast<std::size_t>(n - 1)]; }
std::string species_of(int n) { return atom_of(n).chem; }
std::string name_of(int n) { return atom_of(n).name; }
// Both sides are compared over four characters: "Q" and "Q   " match the symbol Q, while "Qa" does
// not. A longer species is cut to four, and the symbol itself must not exceed four.
bool is_species(const std::string& chem, std::string_view symbol) {
  std::string s = chem;
  s.resize(4, ' ');
  return s == std::string(symbol) + std::string(4 - symbol.size(), ' ');
}
// Element symbol test on the first two characters of a species ("H ", "C ").
bool is_element(const std::string& chem, char symbol) {
  // The second character decides between elements: for the symbol H, "H", "H " and "H_x" pass and
  // "He" fails.
  return !chem.empty() && chem[0] == symbol && (chem.size() < 2 || chem[1] == ' ' || chem[1] == '_');
}

// The messages of a search that ends unconverged, or where the density is too small.
void not_converged(double gradient_norm, double limit) {
  check("critical point 3D search not converged. |grad|=" + fit_f(gradient_norm, 10, 7) + " >" +
        fit_f(limit, 10, 7));
}
// A search that ran to its end above its tolerance: the pass says so with its counts.
void mark_unconverged(CpResult& cp, double tolerance) {
  cp.unconverged = true;
  cp.tolerance = tolerance;
}
void density_very_small(double rho) {
  check("density at CP is very small,  rho=" + fit_f(rho, 9, 6));
  report("density at CP is very small,  rho=" + fit_f(rho, 9, 6));
}

// Distances of the final point from the two positions and, outside the nuclei and long-distance
// passes, from the pair's midpoint (reported when it lies beyond half the pair distance).
void pair_distances(CpResult& cp, const PairSearch& pair, const Vec3& mid, double d,
                    const std::string& names) {
  cp.D1 = dist(pair.pos1, cp.P);
  cp.D2 = dist(pair.pos2, cp.P);
  // In passes 3 and 4 midpoint_distance keeps its zero.
  if (pair.pass != 3 && pair.pass != 4) {
    cp.midpoint_distance = dist(mid, cp.P);
    if (cp.midpoint_distance > d / 2.0)
      report(names + "  CP is far from the middle: d=" + fit_f(cp.midpoint_distance, 8, 3));
  }
}

// The gradient-norm limit: single-precision values compared as doubles.
double limit_of(float value) { return static_cast<double>(value); }

// The final point of a search: frame position, value, Hessian and its eigen-solution, printed.
void final_point(const Field& field, CpResult& cp, const std::string& names) {
  // The caller must have set cp.P and cp.gradient_norm. The norm is printed as given, while the
  // value, Hessian, eigenvalues and ellipticity are computed afresh at cp.P by evaluate_point.
  cp.frame = frame_position(cp.P);
  check(names + " gradient_norm:" + fit_f(cp.gradient_norm, 11, 7));
  check(names + " fractional coordinates of gradient_norm minimum:" + vec_text(cp.frame, 11, 7));
  check(names + " orthogonal coordinates of gradient_norm minimum:" + vec_text(cp.P, 11, 7));
  evaluate_point(field, cp);
  check("value of function:" + fmt_e(cp.value, 13, 5));
  check("Hessian eigenvalues" + fit_f(cp.lambda[0], 15, 5) + fit_f(cp.lambda[1], 15, 5) +
        fit_f(cp.lambda[2], 15, 5));
  for (int k = 0; k < 3; ++k)
    check("eigen vector #" + std::to_string(k + 1) + "    " + vec_text(cp.vectors[k], 10, 5));
}

// The diagnostic block of the gradient-norm descents: |grad F| around the last point.
template <class Norm>
void diagnostic_block(const Norm& gnorm, const Vec3& P, const Vec3& s) {
  // Both vectors are perpendicular to the step s: their products with it are s1*s0 - s0*s1 and
  // s2*s0 - s0*s2, which vanish. The block thus shows the norm along the last step, from three
  // steps back to one ahead, and to its sides.
  const Vec3 q1{s[1], -s[0], 0.0}, q2{s[2], 0.0, -s[0]};
  auto val = [&](const Vec3& p) { return fit_f(gnorm(p), 13, 9); };
  check("Gradient_Norm around last point: ");
  check(" - perp1     " + val(sub(sub(P, s), q2)) + val(sub(sub(P, s), q1)) + "    - perp2  ");
  check(val(sub(P, scaled(s, 3))) + val(sub(P, scaled(s, 2))) + val(sub(P, s)) + val(P) + val(add(P, s)) +
        "  along steepest descent ");
  check(" + perp2     " + val(add(sub(P, s), q1)) + val(sub(add(P, s), q2)) + "    + perp1  ");
  check("");
}

// The values of the field at the points of one descent iteration, found again by their coordinates
// bit for bit. The stencils' points lie near the nodes of a lattice of half steps around the
// iteration's point; the node nearest to a point (a function of its coordinates alone) picks the
// short chain of the points kept there, so two equal points always meet in one chain, and the rare
// point beyond the nodes goes to one chain of its own.
class StencilValues {
 public:
  struct Entry {
    Vec3 q;
    double v;
    bool noted;  // prefetched values are noted when first read, as an evaluation there would have been
    int next;    // the next entry of the chain, or -1
  };

  // Forgets every point; the lattice is centred on `centre`, `half_step` apart.
  void start(const Vec3& centre, double half_step) {
    // Empties just the chains that were used, instead of refilling the whole table at every
    // iteration. It has to run before the centre and spacing change, since chain_of finds those
    // chains with the old ones; stale heads would otherwise point into the cleared list.
    for (const Entry& e : entries_) head_[static_cast<std::size_t>(chain_of(e.q))] = -1;
    entries_.clear();
    centre_ = centre;
    inverse_ = 1.0 / half_step;
  }
  // The comparison is exact, so a point that differs in its last bit counts as new. The pointer
  // holds until the next add or start, which may move or clear the entries.
  Entry* find(const Vec3& p) {
    for (int k = head_[static_cast<std::size_t>(chain_of(p))]; k >= 0;
         k = entries_[static_cast<std::size_t>(k)].next)
      if (entries_[static_cast<std::size_t>(k)].q == p) return &entries_[static_cast<std::size_t>(k)];
    return nullptr;
  }
  // Keeps p, which must not be kept yet.
  void add(const Vec3& p, double v, bool noted) {
    // The new entry goes to the front of its chain and links to the former head, which is -1 when
    // the chain was empty.
    int& head = head_[static_cast<std::size_t>(chain_of(p))];
    entries_.push_back({p, v, noted, head});
    head = static_cast<int>(entries_.size()) - 1;
  }
  int size() const { return static_cast<int>(entries_.size()); }
  // Entries are numbered in the order they were added; prefetch depends on this to fill in its
  // values afterwards.
  Entry& at(int k) { return entries_[static_cast<std::size_t>(k)]; }

 private:
  static constexpr int kReach = 3;  // nodes -3 .. 3 half steps along each axis
  static constexpr int kSide = 2 * kReach + 1;
  // 7 * 7 * 7 = 343 nodes take the indices 0 to 342, and index 343 is the extra chain for points
  // beyond them.
  static constexpr int kBeyond = kSide * kSide * kSide;

  // Adding 3.5 before truncation rounds to the nearest node and makes the index start at 0. The
  // centre gives 3 on each axis and so node (3 * 7 + 3) * 7 + 3 = 171; a point one half step
  // further along the last axis gives 172.
  int chain_of(const Vec3& p) const {
    int node = 0;
    for (int a = 0; a < 3; ++a) {
      // half steps from the lattice's first node, truncated: the nearest node
      const double t = (p[a] - centre_[a]) * inverse_ + (kReach + 0.5);
      // The negated form also sends a coordinate that is not a number to the extra chain, so it is
      // never converted to an integer.
      if (!(t > 0.0 && t < kSide)) return kBeyond;
      node = node * kSide + static_cast<int>(t);
    }
    return node;
  }

  // Heads start at -1 because 0 is the index of a real entry.
  std::array<int, kBeyond + 1> head_ = filled();
  std::vector<Entry> entries_;
  Vec3 centre_{};
  double inverse_ = 1.0;

  static std::array<int, kBeyond + 1> filled() {
    std::array<int, kBeyond + 1> a{};
    a.fill(-1);
    return a;
  }
};

}  // namespace

// The pair first passes species and distance filters. A search along the segment then finds where
// the derivative along it vanishes, and from there a descent in space brings |grad F| to zero.
// Pairs refused by the filters return with status 0 and `searched` false; a failure of the line
// search also has status 0 but `searched` true.
CpResult critfind(const Field& field, const PairSearch& pair) {
  CpResult cp;
  cp.status = 0;
  std::string chem1 = species_of(pair.atom_i), chem2 = species_of(pair.atom_j);
  if (is_species(chem1, "Q") || is_species(chem2, "Q") || chem1.find("_c") != std::string::npos ||
      chem2.find("_c") != std::string::npos)
    return cp;
  const Vec3 delta = sub(pair.pos2, pair.pos1);
  const double d2 = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
  // The limit is on the squared distance: 25 means 5 A.
  if (d2 > 25.0) return cp;
  const std::string name_i = name_of(pair.atom_i), name_j = name_of(pair.atom_j);
  const std::string names = name_i + name_j;
  check(std::string(56, '='));
  check("start critfind  at r=" + fit_f(pair.r, 6, 2) + " between atoms: " + name_i + name_j +
        " sym: " + pair.sym2 + " distance^2=" + fit_f(d2, 6, 2));
  for (std::string* chem : {&chem1, &chem2}) {
    // Blanks out "_v" and all that follows at unchanged length, so the element lookup sees the
    // plain symbol: "Fe_v3" becomes "Fe" and three blanks.
    const auto at = chem->find("_v");
    if (at != std::string::npos) chem->replace(at, chem->size() - at, chem->size() - at, ' ');
  }
  // Pass 3 works with a nominal distance of 1.5 in place of the real one. It also divides delta
  // and the shifts below, so two coinciding positions pass the minimum distance and cause no
  // division by zero.
  const double d = pair.pass == 3 ? 1.5 : std::sqrt(d2);
  cp.d = d;
  if (d < 0.4) return cp;
  const bool hbond_letter = pair.letter == 'H' || pair.letter == 'F' || pair.letter == 'X';
  // For these letters exactly one of the two atoms must be hydrogen; two hydrogens or none end the
  // search.
  if (hbond_letter && (is_element(chem1, 'H') == is_element(chem2, 'H'))) return cp;
  const int z1 = species::zatomic(chem1), z2 = species::zatomic(chem2);
  // A species naming no element has no radii: the pair cannot be judged, so it is not searched.
  if (z1 < 0 || z2 < 0 || z1 > 103 || z2 > 103) {
    check("no element data for species " + chem1 + " " + chem2 + ": pair not searched");
    return cp;
  }
  const double rc1 = species::covalent_radius(z1), rc2 = species::covalent_radius(z2);
  const double rv1 = species::vdw_radius(z1), rv2 = species::vdw_radius(z2);
  check("chem1&2 covalent_radius= " + chem1 + chem2 + fit_f(rc1, 6, 2) + fit_f(rc2, 6, 2) +
        "     distance=" + fit_f(d, 8, 3));
  // x and y are the relative excess of the distance over the covalent and the van der Waals
  // contact. With covalent radii adding up to 1.49 and d = 1.8, x = 1.8 / 1.5 - 1 = 0.2. The 0.01
  // keeps the divisor above zero when both radii are zero.
  const double x = d / (rc1 + rc2 + 0.01) - 1.0;
  const double y = d / (rv1 + rv2 + 0.01) - 1.0;
  const double f02 = limit_of(0.2f), f03 = limit_of(0.3f), f04 = limit_of(0.4f);
  if (pair.pass == 1 && (pair.letter == 'F' || pair.letter == 'X')) {
    // Hydrogen bonds of one molecule (and of helices): beyond the covalent contact, within the
    // van der Waals contact.
    if (x < f02 || y > 0.0) return cp;
  } else if (pair.pass == 1) {
    check("DIS-BOND  DIS-RVDW" + fit_f(x, 8, 3) + fit_f(y, 8, 3) + " cutoffs= [-0.5  0.4]");
    if (x < -0.5 || x > f04) return cp;
  } else if (pair.pass == 2) {
    // A pair this short is only noted in the check listing; it goes on to the tests below.
    if (x < f02)
      check(fmt_i(atom_of(pair.atom_i).nres, 5) + name_i + fmt_i(atom_of(pair.atom_j).nres, 5) + name_j +
            "Considered as Covalent_Bond as  DIST < BOND_DIST =" + fit_f(rc1 + rc2, 8, 3));
    if (y > 1.0) return cp;
    if (pair.letter == 'H' && y > 0.0) return cp;
  } else if (pair.pass == 4) {
    // Pass 4 takes pairs at least 30% beyond the covalent contact and at most twice the van der
    // Waals contact apart.
    if (x < f03 || y > 1.0) return cp;
  }

  // Set after the last filter, so that a caller can tell a pair that was tried from one that was
  // passed over.
  cp.searched = true;
  // The difference step and the tolerances go together: the potential and the Laplacian get their
  // own step and looser line tolerance, and the Laplacian a looser final tolerance too.
  double h = 1e-5, limit_1d = 3e-5, limit_g = limit_of(1e-5f);
  int stage2_cap = 150;
  if (field.code == "POT") {
    h = 1e-4;
    limit_1d = 1e-3;
  } else if (field.code == "LAP") {
    h = 5e-6;
    limit_1d = 1e-4;
    limit_g = limit_of(1e-3f);
    stage2_cap = 200;
  }
  // The line step is the fraction h of the whole segment, so the derivatives of stages 1 and 2,
  // and the tolerance they are held to, are per unit of r and not per Angstrom.
  const Vec3 hv = scaled(delta, h);
  check("search between the positions" + vec_text(pair.pos1, 7, 3) + " & " + vec_text(pair.pos2, 7, 3));
  check("direction between the 2 points:" + vec_text(delta, 7, 3) +
        " start position at r=" + fit_f(pair.r, 7, 2));
  const Vec3 mid = scaled(add(pair.pos1, pair.pos2), 0.5);
  // r = 0 starts at the first position, r = 1 at the second and r = 0.5 at the midpoint.
  Vec3 P = add(scaled(pair.pos1, 1.0 - pair.r), scaled(pair.pos2, pair.r));
  const Vec3 u = scaled(delta, 1.0 / d);
  double t = pair.r;
  check("At first minimize gradient on a line  ");
  check("between atoms " + name_i + name_j + "  distance=" + fit_f(d, 8, 3));
  check("symmetry atom#1 & atom#2:" + pair.sym1 + pair.sym2);
  check("iter Function &  1D gradient      r [0,1]   shift (Angstrom) in direction of -f/f' ");
  const auto& F = field.f;
  // Stage 1: Newton steps on the value, damped, until the derivative along the segment changes sign.
  double g = 0.0, g_prev = 0.0;
  for (int k = 1; k <= 70; ++k) {
    const double f0 = F(P), fm = F(sub(P, hv)), fp = F(add(P, hv));
    g = (fp - fm) / (2.0 * h);
    // A change of sign means a stationary point was passed, and stage 2 takes over. The first five
    // steps are not judged, so that the search can settle.
    if (k > 5 && g * g_prev < 0.0) break;
    // Raising the slope to at least |f| in size, with its sign kept, bounds the raw step at 1. The
    // damping below then gives at most 1 / (1 + 99) = 0.01, so a flat stretch cannot throw the
    // point out of the segment's neighbourhood.
    const double gc = std::copysign(std::max(std::abs(g), std::abs(f0)), g);
    g_prev = gc;
    double s = gc != 0.0 ? -f0 / gc : 0.0;
    s /= 1.0 + 99.0 * std::abs(s);
    P = add(P, scaled(u, s));
    t += s / d;
    check(fmt_i(k, 4) + fmt_e(f0, 12, 4) + fmt_e(g, 12, 4) + " at:" + fit_f(t, 11, 6) + fmt_e(s, 12, 4));
    if (std::abs(g) < limit_1d && k > 10) break;
  }
  // Stage 2: Newton on the derivative along the segment.
  check("iter Function &  1D gradient   2nd derivative    r [0,1]   shift -f'/f''(Angstrom)");
  for (int k = 1; k <= stage2_cap; ++k) {
    const double f0 = F(P), fm = F(sub(P, hv)), fp = F(add(P, hv));
    const double gp = (fp - f0) / h, gm = (f0 - fm) / h;
    g = 0.5 * (gp + gm);
    double c = (gp - gm) / h;
    // The curvature keeps its sign but not less than 0.1 in size, which prevents a huge step near
    // an inflection. Because the sign is kept, the step heads for the stationary point whether it
    // is a minimum or a maximum along the line.
    c = c >= 0.0 ? std::max(c, 0.1) : std::min(c, -0.1);
    double s = -g / c;
    // The damping keeps the shift below 1 / 50 = 0.02 however large the raw step is, and hardly
    // touches small steps, so convergence at the end is not slowed.
    s /= 1.0 + 50.0 * std::abs(s);
    P = add(P, scaled(u, s));
    t += s / d;
    check(fmt_i(k, 4) + fmt_e(f0, 12, 4) + fmt_e(g, 12, 4) + fmt_e(c, 12, 4) + " at:" + fit_f(t, 11, 6) +
          fmt_e(s, 12, 4));
    if (std::abs(g) < limit_1d && k > 10) break;
  }
  // Written as a negation so that a derivative that is not a number also counts as unconverged.
  if (!(std::abs(g) <= limit_1d)) {
    const std::string line =
        names + "CP search (dx=-f/f') in 1D is not converged |Grad|=" + fit_f(std::abs(g), 10, 6) + " > " +
        fit_f(limit_1d, 10, 6);
    check(line);
    report(line);
    cp.gradient_norm = std::abs(g);
    mark_unconverged(cp, limit_1d);
    return cp;
  }
  double rho = 0.0;
  // A field without a density passes this test. Too small a density here leaves status 0; the same
  // finding after the descent in space gives -2.
  if (density_too_small(field, P, rho)) {
    report("Density after 1D minimization is very small,  rho=" + fit_f(rho, 9, 6));
    return cp;
  }
  check(names + "CP search in 1 dimension has converged |Grad|=" + fit_f(std::abs(g), 10, 6) + " < " +
        fit_f(limit_1d, 10, 6));
  check(names + "   Now 3D steepest descent of |grad|**2  to Find CP: ");
  check("max number of iterations  (unless gradient continues to decrease):" + fmt_i(pair.max_iterations, 7));
  check("Iter. Function  Gradient_Norm DerGradNorm distances D1 D2 XYZ_shift_norm X_coord_shift");

  // Three-dimensional stage: Newton (or steepest descent) on S = |grad F|^2.
  const double hh = h;
  // The stencils of S in one iteration share about a fifth of their points (the same coordinates
  // reached two ways): each is evaluated once, and those of a set of stencils together, in the order
  // in which the stencils visit them.
  StencilValues values;
  std::vector<Vec3> fresh;
  std::vector<double> fresh_values;
  // Evaluates the field through the store. A prefetched value is passed to field.noted when it is
  // first read, so a value fetched but never used leaves no report.
  auto Fm = [&](const Vec3& p) {
    if (StencilValues::Entry* k = values.find(p)) {
      if (!k->noted && field.noted) field.noted(k->q, k->v);
      k->noted = true;
      return k->v;
    }
    const double v = F(p);
    values.add(p, v, true);
    return v;
  };
  auto S = [&](const Vec3& p) { return lib::gradient_norm_simpl(p, h, Fm); };
  // Evaluates together the points of the stencils of S at the given points that are not known yet.
  auto prefetch = [&](std::initializer_list<Vec3> centres) {
    if (!field.many) return;
    fresh.clear();
    // The new entries will stand from this index on, in the same order as `fresh`; the last loop
    // of prefetch relies on it to match values to entries.
    const int first = values.size();
    // Stands in for the field to learn which points a stencil visits. Each unknown point is stored
    // at once with a placeholder, so one shared by several stencils is listed once, and the zero
    // is overwritten before it is read.
    auto note = [&](const Vec3& p) {
      if (values.find(p) == nullptr) {
        values.add(p, 0.0, false);
        fresh.push_back(p);
      }
      return 0.0;
    };
    for (const Vec3& c : centres) lib::gradient_norm_simpl(c, h, note);
    if (fresh.empty()) return;
    fresh_values.resize(fresh.size());
    field.many(fresh.data(), static_cast<int>(fresh.size()), fresh_values.data());
    for (std::size_t n = 0; n < fresh.size(); ++n) values.at(first + static_cast<int>(n)).v = fresh_values[n];
  };
  auto axis = [](int a, double length) {
    Vec3 e{};
    e[a] = length;
    return e;
  };
  auto mixed = [&](int a, int b) { return add(P, add(axis(a, hh), axis(b, hh))); };
  auto gnorm = [&](const Vec3& p) { return std::sqrt(S(p)); };
  double best = 1e9, best_ref = 1e9, grad_step_norm = 0.0;
  Vec3 step{};
  // The loop has no bound of its own. It ends on convergence, on a point already found at
  // iteration 100, or at a multiple of 200 when progress has stopped, the hard limit is passed or
  // the density is too small.
  for (int k = 1;; ++k) {
    // Must come before the prefetch: it drops the values of the previous iteration and centres the
    // lattice on the current P.
    values.start(P, 0.5 * hh);
    // the mixed stencils of the Newton step too, which three iterations in four take
    prefetch({P, add(P, axis(0, hh)), sub(P, axis(0, hh)), add(P, axis(1, hh)), sub(P, axis(1, hh)),
              add(P, axis(2, hh)), sub(P, axis(2, hh)), mixed(0, 1), mixed(0, 2), mixed(1, 2)});
    const double s0 = S(P);
    cp.gradient_norm = std::sqrt(s0);
    Vec3 sp{}, sm{}, gs{}, diag{};
    for (int a = 0; a < 3; ++a) {
      Vec3 e{};
      e[a] = hh;
      sp[a] = S(add(P, e));
      sm[a] = S(sub(P, e));
      // Second difference of S along the axis; together with the first difference below it needs S
      // at the centre and at two points per axis.
      diag[a] = (sp[a] + sm[a] - 2.0 * s0) / (hh * hh);
      gs[a] = (sp[a] - sm[a]) / (2.0 * hh);
    }
    // The Newton step is taken only where S curves upwards along all three axes. Elsewhere it
    // could lead to a maximum or a saddle of S, so the descent along the gradient is used.
    if (diag[0] > 1e-9 && diag[1] > 1e-9 && diag[2] > 1e-9) {
      Mat3 H{};
      for (int a = 0; a < 3; ++a) H[a][a] = diag[a];
      for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        Vec3 e{};
        e[a] = hh;
        e[b] = hh;
        // The forward form of the mixed difference reuses S at the centre and at both axis points,
        // so each pair of axes costs one more stencil.
        H[a][b] = H[b][a] = (S(add(P, e)) - sp[a] - sp[b] + s0) / (hh * hh);
      }
      Mat3 Hinv{};
      double det = 0.0;
      lib::inverse_matrice3_3(H, Hinv, det);
      // This is half of the full Newton step on S, taken before the damping below.
      step = scaled(lib::mat_vec(Hinv, gs), -0.5);
    } else {
      const double gg = gs[0] * gs[0] + gs[1] * gs[1] + gs[2] * gs[2];
      // For S growing with the square of the distance from its zero this step lands on the zero.
      // Take S = 4x^2 at x = 0.1: S is 0.04, its slope 0.8, and the step -2 * 0.04 / 0.8 = -0.1.
      // The floor guards against a vanishing slope.
      step = scaled(gs, -2.0 * s0 / std::max(gg, 1e-16));
      grad_step_norm = std::sqrt(gg);
    }
    const double sn = lib::norme(step);
    // Keeps the move below 0.02 A: a raw step of 0.02 is halved to 0.01, and one of 1 shrinks to 1
    // / 51.
    step = scaled(step, 1.0 / (1.0 + 50.0 * sn));
    P = add(P, step);
    if (pair.natoms < 999 && (k < 20 || k % 10 == 0))
      check(fmt_i(k, 4) + fmt_e(F(P), 13, 5) + fmt_e(cp.gradient_norm, 13, 5) + fmt_e(grad_step_norm, 13, 5) +
            fit_f(dist(pair.pos1, P), 7, 4) + fit_f(dist(pair.pos2, P), 7, 4) +
            fmt_e(lib::norme(step), 11, 3) + fmt_e(step[0], 11, 3));
    // The norm tested is the one at the start of the iteration. P already includes the step taken
    // from there, and that moved point is the one returned.
    if (cp.gradient_norm < limit_g) {
      check("convergence achieved: GradNorm=" + fit_f(cp.gradient_norm, 10, 7) +
            "   GradNorm_limit=" + fit_f(limit_g, 10, 7));
      break;
    }
    best = std::min(best, cp.gradient_norm);
    // A search still running after 100 iterations is compared with the points already found, to
    // save the cost of reaching one of them again. The return here comes before cp.P and the final
    // values are filled, so a result of status -4 carries no position.
    if (k == 100) {
      best_ref = best;
      for (const Vec3& q : pair.found) {
        if (dist(P, q) <= 0.01) {
          cp.status = -4;
          check(" This point was already found, XYZ=" + vec_text(P, 9, 5));
          return cp;
        }
      }
    }
    if (k % 200 == 0) {
      // q compares the best norm so far with the best at the previous checkpoint: a fall from 0.02
      // to 0.015 gives 0.75, printed as -25%. The small addend avoids dividing by zero.
      const double q = best / (best_ref + 1e-7);
      check("Decrease of minimum in last 100 cycles:" + fit_f((q - 1.0) * 100.0, 9, 1) + " %");
      best_ref = best;
      diagnostic_block(gnorm, P, step);
      // Past max_iterations the search goes on while the best norm still falls by more than 2%
      // between checks, up to four times that number. As the test is made at multiples of 200, a
      // maximum of 300 first takes effect at iteration 400.
      if ((k > pair.max_iterations && q > 0.98) || k > 4 * pair.max_iterations) break;
      if (density_too_small(field, P, rho)) {
        check("density is too small : exit search");
        break;
      }
    }
  }
  cp.P = P;
  final_point(field, cp, names);
  pair_distances(cp, pair, mid, d, names);
  // The order sets the priority: an unconverged search reports -1 even where the density is also
  // too small, and the distance from the midpoint is judged last, in pass 1 alone.
  if (cp.gradient_norm > limit_g) {
    cp.status = -1;
    mark_unconverged(cp, limit_g);
    not_converged(cp.gradient_norm, limit_g);
  } else if (density_too_small(field, P, rho)) {
    cp.status = -2;
    density_very_small(rho);
  } else if (pair.pass == 1 && cp.midpoint_distance > 2.5) {
    cp.status = -3;
    check(names + "  CP is very far from the middle: d=" + fit_f(cp.midpoint_distance, 8, 3));
    report(names + "  CP is very far from the middle: d=" + fit_f(cp.midpoint_distance, 8, 3));
  } else {
    cp.status = 1;
  }
  check("Distance between final point and the 2 initial positions: D12 D1 D2" +
        fit_f(lib::norme(delta), 7, 3) + fit_f(cp.D1, 7, 3) + fit_f(cp.D2, 7, 3));
  Vec3 off{};
  lib::crosuv(u, sub(P, pair.pos1), off);
  check("Distance of Point to the Position1-Position2 line" + fit_f(lib::norme(off), 7, 3));
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  return cp;
}

namespace {

// Hessian from the 7x7x7 cube of spacing 0.005 A around P with the sixth-order stencils; the
// centre value comes back.
template <class F>
double cube_hessian(const F& f, const Vec3& P, Mat3& H) {
  // Along each axis seven points are used, and for each pair of axes the twelve on the two
  // diagonals, so 1 + 18 + 36 = 55 of the 343 points of the cube are evaluated.
  constexpr double s = 0.005;
  auto at = [&](int i, int j, int k) { return f(Vec3{P[0] + i * s, P[1] + j * s, P[2] + k * s}); };
  const double centre = at(0, 0, 0);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 line{};
    for (int n = -3; n <= 3; ++n) {
      int o[3] = {0, 0, 0};
      o[a] = n;
      // The centre value is shared by the three lines and never computed twice.
      line[n + 3] = n == 0 ? centre : at(o[0], o[1], o[2]);
    }
    H[a][a] = lib::d2f_dx2_order6(line, s);
  }
  for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
    // Entries off the two diagonals keep their initial zero.
    lib::Table7 t{};
    for (int m = -3; m <= 3; ++m) {
      for (int n = -3; n <= 3; ++n) {
        int o[3] = {0, 0, 0};
        o[a] = m;
        o[b] = n;
        // Only the diagonals enter the stencil; the rest of the table is not needed.
        if (std::abs(m) == std::abs(n) && m != 0) t[m + 3][n + 3] = at(o[0], o[1], o[2]);
      }
    }
    H[a][b] = H[b][a] = lib::d2f_dxdy_order6(t, s);
  }
  return centre;
}

// Needs the eigenvalues with the largest first. Where the signs are mixed, the two of equal sign
// are compared, so (4, 1, -2) gives 1 - 1/4 = 0.75; where all agree, the smallest in size is set
// against the largest, so (-1, -2, -4) also gives 0.75. A zero eigenvalue that fits no case gives
// 0.
double minima_ellipticity(const Vec3& l) {
  if (l[0] > 0.0 && l[1] < 0.0) return 1.0 - l[1] / l[2];
  if (l[1] > 0.0 && l[2] < 0.0) return 1.0 - l[1] / l[0];
  if (l[2] > 0.0) return 1.0 - l[2] / l[0];
  if (l[0] < 0.0) return 1.0 - l[0] / l[2];
  return 0.0;
}

}  // namespace

// Looks for an extremum near a pair: a search along the segment, a check of the curvatures there,
// then a descent or ascent in space. A positive sign asks for a minimum, a negative one for a
// maximum. pair_stop is written only when the distance is refused (5 and 7 too long, 6 too short),
// so the caller must set it beforehand.
CpResult crit_find_minima(const Field& field, const PairSearch& pair, const Vec3& nucleus, int sign,
                          int& pair_stop) {
  CpResult cp;
  const std::string label = sign > 0 ? "Minimization       " : "Maximization       ";
  const std::string chem1 = species_of(pair.atom_i), chem2 = species_of(pair.atom_j);
  if (is_species(chem1, "Q") || is_species(chem2, "Q")) return cp;
  const Vec3 delta = sub(pair.pos2, pair.pos1);
  const double dd = lib::norme(delta);
  // The nominal 1.5 of pass 3 is a squared distance here, so d becomes about 1.22; in critfind the
  // same number is the distance itself.
  const double delta2 = pair.pass == 3 ? 1.5 : dd * dd;
  // Both limits are squares: pairs longer than 4 A or shorter than 0.2 A are refused.
  if (delta2 > 16.0) {
    pair_stop = 5;
    return cp;
  }
  if (delta2 < 0.04) {
    pair_stop = 6;
    return cp;
  }
  if (pair.letter == 'H' || pair.letter == 'F') {
    // Exactly one of the atoms must be hydrogen, and neither may be carbon.
    if (is_element(chem1, 'H') == is_element(chem2, 'H') || is_element(chem1, 'C') || is_element(chem2, 'C'))
      return cp;
  }
  const double d = std::sqrt(delta2);
  cp.d = d;
  const int z1 = species::zatomic(chem1), z2 = species::zatomic(chem2);
  auto increment = [](const std::string& chem, int z) {
    return distdelta_dp(z) - (is_species(chem, "H") ? 0.05 : 0.0);
  };
  // The windows below apply to the distance corrected by one increment per atom, with 0.05 less
  // for hydrogen, except for letter F in pass 1, which is judged on d itself.
  const double e = d + increment(chem1, z1) + increment(chem2, z2);
  if (pair.pass == 1 && pair.letter == 'F') {
    if (d < 1.3 || d > 2.9) return cp;
  } else if (pair.pass == 1) {
    if (e < 0.6) return cp;
    // Passes 1 and 4 meet at 1.9: pass 1 includes that value and pass 4 begins above it, so no
    // corrected distance belongs to both. Too long a distance also sets pair_stop, while too short
    // a one just returns.
    if (e > 1.9) {
      pair_stop = 7;
      return cp;
    }
  } else if (pair.pass == 4) {
    if (e <= 1.9) return cp;
    if (e > 3.5) {
      pair_stop = 7;
      return cp;
    }
  } else if (pair.pass == 2 && e > 3.9) {
    pair_stop = 7;
    return cp;
  }
  const bool pot = field.code == "POT";
  const double h = pot ? 1e-4 : 1e-5;
  const double limit_1d = pot ? 1e-3 : 1e-4;
  const double limit_g = field.code == "LAP" ? limit_of(1e-3f) : limit_of(1e-6f);
  const Vec3 hv = scaled(delta, h);
  // The floor on the length matters when both positions coincide, as for an atom paired with
  // itself in pass 3: u is then null instead of undefined.
  const Vec3 u = scaled(delta, 1.0 / std::max(dd, 0.1));
  const Vec3 mid = scaled(add(pair.pos1, pair.pos2), 0.5);
  Vec3 P = add(scaled(pair.pos1, 1.0 - pair.r), scaled(pair.pos2, pair.r));
  // From here on the pair counts as searched, and each early return leaves -1; the filters above
  // leave 0.
  cp.status = -1;
  const std::string name_i = name_of(pair.atom_i), name_j = name_of(pair.atom_j);
  const std::string names = name_i + name_j;
  check(std::string(30, '=') + "Min/Maximize function to find Extremum CP======================");
  if (pair.atom_i == pair.atom_j)
    check("At first Mini/Maximize in 1D around  atom:  " + name_i);
  else if (pair.letter == 'N')
    check("at first Mini/Maximize in 1D near atom Nucleus:  " + name_i);
  else
    check("at first Mini/Maximize in 1D between  atoms:  " + name_i + "  " + name_j);
  check("starting positions" + vec_text(pair.pos1, 9, 4) + " & " + vec_text(pair.pos2, 9, 4));
  check("symmetry atom#1 & atom#2:" + pair.sym1 + pair.sym2);
  const auto& F = field.f;
  double g = 0.0;
  for (int k = 1; k <= 200; ++k) {
    const double f0 = F(P), fm = F(sub(P, hv)), fp = F(add(P, hv));
    const double gp = (fp - f0) / h, gm = (f0 - fm) / h;
    g = 0.5 * (gp + gm);
    const double c = (gp - gm) / h;
    const double cc = c > 0.0 ? std::max(c, 1e-4) : std::min(c, -1e-4);
    Vec3 s = scaled(u, -g / cc);
    // The damping holds a single move along the line below 0.1 A, whatever the curvature.
    s = scaled(s, 1.0 / (1.1 + 10.0 * lib::norme(s)));
    P = add(P, scaled(s, sign));
    const double t = dd > 0.0 ? dist(P, pair.pos1) / dd : 0.0;
    check(fmt_i(k, 3) + fmt_e(f0, 13, 5) + fmt_e(g, 13, 5) + fmt_e(c, 13, 5) + " at:" + fit_f(t, 11, 6));
    if (std::abs(g) < 1e-4 && k > 10) break;
  }
  // As in critfind, the negated test also catches a derivative that is not a number.
  if (!(std::abs(g) <= limit_1d)) {
    check(names + "CP search in 1 dimension is not converged |Grad|>1E-4" + fmt_e(std::abs(g), 13, 5));
    cp.gradient_norm = std::abs(g);
    mark_unconverged(cp, limit_1d);
    if (pair.letter == 'N') {
      cp.D1 = dist(P, nucleus);
      check("distance of CP to nucleus" + fit_f(cp.D1, 9, 5));
    }
    return cp;
  }
  double rho = 0.0;
  if (density_too_small(field, P, rho)) {
    report("density after 1D minimization is very small,  rho=" + fit_f(rho, 9, 6));
    return cp;
  }
  Mat3 H{}, vec{};
  Vec3 lambda{};
  cube_hessian(F, P, H);
  lib::eigenval(H, vec, lambda);
  check("eigenvalues Hessian" + vec_text(lambda, 12, 5));
  // Adds +1 for each positive eigenvalue and -1 for each other: three positive give 3, three
  // negative -3, and any mixture 1 or -1. A mixture means a saddle, from which no extremum is
  // sought, so the search ends there with status -1.
  int n = 0;
  for (double l : lambda) n += l > 0.0 ? 1 : -1;
  if (n == 1 || n == -1) return cp;
  if (n == -3) check(" We are close to a maximum");
  if (n == 3) check(" We are close to a minimum");
  check(names + "   Now 3D steepest descent to" + label);
  check("max number of iterations:" + fmt_i(pair.max_iterations, 7));
  for (int k = 1; k <= pair.max_iterations; ++k) {
    const double f0 = F(P);
    Vec3 grad{};
    for (int a = 0; a < 3; ++a) {
      Vec3 e{};
      e[a] = 1e-4;
      // Forward difference: multiplying by 1e4 divides by the step of 1e-4 and saves three
      // evaluations compared with a central one.
      grad[a] = (F(add(P, e)) - f0) * 1e4;
    }
    cp.gradient_norm = lib::norme(grad);
    // The probe is 1e-4 A long along the gradient whatever its norm, so that the second difference
    // divided by 1e-8 is the curvature (a shorter probe would shrink it and throw the step far).
    const Vec3 w = scaled(grad, 1e-4 / std::max(cp.gradient_norm, 1e-300));
    const double c = (F(add(P, w)) + F(sub(P, w)) - 2.0 * f0) * 1e8;
    // Where the field curves upwards along the gradient this is a Newton step. A flat or negative
    // curvature is replaced by 1e-3, which makes a long raw step that the damping cuts to below
    // 0.05 A. The sign applied afterwards turns descent into ascent.
    Vec3 s = scaled(grad, -1.0 / std::max(c, 1e-3));
    s = scaled(s, 1.0 / (1.0 + 20.0 * lib::norme(s)));
    // Halving the late steps calms a search that jumps back and forth across the extremum.
    if (k > 30) s = scaled(s, 0.5);
    P = add(P, scaled(s, sign));
    if (pair.natoms < 999)
      check(fmt_i(k, 4) + fmt_e(f0, 12, 4) + fmt_e(cp.gradient_norm, 12, 4) + fmt_e(c, 12, 4) +
            vec_text(P, 12, 4) + fmt_e(lib::norme(s), 12, 4) + fmt_e(s[0], 12, 4));
    if (cp.gradient_norm < limit_g) {
      check("convergence achieved: GradNorm=" + fit_f(cp.gradient_norm, 10, 7) +
            "   GradNorm_limit=" + fit_f(limit_g, 10, 7));
      break;
    }
  }
  cp.P = P;
  cp.frame = frame_position(P);
  check(names + " gradient_norm:" + fit_f(cp.gradient_norm, 11, 7));
  check(names + " fractional coordinates of minimum:" + vec_text(cp.frame, 11, 7));
  pair_distances(cp, pair, mid, d, names);
  // The Hessian is taken again because P has moved since the curvature check; the value at P comes
  // from the centre of the same stencil.
  cp.value = cube_hessian(F, P, cp.hessian);
  cp.laplacian = cp.hessian[0][0] + cp.hessian[1][1] + cp.hessian[2][2];
  cp.vectors = Mat3{};
  lib::eigenval(cp.hessian, cp.vectors, cp.lambda);
  check("value of function:" + fmt_e(cp.value, 13, 5));
  check("eigenvalues Hessian" + vec_text(cp.lambda, 12, 5));
  for (int k = 0; k < 3; ++k)
    check("eigen vector #" + std::to_string(k + 1) + "    " + vec_text(cp.vectors[k], 10, 5));
  cp.ellipticity = minima_ellipticity(cp.lambda);
  if (pair.letter == 'N') check("distance CP to nucleus" + fit_f(dist(P, nucleus), 9, 5));
  // Both failures below keep the status -1 set earlier. They differ in the unconverged flag, which
  // the low-density return leaves unset.
  if (cp.gradient_norm > limit_g) {
    mark_unconverged(cp, limit_g);
    check("Mini/Maxi/mization for CP search has not not converged after " + fmt_i(pair.max_iterations, 6) +
          " cycles");
    return cp;
  }
  if (density_too_small(field, P, rho)) {
    report("density at CP is very small,  rho=" + fit_f(rho, 9, 6));
    return cp;
  }
  cp.status = 1;
  return cp;
}

namespace {

// The common end of the two position searches.
void position_end(const Field& field, CpResult& cp, const Vec3& start) {
  // Expects cp.P, cp.gradient_norm and the status to be settled already; it adds the frame
  // position, the distance from the start and the values at the point.
  cp.frame = frame_position(cp.P);
  filemodule::write_line(Stream::console, "");
  check("");
  check(" gradient_norm:" + fit_f(cp.gradient_norm, 11, 7));
  check("orthogonal coordinates of gradient_norm minimum:" + vec_text(cp.P, 11, 7));
  check("fractional coordinates of gradient_norm minimum:" + vec_text(cp.frame, 11, 7));
  cp.D1 = dist(start, cp.P);
  evaluate_point(field, cp);
  check("value of function:" + fmt_e(cp.value, 13, 5));
  check("Hessian eigenvalues" + vec_text(cp.lambda, 15, 5));
  for (int k = 0; k < 3; ++k)
    check("eigen vector #" + std::to_string(k + 1) + "    " + vec_text(cp.vectors[k], 10, 5));
  check("3 eigenvalues L1 L2 L3" + vec_text(cp.lambda, 12, 4));
  check("Distance between final point and the initial position:" + fit_f(cp.D1, 7, 3));
  check("finished crit_around_position ");
}

Vec3 ask_start(bool to_console) {
  check("start crit_around_position ");
  // Writes out the check listing before the program waits for an answer.
  filemodule::flush(Stream::check);
  std::array<double, 3> f{};
  const std::array<double, 3> zero{};
  shell::askanswer_real(f, "(3F9.5)", zero,
                        "enter starting position (fractional) for CP search:", "  your choice :");
  // The answer is read in map-frame coordinates, while the searches work in orthogonal ones, so it
  // is converted here once.
  const Vec3 X = point_from_frame(f);
  report("search CP around position fractional:" + vec_text(f, 9, 4) +
         "  orthogonal coord.:" + vec_text(X, 9, 4));
  check("orthogonal coordinates of position:" + vec_text(X, 9, 4));
  if (to_console)
    filemodule::write_line(Stream::console, "orthogonal coordinates of position:" + vec_text(X, 9, 4));
  return X;
}

}  // namespace

// Descends on S = |grad F|^2 by its gradient alone, without the Newton step of critfind. It can
// therefore end at a point of any signature, usually in more and smaller steps.
CpResult crit_from_point(const Field& field, const Vec3& start) {
  CpResult cp;
  const double h = field.code == "POT" ? 1e-4 : field.code == "LAP" ? 3e-5 : 1e-5;
  const double limit = field.code == "LAP" ? limit_of(3e-5f) : limit_of(1e-5f);
  constexpr int budget = 4000;
  check("max number of 3D iterations" + fmt_i(budget, 6));
  filemodule::write_line(Stream::console, " now minimizing gradient_norm. ");
  check("   3D steepest descent of |grad|**2  to Find CP: ");
  const auto& F = field.f;
  auto S = [&](const Vec3& p) { return lib::gradient_norm_simpl(p, h, F); };
  auto gnorm = [&](const Vec3& p) { return std::sqrt(S(p)); };
  Vec3 P = start, s{};
  double best = 1e9, best_ref = 1e9, last_step = 1.0;
  for (int k = 1;; ++k) {
    double s0 = 0.0;
    Vec3 gs{};
    // the seven stencils of an iteration evaluated together
    with_values_together(field, [&](const auto& f) {
      // With a field that evaluates points together this block runs twice, first on zeros to
      // collect the points. It must therefore assign its results and not accumulate them, and its
      // choice of points must not depend on the values.
      auto Sf = [&](const Vec3& p) { return lib::gradient_norm_simpl(p, h, f); };
      s0 = Sf(P);
      for (int a = 0; a < 3; ++a) {
        Vec3 e{};
        e[a] = h;
        const double plus = Sf(add(P, e));
        const double minus = Sf(sub(P, e));
        gs[a] = (plus - minus) / (2.0 * h);
      }
    });
    cp.gradient_norm = std::sqrt(s0);
    const double gg = gs[0] * gs[0] + gs[1] * gs[1] + gs[2] * gs[2];
    s = scaled(gs, -2.0 * s0 / std::max(gg, 1e-14));
    // Far from the solution, where S is less like a parabola, half of the step is taken.
    if (cp.gradient_norm > 1e-3) s = scaled(s, 0.5);
    last_step = lib::norme(s);
    // This exit comes before P moves, so the point returned is the one where the gradient was
    // measured. Unlike the test on the norm below, it applies from the first iteration.
    if (last_step < limit_of(1e-7f)) {
      check("convergence achieved: small G'/G'' =" + fmt_e(last_step, 12, 4) +
            "   G'/G''_limit=" + fmt_e(1e-7, 12, 4));
      break;
    }
    s = scaled(s, 1.0 / (1.0 + 50.0 * last_step));
    // The scale falls by 5% every 30 iterations, so after 300 it is 0.95^10, about 0.6 of its
    // value at the start of the search.
    if (k % 30 == 0) position_state.step_scale *= static_cast<double>(0.95f);
    P = add(P, scaled(s, position_state.step_scale));
    check(fmt_i(k, 4) + fmt_e(F(P), 13, 5) + fmt_e(cp.gradient_norm, 13, 5) + fmt_e(std::sqrt(gg), 13, 5) +
          fmt_e(dist(start, P), 13, 5) + fmt_e(lib::norme(s), 13, 5) + fmt_e(s[0], 13, 5));
    if (cp.gradient_norm < limit && k > 10) {
      check("convergence achieved: GradNorm=" + fit_f(cp.gradient_norm, 10, 7) +
            "   GradNorm_limit=" + fit_f(limit, 10, 7));
      break;
    }
    best = std::min(best, cp.gradient_norm);
    if (k == 100) best_ref = best;
    if (k > 100 && k % 100 == 0) {
      const double q = best / (best_ref + 1e-7);
      check("Decrease of minimum in last 100 cycles:" + fit_f((q - 1.0) * 100.0, 9, 1) + " %");
      best_ref = best;
      diagnostic_block(gnorm, P, s);
      // After 4000 iterations the search goes on only while each hundred still lowers the best
      // norm by at least about 10%. As this is tested at multiples of 100, the latest end is
      // iteration 12100.
      if ((k > budget && q > 0.9) || k > 3 * budget) break;
    }
  }
  cp.P = P;
  double rho = 0.0;
  // The density is judged first here, so a point in an empty region gets -2 whether or not it
  // converged. Next, a vanishing step counts as found even when the norm is still above its limit.
  if (density_too_small(field, P, rho)) {
    cp.status = -2;
    density_very_small(rho);
  } else if (last_step < limit_of(1e-7f)) {
    cp.status = 1;
  } else if (cp.gradient_norm > limit) {
    cp.status = -1;
    mark_unconverged(cp, limit);
    not_converged(cp.gradient_norm, limit);
  } else {
    cp.status = 1;
  }
  position_end(field, cp, start);
  return cp;
}

// Follows the function itself and not its gradient norm, so it seeks extrema: a maximum for
// search_type 2, a minimum for any other value. It makes at most 100 iterations.
CpResult crit_minimize_from_point(const Field& field, const Vec3& start, int search_type) {
  CpResult cp;
  const bool den = field.code != "POT" && field.code != "LAP";
  const double h = den ? 1e-5 : 1e-4;
  const double limit = field.code == "LAP" ? limit_of(2e-5f) : limit_of(1e-5f);
  check("max number of 3D iterations" + fmt_i(100, 6));
  const double sigma_f = search_type == 2 ? -1.0 : 1.0;
  filemodule::write_line(Stream::console,
                         search_type == 2 ? " now maximizing function. " : " now minimizing function. ");
  const auto& F = field.f;
  Vec3 P = start;
  double last_step = 1.0;
  for (int k = 1; k <= 100; ++k) {
    const double f0 = F(P);
    Vec3 g{};
    for (int a = 0; a < 3; ++a) {
      Vec3 e{};
      e[a] = h;
      g[a] = (F(add(P, e)) - f0) / h;
    }
    cp.gradient_norm = lib::norme(g);
    // A probe of length h along the gradient, so that the second difference over h^2 is the curvature.
    const Vec3 w = scaled(g, h / std::max(cp.gradient_norm, 1e-300));
    const double c = (F(add(P, w)) + F(sub(P, w)) - 2.0 * f0) / (h * h);
    // On the way to a maximum the curvature is usually negative, so the floor of 1e-3 applies and
    // the raw step is long: a gradient of 0.002 gives 2 A, which the damping below turns into 2 /
    // 41, about 0.049 A.
    Vec3 s = scaled(g, -sigma_f / std::max(c, 1e-3));
    last_step = lib::norme(s);
    // Both convergence tests wait until iteration 51.
    if (last_step < limit && k > 50) {
      check("convergence achieved: small f'/f'' =" + fmt_e(last_step, 12, 4) +
            " limit=" + fmt_e(limit, 12, 4));
      break;
    }
    s = scaled(s, 1.0 / (1.0 + 20.0 * last_step));
    if (k % 30 == 0) position_state.step_scale_minimize *= static_cast<double>(0.95f);
    P = add(P, scaled(s, position_state.step_scale_minimize));
    check(fmt_i(k, 4) + fmt_e(f0, 12, 4) + fmt_e(cp.gradient_norm, 12, 4) + fmt_e(last_step, 12, 4) +
          fmt_e(c, 12, 4) + vec_text(P, 12, 4));
    if (cp.gradient_norm < limit && k > 50) {
      check("convergence achieved: GradNorm=" + fit_f(cp.gradient_norm, 10, 7) +
            "   GradNorm_limit=" + fit_f(limit, 10, 7));
      break;
    }
  }
  cp.P = P;
  double rho = 0.0;
  // A small enough last step settles the status as found before the gradient norm and the density
  // are looked at.
  if (last_step < limit) {
    cp.status = 1;
  } else if (cp.gradient_norm > limit) {
    cp.status = -1;
    mark_unconverged(cp, limit);
    not_converged(cp.gradient_norm, limit);
  } else if (density_too_small(field, P, rho)) {
    cp.status = -2;
    density_very_small(rho);
  } else {
    cp.status = 1;
  }
  position_end(field, cp, start);
  return cp;
}

namespace {

// The gradient and Hessian of the field at p: second-order differences of step h over the
// nineteen points of one stencil, evaluated together.
void newton_derivatives(const Field& field, const Vec3& p, double h, Vec3& g, Mat3& H) {
  with_values_together(field, [&](const auto& f) {
    // The points are the centre, two on each axis and four for each pair of axes: 1 + 6 + 12 = 19.
    // g and H are assigned outright, since the block may first run on placeholder values.
    const double f0 = f(p);
    std::array<double, 3> plus{}, minus{};
    for (int a = 0; a < 3; ++a) {
      Vec3 e{};
      e[a] = h;
      plus[a] = f(add(p, e));
      minus[a] = f(sub(p, e));
    }
    for (int a = 0; a < 3; ++a) {
      g[a] = (plus[a] - minus[a]) / (2.0 * h);
      H[a][a] = (plus[a] + minus[a] - 2.0 * f0) / (h * h);
    }
    for (const auto& axes : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
      const int a = axes.first, b = axes.second;  // not bindings: clang 14 captures no binding
      auto at = [&](double sa, double sb) {
        Vec3 q = p;
        q[a] += sa * h;
        q[b] += sb * h;
        return f(q);
      };
      H[a][b] = H[b][a] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4.0 * h * h);
    }
    return 0.0;
  });
}

}  // namespace

// Solves grad F = 0 directly by Newton steps, so it goes to the stationary point near the start
// whatever its signature. Each failure returns status 0 without setting `unconverged`: a singular
// Hessian, a point further than `reach` from the start, too large a final gradient or too small a
// density.
CpResult crit_newton(const Field& field, const Vec3& start, double reach) {
  CpResult cp;
  cp.status = 0;
  // Two steps are in use: the wide h for second differences, which would drown in rounding with a
  // small step, and the narrow h_gradient for the gradient that is tested.
  const double h = field.code == "POT" ? 1e-2 : 2e-3;
  const double h_gradient = field.code == "POT" ? 1e-4 : field.code == "LAP" ? 5e-6 : 1e-5;
  const double limit = field.code == "LAP" ? limit_of(1e-3f) : limit_of(1e-5f);
  constexpr double kTrust = 0.2;  // the longest step, Angstrom
  Vec3 P = start;
  check("Newton search from" + vec_text(start, 9, 4));
  for (int k = 1; k <= 40; ++k) {
    Vec3 g{};
    Mat3 H{};
    newton_derivatives(field, P, h, g, H);
    // the gradient of the tolerance's own differences, so that the point it stops at passes it
    g = with_values_together(field, [&](const auto& f) { return lib::gradient_simpl(P, h_gradient, f); });
    cp.gradient_norm = lib::norme(g);
    // Stopping at a tenth of the limit leaves room for the final test below, which computes the
    // norm again.
    if (cp.gradient_norm < 0.1 * limit) break;
    Mat3 Hinv{};
    double det = 0.0;
    lib::inverse_matrice3_3(H, Hinv, det);
    // Tested before the inverse is used; the negation also refuses a determinant that is not a
    // number.
    if (!(std::abs(det) > 1e-12)) return cp;
    Vec3 step = scaled(lib::mat_vec(Hinv, g), -1.0);
    const double length = lib::norme(step);
    // Shortens the step and keeps its direction: a step of 0.5 A is multiplied by 0.4.
    if (length > kTrust) step = scaled(step, kTrust / length);
    P = add(P, step);
    if (dist(P, start) > reach) return cp;
    // `length` is that of the step before any shortening, so a step cut to the trust length cannot
    // end the loop.
    if (length < 1e-9) break;
  }
  // The loop may have moved P after its last gradient, so the norm is taken again at the point
  // that is returned.
  cp.gradient_norm = std::sqrt(
      with_values_together(field, [&](const auto& f) { return lib::gradient_norm_simpl(P, h_gradient, f); }));
  if (cp.gradient_norm > limit) {
    check("Newton search not converged. |grad|=" + fit_f(cp.gradient_norm, 10, 7));
    return cp;
  }
  double rho = 0.0;
  if (density_too_small(field, P, rho)) return cp;
  // Must precede final_point, which evaluates everything at cp.P.
  cp.P = P;
  cp.D1 = dist(start, P);
  final_point(field, cp, "Newton ");
  cp.status = 1;
  return cp;
}

// Walks down the gradient in steps of fixed length and returns the last point that lowered the
// value. It ends no further than steps * step from the start: 40 steps of 0.05 A cover at most 2
// A.
Vec3 descend(const Field& field, const Vec3& start, double step, int steps) {
  Vec3 P = start;
  double value = field.f(P);
  for (int k = 0; k < steps; ++k) {
    const Vec3 g =
        with_values_together(field, [&](const auto& f) { return lib::gradient_simpl(P, 1e-4, f); });
    const double norm = lib::norme(g);
    // A flat spot has no direction to follow; the negation also stops on a gradient that is not a
    // number.
    if (!(norm > 1e-9)) break;
    const Vec3 next = sub(P, scaled(g, step / norm));
    const double v = field.f(next);
    // A step that does not lower the value is discarded and P stays where it was. The step is not
    // refined, so the minimum is located to about one step length.
    if (!(v < value)) break;
    P = next;
    value = v;
  }
  return P;
}

// The position entered in the dialogue is also handed back through `start`, in orthogonal
// coordinates.
CpResult crit_around_position(const Field& field, Vec3& start) {
  start = ask_start(true);
  return crit_from_point(field, start);
}

CpResult crit_around_position_minimize(const Field& field, Vec3& start, int search_type) {
  start = ask_start(false);
  return crit_minimize_from_point(field, start, search_type);
}

}  // namespace topology
