// Local atomic axis frames from the axis codes and axis atoms of the atoms.
#include "loader/coordsys.hpp"

#include <cmath>

#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f
#include "lib/number_text.hpp"       // for char_int
#include "lib/text_routines.hpp"     // for lc2uc, uc2lc, trim
#include "lib/vectors.hpp"           // for mat_vec, metric_dot
#include "loader/atom_geometry.hpp"  // for dist_sym, angle_sym, position_of
#include "model/atom_lookup.hpp"     // for atom_place
#include "model/cellmodule.hpp"      // for metric tensors
#include "model/params.hpp"          // for the global molecule, dloc
#include "shell/errors.hpp"          // for errorw
#include "shell/writers.hpp"         // for write_line, write, flush
#include "symmetry/ortep_codes.hpp"  // for sym_xyz

namespace model {

using atome_module::fit;
using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Mat3;
using lib::Vec3;

namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string residue_text(int nres) {
  std::string text(15, ' ');
  lib::char_int(text, nres);
  return text;
}

// The 5-character name of an atom number (sign ignored), the dummy name above the atom count,
// blanks for 0.
std::string label_of(const molecule_module::molecule& mol, int number) {
  const int k = std::abs(number);
  if (k >= 1 && k <= mol.natom) return fit(mol.atom[static_cast<std::size_t>(k - 1)].name, 5);
  if (k > mol.natom && k <= mol.natom + mol.ndummy)
    return fit(mol.dummy[static_cast<std::size_t>(k - mol.natom - 1)].dum_name, 5);
  // Numbers beyond the last dummy also end here, so building a message about a bad axis atom
  // cannot index outside the lists.
  return std::string(5, ' ');
}
std::string label_of(int number) { return label_of(params::state.mol, number); }

// Both messages go through errorw, which must end the run for noreturn to hold. i is an atom
// number counted from 1 and must be valid, since it is used as an index at once.
[[noreturn]] void axis_atom_error(int i, int d, bool too_large) {
  const auto& a = params::state.mol.atom[static_cast<std::size_t>(i - 1)];
  const std::string text1 = "for atom " + a.name + residue_text(a.nres) + "   #";
  const std::string place = "; " + atom_place(i, "axis atom " + std::to_string(d), 1);
  if (too_large)
    shell::errorw(
        i, text1, "atom number is too large in local axes, direction #" + std::to_string(d),
        "notice, if residue number is different from atom, it needs to be specified, e.g.  C_5" + place);
  shell::errorw(
      i, text1, "Atom not found for local axes, direction #" + std::to_string(d),
      "Notice, if residue number is different from atom, it needs to be specified, e.g.  C_4" + place);
}

// Distance from atom i to the atom of its first or second axis (d = 1, 2); a shorter one than
// 1e-4 Angstrom is warned of on the console and taken as 1e-4.
double axis_distance(int i, int d, int axis_atom, const std::string& sym) {
  double dist = dist_sym(i, axis_atom, sym);
  if (dist < 1.0e-4) {
    const auto& a = params::state.mol.atom[static_cast<std::size_t>(i - 1)];
    filemodule::write_line(Stream::console, std::string(" WARNING !! short ") + (d == 1 ? "1st" : "2nd") +
                                                " axis on atom #" + fmt_i(i, 5) + "      " + a.name + "-" +
                                                label_of(axis_atom) + "  distance(Atom,AtomAx" +
                                                std::to_string(d) + ")=" + fmt_f(dist, 7, 3));
    // Only the distance printed in the table is raised to this floor. The frame itself is built
    // from the vectors of xtrvct_qx, so a coinciding axis atom still shows up there as a zero
    // vector.
    dist = 1.0e-4;
  }
  return dist;
}

// u x_c v: the Cartesian cross product in fractional components. G* (u x v) is that product divided
// by the cell volume; multiplied back, two unit vectors give a vector of length sin(angle) in any
// cell, so that the frame's test of aligned axis atoms is one of angles, not of the cell's size
// (in a cell of 300 A edges the divided product of two bonds falls below the floor of the
// normalisation).
Vec3 cross_c(const Mat3& gs, double volume, const Vec3& u, const Vec3& v) {
  Vec3 w{};
  lib::crosuv(u, v, w);
  // crosuv leaves components along the reciprocal axes; the reciprocal tensor turns them into
  // fractional components along the cell axes, so the result can be added to or crossed with other
  // fractional vectors.
  w = lib::mat_vec(gs, w);
  for (double& x : w) x *= volume;
  return w;
}

// The vector is taken by value and returned, so the caller's copy is untouched. A zero vector
// stays zero instead of becoming a NaN, and the check near the end of coordsys depends on that.
Vec3 normalised(const Mat3& g, Vec3 v) {
  vector_normalization::normegvec(g, v);
  return v;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

std::string trimmed(std::string_view s) { return std::string(lib::trim(s)); }

}  // namespace

int decodax(std::string_view text) {
  if (text.empty()) return 0;
  switch (text[0]) {
    case 'x':
    case 'X':
    case '1':
      return 1;
    case 'y':
    case 'Y':
    case '2':
      return 2;
    case 'z':
    case 'Z':
    case '3':
      return 3;
    default:
      return 0;
  }
}

// The vector is the axis atom's position, moved by the code if there is one, minus the position of
// atom i. It is not normalised here. The sign of k reverses the finished difference, not the
// position: with the atom at 0.1 and the axis atom at 0.3, k gives 0.2 and -k gives -0.2.
void xtrvct_qx(int i, int d, int k, std::string_view code, Vec3& v) {
  const auto& mol = params::state.mol;
  const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
  const Vec3 origin = a.xyz;
  const double sign = k < 0 ? -1.0 : 1.0;
  const int kk = std::abs(k);
  // Both limits are checked before position_of is called, because that routine answers an invalid
  // number with the origin, which would pass for a real axis atom.
  if (kk == 0) axis_atom_error(i, d, false);
  if (kk > mol.natom + mol.ndummy) axis_atom_error(i, d, true);
  const Vec3 p = position_of(kk);
  // Dummies carry no residue number in this listing, so five blanks keep the columns aligned.
  const std::string residue =
      kk <= mol.natom ? fmt_i(mol.atom[static_cast<std::size_t>(kk - 1)].nres, 5) : std::string(5, ' ');
  if (is_blank(code)) {
    v = sub(p, origin);
  } else {
    Vec3 moved{};
    symmetry::sym_xyz(p, code, moved);
    v = sub(moved, origin);
  }
  for (double& x : v) x *= sign;
  const std::string part = "direction " + std::to_string(d) + "    " + label_of(kk) + residue;
  if (d == 1) {
    filemodule::write(Stream::check, std::string("#") + fmt_i(i, 6) + "   atom " + a.name + fmt_i(a.nres, 5) +
                                         "     " + part);
  } else if (d == 2) {
    filemodule::write_line(Stream::check, "     " + part);
  } else {
    filemodule::write_line(Stream::check, "     " + part);
  }
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
}

// Works on the global molecule, one atom at a time: missing axis atoms are filled in, the code is
// decoded, unit vectors toward the axis atoms are formed, and these are combined into e1, e2 and
// e3, which are normalised, checked and stored. The cell and the positions must be set beforehand,
// as the metric tensors and the volume are computed once, before the loop.
void coordsys() {
  auto& mol = params::state.mol;
  auto& dloc = params::state.dloc;
  const int n = mol.natom;
  const int m = mol.ndummy;
  filemodule::write_line(Stream::check, "Starting Subroutine COORDSYS" + fmt_i(n, 8));
  const Mat3 gs = cellmodule::get_recip_tensor(mol.cell, mol.angles);
  const Mat3 g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  const double volume = cellmodule::get_cell_volume(mol.cell, mol.angles);
  // Every frame starts as nine zeros, so nothing survives from an earlier call, and an atom
  // skipped in the loop keeps a zero frame.
  dloc.assign(static_cast<std::size_t>(n), std::array<double, 9>{});
  filemodule::write_line(Stream::check, " COORDINATES AXES SYSTEM of ATOMS");
  filemodule::write_line(Stream::check, std::string("ATOM   RES NRES     NA  AXIS ") + "Nax1 Nax2 Nax3 " +
                                            " Ax1   Ax1Sym   Ax2   Ax2Sym   Ax3   Ax3Sym" +
                                            "   Dx      Dy      Dz" + "      Ang(xy)  Ang(xz)  Ang(yz)");

  for (int i = 1; i <= n; ++i) {
    // This is a reference into the global molecule: the axis atoms filled in below remain there
    // after the call and are seen by later readers.
    auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    const std::string head = fit(a.name, 5) + "  " + fit(a.resname, 3) + fmt_i(a.nres, 5) + fmt_i(a.nat, 7);
    // A monopole atom alone in the model, with no axis atom given: no other point can define its
    // axes, and its spherical populations need none. Its frame stays zero, as for a monopole atom
    // whose axis atoms coincide with it.
    if (a.level < 2 && n + m == 1 && (a.nax == 0 || a.nax == i) && (a.nay == 0 || a.nay == i)) {
      filemodule::write_line(Stream::check,
                             head + "   monopole atom alone in the model: no local axes needed");
      continue;
    }
    // The default axis atoms are the next two in the list, wrapped round at its end. With n = 5,
    // atom 4 gets 5 and 1, and atom 5 gets 1 and 2.
    int s1 = i + 1, s2 = i + 2;
    if (s1 > n) s1 -= n;
    if (s2 > n) s2 -= n;
    // Levels below 2 may have both axis atoms filled in, level 2 only the second. Higher levels
    // get no defaults and are stopped further down if one is missing.
    if (a.level < 2) {
      if (a.nax == 0 || a.nax == i) a.nax = s1;
      if (a.nay == 0 || a.nay == i) a.nay = s2;
      if (a.nay == a.nax) a.nay = s2;
      // The second and first axis atoms must differ. For atom 1 of 5 with nax = 3 and no nay, s2 =
      // 3 collides with nax, so nay ends as s1 = 2.
      if (a.nay == a.nax) a.nay = s1;
    } else if (a.level == 2) {
      if (a.nay == 0 || a.nay == i) a.nay = s1;
      if (a.nay == a.nax) a.nay = s1;
      // The candidates are tried in the reverse order here: for atom 1 of 5 with nax = 2, s1 = 2
      // collides and nay becomes s2 = 3.
      if (a.nay == a.nax) a.nay = s2;
    }
    // The code is brought to three characters, a prefix and two axis letters, so the substr calls
    // below stay in range even for a shorter text.
    const std::string code = fit(a.axis, 3);
    const int l1 = decodax(code.substr(1, 1));
    const int l2 = decodax(code.substr(2, 1));
    // The axis numbers 1, 2 and 3 add up to 6, so the remaining one follows from the other two: XZ
    // gives 6 - 1 - 3 = 2, the Y axis. The value has a meaning only when both letters are known,
    // which the branches using it have tested.
    const int l3 = 6 - l1 - l2;
    std::string upper = code;
    lib::lc2uc(upper);
    std::string prefix = code.substr(0, 1);
    lib::uc2lc(prefix);
    // Both prefixes give this notice, but only n also selects the bisector construction below; a
    // code with "-" is built just like the one without it.
    if (prefix == "-" || prefix == "n") {
      filemodule::write_line(Stream::check, code + ": Notice for right handed axes system like " +
                                                "vectors are the same as forthe left handed system");
      filemodule::write_line(Stream::check, " but the concerned multipoles have their sign changed");
    }
    // The test comes before the distance is computed, since dist_sym would only warn about atom 0
    // and return 0.
    if (a.nax == 0 && a.level >= 2)
      shell::errorw(
          i, "For atom " + a.name + " " + residue_text(a.nres) + "   #",
          "Atom not found for local axes, direction #1",
          "Notice, if residue number is different from atom, it needs to be specified, e.g.:  C3_2; " +
              atom_place(i, "axis atom 1", 1));
    if (a.nay == 0 && a.level >= 3)
      shell::errorw(
          i, "for atom " + a.name + " " + residue_text(a.nres) + "   #",
          "Atom not found for local axes, Direction #2",
          "Notice, if residue number is different from atom, it needs to be specified, e.g.:  C1_3; " +
              atom_place(i, "axis atom 2", 1));

    // The sign only reverses the direction, so the magnitude is compared with the last number in
    // use, atoms and dummies together. The check has to precede axis_distance, where a number that
    // is too large would be placed at the origin.
    if (std::abs(a.nax) > n + m) axis_atom_error(i, 1, true);
    const double d1 = axis_distance(i, 1, a.nax, a.symx);
    if (std::abs(a.nay) > n + m) axis_atom_error(i, 2, true);
    const double d2 = axis_distance(i, 2, a.nay, a.symy);
    Vec3 u1{}, u2{}, u3{};
    xtrvct_qx(i, 1, a.nax, a.symx, u1);
    xtrvct_qx(i, 2, a.nay, a.symy, u2);
    // Unit lengths are needed before the vectors are combined: only then does u1 + u2 bisect the
    // angle, whatever the two bond lengths are.
    u1 = normalised(g, u1);
    u2 = normalised(g, u2);

    const std::string upper_code = trimmed(upper);
    const bool three = upper_code == "3ZB" || upper_code == "3ZX" || upper_code == "3BZ";
    double d3 = 0.0;
    if (three) {
      // This warning does not stop the work by itself; the run ends a few lines later, when
      // xtrvct_qx is called with axis atom 0.
      if (a.naz == 0)
        filemodule::write_free(Stream::report, "WARNING  3rd atom for local axes for atom " + a.name + " " +
                                                   std::to_string(a.nres) + " does not exist");
      if (std::abs(a.naz) > n + m) axis_atom_error(i, 3, true);
      d3 = dist_sym(i, a.naz, a.symz);
      if (d3 < static_cast<double>(1.0e-4f))
        filemodule::write_free(Stream::report,
                               "WARNING  short 3rd axis on atom " + a.name + " " + std::to_string(a.nres));
      xtrvct_qx(i, 3, a.naz, a.symz, u3);
      u3 = normalised(g, u3);
    }

    // The frame vectors e1, e2, e3 and the axes (1 X, 2 Y, 3 Z) they become.
    Vec3 e1{}, e2{}, e3{};
    // These defaults suit the 3ZX and 3BZ branches, which leave them alone and build e1, e2, e3
    // directly as X, Y, Z. The other branches set their own.
    int ax1 = 1, ax2 = 2, ax3 = 3;
    const std::string letters = upper.substr(1, 2);
    // These pairs follow the cyclic order X, Y, Z, so first x second already points along the
    // remaining axis. For the reversed pairs it points against it.
    const bool even = letters == "XY" || letters == "YZ" || letters == "ZX";
    const bool odd = letters == "YX" || letters == "ZY" || letters == "XZ";
    if (upper_code == "3ZB") {
      e1 = u1;
      // 3ZB puts Z along the first axis atom. Y is the normal to u1 and the sum of the other two
      // directions, and X = Y x Z is then the part of u2 + u3 perpendicular to Z.
      const Vec3 t = normalised(g, cross_c(gs, volume, u1, add(u2, u3)));
      e2 = cross_c(gs, volume, t, u1);
      e3 = t;
      ax1 = 3, ax2 = 1, ax3 = 2;
    } else if (upper_code == "3ZX") {
      // 3ZX puts Z along the sum of the three unit vectors, and X in the plane of Z and u1, on the
      // side of u1. Three directions in one plane at 120 degrees sum to zero and so give no Z
      // axis.
      const Vec3 s = normalised(g, add(add(u1, u2), u3));
      e2 = normalised(g, cross_c(gs, volume, s, u1));
      e1 = cross_c(gs, volume, e2, s);
      e3 = s;
    } else if (upper_code == "3BZ") {
      // 3BZ takes the plane through the tips of the three unit vectors. Its normal, used as Z,
      // makes the same angle with all three, and X runs from the tip of u1 to that of u2.
      const Vec3 p = sub(u2, u1);
      const Vec3 q = sub(u3, u1);
      e3 = normalised(g, cross_c(gs, volume, p, q));
      e2 = cross_c(gs, volume, e3, p);
      e1 = p;
    } else if ((prefix == "b" || prefix == "n") && (even || odd)) {
      // The sum and the difference of two unit vectors are perpendicular, as (u1 + u2).(u2 - u1) =
      // 1 - 1 = 0. The first named axis therefore bisects the two directions and the second lies
      // in their plane.
      e1 = add(u1, u2);
      e2 = sub(u2, u1);
      e3 = cross_c(gs, volume, e1, e2);
      ax1 = l1, ax2 = l2, ax3 = l3;
    } else if (even) {
      // The first named axis lies exactly along u1. The second is the part of u2 perpendicular to
      // u1, because (u1 x u2) x u1 keeps just that part, so the second axis atom fixes the plane
      // but usually not the axis itself.
      e1 = u1;
      e3 = normalised(g, cross_c(gs, volume, u1, u2));
      e2 = cross_c(gs, volume, e3, u1);
      ax1 = l1, ax2 = l2, ax3 = l3;
    } else if (odd) {
      e1 = u1;
      const Vec3 t = normalised(g, cross_c(gs, volume, u1, u2));
      e2 = cross_c(gs, volume, t, u1);
      // For a reversed pair the normal changes sign to keep the frame right-handed: with XZ, X is
      // u1 and Z lies toward u2, and Y has to be Z x X, the opposite of u1 x u2.
      e3 = {-t[0], -t[1], -t[2]};
      ax1 = l1, ax2 = l2, ax3 = l3;
    } else {
      // Without a known code there is no frame, and the axis indices would fall outside the atom's
      // nine values.
      shell::errorw(i, "for atom " + a.name + " " + residue_text(a.nres) + "   #",
                    "unknown local axes code: \"" + code + "\"",
                    "expecting XY, YZ, ZX, YX, ZY or XZ (optionally after b, n or -), 3ZX, 3BZ or 3ZB; " +
                        atom_place(i, "axis code", 1));
    }
    // Several branches leave sums, differences or cross products of other lengths, so all three
    // are brought to unit length here before the check and the storage.
    e1 = normalised(g, e1);
    e2 = normalised(g, e2);
    e3 = normalised(g, e3);
    // Atoms with multipoles need a true frame: axis atoms on the atom itself, or on one line with
    // it, leave zero vectors that would silently drop or distort the populations.
    if (a.level >= 2) {
      for (const Vec3* e : {&e1, &e2, &e3}) {
        // A proper vector has squared length 1 within rounding. For aligned axis atoms the cross
        // product is only rounding noise: a squared length near 1e-32 over the floor 1e-15 gives
        // about 1e-17, far from 1, and the run ends.
        if (std::abs(lib::metric_dot(g, *e, *e) - 1.0) > 1.0e-6)
          shell::errorw(i, "for atom " + a.name + " " + residue_text(a.nres) + "   #",
                        "local axes cannot be built: axis atoms on the atom or aligned with it",
                        "check the axis atoms of " + trimmed(a.name) + ": " + label_of(a.nax) + " " +
                            label_of(a.nay) + (three ? std::string(" ") + label_of(a.naz) : std::string()) +
                            "; " + atom_place(i, "axis atoms", 1));
      }
    }
    auto& frame = dloc[static_cast<std::size_t>(i - 1)];
    const Vec3* es[3] = {&e1, &e2, &e3};
    // Each vector goes to the block of the axis it stands for, so readers find X, Y, Z in order
    // whatever the code was. For 3ZB, e1 is Z and fills places 6 to 8, e2 is X and fills 0 to 2,
    // and e3 is Y and fills 3 to 5.
    const int axes[3] = {ax1, ax2, ax3};
    for (int f = 0; f < 3; ++f)
      for (int k = 0; k < 3; ++k) frame[static_cast<std::size_t>(3 * (axes[f] - 1) + k)] = (*es[f])[k];

    // The table row.
    if (a.level >= 3) {
      const double a12 = angle_sym(a.nax, i, a.nay, a.symy);
      std::string row = head + "   " + code + fmt_i(a.nax, 5) + fmt_i(a.nay, 5) + fmt_i(a.naz, 5) + "  " +
                        label_of(a.nax) + " " + fit(a.symx, 7) + "  " + label_of(a.nay) + " " +
                        fit(a.symy, 7) + "  ";
      // The third axis atom is optional for the two-letter codes. Without one, its label and
      // distance are left blank and only the first angle is printed.
      if (a.naz != 0) {
        const double a13 = angle_sym(a.nax, i, a.naz, a.symz);
        const double a23 = angle_sym(a.nay, i, a.naz, a.symz);
        row += label_of(a.naz) + " " + fit(a.symz, 7) + fmt_f(d1, 8, 4) + fmt_f(d2, 8, 4) + fmt_f(d3, 8, 4) +
               fmt_f(a12, 9, 1) + fmt_f(a13, 9, 1) + fmt_f(a23, 9, 1);
      } else {
        row += std::string(5, ' ') + " " + fit(a.symz, 7) + fmt_f(d1, 8, 4) + fmt_f(d2, 8, 4) +
               std::string(8, ' ') + fmt_f(a12, 9, 1);
      }
      filemodule::write_line(Stream::check, row);
    } else if (a.level == 2) {
      // Only the first axis atom is listed at this level, although the second also shaped the
      // frame and may have been filled in above.
      filemodule::write_line(Stream::check, head + "   " + code + fmt_i(a.nax, 5) + std::string(12, ' ') +
                                                label_of(a.nax) + " " + fit(a.symx, 7) +
                                                std::string(30, ' ') + fmt_f(d1, 8, 4));
    } else {
      filemodule::write_line(Stream::check, head);
    }
  }

  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check,
                         std::string("LOCAL AXES  : ORTHOGONAL VECTORS ") + " in (a,b*,axc*) basis");
  filemodule::write_free(Stream::check, std::string("       V1a    V1b    V1c") + "     V2a    V2b    V2c" +
                                            "     V3a    V3b    V3c");
  const int listed = std::min(n, 30);
  // Formats the nine stored values of atom i as X, Y and Z groups, each three fields of width 7
  // and a blank, for both listings below.
  auto groups = [&](int i) {
    std::string s;
    const auto& frame = dloc[static_cast<std::size_t>(i - 1)];
    for (int ax = 0; ax < 3; ++ax) {
      for (int k = 0; k < 3; ++k) s += fmt_f(frame[static_cast<std::size_t>(3 * ax + k)], 7, 3);
      s += " ";
    }
    return s;
  };
  for (int i = 1; i <= listed; ++i) {
    const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    filemodule::write_line(Stream::check, fmt_i(i, 5) + " " + groups(i) + fit(a.axis, 3) + " " + a.name);
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "Local axes system (max 30 atoms) printed:");
  filemodule::write_line(Stream::check, std::string(16, ' ') + "vecX" + std::string(16, ' ') + "vecY" +
                                            std::string(16, ' ') + "vecZ");
  for (int i = 1; i <= listed; ++i)
    filemodule::write_line(Stream::check, fmt_i(i, 5) + " " + groups(i) + "   " +
                                              mol.atom[static_cast<std::size_t>(i - 1)].name);
  filemodule::write_line(Stream::check, "Done Subroutine COORDSYS");
  filemodule::flush(Stream::check);
}

// Reads the molecule it is given rather than the global one, so it can list a working copy. The
// numbers show the defaults only if coordsys has already filled them in there.
void write_axes_info(const molecule_module::molecule& mol, Stream stream) {
  filemodule::write_line(
      stream, std::string("ATOM  NRES  RES    AXE  NAT   NAX   NAY   NAZ   ATOMX   ATOMY") + "   ATOMZ");
  // Binds the labels to the passed molecule; the one-argument label_of would look the numbers up
  // in the global one.
  auto label = [&](int number) { return label_of(mol, number); };
  for (const auto& a : mol.atom) {
    std::string row = fit(a.name, 5) + fmt_i(a.nres, 5) + "  " + fit(a.resname, 3) + "    " + fit(a.axis, 3);
    // The magnitudes are printed, so a reversed axis atom looks the same here as a direct one.
    for (int v : {a.nat, std::abs(a.nax), std::abs(a.nay), std::abs(a.naz)}) row += fmt_i(v, 5) + " ";
    row +=
        "  " + label(a.nax) + "   " + label(a.nay) + "   " + (a.naz == 0 ? std::string("--") : label(a.naz));
    filemodule::write_line(stream, row);
  }
}

}  // namespace model
