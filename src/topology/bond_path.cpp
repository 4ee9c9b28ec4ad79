// Bond paths of saddle critical points: the walk, the point records and the end atoms.
#include "topology/bond_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "atomtypes/element_data.hpp"  // for zatomic and the covalent radii
#include "lib/derivatives.hpp"         // for get_hessian
#include "lib/eigen.hpp"               // for eigenval
#include "lib/fortran_format.hpp"      // for the fixed-width fields
#include "model/params.hpp"            // for the molecule atoms of the images
#include "shell/writers.hpp"           // for check, check_free, write_free
#include "topology/cp_geometry.hpp"    // for the vector arithmetic and fields
#include "topology/cp_table.hpp"       // for ellipticity

namespace topology {
namespace {

using filemodule::Stream;
using namespace geometry;
using fortran::fmt_es;
using fortran::fmt_i;

using filemodule::check;
using filemodule::check_free;

// natom counts from 1. The result refers into the global model, not to a copy.
const atome_module::atomtype& molecule_atom(const atom_contrib::atomcontrib& image) {
  return params::mol.atom[static_cast<std::size_t>(image.natom - 1)];
}

// The values of one point record: F, the Hessian (sixth order) with its trace and eigenvalues, and
// for the Laplacian field the density beside it. The Hessian's own evaluation at p gives the value.
struct PointValues {
  double value = 0.0, lapl = 0.0;
  Vec3 lambda{};
  // Ten blanks, the width of the density field, keep the columns after it aligned when no density
  // is given.
  std::string density_text = std::string(10, ' ');
};

PointValues point_values(const Field& field, const Vec3& p) {
  PointValues out;
  Mat3 H{}, vec{};
  // get_hessian evaluates p itself first: that value is the record's.
  with_values_together(field, [&](const auto& f) {
    // Catching the first value saves a separate evaluation at p, but relies on get_hessian calling
    // g at p before any displaced point.
    bool first = true;
    auto g = [&](const Vec3& q) {
      const double v = f(q);
      if (first) {
        out.value = v;
        first = false;
      }
      return v;
    };
    lib::get_hessian(g, p, H);
  });
  lib::eigenval(H, vec, out.lambda);
  out.lapl = H[0][0] + H[1][1] + H[2][2];
  if (field.code == "LAP") {
    if (const auto rho = density_at(field, p)) out.density_text = fit_f(*rho, 10, 5);
  }
  return out;
}

// The frame coordinates come first and the position p after them.
std::string record_text(std::string_view tag, const Vec3& p, const Vec3& frame, int index,
                        const PointValues& v) {
  return std::string(tag) + vec_text(frame, 8, 4) + "  " + vec_text(p, 10, 4) + fmt_i(index, 9) +
         fmt_es(v.value, 14, 5) + fmt_es(v.lapl, 14, 5) + v.density_text + fmt_es(v.lambda[0], 12, 4) +
         fmt_es(v.lambda[1], 12, 4) + fmt_es(v.lambda[2], 12, 4) + "    " +
         fmt_es(ellipticity(v.lambda), 12, 4);
}

// One point record of the critical-point file.
void point_record(const BondPathContext& ctx, std::string_view tag, const Vec3& p, const Vec3& frame,
                  int index) {
  // Returning here also saves the Hessian evaluation that point_values would make.
  if (ctx.cpfile == nullptr) return;
  *ctx.cpfile << record_text(tag, p, frame, index, point_values(*ctx.field, p)) << '\n';
}

// The records of the points of one side of a path, in order.
void path_records(const BondPathContext& ctx, std::string_view tag, const std::vector<Vec3>& path, int sign) {
  if (ctx.cpfile == nullptr) return;
  for (std::size_t k = 0; k < path.size(); ++k) {
    // Numbers start at 2 because the side's starting point is already recorded as 1 or -1: the
    // third point of side 2 (k = 2) gets -4.
    const int index = sign * (static_cast<int>(k) + 2);
    *ctx.cpfile << record_text(tag, path[k], frame_position(path[k]), index,
                               point_values(*ctx.field, path[k]))
                << '\n';
  }
}

struct SideEnd {
  int E1 = 0, E2 = 0, X = 0;  // contributing atoms, 1-based (0 none)
  bool unresolved = false;
};

// Classifies one end of the path: at atom 1 of the pair (E1), at atom 2 (E2), or unresolved, with
// X naming another contributing atom found there. The pair is only read, so both sides are judged
// against the same two atoms.
SideEnd side_end(const BondPathContext& ctx, const Vec3& end, const PairData& pair, int side) {
  SideEnd out;
  const double dA = dist(end, pair.P1), dB = dist(end, pair.P2);
  check("distance from bond path extremity #" + std::to_string(side) + " to atoms:");
  check("  " + pair.name1 + "  " + pair.name2 + "  " + fit_f(dA, 8, 4) + fit_f(dB, 8, 4));
  const double near = static_cast<double>(0.1f);
  if (dA < near) {
    out.E1 = pair.i + 1;
  } else if (dB < near) {
    // The sides differ here. On side 2 an end that is at neither pair atom is unresolved at once;
    // on side 1 it must also be more than 0.5 from both, so an end 0.3 from the nearer atom
    // returns all zeros and is not marked unresolved.
    out.E2 = pair.j + 1;
  } else if (side == 2 || std::min(dA, dB) > 0.5) {
    out.unresolved = true;
    // The first image in list order within 0.1 is taken. When there is none, X stays 0 while
    // unresolved remains set.
    for (int k = 0; k < ctx.n; ++k) {
      const auto& image = (*ctx.list)[static_cast<std::size_t>(k)];
      const double dk = dist(end, image.xyz);
      if (dk < 0.1) {
        out.X = k + 1;
        check(molecule_atom(image).name + (side == 1 ? " path+" : " path-") +
              " extremity distance=" + fit_f(dk, 7, 4));
        break;
      }
    }
  }
  return out;
}

}  // namespace

namespace {

// The walk, six(Q, v) giving F at Q + 0.001 e_c in v[2c] and at Q - 0.001 e_c in v[2c + 1];
// arrived(Q, s, h) ends it next to an atom it is meant to reach.
template <class Six, class Arrived>
std::vector<Vec3> walk_uphill(const Six& six, std::string_view code, char type, int nmax, const Vec3& start,
                              const Arrived& arrived) {
  // Holds the points after each step; the start itself is not included, so callers add its
  // distance and record themselves.
  std::vector<Vec3> path;
  const double h = type == 'B' ? 0.06 : 0.03;
  // With h = 0.03 the stall limit is 0.001 for the Laplacian field and 0.0001 for the others.
  const double d_stop = code == "LAP" ? h / 30.0 : h / 300.0;
  Vec3 Q = start;
  for (int k = 1; k <= nmax; ++k) {
    double v[6];
    six(Q, v);
    Vec3 g{};
    // The factor 1000 over a spacing of 0.002 makes g twice the gradient. The step direction is
    // unaffected, but the limits on gn below are in this doubled scale.
    for (int c = 0; c < 3; ++c) g[c] = 1000.0 * (v[2 * c] - v[2 * c + 1]);
    // The value at Q + 0.001 e_z stands in for F(Q), which spares a seventh evaluation per step.
    const double f_z = v[4];
    const double gn = lib::norme(g);
    // Below 1e-4 the step shrinks with the gradient instead of being normalised by a vanishing
    // length: gn = 5e-5 gives a u of length 0.5.
    const Vec3 u = scaled(g, 1.0 / std::max(gn, 1e-4));
    // Shortens steps where the field is large: |F| = 99 gives s = 10, so a step of 0.03 becomes
    // 0.003.
    const double s = std::sqrt(std::abs(f_z) + 1.0);
    Q = add(Q, scaled(u, h / s));
    path.push_back(Q);
    // Tested after the push, so the last point is part of the path. gn and s belong to the point
    // before the step, while arrived sees the new Q.
    if (gn < 1e-5 || arrived(Q, s, h)) break;
    // Compares points two steps apart, because a walk that jumps back and forth across a maximum
    // returns near its last but one point while single steps stay long.
    if (k > 60 && dist(path[k - 1], path[k - 3]) < d_stop) break;
  }
  return path;
}

// A walk that ends within h/s of A or B, with its line in the check file.
template <class Six>
std::vector<Vec3> walk_to_pair(const Six& six, std::string_view code, char type, int nmax, const Vec3& A,
                               const Vec3& B, const Vec3& start) {
  // The same as a distance below h/s, so the capture radius equals a full step and shrinks with it
  // near a nucleus.
  auto path = walk_uphill(six, code, type, nmax, start, [&](const Vec3& Q, double s, double h) {
    return dist(Q, A) * s < h || dist(Q, B) * s < h;
  });
  filemodule::write_free(Stream::check,
                         "#bond path points= " + std::to_string(path.size()) + " /" + std::to_string(nmax));
  return path;
}

// The six points of a step, in the order the walk evaluates them.
std::array<Vec3, 6> step_points(const Vec3& Q) {
  // The order +x, -x, +y, -y, +z, -z must match the walk, which pairs v[2c] with v[2c + 1] and
  // takes v[4] as the field value.
  std::array<Vec3, 6> points;
  for (int c = 0; c < 3; ++c) {
    Vec3 e{};
    e[c] = 0.001;
    points[2 * c] = add(Q, e);
    points[2 * c + 1] = sub(Q, e);
  }
  return points;
}

}  // namespace

std::vector<Vec3> bond_path_find(const FieldFunction& F, std::string_view code, char type, int nmax,
                                 const Vec3& A, const Vec3& B, const Vec3& start) {
  auto six = [&](const Vec3& Q, double* v) {
    const auto points = step_points(Q);
    for (int n = 0; n < 6; ++n) v[n] = F(points[n]);
  };
  return walk_to_pair(six, code, type, nmax, A, B, start);
}

std::vector<Vec3> bond_path_find(const Field& field, char type, int nmax, const Vec3& A, const Vec3& B,
                                 const Vec3& start) {
  auto six = [&](const Vec3& Q, double* v) {
    const auto points = step_points(Q);
    evaluate_points(field, points.data(), 6, v);
  };
  return walk_to_pair(six, field.code, type, nmax, A, B, start);
}

std::vector<Vec3> climb(const Field& field, char type, int nmax, const Vec3& start) {
  auto six = [&](const Vec3& Q, double* v) {
    const auto points = step_points(Q);
    evaluate_points(field, points.data(), 6, v);
  };
  return walk_uphill(six, field.code, type, nmax, start, [](const Vec3&, double, double) { return false; });
}

// index is 0-based, unlike the atom numbers in SideEnd. Distances derived from the pair are not
// updated here; the caller must recompute them.
void set_pair_atom(PairData& pair, int slot, int index, const atom_contrib::contrib_list& list) {
  const auto& image = list[static_cast<std::size_t>(index)];
  const auto& atom = molecule_atom(image);
  if (slot == 1) {
    pair.i = index;
    pair.P1 = image.xyz;
    pair.name1 = atom.name;
    pair.res1 = atom.nres;
    pair.chem1 = atom.chem;
  } else {
    pair.j = index;
    pair.P2 = image.xyz;
    pair.name2 = atom.name;
    pair.res2 = atom.nres;
    pair.chem2 = atom.chem;
  }
}

// Walks both sides, then resolves the two ends together, relabels the pair if an end was
// unresolved, and finally applies the distance tests to the pair as it then stands. An untraced
// point skips all of this and keeps its pair and distances.
BondPathOutcome follow_bond_path(const BondPathContext& ctx, const CpResult& cp, int sign,
                                 const std::string& label, bool redundant, PairData& pair, double& D1,
                                 double& D2, double& D12) {
  BondPathOutcome out;
  const Field& field = *ctx.field;
  // A Laplacian point with sign 1 is traced in every pass, one with sign -1 in every pass but 3.
  const bool traced = static_cast<float>(cp.gradient_norm) < 0.01f && ctx.type != 'P' &&
                      ((ctx.pass != 3 && sign == -1) || (field.code == "LAP" && sign == 1));
  const BondPathContext& c = ctx;
  if (traced) {
    out.traced = true;
    // A redundant point is still walked and its ends resolved; only its records are dropped,
    // through a null file in this copy.
    BondPathContext write_ctx = ctx;
    if (redundant) write_ctx.cpfile = nullptr;
    const Vec3 u = cp.vectors[0];
    // A displacement of 0.04 along the eigenvector moves the start off the critical point, where
    // the gradient vanishes and the walk would stop.
    const Vec3 v = scaled(u, 0.04 / std::max(lib::norme(u), 0.001));
    const Vec3 dv = frame_vector(v);
    // Counts the offset from the critical point to the start of side 1; side 2 adds its own below,
    // so the total runs from end to end.
    double length = lib::norme(v);
    SideEnd ends[2];
    for (int side = 1; side <= 2; ++side) {
      const double sgn = side == 1 ? 1.0 : -1.0;
      const Vec3 S = add(cp.P, scaled(v, sgn));
      if (side == 2) length += lib::norme(v);
      point_record(write_ctx, side == 1 ? "eign+" : "eign-", S, add(cp.frame, scaled(dv, sgn)),
                   side == 1 ? 1 : -1);
      check("");
      check(side == 1 ? "Search Bond Path, Side #1" : "Search Bond Path, side #2");
      // With 300 steps of at most 0.06, one side covers no more than 18 for type 'B', and 9 for
      // the other types.
      const auto path = bond_path_find(field, ctx.type, 300, pair.P1, pair.P2, S);
      Vec3 previous = S;
      for (const Vec3& q : path) {
        length += dist(q, previous);
        previous = q;
      }
      path_records(write_ctx, side == 1 ? "path+" : "path-", path, side == 1 ? 1 : -1);
      if (write_ctx.cpfile != nullptr) write_ctx.cpfile->flush();
      // Written after side 2 only, when the length is complete. The names are still those of the
      // pair before relabelling.
      if (side == 2 && write_ctx.cpfile != nullptr)
        *write_ctx.cpfile << "! " << pair.name1 << "   " << pair.name2 << "   " << label
                          << "   Bond Path length    " << fit_f(length, 7, 4) << " (A)\n";
      ends[side - 1] = side_end(c, path.empty() ? S : path.back(), pair, side);
    }
    check_free("checked bond path extremity");
    out.length = length;
    // Side 1 has priority; a number stays 0 when neither side ended at that atom.
    int E1 = ends[0].E1 != 0 ? ends[0].E1 : ends[1].E1;
    int E2 = ends[0].E2 != 0 ? ends[0].E2 : ends[1].E2;
    const int X1 = ends[0].X, X2 = ends[1].X;
    const bool unresolved = ends[0].unresolved || ends[1].unresolved;
    if (unresolved) {
      // One side reached a pair atom and the other a different atom, which takes the empty slot:
      // E2 = 5 with X1 = 12 makes atom 12 the new atom 1 and leaves atom 5 as atom 2.
      if (E1 == 0 && E2 != 0 && X1 != 0 && X2 == 0) {
        E1 = X1;
      } else if (E1 == 0 && E2 != 0 && X1 == 0 && X2 != 0) {
        E1 = X2;
      } else if (E1 != 0 && E2 == 0 && X1 != 0 && X2 == 0) {
        E2 = X1;
      } else if (E1 != 0 && E2 == 0 && X1 == 0 && X2 != 0) {
        E2 = X2;
      } else if (E1 == 0 && E2 == 0 && X1 != 0 && X2 != 0) {
        const std::string o1 = (*c.list)[static_cast<std::size_t>(X1 - 1)].ortep;
        const std::string o2 = (*c.list)[static_cast<std::size_t>(X2 - 1)].ortep;
        check_free("symmetries: " + o1.substr(0, 16) + " " + o2.substr(0, 16));
        // Both ends are at other atoms, so the image whose code begins with 55501 becomes atom 1.
        // When neither has it, the order of the sides is kept, with a warning.
        if (o1.rfind("55501", 0) == 0) {
          E1 = X1;
          E2 = X2;
        } else if (o2.rfind("55501", 0) == 0) {
          E1 = X2;
          E2 = X1;
        } else {
          check("Warning CP bond path does not lead to reference molecule 55501");
          check(pair.name1 + " " + o1.substr(0, 16) + " " + pair.name2 + " " + o2.substr(0, 16) + " ");
          E1 = X1;
          E2 = X2;
        }
      } else {
        // Reached, for example, when an unresolved end has no atom near it. A number left at 0
        // keeps the pair's atom in that slot.
        check_free(std::to_string(E1) + " " + std::to_string(X1) + " " + std::to_string(E2) + " " +
                   std::to_string(X2) + " problem in determining atoms on bond path extremity");
      }
      if (E1 > 0) set_pair_atom(pair, 1, E1 - 1, *c.list);
      if (E2 > 0) set_pair_atom(pair, 2, E2 - 1, *c.list);
      // Built after the relabelling, so it shows the new names and residues.
      const std::string text = "! " + label +
                               "  bond path is actually between atoms: " + fmt_i(pair.res1, 5) + " " +
                               pair.name1 + " &" + fmt_i(pair.res2, 5) + " " + pair.name2;
      if (!redundant && ctx.cpfile != nullptr) *ctx.cpfile << text << '\n';
      check_free(text);
      // The tests below and the caller need distances to the relabelled atoms.
      D1 = dist(cp.P, pair.P1);
      D2 = dist(cp.P, pair.P2);
      D12 = dist(pair.P1, pair.P2);
      // This return comes before joined is set, so it stays false, but the pair and the distances
      // keep their new values.
      if (D12 > 6.0) {
        check_free(pair.name1 + " " + pair.name2 +
                   " atoms are very distant:  CP should be eliminated   6<d=" + fit_f(D12, 8, 3));
        out.eliminated = true;
        return out;
      }
    }
    out.joined = E1 > 0 && E2 > 0;
    check_free("end of bond path searching");
    filemodule::flush(Stream::check);
    if (ctx.type == 'L' && ctx.pass == 4) {
      // Rejects a strongly bent arrangement: atoms 3 apart allow D1 + D2 up to 5.
      if (D1 + D2 > 1.5 * D12 + 0.5) {
        check_free(pair.name1 + "  " + pair.name2 + "  CP eliminated: DCPI+DCPJ > DISTIJ*1.5 + 0.5");
        out.eliminated = true;
        return out;
      }
      const int z1 = species::zatomic(pair.chem1), z2 = species::zatomic(pair.chem2);
      // Atomic numbers outside 0..103 skip the covalent test, so the point is kept.
      if (z1 >= 0 && z2 >= 0 && z1 <= 103 && z2 <= 103) {
        // Radii of 0.7 and 0.7 give a limit of 1.8; a D1 + D2 of 1.6 is then taken as a bond and
        // the point eliminated. Here joined keeps the value set above.
        const float bond = static_cast<float>(species::covalent_radius(z1)) +
                           static_cast<float>(species::covalent_radius(z2)) + 0.4f;
        if (D1 + D2 < static_cast<double>(bond)) {
          check_free(pair.name1 + "  " + pair.name2 + "  CP eliminated: DCPI+DCPJ ~ bond_distance");
          out.eliminated = true;
          return out;
        }
      }
    }
  }
  // Also runs for untraced points. The whole padded name must match, so "O1   " does not count,
  // and either order gives the same text.
  if (ctx.hbond_alpha) {
    const std::string a = pair.name1, b = pair.name2;
    if ((a == "O    " && b == "N    ") || (a == "N    " && b == "O    ")) out.pair_text = "N--O";
  }
  return out;
}

}  // namespace topology
