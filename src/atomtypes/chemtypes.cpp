// The species table: creation, orbital arrays, population sums, atomic numbers and print-outs.
#include "atomtypes/chemtypes.hpp"

#include <cmath>

#include "atomtypes/element_data.hpp"   // for element_symbol
#include "atomtypes/listing.hpp"        // for free-format items
#include "atomtypes/slater_radial.hpp"  // for slater_radial_fn
#include "lib/fortran_format.hpp"       // for the fixed-width fields
#include "shell/errors.hpp"             // for errorw
#include "shell/writers.hpp"            // for write_line

namespace atomtypemodule {

// Creates and queries the table of chemical species: it sizes the wave-function arrays, sums
// orbital populations, finds atomic numbers, computes Slater normalisation factors and prints the
// entries. Names are compared as four characters, cut or padded with blanks, so "C" becomes "C
// ". Species indices are 1-based and converted on access. create_chem_array comes first, then
// initialize_specy_wavefpart sizes the arrays of an orbital type, and set_slater_coef_1 needs
// alpha and nl to be filled. Most functions work on the table passed in, but get_nelec, the last
// resort of get_z_atomic_1, reads the shared one in atomtypemodule::state.
std::string chemtype4(std::string_view name) {
  std::string type(name.substr(0, 4));
  type.resize(4, ' ');
  return type;
}

// Here o counts from 0 (s, p, d, f), while initialize_specy_wavefpart counts from 1. A value
// outside 0 to 2 selects the f arrays, so callers must keep o in range.
OrbitalArrays orbital_arrays(chemspecies& specy, int o) {
  switch (o) {
    case 0:
      return {specy.n_s, specy.zeta_s, specy.coef_s};
    case 1:
      return {specy.n_p, specy.zeta_p, specy.coef_p};
    case 2:
      return {specy.n_d, specy.zeta_d, specy.coef_d};
    default:
      return {specy.n_f, specy.zeta_f, specy.coef_f};
  }
}

ConstOrbitalArrays orbital_arrays(const chemspecies& specy, int o) {
  // The cast only lets the selection above be reused for a const species; nothing is written
  // through it here.
  auto arrays = orbital_arrays(const_cast<chemspecies&>(specy), o);
  return {arrays.n, arrays.zeta, arrays.coef};
}

}  // namespace atomtypemodule

namespace atomchemtype {

using filemodule::Stream;
using species::listing::item;

void destroy_chem_array(Table& chem) { chem.clear(); }

// Old entries are cleared first, so nothing from an earlier table survives. A count of zero or
// less leaves an empty table.
void create_chem_array(int n, Table& chem) {
  destroy_chem_array(chem);
  try {
    chem.assign(static_cast<std::size_t>(n > 0 ? n : 0), chemspecies{});
  } catch (const std::bad_alloc&) {
    shell::erralloc("chemspecies", "create_chem_array");
  }
}

// Records the counts for orbital type o (1 to 4) and sizes its arrays with zeros, ready to be
// filled. coef has one row per orbital and one column per Slater function: nsto = 6 and norb = 2
// give two rows of six.
void initialize_specy_wavefpart(chemspecies& specy, int nsto, int norb, int o) {
  if (o >= 1 && o <= 4) {
    specy.nsto[static_cast<std::size_t>(o - 1)] = nsto;
    specy.norb[static_cast<std::size_t>(o - 1)] = norb;
  }
  // A type with no functions or no orbitals needs no arrays; its counts are already stored, and
  // any arrays it had are left unchanged.
  if (nsto <= 0 || norb <= 0) return;
  if (o < 1 || o > 4)
    shell::errorw(o, "The usage is 1<= orb <= 4, here orb = ", "s,p,d f   ==>  orb = 1,2,3,4 ", "");
  // Converts the 1-based o to the 0-based index that orbital_arrays and orbital_letter use.
  auto arrays = atomtypemodule::orbital_arrays(specy, o - 1);
  const std::string letter(1, atomtypemodule::orbital_letter[o - 1]);
  const std::size_t n_functions = static_cast<std::size_t>(nsto);
  try {
    arrays.n.assign(n_functions, 0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("chemspecies%n_" + letter, "initialize_specy_wavefpart");
  }
  try {
    arrays.zeta.assign(n_functions, 0.0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("chemspecies%zeta_" + letter, "initialize_specy_wavefpart");
  }
  try {
    arrays.coef.assign(static_cast<std::size_t>(norb), std::vector<double>(n_functions, 0.0));
  } catch (const std::bad_alloc&) {
    shell::erralloc("chemspecies%coef_" + letter, "initialize_specy_wavefpart");
  }
}

namespace {

enum class Sum { total, valence, core };

// Adds pop[type][shell] over the four types and seven shells. An orbital with neither a valence
// nor a core flag counts only in the total, so core plus valence can be less than total.
double population_sum(const chemspecies& specy, Sum kind) {
  double sum = 0.0;
  for (int n = 0; n < 7; ++n) {
    for (int o = 0; o < 4; ++o) {
      if (kind == Sum::total || (kind == Sum::valence && specy.flag_val[o][n] != 0) ||
          (kind == Sum::core && specy.flag_cor[o][n] != 0))
        sum += specy.pop[o][n];
    }
  }
  return sum;
}

// Bounds check shared by the getters that take an index. An index outside 1 to the table size
// writes a warning to unit and returns null, which the getters turn into 0.0. The flag plural
// changes only the wording of the message.
const chemspecies* by_index(int i, Stream unit, const Table& chem, bool plural) {
  if (i >= 1 && i <= static_cast<int>(chem.size())) return &chem[static_cast<std::size_t>(i - 1)];
  filemodule::write_line(unit, " Warning there is no atom at the place" + item(i) +
                                   (plural ? " there are only " : " there is only ") +
                                   item(static_cast<int>(chem.size())) + " differents atoms ");
  return nullptr;
}

// The first match wins if a name occurs twice. The stored chemtype must itself be in the padded
// four-character form, or the comparison fails.
const chemspecies* by_name(std::string_view type, const Table& chem) {
  const std::string wanted = atomtypemodule::chemtype4(type);
  for (const auto& specy : chem)
    if (specy.chemtype == wanted) return &specy;
  return nullptr;
}

// Same lookup with a warning on unit when the name is unknown; the callers then return 0.0.
const chemspecies* by_name(std::string_view type, Stream unit, const Table& chem) {
  const chemspecies* specy = by_name(type, chem);
  if (specy == nullptr)
    filemodule::write_line(
        unit, " Warning the atom " + atomtypemodule::chemtype4(type) + " was not found in the array ");
  return specy;
}

}  // namespace

double get_pop_tot_1(int i, Stream unit, const Table& chem) {
  const auto* specy = by_index(i, unit, chem, false);
  return specy ? population_sum(*specy, Sum::total) : 0.0;
}
double get_pop_val_1(int i, Stream unit, const Table& chem) {
  const auto* specy = by_index(i, unit, chem, false);
  return specy ? population_sum(*specy, Sum::valence) : 0.0;
}
double get_pop_cor_1(int i, Stream unit, const Table& chem) {
  const auto* specy = by_index(i, unit, chem, false);
  return specy ? population_sum(*specy, Sum::core) : 0.0;
}
double get_pop_nval_1(int i, Stream unit, const Table& chem) {
  const auto* specy = by_index(i, unit, chem, true);
  // Returns the stored nval field, not a sum over the valence flags as in get_pop_val_1, so the
  // two agree only if the table was filled consistently.
  return specy ? specy->nval : 0.0;
}
double atom_electrons(const atome_module::atomtype& atom, Stream unit, const Table& chem) {
  const double p00 = atom.level >= 1 ? atom.pop[1] : 0.0;  // the level limits the multipole terms
  // The core part comes from the species and the rest from the atom's own populations, so the
  // result follows the atom's current pop values. If nchem is out of range, a warning is written
  // and the core part is 0.
  return get_pop_cor_1(atom.nchem, unit, chem) + atom.pop[0] + p00;
}
double get_pop_tot_2(std::string_view type, Stream unit, const Table& chem) {
  const auto* specy = by_name(type, unit, chem);
  return specy ? population_sum(*specy, Sum::total) : 0.0;
}
double get_pop_val_2(std::string_view type, Stream unit, const Table& chem) {
  const auto* specy = by_name(type, unit, chem);
  return specy ? population_sum(*specy, Sum::valence) : 0.0;
}
double get_pop_cor_2(std::string_view type, Stream unit, const Table& chem) {
  const auto* specy = by_name(type, unit, chem);
  return specy ? population_sum(*specy, Sum::core) : 0.0;
}
double get_pop_nval_2(std::string_view type, Stream unit, const Table& chem) {
  const auto* specy = by_name(type, unit, chem);
  return specy ? specy->nval : 0.0;
}

int get_z_atomic_1(std::string_view type) {
  const std::string chemtype = atomtypemodule::chemtype4(type);
  // chemtype4 always returns four characters, so both symbol positions exist even for an empty
  // name.
  std::string symbol = chemtype.substr(0, 2);
  // Moves a symbol with a leading blank to the left: " C" becomes "C ".
  if (symbol[0] == ' ') symbol = std::string(1, symbol[1]) + " ";
  // Removes a charge sign or digit that follows a one-letter symbol, so "O2- " and "O-  " both
  // become "O ".
  if (std::string_view("+-234").find(symbol[1]) != std::string_view::npos) symbol[1] = ' ';
  // A name with an underscore skips the element lookup and is settled by the rules below.
  if (chemtype.find('_') == std::string::npos) {
    for (int z = 1; z <= species::max_atomic_number; ++z)
      if (species::element_symbol(z) == symbol) return z;
  }
  int z = -1;
  // Reached only if no element matched. A name starting with Q gets 0 and plain D gets 1; other
  // names take the electron count of the shared table, which is -1 if the species is not found
  // there.
  if (chemtype[0] == 'Q') z = 0;
  if (chemtype == "D   ") z = 1;
  if (z == -1) z = species::get_nelec(chemtype);
  return z;
}

int get_z_atomic_2(int i, const Table& chem) {
  // No bounds check here: i must lie between 1 and the table size.
  return get_z_atomic_1(chem[static_cast<std::size_t>(i - 1)].chemtype);
}

void write_specy(int i, Stream unit, const Table& chem) {
  const chemspecies& specy = chem[static_cast<std::size_t>(i - 1)];
  using fortran::fmt_f;
  using fortran::fmt_i;
  const std::string dashes = " --------------------------------- ";
  filemodule::write_line(unit, dashes);
  filemodule::write_line(unit, " Atom Type : " + specy.chemtype);
  filemodule::write_line(unit, dashes);
  filemodule::write_line(unit, " Orbital type population  Core/Val ");
  filemodule::write_line(unit, dashes);
  for (int o = 0; o < 4; ++o) {
    // The first shell of type o is o + 1 (1s, 2p, 3d, 4f), so lower shells are not visited.
    for (int n = o + 1; n <= 7; ++n) {
      const double population = specy.pop[o][n - 1];
      if (population == 0.0) continue;
      const std::string label(atomtypemodule::label_of(o, n));
      std::string tag;
      // If several flags are set, valence takes precedence over core, and core over MON.
      if (specy.flag_val[o][n - 1] != 0)
        tag = "VAL";
      else if (specy.flag_cor[o][n - 1] != 0)
        tag = "COR";
      else if (specy.flag_mon[o][n - 1] != 0)
        tag = "MON";
      if (tag.empty())
        filemodule::write_line(unit, " WARNING no attribution of COR/VAL for the population " + label);
      else
        filemodule::write_line(unit,
                               "    " + label + " ----> " + fmt_f(population, 9, 1) + "    e        " + tag);
    }
  }
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, " Occupation : ");
  filemodule::write_line(unit, fmt_i(specy.norb[0], 3) + " orbital s " + fmt_i(specy.norb[1], 3) +
                                   " orbital p " + fmt_i(specy.norb[2], 3) + " orbital d " +
                                   fmt_i(specy.norb[3], 3) + " orbital f ");
  filemodule::write_line(unit, " Number of valence electron : " + fmt_f(specy.nval, 5, 1));
  for (int o = 0; o < 4; ++o) {
    const int norb = specy.norb[static_cast<std::size_t>(o)];
    const int nsto = specy.nsto[static_cast<std::size_t>(o)];
    if (norb == 0 || nsto == 0) continue;
    const auto arrays = atomtypemodule::orbital_arrays(specy, o);
    filemodule::write_line(unit, std::string(39, '-'));
    if (o > 0) filemodule::write_line(unit, "");
    filemodule::write_line(unit, std::string(" Orbitals ") + atomtypemodule::orbital_letter[o] + " ");
    filemodule::write_line(unit, " N,  Zeta,  Coef * " + fmt_i(norb, 3));
    // One line per Slater function: its n and zeta, then its coefficient in each orbital. This
    // relies on the rows of coef being as long as n, as initialize_specy_wavefpart makes them.
    for (std::size_t k = 0; k < arrays.n.size(); ++k) {
      std::string line = fmt_i(arrays.n[k], 3) + fmt_f(arrays.zeta[k], 9, 5);
      for (const auto& row : arrays.coef) line += fmt_f(row[k], 9, 5);
      filemodule::write_line(unit, line);
    }
  }
  // Prints coef_norm too, so the normalisation factors must be computed before this call for the
  // listing to show them.
  write_specy_slater(i, unit, chem);
  filemodule::write_line(unit, "end write species " + specy.chemtype);
}

void write_specy_slater(int i, Stream unit, const Table& chem) {
  const chemspecies& specy = chem[static_cast<std::size_t>(i - 1)];
  using fortran::fmt_f;
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, " Multipoles Slater definition of chemical species: " + specy.chemtype);
  // The explanatory lines are printed with species 1 only, so a listing of the whole table shows
  // them once.
  if (i == 1)
    filemodule::write_line(unit, " Normalization_coef of Slater function:  alpha**(Nl + 3) / (Nl +2 )! ");
  filemodule::write_line(unit,
                         "         Monopole  Dipoles   Quadrupol Octupoles Hexadecap l=5_poles l=6_poles");
  std::string alpha_line = " alpha  ";
  std::string nl_line = " Nl    ";
  std::string norm_line = "Normaliz";
  for (int l = 0; l < 7; ++l) {
    alpha_line += fmt_f(specy.alpha[l], 10, 4);
    nl_line += fortran::fmt_i(specy.nl[l], 10);
    norm_line += fortran::fmt_es(specy.coef_norm[l], 10, 3);
  }
  filemodule::write_line(unit, alpha_line);
  filemodule::write_line(unit, nl_line);
  filemodule::write_line(unit, norm_line);
  if (i == 1) {
    filemodule::write_line(unit, "");
    filemodule::write_line(unit, "Notice: electron density is a square sum of Slater functions");
  }
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, "Slater value as a  Function of radius in Angstrom");
  std::string radii;
  // The radii run from 0.1 to 1.6 Angstrom in steps of 0.1 and must match the loop that prints the
  // values below.
  for (int k = 1; k <= 16; ++k) radii += fmt_f(0.1 * k, 6, 1);
  filemodule::write_line(unit, radii + " ");
  static const char* const level_label[5] = {" Mon P00", " Dip", " Qua", " Oct", " Hex"};
  // The values cover l = 0 to 4 only, although the parameter table above lists seven levels.
  for (int l = 0; l < 5; ++l) {
    std::string line;
    for (int k = 1; k <= 16; ++k)
      line += fmt_f(species::slater_radial_fn(specy.coef_norm[l], specy.nl[l], specy.alpha[l],
                                              species::bohr_to_angstrom_inv * 0.1 * k),
                    6, 3);
    filemodule::write_line(unit, line + level_label[l]);
  }
}

void set_slater_coef_1(Table& chem, int i) {
  chemspecies& specy = chem[static_cast<std::size_t>(i - 1)];
  for (int l = 0; l < 7; ++l) {
    const int power = specy.nl[l];
    // alpha^(N+3) / (N+2)!, accumulated factor by factor so that neither part overflows.
    double value = specy.alpha[l] * specy.alpha[l] * specy.alpha[l] / 2.0;
    for (int j = 3; j <= power + 2; ++j) value *= specy.alpha[l] / j;
    // A negative N never enters the loop, so the starting value would be wrong. For N = -1 and N =
    // -2 the factorial is 1 and the power alone is the factor.
    if (power < 0) value = std::pow(specy.alpha[l], power + 3);
    specy.coef_norm[l] = value;
  }
  // Comes after the loop so that the check listing shows the new factors.
  write_specy(i, Stream::check, chem);
}

void set_slater_coef_2(Table& chem) {
  for (int i = 1; i <= static_cast<int>(chem.size()); ++i) set_slater_coef_1(chem, i);
}

}  // namespace atomchemtype

namespace species {

int get_nelec(std::string_view type) {
  const auto& chem = atomtypemodule::state.chemicallist;
  if (atomtypemodule::state.nchemlist <= 0) return -1;
  const std::string wanted = atomtypemodule::chemtype4(type);
  // Takes the smaller of the declared count and the real table size, so that the loop cannot run
  // past the end if they differ.
  const int count = std::min<int>(atomtypemodule::state.nchemlist, static_cast<int>(chem.size()));
  for (int i = 1; i <= count; ++i) {
    if (chem[static_cast<std::size_t>(i - 1)].chemtype != wanted) continue;
    // Adds core and valence electrons only; a population with neither flag is left out. The index
    // is in range here, so the getters write no warning to the report.
    const double electrons = atomchemtype::get_pop_cor_1(i, filemodule::Stream::report, chem) +
                             atomchemtype::get_pop_val_1(i, filemodule::Stream::report, chem);
    // The fraction is cut off, not rounded: 9.9 electrons give 9.
    return static_cast<int>(std::trunc(electrons));
  }
  // -1 means an unknown species, the same answer as for an empty table, so callers can tell it
  // from a real count of 0.
  return -1;
}

void write_wavefct(std::string_view type, char letter, int nsto, int norb, const std::vector<int>& n,
                   const std::vector<double>& zeta, const std::vector<std::vector<double>>& coef, int l) {
  using fortran::fmt_f;
  using fortran::fmt_i;
  filemodule::write_line(filemodule::Stream::console, " start write_wavefunction");
  filemodule::write_line(filemodule::Stream::console, "");
  filemodule::write_line(filemodule::Stream::console, "Wavefunction of atom type : " + std::string(type) +
                                                          " -- shell : " + std::string(1, letter) +
                                                          " -- l = " + fmt_i(l, 1));
  filemodule::write_line(filemodule::Stream::console, "");
  // nsto and norb set the loop limits, so n and zeta need at least nsto entries and coef at least
  // norb rows of that length. The output is grouped by Slater function, which is why coef is read
  // down a column.
  for (int k = 0; k < nsto; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    filemodule::write_line(filemodule::Stream::console, "Slater Type Orbital No " + fmt_i(k + 1, 2) +
                                                            " -- nl = " + fmt_i(n[uk], 2) +
                                                            " -- zeta = " + fmt_f(zeta[uk], 8, 5));
    for (int j = 0; j < norb; ++j)
      filemodule::write_line(filemodule::Stream::console,
                             "    Atomic orbital n = " + fmt_i(j + 1, 2) +
                                 " coefficient = " + fmt_f(coef[static_cast<std::size_t>(j)][uk], 8, 5));
  }
  filemodule::write_line(filemodule::Stream::console, " done write_wavefunction");
}

}  // namespace species
