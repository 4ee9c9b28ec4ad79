// The helix axis of selected C-alpha atoms, and the angle between a helix axis and a dipole.
#include "selection/helix_axis.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"     // for fmt_f, fmt_i, free_real
#include "lib/text_routines.hpp"      // for trim
#include "loader/neut.hpp"            // for neut
#include "model/atom_lookup.hpp"      // for findat
#include "model/params.hpp"           // for the molecule and its selection
#include "selection/dialogue_io.hpp"  // for the run mode
#include "selection/moments.hpp"      // for write_dipo
#include "selection/selection.hpp"    // for the selection dialogue
#include "shell/dialogue.hpp"         // for askanswer_char
#include "shell/errors.hpp"           // for errorw
#include "shell/filemodule.hpp"       // for the staged output files
#include "shell/open_refusal.hpp"     // for refused_because
#include "shell/writers.hpp"          // for console, write_free, write_line

namespace selection {

using filemodule::Stream;
using fortran::fmt_f;
using lib::Vec3;

namespace {

using filemodule::console;
// Finds the axis of a helix from its C-alpha positions and compares it with a dipole moment.
// write_helixaxis gathers the selected positions in Cartesian coordinates, passes the first four
// and the last four to axis_segment, and hands back the outer ends of the two segments.
// axis_segment relies on bissec for unit vectors, since its radius formula holds only for those.
// write_diax asks for one selection, gets the axis, asks for a second one and takes its dipole
// from write_dipo. Both selections use the same molecule flags, so the axis must be finished
// before the second question.
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  Vec3 w{};
  lib::crosuv(a, b, w);
  return w;
}
// With the empty default separator, three values of width 8 fill the coordinate columns 31 to 54
// of a PDB record; the comma form serves the lines meant for a script.
std::string fields(const Vec3& v, int w, int d, std::string_view sep = "") {
  std::string s;
  for (int k = 0; k < 3; ++k) s += (k > 0 ? std::string(sep) : std::string()) + fmt_f(v[k], w, d);
  return s;
}
std::string free3(const Vec3& v) {
  return fortran::free_real(v[0]) + " " + fortran::free_real(v[1]) + " " + fortran::free_real(v[2]);
}

// The file name in the working directory.
std::string in_workdir(const char* name) { return std::string(lib::trim(filemodule::state.workdir)) + name; }

}  // namespace

// Divides the dot product by the product of the lengths. Rounding can push the quotient just past
// 1 for parallel vectors, where acos would give NaN, hence the clamp. Neither vector may be zero,
// as the quotient is then 0/0. For (1,0,0) and (1,1,0) the cosine is 0.7071 and the result 45.
double ang(const Vec3& p, const Vec3& q) {
  const double c = dot(p, q) / std::sqrt(dot(p, p) * dot(q, q));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::acos(-1.0);
}

// Builds the bisector from two perpendicular directions in the plane of the points: u, from p2 to
// p1, and w, which is v without its part along u. Turning u by half the angle towards w takes
// cos(phi) of the one and sin(phi) of the other, each divided by its length. With p1 (1,0,0), p2
// (0,0,0) and p3 (0,1,0), phi is 45 degrees and the result (0.707, 0.707, 0).
Vec3 bissec(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  const Vec3 u = sub(p1, p2), v = sub(p3, p2);
  const Vec3 n = cross(u, v);
  if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0)
    filemodule::write_free(Stream::console, "ERROR: The input vectors are colinear.");
  const Vec3 w = cross(n, u);
  const double phi = 0.5 * ang(u, v) * std::acos(-1.0) / 180.0;
  const double nu = lib::norme(u), nw = lib::norme(w);
  // For colinear points w is zero; its term is then left out instead of being divided by a zero
  // length.
  return add(scaled(u, std::cos(phi) / nu), nw > 0.0 ? scaled(w, std::sin(phi) / nw) : Vec3{});
}

// In a regular helix each bisector runs from its C-alpha straight to the axis and at right angles
// to it, so the cross product of two bisectors gives the axis direction. The projection p of p3 -
// p2 on that direction is the rise from one atom to the next.
AxisSegment axis_segment(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
  const Vec3 b1 = bissec(p1, p2, p3), b2 = bissec(p2, p3, p4);
  const Vec3 h = cross(b1, b2);
  const Vec3 hu = scaled(h, 1.0 / lib::norme(h));
  const Vec3 delta = sub(p3, p2);
  const double p = dot(delta, hu);
  AxisSegment s;
  // Follows from p2 + r b1 and p3 + r b2 both lying on the axis, a distance p apart. Example:
  // (2,0,0), (0,2,1), (-2,0,2), (0,-2,3) give b1 = (0,-1,0), b2 = (1,0,0) and p = 1; delta is
  // (-2,-2,1), so the radius is (1 - 9) / (2 * -2) = 2, with start (0,0,1) and end (0,0,2).
  s.radius = (p * p - dot(delta, delta)) / (2.0 * dot(delta, b2));
  s.start = add(p2, scaled(b1, s.radius));
  s.end = add(p3, scaled(b2, s.radius));
  return s;
}

void write_helixaxis(Vec3& first_point, Vec3& second_point) {
  const auto& mol = params::mol;
  const std::string dashes(34, '-');
  for (const std::string& s : {std::string(), dashes}) filemodule::write_line(Stream::check, s);
  filemodule::write_free(Stream::check, "   start  subroutine helixaxis  ");
  filemodule::write_line(Stream::check, dashes);
  filemodule::write_line(Stream::check, "");
  filemodule::write_free(Stream::report, "Subroutine helixaxis");
  filemodule::write_free(Stream::console, " Subroutine calculates axis of a helix ");
  filemodule::write_free(Stream::console, " Calculations are based on: ");
  filemodule::write_free(Stream::console, " the local bisector method for helix axes of proteins (1989) ");
  filemodule::write_free(Stream::console, " method number 2 ");

  // Positions are kept in atom order, so the first and last four are neighbours along the chain
  // only when the atoms are listed that way.
  std::vector<Vec3> calpha;
  int groups = 0;
  // Atom numbers of the group averaged last. A 0 stands for a conformation that was not found and
  // cannot match i, which starts at 1.
  std::array<int, 4> members{};
  for (int i = 1; i <= mol.natom; ++i) {
    const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] != 1) continue;
    // The whole group was averaged when its first selected member came up; without this test its
    // other members would add the same residue again.
    if (std::find(members.begin(), members.end(), i) != members.end()) continue;
    const std::string name(lib::trim(a.name));
    if (name == "CAa" || name == "CAb" || name == "CAc" || name == "CAd") {
      static const char* const alt[4] = {"CAa", "CAb", "CAc", "CAd"};
      filemodule::write_free(Stream::check, "The following atoms have double conformations ");
      filemodule::write_free(Stream::check, "Their coordinates are averaged ");
      // The alternative positions averaged with their weights.
      Vec3 sum{};
      double weights = 0.0;
      for (int k = 0; k < 4; ++k) {
        // Partners are looked up by name and residue number, not by their flags, so a conformation
        // enters the mean even when it is not selected itself.
        members[static_cast<std::size_t>(k)] = std::max(model::findat(alt[k], a.nres), 0);
        const int m = members[static_cast<std::size_t>(k)];
        if (m == 0) continue;
        const auto& am = mol.atom[static_cast<std::size_t>(m - 1)];
        // With amu 1, occupancies 0.6 and 0.4 at x = 0.10 and 0.20 give 0.06 + 0.08 = 0.14 after
        // division by the weight sum 1.0. An amu of 0 counts as 1.
        const double w = am.occ / (am.amu != 0.0 ? am.amu : 1.0);
        sum = add(sum, scaled(am.xyz, w));
        weights += w;
        filemodule::write_free(Stream::check, std::string(alt[k]) + ": atom number " + fortran::fmt_i(m, 4) +
                                                  " residue " + fortran::fmt_i(a.nres, 4));
      }
      filemodule::write_free(Stream::check, std::string(37, '-'));
      // A group whose weights sum to 0 has no mean position: it adds no C-alpha and is not
      // counted.
      if (weights == 0.0) continue;
      calpha.push_back(molecule_module::frac_to_orth(mol, scaled(sum, 1.0 / weights)));
      ++groups;
    } else if (name == "CA") {
      calpha.push_back(molecule_module::frac_to_orth(mol, a.xyz));
    }
  }
  filemodule::write_free(Stream::report, "Calculation done from residue   " +
                                             std::to_string(mol.natom > 0 ? mol.atom.front().nres : 0) +
                                             "  to  " +
                                             std::to_string(mol.natom > 0 ? mol.atom.back().nres : 0));
  const int n = static_cast<int>(calpha.size());
  // The segments below read the positions 0 to 3 and n - 4 to n - 1, which exist only from four
  // on.
  if (n < 4)
    shell::errorw(0, "", " Less than 4 Calpha coordinates in fragment",
                  " Choose a fragment with at least 4 Calpha coordinates!");
  filemodule::write_line(Stream::report,
                         "Calpha coordinates in output file" + fortran::fmt_i(n, 3) + fortran::fmt_i(n, 3));
  filemodule::write_line(Stream::report,
                         "Number of averaged double conformations" + fortran::fmt_i(groups, 3));
  console("");
  console(" Calpha coordinates in output file " + fortran::fmt_i(n, 5));
  console(" Number of averaged double conformations " + fortran::fmt_i(groups, 5));

  const AxisSegment s1 = axis_segment(calpha[0], calpha[1], calpha[2], calpha[3]);
  // With exactly four positions n - 4 is 0: both segments are then the same and the angle between
  // them says nothing about a bend.
  const AxisSegment s2 =
      axis_segment(calpha[static_cast<std::size_t>(n - 4)], calpha[static_cast<std::size_t>(n - 3)],
                   calpha[static_cast<std::size_t>(n - 2)], calpha[static_cast<std::size_t>(n - 1)]);
  // axis_segment puts its ends beside its two middle points, so the axis runs from the level of
  // the second C-alpha to that of the last but one.
  first_point = s1.start;
  second_point = s2.end;
  const double angle = ang(sub(s1.end, s1.start), sub(s2.end, s2.start));
  console(" Radius based on first 4 calpha carbons: " + fmt_f(s1.radius, 8, 3));
  filemodule::write_free(Stream::report,
                         "Radius based on first 4 calpha carbons:  " + fortran::free_real(s1.radius));
  filemodule::write_free(Stream::report, "startint point of first segment  " + free3(s1.start));
  filemodule::write_free(Stream::report, "end point of first segment  " + free3(s1.end));
  console(" Radius based on last 4 calpha carbons: " + fmt_f(s2.radius, 8, 3));
  console(" angle between the two segments " + fmt_f(angle, 8, 3));
  filemodule::write_free(Stream::report,
                         "Radius based on last 4 calpha carbons:  " + fortran::free_real(s2.radius));
  filemodule::write_free(Stream::report, "startint point of last segment  " + free3(s2.start));
  filemodule::write_free(Stream::report, "end point of last segment  " + free3(s2.end));
  filemodule::write_free(Stream::report, "angle between the two segments  " + fortran::free_real(angle));
  // A notice only: the axis points and the file are produced all the same.
  if (angle >= 25.0) {
    console("");
    console(" The angle between the segments is quite high.");
    console(" The helix can be kinked but check manually if ");
    console(" the selected fragment has really helix geometry!");
  }
  console("");
  console(" Axis coordinates are stored in file \"axis.pdb\".");
  const std::string path = in_workdir("axis.pdb");
  // Written under a temporary name, which the file takes only when it is complete.
  filemodule::FileStream out;
  if (const filemodule::FileOutcome staged = filemodule::stage_fixed_file(out, path); !staged) {
    filemodule::commit_file(path, false);
    shell::errorw(0, "cannot open the helix axis file", path,
                  staged.error != 0 ? shell::refused_because(staged.error) : std::string());
  }
  out << "REMARK First four CA give the radius" << fmt_f(s1.radius, 8, 3) << " Angstrom\n"
      << "REMARK Last four CA give the radius" << fmt_f(s2.radius, 8, 3) << " Angstrom\n"
      << "ATOM      1  X     H     1    " << fields(s1.start, 8, 3) << "  1.00  5.00          X\n"
      << "ATOM      1  X     G     2    " << fields(s2.end, 8, 3) << "  1.00  5.00          X\n"
      << "REMARK For visualisation of axis with pymol,type      >>  distance 1/x,2/x  << in the command "
         "line\n"
      << "REMARK or use the srcipt and you get nice arrows\n"
      << "REMARK run arrow.py\n"
      << "REMARK start = " << fields(s1.start, 8, 3, ",") << " \n"
      << "REMARK end = " << fields(s2.end, 8, 3, ",") << " \n"
      << "REMARK cgo_arrow(start,end,0.05,0.2,0.5)\n";
  // The outcome of closing is tested because buffered text may reach the disk only at this point,
  // so a full disk can show here first.
  if (const filemodule::FileOutcome closed = filemodule::close_file(out, path); !closed)
    shell::errorw(0, "qubrex program cannot write the file:", path, filemodule::write_failure_words(closed));
  console("");
  console(" KelpoViewer output ");
  filemodule::write_free(Stream::console, "axispoint 1 " + free3(s1.start));
  filemodule::write_free(Stream::console, "axispoint 2 " + free3(s2.end));
}

void write_diax() {
  const std::string dashes(34, '-');
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, dashes);
  filemodule::write_free(Stream::report, "   start  subroutine diax  ");
  filemodule::write_line(Stream::report, dashes);
  filemodule::write_line(Stream::report, "");
  for (const char* s :
       {" calculates angle between helix axis and ", "dipole in a helix fragment", "under construction"})
    filemodule::write_free(Stream::console, s);
  if (io::interactive()) {
    console("");
    console("  Selection of Atoms for helix axis calculation :  Selection must contain Calpha carbons! ");
  }
  keep_or_select(" Calculation with the same atoms selection as for previous calculation ?      [Y] / N :");
  Vec3 a1{}, a2{};
  write_helixaxis(a1, a2);
  if (io::interactive()) {
    console("");
    console("  Selection of Atoms for dipole calculation : ");
  }
  keep_or_select(" Calculation with the same atoms selection as for property calculation ?      [Y] / N :");
  console("");
  console(" Fragment is neutralized for the calculation ");
  // Has to come before write_dipo, which works out the atomic charges from the molecule's
  // populations. The dipole of a selection without net charge does not depend on the origin chosen
  // there.
  model::neut(params::mol);
  Vec3 mu{}, origin{};
  write_dipo(mu, origin);
  // Axis and dipole are in the same Cartesian frame.
  const Vec3 h = sub(a1, a2);
  // h points from the last axis point to the first: an angle near 0 means a dipole directed
  // towards the start of the helix selection, one near 180 a dipole directed towards its end.
  const double angle = ang(h, mu);
  console("");
  console(" Angle between dipole and axis: " + fmt_f(angle, 8, 2));
  const std::string path = in_workdir("diax.pdb");
  filemodule::FileStream out;
  if (const filemodule::FileOutcome staged = filemodule::stage_fixed_file(out, path); !staged) {
    filemodule::commit_file(path, false);
    shell::errorw(0, "cannot open the helix axis and dipole file", path,
                  staged.error != 0 ? shell::refused_because(staged.error) : std::string());
  }
  const char* tail = "  1.00  5.00          X\n";
  // The dipole is drawn from the second axis point instead of its own origin, so that the two
  // lines share a corner and their angle can be seen.
  out << "REMARK helix axis and translated dipole\n"
      << "ATOM      1  Y     A     1    " << fields(a1, 8, 3) << tail << "ATOM      1  Y     A     2    "
      << fields(a2, 8, 3) << tail << "ATOM      1  Y     D     3    "
      << fields(add(a2, scaled(mu, 1.0 / static_cast<double>(4.803f))), 8, 3) << tail
      << "REMARK For visualisation of axis with pymol,type      >>  distance 1/y,2/y  << in the command "
         "line\n"
      << "REMARK or use the srcipt and you get nice arrows\n";
  if (const filemodule::FileOutcome closed = filemodule::close_file(out, path); !closed)
    shell::errorw(0, "qubrex program cannot write the file:", path, filemodule::write_failure_words(closed));
}

}  // namespace selection
