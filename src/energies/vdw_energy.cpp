// The van der Waals energy driver: the coefficients file and its form, the two fragments, the
// passes over the shells or layers of fragment B, and the three pair sums.
#include "energies/vdw_energy.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "atomtypes/chemtypes.hpp"  // for the species of the model
#include "energies/vdwaals.hpp"     // for the coefficient tables and their readers
#include "lib/fortran_format.hpp"   // for the fixed fields and free-format numbers
#include "lib/text_routines.hpp"    // for removequotes, lc2uc, nbwords, fit
#include "model/cellmodule.hpp"     // for get_direct_tensor
#include "selection/bonds.hpp"      // for bonds_create
#include "selection/fragments.hpp"  // for sele_energy, select_mask_sym_line
#include "shell/calcul_option.hpp"  // for cumul_vdw and the CUMU sum
#include "shell/errors.hpp"         // for warn_qubx
#include "shell/filemodule.hpp"     // for note_input
#include "shell/library_files.hpp"  // for the shipped coefficients file, open_library_text
#include "shell/open_refusal.hpp"   // for refusal_note
#include "shell/path_text.hpp"      // for diremove
#include "shell/run_mode.hpp"       // for notes_stream, interactive
#include "shell/shell_text.hpp"     // for cat, trimmed
#include "shell/writers.hpp"        // for write_line, write_free
#include "symmetry/symmmodule.hpp"  // for the kept operations of both fragments

namespace energies {
namespace {

using filemodule::Stream;
using molecule_module::molecule;
using shell::text::cat;
using shell::text::trimmed;

// kcal/mol to kJ/mol as the reports have always converted (4.1868 held in single precision), and back.
constexpr double kJ_per_kcal = 4.18684196472168;
// Reciprocal of kJ_per_kcal. The per-species Buckingham form needs it because its sums are already
// in kJ/mol, while the other two forms sum in kcal/mol and multiply by kJ_per_kcal.
constexpr double kcal_per_kJ = 0.23884350267480778;

void both(std::string_view line) {
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::report, line);
}

// The position (from 1) of the first occurrence of `pair` in `name`, 0 when absent.
int position(const std::string& name, std::string_view pair) {
  const auto at = name.find(pair);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Which letter pairs the coefficients file's name holds. More than one may be set, and the order
// of the tests in vdw_energy then settles which form is used.
struct Letters {
  bool ij = false, er = false, bu = false, lj = false;
};

// Works on a trimmed, upper-cased copy with its folder taken off, so the case of the name does not
// matter. A pair counts wherever it stands in the name: "vdw_lj_er.dat" sets lj and er.
Letters letters_of(const std::string& file_name) {
  std::string test = trimmed(file_name);
  shell::diremove(test);
  lib::lc2uc(test);
  return {position(test, "IJ") > 0, position(test, "ER") > 0, position(test, "BU") > 0,
          position(test, "LJ") > 0};
}

// A plain file, or a named pipe (read whole to its writer's end by the opening).
bool file_or_pipe(const std::string& name) {
  // With an error code the status call does not throw for a name that cannot be examined; the
  // status it returns then fails both tests and the answer is false.
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  return std::filesystem::is_regular_file(status) || std::filesystem::is_fifo(status);
}

// Opens the coefficients file: the name as given, then inside the working directory; the default
// name of kelpo.ini stands for the shipped file wherever the library is installed. A named pipe is
// read from the text it gave to its writer's end, never waited for; one that no program writes into
// is not opened, and `why` says so.
bool open_coefficients(const std::string& name, std::string& why) {
  // The stream is shared state that the readers use later, so whatever an earlier command left
  // open is closed before a new file is looked for.
  auto& file = vdwaals::state.file;
  file.close();
  why.clear();
  // The shipped file is located and read on one open.
  const shell::LibraryLoading loading;
  std::string path = name;
  // The default name is accepted with either slash, so the same setting is recognised whichever
  // separator it was written with.
  const bool shipped = name == cat({shell::kLibraryFolder, "/", shell::kVdwCoefficientsFile}) ||
                       name == cat({shell::kLibraryFolder, "\\", shell::kVdwCoefficientsFile});
  if (shipped) {
    path = shell::find_library_file(name, shell::kVdwCoefficientsFile, "VDWC").path;
  } else if (!file_or_pipe(name)) {
    // The two texts are joined with no separator between them, so workdir has to end with its own.
    const std::string joined = cat({trimmed(filemodule::state.workdir), name});
    // When neither place has the file, path keeps the name as given; the test below then returns
    // false with `why` empty, and the caller words the reason itself.
    if (file_or_pipe(joined)) path = joined;
  }
  if (!file_or_pipe(path)) return false;
  if (!shell::open_library_text(file, path, &why)) {
    // Only a named pipe's refusal is told; any other file that does not open is said as such.
    std::error_code ec;
    if (!std::filesystem::is_fifo(path, ec)) why.clear();
    return false;
  }
  // Recorded only once the file is open, and under the path actually used, which may differ from
  // the name asked for.
  filemodule::note_input(path, "the van der Waals coefficients file");
  return true;
}

// Without coefficients the command ends before its fragments are asked: said where the run is read,
// since the lines a commands file holds for the fragments are then read as commands.
void no_fragment_asked() {
  const std::string line =
      " no van der Waals energy is computed and no fragment is asked: the next line is read as a command";
  for (Stream s : {Stream::console, Stream::report}) filemodule::write_line(s, line);
}

// The kept operations of one fragment, at least none.
int kept_count(const symmmodule::FragmentSet& set) { return std::max(set.nsym, 0); }

// The symmetry codes of one fragment in their stored order, each followed by one blank; empty when
// no operation is kept, since kept_count turns a negative nsym into 0.
std::string ortep_list(const symmmodule::FragmentSet& set) {
  std::string codes;
  for (int m = 0; m < kept_count(set); ++m) codes += trimmed(set.ortep[static_cast<std::size_t>(m)]) + " ";
  return codes;
}

// Any nonzero flag counts as one atom, whatever its value, which matches the `== 0` tests by which
// the pair loops skip atoms.
int count_flags(const std::vector<int>& flags) {
  int n = 0;
  for (int f : flags) n += f != 0 ? 1 : 0;
  return n;
}

// The pair loop shared by the three forms: for each flagged atom i of A and j of B whose
// coefficients `pair` finds, every image pair adds w * (dispersion, repulsion) from `term`.
// Image pairs closer than 0.01 Angstrom are skipped with a warning, as the fast energy does.
struct PairTerm {
  // Both parts already carry the pair's weight w and are in the unit of the form that made them:
  // kcal/mol, or kJ/mol for the per-species Buckingham.
  double dispersion = 0.0;
  double repulsion = 0.0;
};

// `find` runs once per flagged atom pair, before the symmetry loops, and an empty result drops all
// images of that pair. `term` turns coefficients, distance and weight into energies, and `each`
// sees every counted image pair. The results are added to `sum`, which the caller must start at
// zero. `last_d` is overwritten at each image, so it ends as the last distance measured and keeps
// the caller's value if there was none.
template <typename Find, typename Term, typename Each>
void pair_loop(const molecule& mol, Find find, Term term, Each each, PairTerm& sum, double& last_d) {
  const auto& sym = symmmodule::state;
  // The metric tensor of the cell: coordinates are fractional, so lengths in Angstrom come from
  // D·G·D. In a cubic cell of edge 10, G is 100 on the diagonal, and D = (0.1, 0, 0) gives d2 =
  // 0.01 * 100 = 1 and d = 1.
  const auto G = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  // A fragment with no kept operation has no image at all, not even the atom where it stands, so
  // both sums then stay at zero.
  const int nsa = kept_count(sym.den), nsb = kept_count(sym.pot);
  for (int i = 0; i < mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i)] == 0) continue;
    const auto& ai = mol.atom[static_cast<std::size_t>(i)];
    for (int j = 0; j < mol.natom; ++j) {
      if (mol.maskelec[static_cast<std::size_t>(j)] == 0) continue;
      const auto& aj = mol.atom[static_cast<std::size_t>(j)];
      const auto coef = find(i, j);
      if (!coef) continue;
      // Occupancies multiply and the amu values divide. With occupancies 0.5 and 1 and amu values
      // 1 and 2, w = 0.5 / 2 = 0.25.
      const double w = (ai.occ * aj.occ) / (ai.amu * aj.amu);
      for (int s = 0; s < nsa; ++s) {
        const auto& R = sym.den.rot[static_cast<std::size_t>(s)];
        const auto& t = sym.den.trans[static_cast<std::size_t>(s)];
        // The image of atom i depends only on operation s, so it is computed once here, outside
        // the loop over the operations of fragment B.
        std::array<double, 3> x{};
        for (int r = 0; r < 3; ++r)
          x[r] = R[r][0] * ai.xyz[0] + R[r][1] * ai.xyz[1] + R[r][2] * ai.xyz[2] + t[r];
        for (int u = 0; u < nsb; ++u) {
          const auto& Ru = sym.pot.rot[static_cast<std::size_t>(u)];
          const auto& tu = sym.pot.trans[static_cast<std::size_t>(u)];
          std::array<double, 3> D{};
          for (int r = 0; r < 3; ++r)
            D[r] = x[r] - (Ru[r][0] * aj.xyz[0] + Ru[r][1] * aj.xyz[1] + Ru[r][2] * aj.xyz[2] + tu[r]);
          double d2 = 0.0;
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) d2 += D[r] * G[r][c] * D[c];
          // Rounding can leave d2 slightly below zero for coinciding atoms; without the clamp the
          // root would be NaN, the test below would let it through, and the sums would be lost.
          const double d = std::sqrt(std::max(d2, 0.0));
          // Stored before the short-distance test, so a skipped pair still leaves its distance for
          // close_form to print.
          last_d = d;
          // The terms divide by powers of d, so a coinciding pair would swamp the sum or make it
          // infinite. It happens when one atom is flagged in both fragments and meets its own
          // image under the same operation.
          if (d < 0.01) {
            std::string where = fortran::fmt_a(ai.name, 5) + " " +
                                lib::fit(sym.den.ortep[static_cast<std::size_t>(s)], 16) + "   " +
                                fortran::fmt_a(aj.name, 5) + " " +
                                lib::fit(sym.pot.ortep[static_cast<std::size_t>(u)], 9);
            shell::warn_qubx(0, "", where,
                             trimmed(fortran::fmt_f(d, 7, 5)) +
                                 " small or zero distance between two atoms in Evdw calculation");
            continue;
          }
          const PairTerm p = term(*coef, d, w);
          // Called before the sums are updated, with the weighted contribution of this image pair
          // only.
          each(i, j, d, p);
          sum.dispersion += p.dispersion;
          sum.repulsion += p.repulsion;
        }
      }
    }
  }
}

void symmetry_lines(Stream s) {
  const auto& sym = symmmodule::state;
  filemodule::write_free(
      s, cat({fortran::free_int(kept_count(sym.den)), " symmetries in entity#1: ", ortep_list(sym.den)}));
  filemodule::write_free(
      s, cat({fortran::free_int(kept_count(sym.pot)), " symmetries in entity#2: ", ortep_list(sym.pot)}));
}

// How every form ends once its pairs are summed, in this order: the atom counts of the two
// selections, the form's notes on the console, the distance of a single pair (between the form's own
// words), the form's energy lines, and its van der Waals energy added to the cumulated sum.
struct Closing {
  // One fixed line and the stream it goes to. The lines are written in list order, so a form fixes
  // the order on each stream by the order it pushes them.
  struct Line {
    Stream stream;
    std::string text;
  };
  std::string_view distance_text;          // before the distance of a single pair
  std::string_view distance_unit;          // after it
  std::vector<std::string> console_notes;  // free-format lines
  std::vector<Line> lines;
  // Must be in kJ/mol whatever the form sums in, because cumul_vdw mixes no units: the kcal/mol
  // forms convert before filling it.
  double energy_kj = 0.0;
};

void close_form(int na, int nb, double last_d, const Closing& c) {
  const Stream msg = filemodule::notes_stream();
  filemodule::write_line(msg, "");
  filemodule::write_line(
      msg, cat({" number of atoms in the 2 selections:", fortran::fmt_i(na, 6), fortran::fmt_i(nb, 6)}));
  for (const std::string& note : c.console_notes) filemodule::write_free(Stream::console, note);
  // Only with one atom on each side does last_d describe the pair. If that pair has several images
  // it is the distance of the last one, and it is the caller's 0.0 when no image was measured.
  if (na * nb == 1)
    filemodule::write_line(msg, cat({c.distance_text, fortran::fmt_f(last_d, 8, 4), c.distance_unit}));
  for (const Closing::Line& line : c.lines) filemodule::write_line(line.stream, line.text);
  // Only added to here. The reset is made in vdw_energy when the symmetry of fragment B was chosen
  // by step.
  calcul_option::state.cumul_vdw += c.energy_kj;
}

}  // namespace

// Refines H and C by their bonds and returns every other species as it is, padded to four
// characters. An H with one bond to N becomes "Hn  ", then O and C are tried in that order. A C
// with four bonds becomes "C4  ", with fewer "C3  ", with more it stays "C   ". The labels are
// compared whole with those read from the file, so the padding matters. Bond counts must exist
// beforehand, which is why the callers make the bonds first.
std::string vdw_chemical_type(const molecule& mol, int i) {
  const auto k = static_cast<std::size_t>(i);
  const std::string name = lib::fit(mol.atom[k].chem, 4);
  // A count list shorter than the atom list reads as 0. An H then keeps its plain name, but a C is
  // taken as having fewer than four bonds and becomes "C3  ".
  auto count = [&](const std::vector<int>& v) { return k < v.size() ? v[k] : 0; };
  if (name == "H   ") {
    if (count(mol.nbonds_N) == 1) return "Hn  ";
    if (count(mol.nbonds_O) == 1) return "Ho  ";
    if (count(mol.nbonds_C) == 1) return "Hc  ";
    return name;
  }
  if (name == "C   ") {
    if (count(mol.nbonds) == 4) return "C4  ";
    if (count(mol.nbonds) < 4) return "C3  ";
  }
  return name;
}

// Coefficients given per pair of types, in the Buckingham form for "BU" and the Lennard-Jones form
// for any other text. The file is read only when k is 1; later passes reuse the tables and the
// method label left in vdwaals::state, so a run must begin with k = 1. The sums are in kcal/mol.
void vdw_energy_abcij(std::istream& file, std::string_view form, const molecule& mol, int k) {
  auto& vs = vdwaals::state;
  const bool bu = form == "BU";
  const std::string file_name = trimmed(library_files::state.vdwfile_name);
  if (k == 1) {
    if (bu) {
      both(cat({" BU", " : reading disp_aij, rep_bij, rep_cij ", "coeffs. in file: ", file_name}));
      filemodule::write_free(Stream::check, cat({"BU", " : reading disp_aij, rep_bij, rep_cij"}));
      filemodule::write_free(Stream::check, cat({"expecting in vdW file: chemi chemj Aij Bij Cij",
                                                 " coeffs. in file: ", file_name}));
    } else {
      both(cat({" LJ", " : reading  disp_aij, rep_bij  coeffs.", " in file: ", file_name}));
    }
    // The first argument is the number of coefficients on a line: A, B and C for Buckingham, A and
    // B for Lennard-Jones.
    vdwaals::read_vdw_coef_ij(bu ? 3 : 2, vs.pair_names, file, Stream::report, file_name);
    both(bu ? "Aij Bij Cij dispersion repulsion coeffs. were read"
            : "Aij Bij dispersion repulsion  coeffs. were read");
    vs.method_label = lib::fit(bu ? "Buckingham  ABC" : "Lennard-Jones -(A/r)**6 + (B/r)**12", 40);
    if (bu) {
      filemodule::write_line(Stream::console, cat({"Edisp = - Aij / DISTij**6       ", vs.method_label}));
      filemodule::write_line(Stream::console, "Erepu =   Bij * exp(-Cij*DISTij) ");
    } else {
      filemodule::write_line(Stream::console, cat({"Edisp = - (aij/distij)**6  ", vs.method_label}));
      filemodule::write_line(Stream::console, "Erepu =   (bij/distij)**12 ");
    }
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "chem1 chem2    distance     dispersion      repulsion");
  symmetry_lines(Stream::console);
  symmetry_lines(Stream::report);

  // The types looked up below depend on bond counts, so the bonds are made first if they have not
  // been yet.
  if (mol.bonds_done == 0) selection::bonds_create();
  const int na = count_flags(mol.maskatom), nb = count_flags(mol.maskelec);
  struct Coef {
    double a, b, c;
  };
  // Typed once per atom, because `find` asks for the types again at every pair of flagged atoms.
  std::vector<std::string> types(static_cast<std::size_t>(mol.natom));
  for (int i = 0; i < mol.natom; ++i) types[static_cast<std::size_t>(i)] = vdw_chemical_type(mol, i);
  auto find = [&](int i, int j) -> std::optional<Coef> {
    const auto& ti = types[static_cast<std::size_t>(i)];
    const auto& tj = types[static_cast<std::size_t>(j)];
    for (std::size_t e = 0; e < vs.pair_names.size(); ++e) {
      const auto& n = vs.pair_names[e];
      // A line serves its pair in either order, so "C4 Ho" in the file also answers for Ho with
      // C4. The first matching line decides, and later duplicates are not looked at.
      if ((n[0] == ti && n[1] == tj) || (n[0] == tj && n[1] == ti)) {
        // C is picked up for both forms, so the vdw_cij table needs an entry per pair even when
        // only A and B are read.
        const Coef c{vs.vdw_aij[e], vs.vdw_bij[e], vs.vdw_cij[e]};
        // A line whose A and B are both zero switches the pair off. The pair is dropped without a
        // message, just as one with no line in the file.
        if (c.a * c.a + c.b * c.b == 0.0) return std::nullopt;
        return c;
      }
    }
    return std::nullopt;
  };
  auto term = [&](const Coef& c, double d, double w) {
    // Here A is divided by d**6: A = 64 at d = 2 with w = 1 gives a dispersion of -1.
    if (bu) return PairTerm{-w * c.a / std::pow(d, 6), w * c.b * std::exp(-c.c * d)};
    // Here the coefficients are lengths and sit inside the power: a = 4 at d = 2 with w = 1 gives
    // -(4/2)**6 = -64. Tables for the two forms are therefore not interchangeable.
    return PairTerm{-w * std::pow(c.a / d, 6), w * std::pow(c.b / d, 12)};
  };
  auto each = [&](int i, int j, double d, const PairTerm& p) {
    // Details are printed only below ten atom pairs, counted before symmetry, so each of those
    // pairs may still give one line per image.
    if (na * nb >= 10) return;
    filemodule::write_line(Stream::console,
                           cat({" pair ", "  ", fortran::fmt_a(mol.atom[static_cast<std::size_t>(i)].name, 5),
                                "  ", fortran::fmt_a(mol.atom[static_cast<std::size_t>(j)].name, 5), "  ",
                                " d=", "  ", fortran::fmt_f(d, 9, 3), " Erepu/disp=",
                                fortran::fmt_es(p.repulsion, 15, 5), fortran::fmt_es(p.dispersion, 15, 5)}));
  };
  PairTerm sum;
  double last_d = 0.0;
  pair_loop(mol, find, term, each, sum, last_d);

  const std::string disp =
      cat({" The dispersion energy is    : ", fortran::fmt_f(sum.dispersion, 14, 6), " kcal/mol "});
  const std::string rep =
      cat({" The repulsion energy is     : ", fortran::fmt_f(sum.repulsion, 14, 6), " kcal/mol "});
  const double e = sum.repulsion + sum.dispersion;
  // The energy lines show kcal/mol with its conversion; the last member passes the total in kJ/mol
  // for the cumulated sum.
  close_form(
      na, nb, last_d,
      {" Distance Between the two atoms : ",
       " Angstroem",
       {},
       {{Stream::console, disp},
        {Stream::console, rep},
        {Stream::report, rep},
        {Stream::report, disp},
        {Stream::report, cat({" The van der Waals energy is : ", fortran::fmt_f(e, 14, 6), " kcal/mol ",
                              "     ", vs.method_label})},
        {Stream::report, cat({" The van der Waals energy is : ", fortran::fmt_f(e * kJ_per_kcal, 14, 6),
                              " kJ/mol ", "     ", vs.method_label})},
        {Stream::console, cat({" The van der Waals energy is : ", fortran::fmt_f(e, 14, 6), " kcal/mol  ",
                               fortran::fmt_f(e * kJ_per_kcal, 15, 7), " kJ/mol "})},
        {Stream::console, cat({" method: ", vs.method_label})}},
       e * kJ_per_kcal});
}

// Coefficients given per type as a well depth and a radius, combined for each pair. It runs in two
// stages: first every flagged atom is typed and the missing types are reported, then pair_loop
// uses the stored type numbers. The file is read only when k is 1, and the sums are in kcal/mol.
void vdw_energy_er(std::istream& file, const molecule& mol, int k) {
  auto& vs = vdwaals::state;
  const std::string file_name = trimmed(library_files::state.vdwfile_name);
  if (k == 1) {
    filemodule::write_line(Stream::console, "Evdw = Sum   EPS * [ (ro/r)**12 - 2*(ro/r)**6 ]");
    filemodule::write_line(Stream::console, "Eps(i,j) = [EPSi*EPSj]**0.5   EPS=vdW energy well depth");
    filemodule::write_line(Stream::console, "R0(i,j)  = R0i + R0j  ");
    filemodule::write_line(Stream::console, "reading chem   Eps     R0  coefficients");
    vdwaals::read_vdw_coef_er(file, file_name);
    for (int t = 0; t < vs.vdw_nchem; ++t) {
      const auto e = static_cast<std::size_t>(t);
      filemodule::write_line(Stream::console,
                             cat({"         ", vs.vdw_chem[e], fortran::fmt_f(vs.vdw_eps[e], 8, 4),
                                  fortran::fmt_f(vs.vdw_r0[e], 8, 4)}));
    }
  }
  const int na = count_flags(mol.maskatom), nb = count_flags(mol.maskelec);
  filemodule::write_line(Stream::console, "Edisp = - 2*EPS * (r0/distij)**6  ");
  filemodule::write_line(Stream::console, "Erepu =     Eps * (r0/distij)**12 ");
  if (mol.bonds_done == 0) selection::bonds_create();
  // Decided once for both the heading and the pair lines, so the check file never gets one without
  // the other: up to 25 atom pairs are listed.
  const bool pair_lines = na * nb < 26;
  if (pair_lines) {
    filemodule::write_line(Stream::check, "");
    filemodule::write_line(Stream::check, "chem1 chem2    distance     dispersion      repulsion");
  }
  // The position of a type in the table that was read, or -1. Labels are compared whole, and the
  // first of any duplicates wins.
  auto lookup = [&](const std::string& type) -> int {
    for (int t = 0; t < vs.vdw_nchem; ++t)
      if (vs.vdw_chem[static_cast<std::size_t>(t)] == type) return t;
    return -1;
  };
  // The type lists of both fragments, with the warnings for the types the file lacks, in the order
  // the atoms are met.
  std::string list_a, list_b;
  // -1 means no coefficients. The two fragments have separate lists because an atom may belong to
  // both, and each list is filled only for the atoms flagged on its side.
  std::vector<int> type_a(static_cast<std::size_t>(mol.natom), -1), type_b(type_a);
  int ca = 0, cb = 0;
  bool first_a = true;
  // Adds a type while fewer than 20 atoms have been met and marks the cut at the 20th; later calls
  // change nothing. `count` is the number of flagged atoms met, including those whose type was not
  // found. The list is held to 70 characters.
  auto grow = [](std::string& list, int count, const std::string& type, std::string_view etc) {
    if (count < 20)
      list = lib::fit(trimmed(list) + " " + trimmed(type), 70);
    else if (count == 20)
      list = lib::fit(cat({trimmed(list), etc}), 70);
  };
  const auto& sym = symmmodule::state;
  auto symmetry_block = [&](std::string_view heading, const symmmodule::FragmentSet& set) {
    std::string line = cat({" ", heading});
    // The heading takes the first of six places, so the first line carries five codes and the
    // following ones six: seven operations print as 5 and 2.
    int items = 1;
    for (int m = 0; m < kept_count(set); ++m) {
      if (items == 6) {
        filemodule::write_line(Stream::check, line);
        line = " ";
        items = 0;
      }
      line += lib::fit(set.ortep[static_cast<std::size_t>(m)], 16);
      ++items;
    }
    filemodule::write_line(Stream::check, line);
  };
  // Relies on type_a and type_b, so pair_loop must not run before the typing loop below has ended.
  auto find = [&](int i, int j) -> std::optional<std::pair<double, double>> {
    const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
    const int ti = type_a[ui], tj = type_b[uj];
    if (ti < 0 || tj < 0) return std::nullopt;
    // The depth is the geometric mean and the distance the sum of the two radii: depths 0.04 and
    // 0.16 give 0.08, radii 1.5 and 1.7 give 3.2.
    const double eps =
        std::sqrt(vs.vdw_eps[static_cast<std::size_t>(ti)] * vs.vdw_eps[static_cast<std::size_t>(tj)]);
    const double r0 = vs.vdw_r0[static_cast<std::size_t>(ti)] + vs.vdw_r0[static_cast<std::size_t>(tj)];
    if (eps * r0 == 0.0) return std::nullopt;
    // Written from inside the lookup, so the check file gets both blocks again for every atom pair
    // that has coefficients.
    symmetry_block("symmetry part1: ", sym.den);
    symmetry_block("symmetry part2: ", sym.pot);
    return std::make_pair(eps, r0);
  };
  // The type of every atom is looked up as the atoms are met, so that the warnings come in the
  // order of the pairs: once per atom of A, once per visit of an atom of B under a found atom of A.
  for (int i = 0; i < mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i)] == 0) continue;
    ++ca;
    const std::string ti = vdw_chemical_type(mol, i);
    const int found_i = lookup(ti);
    if (found_i < 0) {
      filemodule::write_free(Stream::console, cat({"Warning: chemical not found in vdw file: ", ti}));
      // The atoms of B are not visited under an A atom without coefficients, so neither their
      // types nor their warnings come from this turn.
      continue;
    }
    grow(list_a, ca, ti, "etc...");
    type_a[static_cast<std::size_t>(i)] = found_i;
    for (int j = 0; j < mol.natom; ++j) {
      if (mol.maskelec[static_cast<std::size_t>(j)] == 0) continue;
      ++cb;
      const std::string tj = vdw_chemical_type(mol, j);
      const int found_j = lookup(tj);
      if (found_j < 0) {
        filemodule::write_free(Stream::console, cat({"Warning: chemical not found in vdw file: ", tj}));
        continue;
      }
      // The visits to B repeat under each found atom of A, so its list grows only during the first
      // of them; cb keeps counting but is no longer used after that.
      if (first_a) grow(list_b, cb, tj, " etc...");
      type_b[static_cast<std::size_t>(j)] = found_j;
    }
    // Reached only for a found atom of A, so a first atom of unknown type does not use up the turn
    // that lists fragment B.
    first_a = false;
  }
  auto term = [](const std::pair<double, double>& c, double d, double w) {
    // q is (r0/d)**6, built from squares. At d = r0 it is 1, so with w = 1 the two parts are
    // -2*eps and +eps and their sum is -eps, the bottom of the well.
    const double q = std::pow(c.second * c.second / (d * d), 3);
    return PairTerm{-2.0 * c.first * q * w, c.first * q * q * w};
  };
  auto each = [&](int i, int j, double d, const PairTerm& p) {
    if (!pair_lines) return;
    filemodule::write_line(
        Stream::check,
        cat({fortran::fmt_a(mol.atom[static_cast<std::size_t>(i)].name, 5), "  ",
             fortran::fmt_a(mol.atom[static_cast<std::size_t>(j)].name, 5), fortran::fmt_f(d, 9, 5),
             fortran::fmt_es(p.dispersion, 15, 5), fortran::fmt_es(p.repulsion, 15, 5)}));
  };
  PairTerm sum;
  double last_d = 0.0;
  pair_loop(mol, find, term, each, sum, last_d);

  const double e = sum.repulsion + sum.dispersion;
  auto line = [](std::string_view text, double kcal, std::string_view tail) {
    return cat(
        {text, fortran::fmt_f(kcal, 12, 5), " kcal/mol  ", fortran::fmt_f(kcal * kJ_per_kcal, 12, 5), tail});
  };
  const std::string lines[3] = {line(" The dispersion energy is   :", sum.dispersion, " kJ/mol"),
                                line(" The  repulsion energy is   :", sum.repulsion, " kJ/mol "),
                                line(" The van der Waals energy is:", e, " kJ/mol ")};
  Closing closing{" Distance between the two atoms: ",
                  " Angstrom",
                  {cat({"chemical types in mol#1: ", list_a}), cat({"chemical types in mol#2: ", list_b}),
                   cat({"# of symmetries: ", fortran::free_int(kept_count(sym.den)), " *",
                        fortran::free_int(kept_count(sym.pot))})},
                  {},
                  e * kJ_per_kcal};
  // The same three lines go to both streams, the report first.
  for (Stream s : {Stream::report, Stream::console})
    for (const auto& l : lines) closing.lines.push_back({s, l});
  closing.lines.push_back(
      {Stream::check,
       cat({" The van der Waals energy is:", fortran::fmt_es(e * kJ_per_kcal, 13, 5), " kJ/mol"})});
  close_form(na, nb, last_d, closing);
  auto& opt = calcul_option::state;
  // A second running sum, kept apart from cumul_vdw and fed only while cumul_flag is set, together
  // with the number of energies added to it.
  if (opt.cumul_flag != 0) {
    opt.cumul_energy += e * kJ_per_kcal;
    opt.cumul_count += 1;
  }
}

// Coefficients given per species, derived from the line of each species with itself. Its sums are
// in kJ/mol from the start. Returns false, with nothing computed or added to the cumulated sum,
// when a flagged atom has no usable coefficients. As in the other forms, the tables are made when
// k is 1 and kept for later passes.
bool vdw_energy_bu_abci_abcj(std::istream& file, const molecule& mol, int k) {
  auto& vs = vdwaals::state;
  const std::string file_name = trimmed(library_files::state.vdwfile_name);
  const auto& species = atomtypemodule::state.chemicallist;
  if (k == 1) {
    // One entry per species of the model, in the order of chemicallist, all marked as not found.
    // This order is what lets an atom's nchem, counted from 1, serve as index here.
    vs.vdwcoef.assign(species.size(), vdwaals::SpeciesCoefficients{});
    filemodule::write_free(
        Stream::console, cat({"BU", " : reading disp_ai, rep_bi, rep_ci ", "coeffs. in file: ", file_name}));
    vdwaals::read_vdw_coef_ij(3, vs.species_pair_names, file, Stream::report, file_name);
    filemodule::write_line(Stream::console, "finished reading  dispersion repulsion  coeffs.");
    vs.method_label = lib::fit("Buckingham  ABC", 40);
    filemodule::write_line(Stream::console, cat({"Edisp = - AiAj / Dij**6       ", vs.method_label}));
    filemodule::write_line(Stream::console, "Erepu =   BiBj * exp(-(Ci+Cj)*Dij) ");
    // Each species' coefficients from its like pair line, the first one in file order.
    both(" Ai = sqrt(A), Bi = sqrt(B), Ci = C/2 from the line  X X A B C  of each species X:");
    for (std::size_t q = 0; q < species.size(); ++q) {
      auto& c = vs.vdwcoef[q];
      c.name = lib::fit(species[q].chemtype, 4);
      for (std::size_t e = 0; e < vs.species_pair_names.size(); ++e) {
        const auto& n = vs.species_pair_names[e];
        if (n[0] != c.name || n[1] != c.name) continue;
        // Negative values have no real root, so such a line leaves the species not found. The
        // search still stops at it: a later line for the same species is not tried.
        if (vs.vdw_aij[e] >= 0.0 && vs.vdw_bij[e] >= 0.0) {
          c.found = true;
          // Halving the pair line this way makes a like pair give it back: A = 400, B = 90000, C =
          // 3.6 become 20, 300 and 1.8, and the pair term rebuilds 20*20, 300*300 and 1.8+1.8.
          c.ai = std::sqrt(vs.vdw_aij[e]);
          c.bi = std::sqrt(vs.vdw_bij[e]);
          c.ci = vs.vdw_cij[e] / 2.0;
        }
        break;
      }
      if (c.found)
        both(cat({"   ", c.name, fortran::fmt_f(c.ai, 13, 4), fortran::fmt_f(c.bi, 13, 4),
                  fortran::fmt_f(c.ci, 13, 4)}));
    }
  }
  // Every species of either fragment needs its coefficients: a species without them would add
  // nothing to an energy that is then reported as complete.
  std::vector<std::string> missing;
  for (int i = 0; i < mol.natom; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // An atom outside both fragments cannot stop the run, whatever its species. The check is made
    // at every pass, as the flags of fragment B may differ from one to the next.
    if (mol.maskatom[u] == 0 && mol.maskelec[u] == 0) continue;
    const int q = mol.atom[u].nchem;
    // nchem counts from 1; a number outside the table is treated like a species without
    // coefficients. This test is also what allows `coefficients` below to index without checking.
    const bool known = q >= 1 && q <= static_cast<int>(vs.vdwcoef.size()) &&
                       vs.vdwcoef[static_cast<std::size_t>(q - 1)].found;
    const std::string name = lib::fit(mol.atom[u].chem, 4);
    // Each species is named once in the warning, however many of its atoms are selected.
    if (!known && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
  }
  if (!missing.empty()) {
    std::string names;
    for (const auto& n : missing) names += " " + trimmed(n);
    shell::warn_qubx(
        0, cat({" per-species Buckingham: no like pair line  X X A B C  (A, B >= 0) for the species", names}),
        cat({" in van der Waals energy file: ", file_name}), " no van der Waals energy computed");
    return false;
  }

  symmetry_lines(Stream::check);
  filemodule::write_line(Stream::console, cat({" ", "CHEM types molecule #1: "}));
  // With no atom in fragment A, the count of fragment B is not taken and is reported as 0.
  const int na = count_flags(mol.maskatom), nb = na > 0 ? count_flags(mol.maskelec) : 0;
  auto coefficients = [&](int i) -> const vdwaals::SpeciesCoefficients& {
    return vs.vdwcoef[static_cast<std::size_t>(mol.atom[static_cast<std::size_t>(i)].nchem - 1)];
  };
  auto find = [&](int i, int j)
      -> std::optional<std::pair<const vdwaals::SpeciesCoefficients*, const vdwaals::SpeciesCoefficients*>> {
    // Never empty, since every flagged atom passed the check above. The pointers lead into
    // vs.vdwcoef, which must not be resized while pair_loop runs.
    return std::make_pair(&coefficients(i), &coefficients(j));
  };
  auto term = [](const std::pair<const vdwaals::SpeciesCoefficients*, const vdwaals::SpeciesCoefficients*>& c,
                 double d, double w) {
    const auto& a = *c.first;
    const auto& b = *c.second;
    return PairTerm{-w * a.ai * b.ai / std::pow(d, 6), w * a.bi * b.bi * std::exp(-(a.ci + b.ci) * d)};
  };
  auto each = [](int, int, double, const PairTerm&) {};
  PairTerm sum;
  double last_d = 0.0;
  pair_loop(mol, find, term, each, sum, last_d);

  const double e = sum.dispersion + sum.repulsion;
  const std::string disp =
      cat({" The dispersion energy is    : ", fortran::fmt_f(sum.dispersion, 12, 5), " kJ/mol "});
  const std::string rep =
      cat({" The repulsion energy is     : ", fortran::fmt_f(sum.repulsion, 12, 5), " kJ/mol "});
  // The total is passed on unconverted because it is already in kJ/mol; only the console line adds
  // the kcal/mol value.
  close_form(
      na, nb, last_d,
      {" distance between the two atoms : ",
       " Angstroem",
       {},
       {{Stream::report, disp},
        {Stream::report, rep},
        {Stream::report, cat({" The van der Waals energy is : ", fortran::fmt_f(e, 12, 5), " kJ/mol "})},
        {Stream::console, disp},
        {Stream::console, rep},
        {Stream::console, cat({" the van der Waals energy is : ", fortran::fmt_f(e, 12, 5), " kJ/mol",
                               fortran::fmt_f(e * kcal_per_kJ, 12, 5), " kcal/mol "})},
        {Stream::check, "finished vdw_energy "}},
       e});
  return true;
}

// Chooses the atoms and symmetry operations of fragment B from a command line already composed,
// leaving the operations of fragment A as they are. The two words are padded or cut to the widths
// of their fields, 4 and 3.
void vdw_symm(std::string_view task, std::string_view subtask, std::string_view line) {
  filemodule::write_line(Stream::check, cat({"start vdw_symm ", task, subtask}));
  auto& opt = calcul_option::state;
  opt.DENSTYPE = lib::fit(task, 4);
  opt.potyp = lib::fit(subtask, 3);
  selection::select_mask_sym_line(symmmodule::state.pot, line);
}

// Settles the file before the fragments: each failure to name or open it returns before
// sele_energy asks anything. The letters in the file's name choose the form, then one pass is
// made, or one per shell or layer. The coefficients stream stays in vdwaals::state for the forms
// to read in the first pass.
void vdw_energy(molecule& mol) {
  auto& files = filemodule::state;
  auto& kelpo = library_files::state;
  filemodule::write_line(Stream::check, "start vdw_energy ");
  both(cat({"van der Waals energy coef. from file: ", trimmed(kelpo.vdwfile_name)}));
  // Changes the stored name itself, so the forms later print it without quotes. It comes before
  // the length test so that a name made only of quotes counts as undefined.
  lib::removequotes(kelpo.vdwfile_name);
  if (lib::len_trim(kelpo.vdwfile_name) == 0) {
    filemodule::write_line(Stream::console, "NO van der Waals energy coef. file is defined.");
    filemodule::write_line(Stream::console, "Please, declare vdW file with  INIT  menu  of Qubrex");
    filemodule::write_line(Stream::console, "or");
    filemodule::write_line(Stream::console, "in  FILE menu  of Qubrex:  Executable/Data_files");
    filemodule::write_line(Stream::report, "NO van der Waals energy coef. file is defined.");
    no_fragment_asked();
    return;
  }
  const Letters l = letters_of(kelpo.vdwfile_name);
  if (l.ij && l.lj)
    filemodule::write_line(Stream::console, "reading Aij Bij coefficients of atom pairs");
  else if (l.ij && l.bu)
    filemodule::write_line(Stream::console, "reading Aij Bij Cij coefficients of atom pairs");
  else if (l.bu && !l.ij)
    filemodule::write_line(Stream::console, "reading Ai Bi Ci coefficients of atoms ");
  else if (l.lj && l.er)
    filemodule::write_line(Stream::console, "reading EPSi R0i coefficients of atoms ");
  else if (l.lj)
    filemodule::write_line(Stream::console, "reading Ai Bi coefficients of atoms ");
  const std::string name(lib::trim(kelpo.vdwfile_name));
  filemodule::write_line(Stream::check, cat({"open van der Waals energy file: ", name}));
  if (std::string why; !open_coefficients(name, why)) {
    // The file and why, where the run is read: the console and the report.
    std::string named = cat({" ", name, " (", why, ")"});
    // An empty `why` means the file was not found or was refused without a reason to tell; the
    // note for that name is then used, or the plain statement when there is none.
    if (why.empty()) {
      const std::string note = shell::refusal_note(name);
      named = cat({" ", name, note.empty() ? std::string(" (there is no such file)") : note});
    }
    for (Stream s : {Stream::console, Stream::report}) {
      filemodule::write_line(s, "Cannot open the van der Waals coefficients file:");
      filemodule::write_line(s, named);
    }
    filemodule::write_line(
        Stream::console, cat({" ", "check 'FILE VDW' declaration", "\t", "in qubrex initialization file:"}));
    filemodule::write_line(Stream::console, cat({" ", trimmed(files.ini_path)}));
    filemodule::write_line(Stream::console, "vdW file can be declared with INIT qubrex command");
    filemodule::write_line(Stream::console, "or");
    filemodule::write_line(Stream::console, "in  FILE menu of KelpoGUI:  Executable/Data_files");
    no_fragment_asked();
    return;
  }
  std::string short_name = name;
  shell::diremove(short_name);
  filemodule::write_line(Stream::console, cat({"opened van der Waals coef file: ", trimmed(short_name)}));

  selection::sele_energy("ENE");

  // One pass, or one per shell or layer of fragment B when its symmetry was chosen by step.
  const std::string mode_line = lib::fit(symmmodule::state.keep_line, 199);
  const std::string mode = mode_line.substr(0, 4);
  // Any other keyword leaves this range, which makes a single pass with k = 1 on the selection
  // just made.
  int first = 1, last = 1;
  std::vector<std::string> references;
  std::vector<long long> vectors;
  if (mode == "SHLS" || mode == "LAYS") {
    const bool shell_mode = mode == "SHLS";
    const int nvec = shell_mode ? 9 : 6;
    const auto words = fortran::read_words(mode_line);
    // The line holds the keyword, n reference codes, nvec integers, then the first and last step,
    // so n is the word count less nvec + 3. A SHLS line of 14 words has n = 2: references in words
    // 1 and 2 counting from 0, integers in 3 to 11, the range in 12 and 13.
    const int n = std::max(lib::nbwords(mode_line) - (nvec + 3), 0);
    if (!shell_mode) {
      const std::string line = cat({"LAYS number of reference syms:", " ", fortran::free_int(n)});
      filemodule::write_free(Stream::report, line);
      filemodule::write_free(Stream::console, line);
    }
    for (int r = 0; r < n; ++r) references.push_back(words[static_cast<std::size_t>(1 + r)]);
    for (int v = 0; v < nvec + 2; ++v) {
      const auto at = static_cast<std::size_t>(1 + n + v);
      // A word that is absent or not an integer is taken as 0 instead of stopping the command.
      const auto value = at < words.size() ? fortran::parse_int(words[at]) : std::nullopt;
      vectors.push_back(value ? *value : 0);
    }
    first = static_cast<int>(vectors[static_cast<std::size_t>(nvec)]);
    last = static_cast<int>(vectors[static_cast<std::size_t>(nvec + 1)]);
    // Drops the two range values now held in first and last, so that only the integers common to
    // all steps are copied into each step's command.
    vectors.resize(static_cast<std::size_t>(nvec));
    // A stepped run starts its own sum. A single pass skips this and adds to whatever the sum
    // already holds.
    calcul_option::state.cumul_vdw = 0.0;
  }
  filemodule::write_line(Stream::check, cat({"ORTEP_SYM_entity_#2: ", trimmed(mode_line)}));

  for (int s = first; s <= last; ++s) {
    // The pass number starts at 1 whatever the first step is: for steps 3 to 5, s = 3 gives k = 1,
    // and that is what makes the forms read the file.
    const int k = s - first + 1;
    if (mode == "SHLS" || mode == "LAYS") {
      std::string line = mode == "SHLS" ? "SHEL " : "LASH ";
      // Rebuilds a one-step command: the references and integers unchanged, then the step, written
      // twice for a shell because it stands for both ends of a range. Step 3 ends in "3 3" for
      // SHEL and in "3" for LASH.
      for (const auto& r : references) line += r + " ";
      for (long long v : vectors) line += fortran::free_int(v) + " ";
      line += fortran::free_int(s);
      if (mode == "SHLS") line += " " + fortran::free_int(s);
      both(cat({" ", line}));
      // When not interactive the heading appears only before the first step.
      if (k == 1 || filemodule::interactive()) {
        filemodule::write_line(Stream::console, "");
        filemodule::write_line(Stream::console, " > Now generate atoms & sym. contributing to entity #2 <");
      }
      // Must come before the energy of this step, which reads the flags and operations this
      // selection sets for fragment B.
      vdw_symm("ENE", "ENE", lib::fit(line, 199));
    }
    auto& file = vdwaals::state.file;
    // The order of the tests is the rule: IJ is looked at first, and without LJ it means
    // Buckingham pairs; ER comes before BU. A name like "lj_er.dat" has no IJ and so reaches the
    // ER form.
    if (l.ij && l.lj) {
      vdw_energy_abcij(file, "LJ", mol, k);
    } else if (l.ij) {
      vdw_energy_abcij(file, "BU", mol, k);
    } else if (l.er) {
      filemodule::write_line(Stream::console, "Lennard-Jones potential A/R**12 -B/R**6");
      filemodule::write_line(Stream::console, "uses  (EPS,R0) coefficient for each atom type");
      vdw_energy_er(file, mol, k);
    } else if (l.bu) {
      // The coefficients are the same for all steps, so a species without them ends the whole
      // command and the remaining steps are not tried.
      if (!vdw_energy_bu_abci_abcj(file, mol, k)) return;
    } else {
      filemodule::write_line(Stream::console, "van der Waals energy data file not handled");
      filemodule::write_line(Stream::console, "expecting file names containing: LJ_ER BU_IJ LJ_IJ BU");
      return;
    }
    // The running sum is shown from the second pass on; after the first it would only repeat that
    // step's energy.
    if (s > first) {
      const std::string head =
          cat({" ", symmmodule::state.keep_line.substr(0, 4), fortran::fmt_i(first, 3), "..."});
      const std::string tail =
          cat({" Cumulated Evdw in kJ/mol ", fortran::fmt_f(calcul_option::state.cumul_vdw, 10, 5)});
      filemodule::write_line(Stream::report, cat({head, fortran::fmt_i(k, 3), tail}));
      filemodule::write_line(Stream::console, cat({head, fortran::fmt_i(s, 3), tail}));
    }
  }
  filemodule::write_line(Stream::check, "finished vdw_energy ");
}

}  // namespace energies
