// Geometry and energies of helix hydrogen bonds found at critical points.
#include "topology/helix.hpp"

#include <algorithm>
#include <cmath>

#include "lib/fortran_format.hpp"    // for the fixed-width fields
#include "model/atom_lookup.hpp"     // for findat
#include "model/params.hpp"          // for the atoms and the cell
#include "shell/shell_text.hpp"      // for trim_both
#include "shell/writers.hpp"         // for write_line
#include "topology/cp_geometry.hpp"  // for fit_f

namespace topology {
namespace {

using fortran::fmt_i;
using geometry::fit_f;
using lib::Vec3f;

Vec3f subf(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dotf(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float normf(const Vec3f& a) { return std::sqrt(dotf(a, a)); }
// A zero vector comes back unchanged instead of being divided by its zero length, so collinear
// atoms give a zero normal rather than NaN components.
Vec3f unitf(const Vec3f& a) {
  const float n = normf(a);
  return n > 0.0f ? Vec3f{a[0] / n, a[1] / n, a[2] / n} : a;
}

// Takes a 1-based atom number. The sums run in double precision and are narrowed to float only
// when stored; the geometry after that is single precision.
Vec3f cartesian(int atom) {
  const auto& mol = params::mol;
  const auto& x = mol.atom[static_cast<std::size_t>(atom - 1)].xyz;
  Vec3f out{};
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(mol.frac2orth[i][0] * x[0] + mol.frac2orth[i][1] * x[1] +
                                mol.frac2orth[i][2] * x[2]);
  return out;
}

// Names are compared in their stored five-character form, so "N" is searched as "N" plus four
// blanks. The caller reads a result of 0 as not found.
int find_atom(std::string_view name, int residue) {
  std::string padded(name);
  padded.resize(5, ' ');
  return model::findat(padded, residue);
}

}  // namespace

// Both vectors must have a non-zero length, since the product of the lengths is the divisor.
// Perpendicular vectors give acos(0) = 1.5708, hence 90 degrees.
float ang(const Vec3f& a, const Vec3f& b) {
  return static_cast<float>(std::acos(dotf(a, b) / std::sqrt(dotf(a, a) * dotf(b, b))) * 57.29577957855229);
}

// The product is completed in a local before the assignment, so c may be the same object as a or
// b.
void crosu(const Vec3f& a, const Vec3f& b, Vec3f& c) {
  const Vec3f r{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  c = r;
}

// The titles follow the order in which helix_criticalpoint appends its fields and must change with
// it. The last title belongs to the angle between the two planes; the values written after it have
// no title.
std::string helix_file_header() {
  return "N  res H0 res O res  dN-H   dH-O   dN-O           ang_NHO ang_HOC ang_NOC dHO-pl angOHpl angNHLP "
         "dH-LP "
         "dO-CP dH-CP  CP(1) CP(2) CP(3)  rho(CP)  LAPL   l1   l2   l3   Gcp             Epot(CP)  Ediss(HB) "
         "GcpFIT "
         "angn1n2";
}

std::string helix_criticalpoint(const HelixContact& c, std::ostream& out) {
  filemodule::write_line(filemodule::Stream::check, "start helix_criticalpoint: geometry  ");
  const auto& atoms = params::mol.atom;
  const std::string second = shell::text::trim_both(c.name2);
  // Atom i is taken as the oxygen and atom j as the hydrogen unless the second name is "O". Only
  // name2 decides this.
  int iO = c.atom_i, iD = c.atom_j;
  if (second == "O") std::swap(iO, iD);
  const int rO = atoms[static_cast<std::size_t>(iO - 1)].nres,
            rD = atoms[static_cast<std::size_t>(iD - 1)].nres;
  // The class is the hydrogen's residue number minus the oxygen's: O in residue 10 and H in
  // residue 14 give "alph", H in 13 "3/10", H in 15 "five". A negative offset stays "else".
  std::string kind = "else";
  if (rD == rO + 4) kind = "alph";
  if (rD == rO + 3) kind = "3/10";
  if (rD == rO + 5) kind = "five";
  // The donor's peptide plane needs C of the residue before it, and the acceptor's needs N of the
  // residue after it, so contacts at a chain end can lack one.
  const int iC = find_atom("C", rO), iCAO = find_atom("CA", rO), iND = find_atom("N", rD);
  const int iNnext = find_atom("N", rO + 1), iCAD = find_atom("CA", rD), iCprev = find_atom("C", rD - 1);
  // A contact whose backbone is incomplete has no geometry to report.
  if (iC == 0 || iCAO == 0 || iND == 0 || iNnext == 0 || iCAD == 0 || iCprev == 0) {
    filemodule::write_line(filemodule::Stream::check, "backbone atoms missing around residues " +
                                                          std::to_string(rO) + " " + std::to_string(rD) +
                                                          ": contact skipped");
    return "";
  }
  const Vec3f O = cartesian(iO), D = cartesian(iD), C = cartesian(iC), ND = cartesian(iND),
              CAO = cartesian(iCAO);
  const Vec3f Nnext = cartesian(iNnext), CAD = cartesian(iCAD), Cprev = cartesian(iCprev);
  const float dNH = normf(subf(D, ND)), dHO = normf(subf(D, O)), dNO = normf(subf(ND, O));
  const float aNHO = ang(subf(ND, D), subf(O, D));
  const float aHOC = ang(subf(C, O), subf(D, O));
  const float aNOC = ang(subf(ND, O), subf(C, O));
  // Unit normal of the acceptor plane through C, O and CA; the lone-pair positions and the
  // out-of-plane distance are both built on it.
  Vec3f n{};
  crosu(subf(O, C), subf(CAO, C), n);
  n = unitf(n);
  const Vec3f u = unitf(subf(O, C));
  Vec3f p{};
  crosu(u, n, p);
  // The two lone-pair sites lie in the acceptor plane on either side of the C-O axis, at
  // sqrt(0.3241² + 0.1146²) = 0.344 from O and about 70.5 degrees off the C-to-O direction. The
  // one nearer to H is kept.
  const Vec3f L1{O[0] + 0.3241f * p[0] + 0.1146f * u[0], O[1] + 0.3241f * p[1] + 0.1146f * u[1],
                 O[2] + 0.3241f * p[2] + 0.1146f * u[2]};
  const Vec3f L2{O[0] - 0.3241f * p[0] + 0.1146f * u[0], O[1] - 0.3241f * p[1] + 0.1146f * u[1],
                 O[2] - 0.3241f * p[2] + 0.1146f * u[2]};
  const float d1 = normf(subf(D, L1)), d2 = normf(subf(D, L2));
  const float dHLP = std::min(d1, d2);
  const Vec3f L = d1 < d2 ? L1 : L2;
  const float aNHLP = ang(subf(ND, D), subf(L, D));
  const float off = dotf(n, subf(D, O));
  const float dpl = std::abs(off);
  const Vec3f Q{D[0] + off * n[0], D[1] + off * n[1], D[2] + off * n[2]};
  const Vec3f QO = subf(Q, O), OC = subf(O, C);
  const float aOHpl =
      static_cast<float>(std::acos(dotf(QO, OC) / (normf(QO) * normf(OC))) * 57.2957763671875);
  Vec3f mD{}, mO{};
  crosu(subf(CAD, D), subf(Cprev, D), mD);
  crosu(subf(CAO, C), subf(Nnext, C), mO);
  float plane = ang(unitf(mD), unitf(mO));
  // A normal's sign depends on the order of its cross product, so the angle is folded into 90 to
  // 180: 30 becomes 150. The squared cosine is unaffected, but the maximum taken with the H...O=C
  // angle is not.
  if (plane < 90.0f) plane = 180.0f - plane;
  const float rho0 = 2.8f / dNO;
  // A 12-10 potential with its minimum at N...O = 2.8, where rho0 = 1 gives 8 * (5 - 6) = -8. The
  // squared cosines below weaken it as the bond bends.
  const float Er = 8.0f * (5.0f * std::pow(rho0, 12.0f) - 6.0f * std::pow(rho0, 10.0f));
  const float a = std::max(plane, aHOC);
  const float toRad = 3.14159265f / 180.0f;
  const float Ehb = Er * std::pow(std::cos(aNHO * toRad), 2.0f) * std::pow(std::cos(a * toRad), 2.0f);
  // Exponential estimate from the distance d alone: d = 1.9 gives about -27.1.
  const float Ed = -25300.0f * std::exp(-3.6f * static_cast<float>(c.d));
  // Either value at or below its limit is enough to reject. The class found from the residues is
  // then overwritten, but the line is still written to the file, marked "reje".
  if (static_cast<float>(c.rho) <= 0.013f || static_cast<float>(c.laplacian) <= 0.57f) {
    kind = "reje";
    filemodule::write_line(filemodule::Stream::console, "geometry of rejected H bond");
    filemodule::write_line(filemodule::Stream::console,
                           "H...O=" + fit_f(dHO, 8, 3) + ", angle N-H...O" + fit_f(aNHO, 8, 3) +
                               ",              angle N...O=C" + fit_f(aNOC, 8, 3));
  }
  auto atom_field = [&](int k) {
    const auto& atom = atoms[static_cast<std::size_t>(k - 1)];
    return atom.name.substr(0, 3) + fmt_i(atom.nres, 4) + " ";
  };
  std::string line = atom_field(iND) + atom_field(iD) + atom_field(iO);
  for (float v : {dNH, dHO, dNO}) line += fit_f(v, 6, 3);
  for (float v : {aNHO, aHOC, aNOC}) line += fit_f(v, 8, 3);
  line += fit_f(dpl, 6, 3);
  for (float v : {aOHpl, aNHLP}) line += fit_f(v, 8, 3);
  for (double v : {static_cast<double>(dHLP), c.D1, c.D2}) line += fit_f(v, 6, 3);
  for (double v : c.cp) line += fit_f(v, 9, 5);
  line += fit_f(c.rho, 7, 3);
  for (double v : {c.laplacian, c.lambda[0], c.lambda[1], c.lambda[2]}) line += fit_f(v, 6, 2);
  for (double v : {c.G, c.V, c.V / 2.0, static_cast<double>(Ed)}) line += fit_f(v, 7, 2);
  for (float v : {plane, Ehb, a}) line += fit_f(v, 8, 3);
  line += " " + kind + " " + c.pair_text;
  out << line << '\n';
  return kind;
}

}  // namespace topology
