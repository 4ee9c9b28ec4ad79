// The writer of a selection as a molecular parameters file, record by record.
#include "selection/save_selection.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "lib/fortran_format.hpp"         // for fmt_i, fmt_f, fmt_a, parse_int
#include "lib/number_text.hpp"            // for clearzero
#include "lib/text_routines.hpp"          // for charemoveleft, fit, trim, printdatim
#include "model/cellmodule.hpp"           // for the CELL record as read
#include "selection/axis_references.hpp"  // for finddummy, findkappa
#include "selection/file_echo.hpp"        // for echo_file_name
#include "shell/askopenfile.hpp"          // for askopenfile, left_file_question
#include "shell/data_files.hpp"           // for parfile_name
#include "shell/dialogue.hpp"             // for askanswer_char
#include "shell/filemodule.hpp"           // for the file table
#include "shell/writers.hpp"              // for write_line, is_open, write_free
#include "symmetry/symmmodule.hpp"        // for get_independant_nsym

namespace selection {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

constexpr int new_file_unit = 2;

// "reads as a number": an integer field, leading blanks ignored, an optional sign.
std::optional<long long> number_of(std::string_view field) {
  const std::size_t p = field.find_first_not_of(' ');
  if (p == std::string_view::npos) return std::nullopt;
  return fortran::parse_int(field.substr(p));
}

std::string trim(std::string_view s) { return std::string(lib::trim(s)); }

// The multiplicity field: two columns after the occupancy, or a blank and the wider number, so that
// the reader never sees the occupancy and the multiplicity run together.
std::string multiplicity_field(double amu) {
  const long long m = std::llround(amu);
  return (m >= 0 && m <= 9) ? fmt_i(m, 2) : " " + std::to_string(m);
}

std::string atom_line(int number, const std::string& name, const std::string& resname, int nres,
                      const lib::Vec3& xyz, double occ, double amu, const std::string& species) {
  std::string s =
      "ATOM" + fmt_i(number, 6) + "  " + lib::fit(name, 5) + " " + lib::fit(resname, 3) + fmt_i(nres, 5);
  for (double v : xyz) s += fmt_f(v, 10, 6);
  return s + " " + fmt_f(occ, 7, 4) + multiplicity_field(amu) + " " + species;
}

// A thermal or population line, blank padded, with its zero fields shortened.
void write_clean(std::ostream& out, const std::string& line, std::size_t length = 72) {
  out << lib::clearzero(line, 1, length) << '\n';
}

const char* const level_words[7] = {"MON", "DIP", "QUA", "OCT", "HEX", "32P", "64P"};

std::string kappa_word(int number) { return lib::fit("K" + std::to_string(number), 4); }

void write_atom_block(std::ostream& out, const molecule_module::atomtype& a, int number,
                      const std::string& atomx, const std::string& atomy, const std::string& atomz,
                      int new_kappa) {
  out << '\n'
      << atom_line(number, a.name, a.resname, a.nres, a.xyz, a.occ, a.amu, lib::fit(a.chem, 4)) << '\n';
  const int level = std::clamp(a.level, 1, 7);
  std::string axis = lib::fit(a.axis, 3) + "  " + atomx + "   " + atomy;
  if (lib::len_trim(atomz) > 0) axis += "   " + atomz;
  out << axis << "  " << level_words[level - 1] << "  " << kappa_word(new_kappa) << "  V0  M0  Q0\n";
  std::string thermal;
  if (a.itherm == 2) {
    thermal = "UANI";
    for (double u : a.uij) thermal += fmt_f(u, 10, 6);
  } else {
    thermal = "UISO" + fmt_f(a.uij[0], 10, 6);
  }
  write_clean(out, thermal);
  // Populations by line: (first, count, width) of the values 1..50.
  struct Line {
    int min_level, first, count, width;
  };
  static const Line lines[] = {{3, 1, 10, 7}, {4, 11, 7, 7}, {5, 18, 9, 7}, {6, 27, 11, 6}, {7, 38, 13, 6}};
  auto values = [&](int first, int count, int width) {
    std::string s;
    for (int k = first; k < first + count; ++k) s += fmt_f(a.pop[static_cast<std::size_t>(k - 1)], width, 3);
    return s;
  };
  if (level == 1) write_clean(out, values(1, 2, 7));
  if (level == 2) write_clean(out, values(1, 5, 7));
  for (const Line& l : lines)
    if (level >= l.min_level) write_clean(out, values(l.first, l.count, l.width), l.count == 13 ? 78 : 72);
}

}  // namespace

std::string file_increment(std::string& oldname) {
  lib::charemoveleft(oldname);
  const std::string name = std::string(lib::trim_right(oldname));
  const std::string fallback = trim(filemodule::state.workdir) + "parameters.current";
  if (name.empty()) {
    filemodule::write_line(Stream::report, " error in parameter file name ");
    return fallback;
  }
  const std::size_t L = name.size();  // 1-based position of the last character
  const char last = name[L - 1];
  if (last < '0' || last > '9') return fallback;
  std::string out = name;
  const auto tail = [&](std::size_t n) -> std::optional<long long> {
    if (L < n) return std::nullopt;
    return number_of(std::string_view(name).substr(L - n));
  };
  if (last != '9') {
    out[L - 1] = static_cast<char>(last + 1);
  } else if (!tail(2)) {
    out = name.substr(0, L - 1) + "10";
  } else if (*tail(2) < 99) {
    out = name.substr(0, L - 2) + fmt_i(*tail(2) + 1, 2);
  } else if (!tail(3)) {
    out = name.substr(0, L - 2) + "100";
  } else if (*tail(3) < 999) {
    out = name.substr(0, L - 3) + fmt_i(*tail(3) + 1, 3);
  } else {
    out = name.substr(0, L - 3) + "1000";
  }
  return out.substr(0, 300);
}

void saveselection(const molecule_module::molecule& mol) {
  filemodule::write_line(Stream::check, "Starting Subroutine saveselection ");
  std::string add_h(1, ' ');
  static const std::vector<std::string> yes_no{"Y", "N"};
  shell::askanswer_char(add_h, "Y", 1, "  Add H-atoms on the selection limits (for peptide) ? [Y]/N ",
                        "  Your choice : ", 1, &yes_no);
  std::string name = file_increment(data_files::state.parfile_name);
  const Stream unit = filemodule::unit_stream(new_file_unit);
  shell::askopenfile(unit, name, "  New Params File Name ? ", "new", 1);
  echo_file_name(name);
  if (shell::left_file_question(name) || !filemodule::is_open(unit)) {
    filemodule::write_line(Stream::report, "  no parameters file written ");
    filemodule::write_line(Stream::check, "Done Subroutine saveselection ");
    return;
  }
  name = trim(name);
  // Written under a temporary name, which the file takes only when it is complete.
  filemodule::stage_unit(unit);
  for (Stream s : {Stream::console, Stream::report}) {
    filemodule::write_line(s, "");
    filemodule::write_line(s, "Params are written in the new param file : " + name);
    filemodule::write_line(s, "");
  }

  const AxisReferences refs = finddummy(mol, add_h[0]);
  const std::vector<NewKappa> kappas = findkappa(mol);
  const int nh = static_cast<int>(refs.hydrogens.size());
  const int nk = static_cast<int>(kappas.size());
  filemodule::FileStream& out = filemodule::unit(unit);

  out << "! KELPO.3 " << std::string(5, ' ') << lib::printdatim() << "  " << name << '\n';
  out << "\n\n" << lib::trim_right(cellmodule::state.cell_line) << "\n\n";
  const int nsym = symmmodule::get_independant_nsym(mol);
  out << "SYMM" << fmt_i(nsym, 5) << "  " << mol.lattice << "   " << (mol.centro ? "CENTRO" : "      ")
      << '\n';
  for (int s = 0; s < nsym && s < static_cast<int>(mol.symmcards.size()); ++s)
    out << lib::trim(mol.symmcards[static_cast<std::size_t>(s)]) << '\n';
  if (mol.nequiv >= 1) {
    out << '\n';
    std::string line = "EQUIV  ";
    for (int k = 0; k < 50; ++k) {
      line += lib::fit(mol.equiv[static_cast<std::size_t>(k)], 10) + " ";
      if (k == 11 || k == 24 || k == 37 || k == 49) {
        out << line << '\n';
        line.clear();
      }
    }
  }
  for (const auto& g : mol.globcoef) out << '\n' << lib::fit(g, 80) << '\n';

  out << "\nDUMMY" << fmt_i(static_cast<long long>(refs.dummies.size()), 5) << '\n';
  for (const auto& d : refs.dummies) {
    out << "DUMY ";
    for (double v : d.xyz) out << fmt_f(v, 9, 5);
    out << "   " << lib::fit(d.name, 5) << fmt_i(d.nb, 6) << "   !";
    if (lib::len_trim(d.comment) > 0) out << ' ' << lib::trim(d.comment);
    out << '\n';
  }

  // Every kappa value of a set goes out, and the LEVEL word with them, so that the file reads back
  // into the same kappa sets.
  const bool level_mode = mol.kappa_mode != 1;
  out << "\nKAPPA" << fmt_i(nk + nh, 5) << (level_mode ? " LEVEL" : "") << '\n';
  for (const auto& k : kappas) {
    filemodule::write_free(Stream::check, "flag newkappa " + std::to_string(k.new_number));
    std::string line;
    for (int v = 0; v < (level_mode ? 8 : 2); ++v) line += fmt_f(k.kap[static_cast<std::size_t>(v)], 10, 6);
    out << line << std::string(9, ' ') << "!  #" << lib::trim(k.comment) << '\n';
  }
  for (int j = 1; j <= nh; ++j) {
    const auto& h = refs.hydrogens[static_cast<std::size_t>(j - 1)];
    out << fmt_f(1.0, 10, 6) << fmt_f(1.0, 10, 6) << std::string(9, ' ') << "!  #" << fmt_i(nk + j, 3)
        << "   " << lib::fit(h.name, 5) << " " << lib::fit(h.resname, 3) << fmt_i(h.nres, 4) << '\n';
  }

  out << "\nATOMS" << fmt_i(refs.natom_kept + nh, 5) << '\n';
  int number = 0;
  for (int i = 1; i <= mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] != 1) continue;
    const auto u = static_cast<std::size_t>(i - 1);
    const auto& a = mol.atom[u];
    int new_kappa = 0;
    for (const auto& k : kappas)
      if (k.old_number == a.nkap) new_kappa = k.new_number;
    filemodule::write_free(Stream::check, "atomx/y/i in saveselection " + refs.atomx[u] + " " +
                                              refs.atomy[u] + " " + std::to_string(i));
    filemodule::write_free(Stream::check, " flag :  new kappa num " + std::to_string(new_kappa));
    write_atom_block(out, a, ++number, refs.atomx[u], refs.atomy[u], refs.atomz[u], new_kappa);
  }
  for (int j = 1; j <= nh; ++j) {
    const auto& h = refs.hydrogens[static_cast<std::size_t>(j - 1)];
    out << '\n' << atom_line(refs.natom_kept + j, h.name, h.resname, h.nres, h.xyz, 1.0, 1.0, "H") << '\n';
    // With no other kept atom to point at, the second axis atom is written as none (0), which the
    // reader completes, rather than left out of the line.
    const std::string second = lib::len_trim(h.second_axis) > 0 ? h.second_axis : lib::fit("0", 6);
    out << " ZX  " << lib::fit(h.first_axis, 6) << "   " << second << "  MON  " << kappa_word(nk + j)
        << "  V0  M0  Q0\n";
    write_clean(out, "UISO" + fmt_f(0.7, 10, 6));
    write_clean(out, fmt_f(1.0, 7, 3) + fmt_f(0.0, 7, 3));
  }
  out << "\nSTOP\n";
  // A file that could not be written completely (a full disk) ends the run naming it: a truncated
  // parameters file must never pass for the saved selection.
  filemodule::close_checked(unit);
  for (const char* line : {"", "  The new param file is written ", ""})
    filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::check, "Done Subroutine saveselection ");
}

}  // namespace selection
