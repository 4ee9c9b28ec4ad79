// Neutralisation of a selection, disorder parts and the coordinate file of the model.
#include "loader/neut.hpp"

#include "atomtypes/chemtypes.hpp"    // for the neutral valence populations
#include "atomtypes/set_library.hpp"  // for set_library
#include "lib/fortran_format.hpp"     // for fmt_f, free_int, free_real
#include "lib/text_routines.hpp"      // for len_trim, trim_right
#include "model/params.hpp"           // for the global molecule
#include "shell/askopenfile.hpp"      // for askopenfile
#include "shell/errors.hpp"           // for errorw
#include "shell/filemodule.hpp"       // for stage_unit, close_unit
#include "shell/run_mode.hpp"         // for interactive
#include "shell/writers.hpp"          // for write_free, write_line

namespace model {

using filemodule::Stream;
using fortran::fmt_f;

void neut(molecule_module::molecule& mol) {
  filemodule::write_free(Stream::check, "start  subroutine neut  ");
  filemodule::write_free(Stream::console, " neutralize molecule electrically ");
  species::set_library();
  const auto& species_list = atomtypemodule::state.chemicallist;
  float n_neutral = 0.0f, p_actual = 0.0f, w_sum = 0.0f;
  int count = 0;
  for (int i = 0; i < mol.natom; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i)] == 0) continue;
    const auto& a = mol.atom[static_cast<std::size_t>(i)];
    const float w = static_cast<float>(a.occ / a.amu);
    double nval = 0.0;
    if (a.nchem >= 1 && a.nchem <= static_cast<int>(species_list.size()))
      nval = species_list[static_cast<std::size_t>(a.nchem - 1)].nval;
    n_neutral += w * static_cast<float>(nval);
    p_actual += w * static_cast<float>(a.pop[0] + a.pop[1]);
    w_sum += w;
    ++count;
  }
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(
      Stream::console,
      "!! WARNING !! this will change your parameter     file (Pval values will be shifted)");
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, " charge of neutral molecule " + fmt_f(n_neutral, 12, 3));
  filemodule::write_line(Stream::console, " actual charge of molecule " + fmt_f(p_actual, 12, 3));
  filemodule::write_free(Stream::check, " number of atoms selected " + fortran::free_int(count) + " /" +
                                            fortran::free_int(mol.natom));
  filemodule::write_free(Stream::check,
                         " sum of occupancies of atoms selected  :" + fortran::free_real(w_sum));
  filemodule::write_free(Stream::check,
                         " number of valence electrons, initially  :" + fortran::free_real(p_actual));
  filemodule::write_free(Stream::check,
                         " nb valence electrons, group neutralized  :" + fortran::free_real(n_neutral));
  // Without a selected atom there is no shift to share: the populations stay as they are.
  if (count == 0 || w_sum == 0.0f) {
    filemodule::write_line(Stream::console, " no atom selected: no population is shifted");
    filemodule::write_free(Stream::check, "no atom selected: no population is shifted");
    filemodule::write_line(Stream::check, "");
    filemodule::write_line(Stream::check, "done neut  ");
    return;
  }
  const float shift = (n_neutral - p_actual) / w_sum;
  filemodule::write_free(Stream::check, std::string("charge shift to apply to each atom") +
                                            (n_neutral > 0.0f ? "+ " : "  ") + fortran::free_real(shift));
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, " shift applied on each atom " + fmt_f(shift, 12, 5));
  for (int i = 0; i < mol.natom; ++i)
    if (mol.maskatom[static_cast<std::size_t>(i)] != 0) mol.atom[static_cast<std::size_t>(i)].pop[0] += shift;
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "done neut  ");
}

void calc_disorder(std::string_view name, double occ, int& part) {
  part = 0;
  if (occ > static_cast<double>(0.99f)) return;
  const int n = lib::len_trim(name);
  if (n == 0) return;
  switch (name[static_cast<std::size_t>(n - 1)]) {
    case 'a':
      part = 1;
      break;
    case 'b':
      part = 2;
      break;
    case 'c':
      part = 3;
      break;
    case 'd':
      part = 4;
      break;
    default:
      part = 0;
  }
}

void writexyzfile() {
  const auto& mol = params::state.mol;
  const Stream stream = filemodule::unit_stream(45);
  std::string name = "mol.xyz";
  shell::askopenfile(stream, name, "---> xyz File Name ? : ", "new", 1);
  // The user left the dialogue: nothing is written.
  if (!filemodule::unit(stream).is_open()) return;
  // Written under a temporary name, which the file takes only when it is complete: an older file of
  // the name stays whole until then. A file the user chose to append to keeps its text and the new
  // frame follows it (an xyz file may hold several frames).
  if (!filemodule::stage_unit(stream))
    shell::errorw(0, "qubrex program cannot open the file:", lib::trim_right(name), " the xyz file of AXYZ");
  filemodule::write_line(Stream::report, " Opened  xyz file: " + std::string(lib::trim_right(name)));
  if (filemodule::interactive())
    filemodule::write_free(Stream::console, "  opened xyz file: " + std::string(lib::trim_right(name)));
  // Written through the file module, so that a full disk is told when the file is closed.
  for (const auto& a : mol.atom)
    filemodule::write_line(stream, atome_module::fit(a.chem, 4) + fmt_f(a.xyz[0] * mol.cell[0], 10, 5) +
                                       fmt_f(a.xyz[1] * mol.cell[1], 10, 5) +
                                       fmt_f(a.xyz[2] * mol.cell[2], 10, 5));
  filemodule::close_unit(stream);
}

}  // namespace model
