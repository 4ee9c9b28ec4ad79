// Dipole and quadrupole moments of a selection: per-atom terms, sums, reports and vector files.
#include "selection/moments.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "atomtypes/chemtypes.hpp"     // for the species data
#include "atomtypes/element_data.hpp"  // for zatomic, atomic_mass
#include "atomtypes/set_library.hpp"   // for set_library
#include "density/density_setup.hpp"   // for model_from_globals
#include "density/rotation.hpp"        // for rotmultipole, rotate_level, local_frame_matrix
#include "lib/eigen.hpp"               // for sjacob3
#include "lib/fortran_format.hpp"      // for fmt_f, fmt_i
#include "lib/text_routines.hpp"       // for trim
#include "loader/coordsys.hpp"         // for the local frames
#include "model/params.hpp"            // for the molecule and its selection
#include "selection/file_echo.hpp"     // for echo_file_name
#include "shell/askopenfile.hpp"       // for askopenfile, left_file_question
#include "shell/dialogue.hpp"          // for askanswer_char
#include "shell/errors.hpp"            // for errorw
#include "shell/filemodule.hpp"        // for the file table
#include "shell/writers.hpp"           // for console, report, is_open
#include "symmetry/kept_symmetry.hpp"  // for equiv_codes

namespace selection {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Vec3;

namespace {

// Unit factors of the output: Debye per e.A and 1e-40 C.m^2 per e.A^2 (single-precision values).
const double debye = static_cast<double>(4.803f);
const double coulomb_m2 = static_cast<double>(16.0218f);
// The inverse of coulomb_m2 (1 / 16.0218), used to print eigenvalues found in 1e-40 C.m^2 in e.A^2
// again; the two constants must change together.
const double from_coulomb_m2 = static_cast<double>(0.06241496f);

using filemodule::console;
using filemodule::report;

// The default width suits the console and report tables; pdb_atom asks for 8.3 to keep to the PDB
// columns.
std::string fields(const Vec3& v, int w = 11, int d = 4) {
  std::string s;
  for (double x : v) s += fmt_f(x, w, d);
  return s;
}
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// A PDB-like record: columns 1-30 fixed, three coordinates in 8.3, a fixed trailer.
std::string pdb_atom(std::string_view head, const Vec3& xyz, std::string_view trailer) {
  return std::string(head) + fields(xyz, 8, 3) + std::string(trailer);
}

// The origin question; true for the centre of mass.
bool ask_origin(bool echo) {
  console(" Choose origin ? Center of MASS or center of COORdinates : ");
  std::string answer(4, ' ');
  static const std::vector<std::string> allowed{"COOR", "MASS"};
  shell::askanswer_char(answer, "MASS", 1, "Origin?     COOR, [MASS] :", " Your choice :", 4, &allowed);
  if (echo) {
    console("");
    console(" Your choice was " + answer);
    console("");
  }
  // MASS is the default, and whatever is not COOR counts as MASS.
  return answer != "COOR";
}

// Both labels are padded to 22 characters, so the numbers printed after them start in the same
// column for either origin.
std::string origin_label(bool mass) { return mass ? "center of mass        " : "center of coordinates "; }

// The vector file, or nothing when the user leaves the file question.
filemodule::FileStream* open_vector_file(int unit, std::string_view question) {
  // The name is echoed before the test for leaving, so the echo also runs when no file is opened.
  // The stream returned stays in the unit table: the caller writes to it, must not delete it, and
  // closes it through the same unit number.
  std::string name;
  const Stream s = filemodule::unit_stream(unit);
  shell::askopenfile(s, name, question, "new", 0);
  echo_file_name(name);
  if (shell::left_file_question(name) || !filemodule::is_open(s)) return nullptr;
  filemodule::stage_unit(s);  // the file takes its name only when it is complete
  return &filemodule::unit(s);
}

}  // namespace

// The mean radius of a density function r^n exp(-kappa zeta r) is (n + 3) / (kappa zeta), and 4/3
// is the angular integral of a density-normalised dipole function. The sign is negative because
// populations count electrons. With n = 2 and kappa zeta = 5 the mean radius is 1, so d = (0.1, 0,
// 0) at weight 1 gives (-0.1333, 0, 0) e.A.
Vec3 atomic_dipole(const Vec3& d, double w, int n, double zeta, double kappa) {
  const double mean_r = (n + 3) / (kappa * zeta);
  return scaled(d, -4.0 / 3.0 * mean_r * w);
}

Tensor6 atomic_quadrupole(const std::array<double, 5>& q, double w, int n, double zeta, double kappa) {
  // 0.3 <r^2> is the radial factor of a density-normalised quadrupole (9 / (kappa zeta)^2 for n = 2).
  const double r = 0.3 * (n + 4) * (n + 3) / ((kappa * zeta) * (kappa * zeta));
  // The result is ordered xx, yy, zz, xy, xz, yz, the order of the index tables in quadrupole().
  // q[4] holds the 3z^2-1 term, q[0] the x^2-y^2 term and q[1] to q[3] the xy, xz and yz terms.
  // The diagonal sums to 0: with r = 1, w = 1 and only q[4] = 0.1, xx and yy are 0.1732 and zz is
  // -0.3464.
  const double c = std::sqrt(3.0);
  const double pi = std::acos(-1.0);
  return {r * w * (c * q[4] - pi * q[0]),
          r * w * (c * q[4] + pi * q[0]),
          -2.0 * c * r * w * q[4],
          -pi * r * w * q[1],
          -pi * r * w * q[2],
          -pi * r * w * q[3]};
}

// Turns the selected atoms into point charges, dipoles and quadrupoles in the common Cartesian
// frame. The local frames are set up first, then the density model is taken from the globals and
// its multipole levels are filled. The result follows the order of the atoms and is empty when
// none is selected; centre() deals with that case.
std::vector<MomentAtom> moment_atoms(bool with_mass) {
  auto& mol = params::mol;
  model::coordsys();
  density::DensityModel model = density::model_from_globals();
  density::LevelArrays levels;
  density::rotmultipole(model, levels);
  // This changes the shared molecule, for unselected atoms too, and must come before the division
  // of the occupancy by amu below.
  for (auto& a : mol.atom)
    if (a.amu == 0.0) a.amu = 1.0;
  // A species that names no element has no mass: the centre of mass would be wrong, not just off.
  for (int i = 1; with_mass && i <= mol.natom; ++i) {
    // Only selected atoms are checked, and only when masses are wanted, so a run with the center
    // of coordinates accepts a species that names no element.
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] != 1) continue;
    const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    const int z = species::zatomic(a.chem);
    if (z < 0 || z > species::max_atomic_number)
      shell::errorw(i, "no atomic mass for the chemical species \"" + std::string(lib::trim(a.chem)) + "\"",
                    "of atom " + std::string(lib::trim(a.name)) + " " + std::string(lib::trim(a.resname)) +
                        " " + std::to_string(a.nres),
                    "choose the center of COORdinates, or name the species after its element");
  }
  species::set_library();
  const auto& chem = atomtypemodule::state.chemicallist;
  std::vector<MomentAtom> out;
  for (int i = 1; i <= mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] != 1) continue;
    const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
    MomentAtom m;
    m.r = molecule_module::frac_to_orth(mol, a.xyz);
    m.weight = a.occ / a.amu;
    // With a mass of 1 for each atom, centre() gives the mean position weighted by occupancy / amu
    // alone.
    m.mass = with_mass ? species::atomic_mass(species::zatomic(a.chem)) : 1.0;
    const auto& sp = chem[static_cast<std::size_t>(a.nchem - 1)];
    // Valence electrons of the neutral atom minus the two spherical populations, so an excess of
    // electrons is negative. With nval = 6, populations 6.2 and 0.1 and weight 0.5 the charge is
    // 0.5 * -0.3 = -0.15 e.
    m.charge = m.weight * (sp.nval - a.pop[0] - a.pop[1]);
    // nkap counts from 1, as nchem does above; a value of 0 would index before the table.
    const auto& kap = mol.kappa[static_cast<std::size_t>(a.nkap - 1)].kap;
    if (a.level >= 2) {
      const auto& v = levels[0][static_cast<std::size_t>(i - 1)];
      // An atom whose dipole populations are all 0 needs no rotation, so its local frame is not
      // asked for.
      if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0) {
        std::array<double, 3> d{};
        // The populations refer to the atom's local axes. They are rotated into the common frame
        // before the moment is formed, since dipoles of different atoms can be added only there.
        density::rotate_level(std::span<const double>(v.data(), 3), 1, density::local_frame_matrix(model, i),
                              i, d);
        // The radial data are taken by level: entry 1 of nl and alpha with kap[2] for the dipoles,
        // entry 2 with kap[3] for the quadrupoles below. The weight is applied here once, so the
        // sums later must not apply it again.
        m.dipole = atomic_dipole({d[0], d[1], d[2]}, m.weight, sp.nl[1], sp.alpha[1], kap[2]);
      }
    }
    if (a.level >= 3) {
      const auto& v = levels[1][static_cast<std::size_t>(i - 1)];
      // The same shortcut as for the dipoles, over the five quadrupole populations.
      bool any = false;
      for (int k = 0; k < 5; ++k) any = any || v[static_cast<std::size_t>(k)] != 0.0;
      if (any) {
        std::array<double, 5> q{};
        density::rotate_level(std::span<const double>(v.data(), 5), 2, density::local_frame_matrix(model, i),
                              i, q);
        m.quadrupole = atomic_quadrupole(q, m.weight, sp.nl[2], sp.alpha[2], kap[3]);
      }
    }
    out.push_back(m);
  }
  return out;
}

// Mean position weighted by weight * mass. Two atoms of weight 1 and masses 12 and 16 at x = 0 and
// 1.2 give 19.2 / 28 = 0.686.
Vec3 centre(const std::vector<MomentAtom>& atoms) {
  double s = 0.0;
  Vec3 o{};
  for (const auto& a : atoms) {
    s += a.weight * a.mass;
    o = add(o, scaled(a.r, a.weight * a.mass));
  }
  // Catches an empty selection as well as weights that are all 0, either of which would divide by
  // 0 below.
  if (s == 0.0)
    shell::errorw(0, " no origin for the moments: the selected atoms carry no weight",
                  " (no atom selected, or occupancies or masses all zero)", "");
  return scaled(o, 1.0 / s);
}

// Only the charge part depends on the origin; atomic dipoles add up as they are. When the charges
// sum to 0 the origin drops out as well: +0.5 e at x = 1 and -0.5 e at x = 0 give 0.5 e.A about x
// = 0 and about x = 1. Both results are cleared first, so the caller's old values do not enter.
void dipole_parts(const std::vector<MomentAtom>& atoms, const Vec3& origin, Vec3& from_charges,
                  Vec3& from_dipoles) {
  from_charges = {};
  from_dipoles = {};
  for (const auto& a : atoms) {
    for (int k = 0; k < 3; ++k) {
      from_charges[k] += a.charge * (a.r[k] - origin[k]);
      from_dipoles[k] += a.dipole[k];
    }
  }
}

// Shifts each atom's moments to the common origin and adds them as a traceless tensor in e.A^2.
// The three terms are the atom's own quadrupole, its charge at distance s and its dipole at
// distance s.
Tensor6 quadrupole(const std::vector<MomentAtom>& atoms, const Vec3& origin) {
  static const int ia[6] = {0, 1, 2, 0, 0, 1}, ib[6] = {0, 1, 2, 1, 2, 2};
  Tensor6 t{};
  for (const auto& a : atoms) {
    Vec3 s{};
    for (int k = 0; k < 3; ++k) s[k] = a.r[k] - origin[k];
    const double s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    const double sm = s[0] * a.dipole[0] + s[1] * a.dipole[1] + s[2] * a.dipole[2];
    for (int e = 0; e < 6; ++e) {
      const int p = ia[e], q = ib[e];
      // The delta terms remove the trace of the charge and dipole parts. A charge of 1 at s = (0,
      // 0, 2) gives zz = 0.5 * (12 - 4) = 4 and xx = yy = 0.5 * (0 - 4) = -2, which add up to 0.
      const double delta = p == q ? 1.0 : 0.0;
      t[e] += a.quadrupole[e] + 0.5 * a.charge * (3.0 * s[p] * s[q] - s2 * delta) +
              1.5 * (s[p] * a.dipole[q] + s[q] * a.dipole[p]) - delta * sm;
    }
  }
  return t;
}

// Sorts by absolute size, smallest first, with the signs kept: (5, -3, 1) becomes (-3, 5, 1) after
// the first swap and (1, -3, 5) after the rotation, where the last test changes nothing.
// write_quad repeats the same comparisons on indices, ties included, so a change here has to be
// made there too.
void sortquad(float& e1, float& e2, float& e3) {
  if (std::abs(e1) >= std::abs(e2)) std::swap(e1, e2);
  if (std::abs(e3) <= std::abs(e1)) {
    const float t = e3;
    e3 = e2;
    e2 = e1;
    e1 = t;
  }
  if (std::abs(e3) <= std::abs(e2)) std::swap(e2, e3);
}

namespace {

// A model that declares EQUIV is the asymmetric unit of a molecule on a special position: its atoms
// weighted Q/MUL are a part of the molecule, and their dipole is that part's, not the molecule's.
void warn_unit_dipole() {
  const std::string equiv = symmetry::equiv_codes(params::mol);
  // Without EQUIV the selection is not treated as a part of a larger molecule, and no warning is
  // due.
  if (equiv.empty()) return;
  shell::tell_everywhere(" ### warning: the model declares EQUIV " + equiv +
                         ": this is the dipole of the asymmetric unit (the selected atoms of the parameters"
                         " file, each weighted Q/MUL), not of the molecule; for a neutral unit the molecule's"
                         " dipole is the sum of this dipole's images by the rotations of 55501 " +
                         equiv +
                         " (0 on a site with an inversion), or WRIT DIPO of the molecule written out in P1");
}

// Of the same model, the quadrupole is the unit's about the unit's own origin. A quadrupole depends on
// its origin: the molecule's is not a sum of images of the unit's.
void warn_unit_quadrupole() {
  const std::string equiv = symmetry::equiv_codes(params::mol);
  if (equiv.empty()) return;
  shell::tell_everywhere(
      " ### warning: the model declares EQUIV " + equiv +
      ": this is the quadrupole of the asymmetric unit (the selected atoms of the parameters"
      " file, each weighted Q/MUL, about the unit's own origin), not of the molecule; a"
      " quadrupole depends on its origin and the unit's images do not add up to the"
      " molecule's: write the molecule out in P1 and run WRIT QUAD on it with all its atoms"
      " selected");
}

}  // namespace

// Prints the dipole of the selection and returns it in e.A together with the origin in Cartesian
// coordinates, so a caller can go on working with both. The charge and dipole parts are kept apart
// up to the end because each is reported on its own. For a selection with a net charge the value
// holds only for the origin chosen, which is why the label goes with the coordinates.
void write_dipo(Vec3& dipole, Vec3& origin) {
  filemodule::write_free(Stream::check, "start  subroutine writ_dipo  ");
  console("");
  console(" Compute dipole moment of fragment ");
  console("");
  const bool mass = ask_origin(false);
  const std::string label = origin_label(mass);
  const auto atoms = moment_atoms(mass);
  origin = centre(atoms);
  Vec3 mq{}, md{};
  dipole_parts(atoms, origin, mq, md);
  dipole = add(mq, md);
  double total_charge = 0.0;
  for (const auto& a : atoms) total_charge += a.charge;
  const Vec3 frac = molecule_module::orth_to_frac(params::mol, origin);
  // For the drawing 1 e.A is taken as 1 A, so a dipole of (0.5, 0, 0) ends 0.5 A from the origin
  // along x.
  const Vec3 end_q = add(origin, mq), end_d = add(origin, md), end_t = add(origin, dipole);

  console("");
  console(" Total charge:" + fmt_f(total_charge, 9, 5) + " e ");
  filemodule::write_free(Stream::console, "orthogonal coordinates a/a  b*/b*  axb*/(ab*)");
  console(" dipole moment derived from monopoles     :" + fields(mq) + " (eA)");
  console(" dipole moment derived from atomic dipoles:" + fields(md) + " (eA)");
  console(" total dipole moment                      :" + fields(dipole) + " (eA)");
  console("");
  console("--------------- origin ---------------");
  console("");
  console(" " + label + " in orthogonal coordinates [A] ");
  console(fields(origin));
  console(" " + label + " in fractional coordinates [A]");
  console(fields(frac));
  console("");
  console("--extremity of dipole vector, with origin at " + label);
  console(" orthogonal coordinates (A) (+eA) ");
  console(" monopoles derived dipole " + fields(end_q));
  console(" dipoles derived dipole   " + fields(end_d));
  console(" total  dipole moment     " + fields(end_t));
  console("");
  console("------------- dipole in eA  -----------");
  console("");
  // The module of the total is taken from the vector sum, so it is in general not the sum of the
  // two modules above it: the parts may partly cancel.
  console(" module of dipole derived from atomic monopoles [eA]" + fmt_f(lib::norme(mq), 9, 4));
  console(" module of dipole derived from atomic dipoles   [eA]" + fmt_f(lib::norme(md), 9, 4));
  console(" module of total dipole [eA] " + fmt_f(lib::norme(dipole), 32, 4));
  console("");
  console("------------ dipole in Debye ----------");
  console("");
  // The vectors stay in e.A, and only the printed modules are converted: 0.5 e.A reads 2.4015
  // Debye.
  console(" module of dipole derived from atomic monopoles [Debye]" + fmt_f(lib::norme(mq) * debye, 9, 4));
  console(" module of dipole derived from atomic dipoles   [Debye]" + fmt_f(lib::norme(md) * debye, 9, 4));
  console(" module of total dipole [Debye]" + fmt_f(lib::norme(dipole) * debye, 33, 4));

  report("");
  report("--------------- origin ---------------");
  report(" " + label + " in orthogonal coordinates [A]" + fields(origin));
  report(" " + label + " in fractional coordinates    " + fields(frac));
  report("");
  report("--extremity of dipole vector, with origin at " + label);
  report(" orthogonal coordinates (A) (+eA) ");
  report(" monopoles derived dipole " + fields(end_q));
  report(" dipoles derived dipole   " + fields(end_d));
  report(" total  dipole moment     " + fields(end_t));
  warn_unit_dipole();

  // Leaving the file question gives a null pointer; the results are then on the console and in the
  // report only.
  if (filemodule::FileStream* out = open_vector_file(125, "  Dipole moment File Name ? ")) {
    // The residue numbers 1 to 4 tell the origin and the three arrow tips apart. The bond commands
    // at the end of the file pick the records by residue number and atom name, so the numbers, the
    // names f and q and those commands must agree.
    const std::string dash = "REMARK " + std::string(39, '-');
    const char* short_tail = "  1.00  5.00         X";
    const char* long_tail = "  1.00         5.00        X";
    *out << "REMARK Origin at " << label << '\n'
         << pdb_atom("ATOM      1  f     E     1    ", origin, short_tail) << '\n'
         << dash << '\n'
         << "REMARK *****   dipole due to charges   *****\n"
         << "REMARK  module [eA]:   " << fmt_f(lib::norme(mq), 11, 2) << '\n'
         << pdb_atom("ATOM      2  q     E     2    ", end_q, long_tail) << '\n'
         << dash << '\n'
         << "REMARK *****   dipole atomic dipoles   *****\n"
         << "REMARK module [eA]:   " << fmt_f(lib::norme(md), 11, 2) << '\n'
         << "REMARK dipole coordinates   \n"
         << pdb_atom("ATOM      2  q     E     3    ", end_d, long_tail) << '\n'
         << dash << '\n'
         << "REMARK *****   total dipole   *****\n"
         << "REMARK module [eA]:   " << fmt_f(lib::norme(dipole), 11, 2) << '\n'
         << pdb_atom("ATOM      2  q     E     4    ", end_t, short_tail) << '\n'
         << dash << '\n'
         << "REMARK for visualisation in pymol, type\n"
         << "REMARK > bond 1/f,2/q <\nREMARK > bond 1/f,3/q <\nREMARK > bond 1/f,4/q <\n";
    filemodule::close_checked(filemodule::unit_stream(125));  // a full disk ends the run naming the file
    console("");
    console("  The dipole file is written ");
    console("");
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "done  write_dipo ");
}

// Computes the tensor in e.A^2 about the chosen origin, prints it, converts it and diagonalises
// it. The eigenvalues are then shown in both units, and the eigenvectors go to the report and,
// when wanted, to a vector file. The dipole is worked out only to be printed beside it.
void write_quad() {
  filemodule::write_free(Stream::check, "start  subroutine writ_quad  ");
  console("");
  console(" compute quadrupole moment of molecule");
  console("");
  const bool mass = ask_origin(true);
  const std::string label = origin_label(mass);
  const auto atoms = moment_atoms(mass);
  const Vec3 origin = centre(atoms);
  Vec3 mq{}, md{};
  dipole_parts(atoms, origin, mq, md);
  const Vec3 mu = add(mq, md);
  Tensor6 theta = quadrupole(atoms, origin);
  const Vec3 frac = molecule_module::orth_to_frac(params::mol, origin);

  console("");
  console(" Number of atoms used for calculation" + fmt_i(static_cast<long long>(atoms.size()), 5));
  console("");
  console("------------- dipole in eA  -----------");
  console("");
  console(" module charge dipole [eA]" + fmt_f(lib::norme(mq), 11, 2));
  console(" module atomic dipole [eA]" + fmt_f(lib::norme(md), 11, 2));
  console(" module total dipole  [eA]" + fmt_f(lib::norme(mu), 11, 2));
  console("");
  console("------------ dipole in Debye ----------");
  console("");
  console(" module monopoles    derived dipole [Debye]" + fmt_f(lib::norme(mq) * debye, 11, 2));
  console(" module atom dipoles derived dipole [Debye]" + fmt_f(lib::norme(md) * debye, 11, 2));
  console(" module total dipole moment         [Debye]" + fmt_f(lib::norme(mu) * debye, 11, 2));
  console("");
  console("--------------- origin ---------------");
  console(" " + label + " in orthogonal coordinates [A] " + fields(origin));
  console(" " + label + " in fractional coordinates [A] " + fields(frac));

  report("");
  report(" Number of atoms used for calculation" + fmt_i(static_cast<long long>(atoms.size()), 5));
  report("");
  report("------------- dipole in eA  -----------");
  report(" module charge dipole [eA]    " + fmt_f(lib::norme(mq), 11, 2));
  report(" module atomic dipole [eA]    " + fmt_f(lib::norme(md), 11, 2));
  report(" module total dipole [eA]     " + fmt_f(lib::norme(mu), 11, 2));
  report("");
  report("------------ dipole in Debye ----------");
  report(" module charge dipole [Debye] " + fmt_f(lib::norme(mq) * debye, 11, 2));
  report(" module atomic dipole [Debye] " + fmt_f(lib::norme(md) * debye, 11, 2));
  report(" module total dipole [Debye]  " + fmt_f(lib::norme(mu) * debye, 11, 2));
  report("");
  report("--------------- origin ---------------");
  report(" " + label + " in orthogonal coordinates [A] " + fields(origin));
  report(" " + label + " in fractional coordinates [A] " + fields(frac));

  console("");
  console("------ teta tensor (e A**2)  -- (a b* axb*) ------");
  console("");
  // Printed in the packed order xx, xy, yy, xz, yz, zz.
  static const int packed[6] = {0, 3, 1, 4, 5, 2};
  // theta is stored as xx, yy, zz, xy, xz, yz. The packed table translates: the third label, yy,
  // reads theta[1], and the last, zz, reads theta[2].
  static const char* const names[6] = {" xx", " xy", " yy", " xz", " yz", " zz"};
  for (int e = 0; e < 6; ++e)
    console(std::string(names[e]) + fmt_f(theta[static_cast<std::size_t>(packed[e])], 9, 2));
  // From here on theta is in 1e-40 C.m^2, so the e.A^2 table above has to be printed first. An
  // element of 2 e.A^2 becomes 32.04.
  for (double& v : theta) v *= coulomb_m2;
  // The symmetric tensor is handed to the Jacobi routine as its six packed elements in single
  // precision, so the eigenvalues carry about seven digits.
  std::array<float, 6> ap{};
  for (int e = 0; e < 6; ++e)
    ap[static_cast<std::size_t>(e)] = static_cast<float>(theta[static_cast<std::size_t>(packed[e])]);
  std::array<float, 3> lambda{}, b{}, z{};
  std::array<float, 9> v{};
  int nrot = 0;
  lib::sjacob3(ap, 3, 3, 6, lambda, v, nrot, b, z);
  // The eigenvalues in increasing size, and their eigenvectors in the same order: the labels xx, yy,
  // zz of the report's tables and the teta_XX, teta_YY, teta_ZZ of the file name one axis each.
  // (Ordering the values alone once gave "xx" two different eigenvalues in one report.)
  std::array<int, 3> order{0, 1, 2};
  {
    // The order is read anew at each call, so each test below sees the result of the step before
    // it, as sortquad does with the values.
    auto size = [&](int i) {
      return std::abs(lambda[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
    };
    // sortquad's three steps, on the indices
    if (size(0) >= size(1)) std::swap(order[0], order[1]);
    // The braced list is read in full before order is overwritten, so no entry is lost in the
    // rotation.
    if (size(2) <= size(0)) order = {order[2], order[0], order[1]};
    if (size(2) <= size(1)) std::swap(order[1], order[2]);
  }
  // Must give the same sequence as order. Ties are the delicate case: eigenvalues (3, -3, 0) end
  // as 0, 3, -3 here and as the indices 2, 0, 1 there, because both swap on equal size.
  float e1 = lambda[0], e2 = lambda[1], e3 = lambda[2];
  sortquad(e1, e2, e3);
  const float sorted[3] = {e1, e2, e3};
  for (Stream s : {Stream::console, Stream::report}) {
    filemodule::write_line(s, "");
    filemodule::write_line(s, "-------  diagonalized teta tensor (10**(-40) Cm**2)  -------");
    if (s == Stream::console) filemodule::write_line(s, "");
    // The positions 0, 2 and 5 of names are the diagonal labels xx, yy and zz.
    for (int k = 0; k < 3; ++k)
      filemodule::write_line(s, std::string(names[k == 0 ? 0 : k == 1 ? 2 : 5]) + fmt_f(sorted[k], 11, 2));
    filemodule::write_line(s, "");
    filemodule::write_line(s, "----------  diagonalized teta tensor (eA**2)  ----------");
    if (s == Stream::console) filemodule::write_line(s, "");
    for (int k = 0; k < 3; ++k)
      filemodule::write_line(
          s, std::string(names[k == 0   ? 0
                               : k == 1 ? 2
                                        : 5]) +
                 fmt_f(static_cast<double>(static_cast<float>(sorted[k] * from_coulomb_m2)), 11, 2));
  }
  // Eigenvector and eigenvalue of the k-th axis in increasing size.
  auto eigenvector = [&](int k) {
    // Eigenvector c is column c of the 3 x 3 matrix held in v, hence the steps of 3 between its
    // components.
    const auto c = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
    return Vec3{v[c], v[3 + c], v[6 + c]};
  };
  auto eigenvalue = [&](int k) {
    return static_cast<double>(lambda[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])]);
  };
  report("");
  report("----------  eigenvector coordinates  ----------");
  static const char* const axes[3] = {"xx", "yy", "zz"};
  for (int k = 0; k < 3; ++k) {
    report(axes[k]);
    // The report's point lies at the full eigenvalue in 1e-40 C.m^2, taken as a length in A, from
    // the origin; the vector file scales the same arm by 0.01.
    report(fields(add(origin, scaled(eigenvector(k), eigenvalue(k)))));
  }
  warn_unit_quadrupole();

  if (filemodule::FileStream* out = open_vector_file(124, " Quadrupole moment File Name ? ")) {
    const std::string dash = "REMARK " + std::string(39, '-');
    const char* tail = "  1.00  5.00         X";
    *out << '\n'
         << "REMARK   EIGENVECTORS OF QUADRUPOLAR TRACELESS  TENSOR\n"
         << "REMARK Origin at " << label << '\n'
         << pdb_atom("ATOM      1  q     E     1    ", origin, tail) << '\n';
    static const char* const tags[3] = {"XX", "YY", "ZZ"};
    for (int k = 0; k < 3; ++k) {
      const double l = eigenvalue(k);
      // The factor keeps the drawing near the size of a molecule: an eigenvalue of 32 gives an arm
      // of 0.32 A. A negative eigenvalue reverses the arm, but as both ends are written the line
      // drawn is the same.
      const Vec3 arm = scaled(eigenvector(k), static_cast<double>(0.01f) * l);
      *out << dash << '\n'
           << "REMARK teta_" << tags[k] << '\n'
           << "REMARK  eigenvalue [eA^2]:  " << fmt_f(l * from_coulomb_m2, 11, 2) << '\n'
           << "REMARK eigenvector of teta_" << tags[k] << " (+ and -)\n"
           << pdb_atom("ATOM      2  q     E     " + std::to_string(2 + 2 * k) + "    ", add(origin, arm),
                       tail)
           << '\n'
           << pdb_atom("ATOM      2  q     E     " + std::to_string(3 + 2 * k) + "    ",
                       add(origin, scaled(arm, -1.0)), tail)
           << '\n';
    }
    *out << dash << '\n' << "REMARK for visualisation in pymol, type\n";
    // The axes take the residue numbers 2 and 3, 4 and 5, 6 and 7 (2 + 2k and 3 + 2k), each tip
    // being joined to the origin, residue 1.
    for (int r = 2; r <= 7; ++r) *out << "REMARK > bond 1/q," << r << "/q <\n";
    filemodule::close_checked(filemodule::unit_stream(124));  // a full disk ends the run naming the file
    console("");
    console("  The quadrupole file is written ");
    console("");
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "done  write_quad   ");
}

}  // namespace selection
