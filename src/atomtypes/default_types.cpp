// The built-in species H, C, N, O, P and S: populations, valence counts and multipole Slater functions.
#include "atomtypes/default_types.hpp"

#include "atomtypes/listing.hpp"      // for trimmed, free-format items
#include "atomtypes/tables_file.hpp"  // for tabl_found
#include "lib/fortran_format.hpp"     // for the report fields
#include "model/atom_lookup.hpp"      // for atom_place
#include "model/params.hpp"           // for the atoms of a species
#include "shell/errors.hpp"           // for errorw
#include "shell/library_files.hpp"    // for tablfile_name
#include "shell/writers.hpp"          // for write_line, write_free

namespace atomchemtype {

namespace {

// One shell in a species' population list. The set_default functions fill it positionally, so {1,
// 2, 3, false} is a 2p valence shell holding 3 electrons; swapping o and shell would still compile
// and put the population in another orbital.
struct Orbital {
  int o;      // 0 s, 1 p, 2 d, 3 f
  int shell;  // 1 .. 7
  double population;
  bool core;
};

// The populations mode: counts and flags are set afresh; every population is cleared first so that
// nothing of an earlier load (say a 3d shell from a tables file edited away) survives the defaults.
void apply_populations(chemspecies& specy, std::string_view mode, double nval,
                       std::initializer_list<Orbital> orbitals) {
  // The comparison is exact, and the return comes before the first write, so any other mode leaves
  // specy as it was.
  if (mode != "TAB") return;
  specy.nval = nval;
  specy.nval_mono = 0.0;
  specy.pop = {};
  specy.flag_cor = {};
  specy.flag_val = {};
  specy.flag_mon = {};
  for (const Orbital& orbital : orbitals) {
    // Shell is 1-based while the table column is 0-based: {1, 3, 3, false} lands in pop[1][2].
    // Exactly one of the two flag tables is marked for each listed orbital.
    specy.pop[orbital.o][orbital.shell - 1] = orbital.population;
    (orbital.core ? specy.flag_cor : specy.flag_val)[orbital.o][orbital.shell - 1] = 1;
  }
}

}  // namespace

// The single electron is valence, so flag_cor stays zero throughout.
void set_default_hydrogen(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 1.0, {{0, 1, 1, false}});
}
// The valence entries must add up to the separate nval argument, here 2 + 2 = 4; nothing compares
// the two, so change them together.
void set_default_carbon(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 4.0, {{0, 1, 2, true}, {0, 2, 2, false}, {1, 2, 2, false}});
}
void set_default_nitrogen(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 5.0, {{0, 1, 2, true}, {0, 2, 2, false}, {1, 2, 3, false}});
}
void set_default_oxygen(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 6.0, {{0, 1, 2, true}, {0, 2, 2, false}, {1, 2, 4, false}});
}
// The whole second shell is core here: 2 + 2 + 6 = 10 core electrons and 2 + 3 = 5 valence ones
// make the 15 of the neutral atom.
void set_default_phosphorus(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 5.0,
                    {{0, 1, 2, true}, {0, 2, 2, true}, {1, 2, 6, true}, {0, 3, 2, false}, {1, 3, 3, false}});
}
void set_default_sulphur(chemspecies& specy, std::string_view mode) {
  apply_populations(specy, mode, 6.0,
                    {{0, 1, 2, true}, {0, 2, 2, true}, {1, 2, 6, true}, {0, 3, 2, false}, {1, 3, 4, false}});
}

// The index only selects a type name; the record to fill is then looked up by that name.
void set_default_parameter_1(int i, std::string_view mode, Table& chem) {
  const int count = static_cast<int>(chem.size());
  // Relies on errorw not returning: with i = 0, the cast of i - 1 below would give a huge index.
  if (i > count || i < 1)
    shell::errorw(0, "default parameters cannot be defined",
                  "WARNING : There is no atom at the place" + species::listing::item(i),
                  "There is only" + species::listing::item(count) + " differents atom type");
  set_default_parameter_2(chem[static_cast<std::size_t>(i - 1)].chemtype, mode, chem);
}

// The type is padded to four characters first, so "C" finds the record "C   ".
void set_default_parameter_2(std::string_view type, std::string_view mode, Table& chem) {
  const std::string name = atomtypemodule::chemtype4(type);
  chemspecies* found = nullptr;
  for (auto& specy : chem)
    if (specy.chemtype == name) found = &specy;  // the last record of that name
  // An absent name has to stop here, since found is dereferenced in the next statement.
  if (found == nullptr)
    shell::errorw(0, " WARNING : the chemical type " + name + " was not in list of atoms type",
                  "Pb in file : set_default_parameter_2", "Variable : chemspecies");
  if (!builtin_populations(name, *found, mode))
    shell::errorw(0, " WARNING : No default parameters for the chemical type : ", name,
                  " Enter parameters in kelpo.tab file.");
}

// Names must match on all four characters: "C1" becomes "C1  " and is not taken for carbon.
bool builtin_populations(std::string_view type, chemspecies& specy, std::string_view mode) {
  const std::string name = atomtypemodule::chemtype4(type);
  if (name == "C   ")
    set_default_carbon(specy, mode);
  else if (name == "H   ")
    set_default_hydrogen(specy, mode);
  else if (name == "N   ")
    set_default_nitrogen(specy, mode);
  else if (name == "O   ")
    set_default_oxygen(specy, mode);
  else if (name == "P   ")
    set_default_phosphorus(specy, mode);
  else if (name == "S   ")
    set_default_sulphur(specy, mode);
  else
    return false;
  // True means the name is known, not that specy was written: a mode other than "TAB" also ends
  // here.
  return true;
}

// Touches nval alone, leaving populations and flags as they are, and covers more names than the
// built-in populations. Ions get the count of the neutral species: "Cl-" has 7 like "Cl".
void set_default_nval(filemodule::Stream unit, Table& chem) {
  static const struct {
    const char* name;
    double nval;
  } table[] = {{"Q", 0.0},  {"H", 1.0},  {"Na", 1.0}, {"Na+", 1.0}, {"O", 6.0},    {"S", 6.0},
               {"N", 5.0},  {"P", 5.0},  {"C", 4.0},  {"Ca", 2.0},  {"Ca2+", 2.0}, {"Ca++", 2.0},
               {"Cl", 7.0}, {"CL", 7.0}, {"Br", 7.0}, {"F", 7.0},   {"CL-", 7.0},  {"Cl-", 7.0}};
  for (auto& specy : chem) {
    bool matched = false;
    for (const auto& entry : table) {
      // Case matters, which is why both "Cl" and "CL" are listed.
      if (specy.chemtype == atomtypemodule::chemtype4(entry.name)) {
        specy.nval = entry.nval;
        matched = true;
        break;
      }
    }
    // An unknown name is not fatal here: any earlier nval is replaced by 0 and the loop goes on.
    if (!matched) {
      specy.nval = 0.0;
      filemodule::write_line(unit, " warning there is no default values for this specie : " + specy.chemtype);
    }
  }
}

}  // namespace atomchemtype

namespace species {

namespace {
// Exponents are single-precision constants widened to double.
struct BuiltinSlater {
  // Written with its padding to four characters, because builtin_slaters compares it as it stands.
  const char* name;
  // Widening keeps the single-precision rounding: 2.26f becomes about 2.25999999, so a double
  // constant would slightly change results.
  float zeta;
  std::array<int, 7> powers;
};
const BuiltinSlater builtin_slater_table[] = {
    {"C   ", 3.0f, {2, 2, 2, 3, 4, 4, 4}}, {"N   ", 3.8f, {2, 2, 2, 3, 4, 4, 4}},
    {"O   ", 4.5f, {2, 2, 2, 3, 4, 4, 4}}, {"H   ", 2.26f, {1, 1, 2, 0, 0, 0, 0}},
    {"S   ", 4.1f, {4, 4, 4, 6, 8, 8, 8}}, {"P   ", 3.6f, {4, 6, 6, 6, 6, 6, 6}}};
}  // namespace

void unknown_species(std::string_view type) {
  const std::string name = atomtypemodule::chemtype4(type);
  const std::string shown = listing::trimmed(name);
  // The atoms that name the species, the first with its line in the parameters file: the species
  // is typed there, not in the command that needed it.
  const auto& atoms = params::state.mol.atom;
  // first is a 1-based atom number, with 0 meaning that no atom names the species.
  int first = 0, count = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (atomtypemodule::chemtype4(atoms[i].chem) != name) continue;
    // The test sees count before its increment, so only the first match sets first while later
    // ones are still counted.
    if (count++ == 0) first = static_cast<int>(i) + 1;
  }
  std::string where =
      first == 0 ? std::string("no atom of the model") : model::atom_place(first, "chemical species CHEM");
  // The first atom is already named in where, so 3 matches add "(and 2 other atoms)".
  if (count > 1)
    where += " (and " + std::to_string(count - 1) + (count == 2 ? " other atom)" : " other atoms)");
  const std::string tables = listing::trimmed(library_files::state.tablfile_name);
  // Tells a missing entry from a missing file by tabl_found, so the tables file must have been
  // looked for before this call.
  const std::string source = species::state.tabl_found != 0
                                 ? "it is not in the atomic tables file " + tables
                                 : "the atomic tables file " + tables + " was not found";
  shell::errorw_placed(
      0, "unknown chemical species \"" + shown + "\" of " + where,
      source + ", and the species has no built-in data (C, H, N, O, P and S have)",
      "check the spelling of the species on the atom line, or add the species " + shown + " to kelpo.tab");
}

// On false both arrays keep their contents. Besides default_slaters, readatomtype calls this to
// fill in a missing monopole pair, of which it takes level 0 only.
bool builtin_slaters(std::string_view type, std::array<double, 7>& alpha, std::array<int, 7>& nl) {
  const std::string name = atomtypemodule::chemtype4(type);
  for (const auto& entry : builtin_slater_table) {
    if (name != entry.name) continue;
    // The exponent stays in bohr^-1: readatomtype converts all species at its end, carbon's 3.0
    // becoming about 5.669 Angstrom^-1. Converting here too would apply the factor twice.
    alpha.fill(static_cast<double>(entry.zeta));
    nl = entry.powers;
    return true;
  }
  return false;
}

void default_slaters(std::string_view type, std::array<double, 7>& alpha, std::array<int, 7>& nl) {
  const std::string name = atomtypemodule::chemtype4(type);
  const std::string trimmed = listing::trimmed(name);
  filemodule::write_line(filemodule::Stream::report, "");
  filemodule::write_line(filemodule::Stream::report,
                         "Searching Default Slater Radial Function for Atom: " + name);
  // unknown_species does not return, so the report lines below print only arrays that were filled.
  if (!builtin_slaters(name, alpha, nl)) unknown_species(name);
  filemodule::write_free(filemodule::Stream::report, "Found atom type '" + trimmed + "' in default list");
  std::string line = " Nl=";
  for (int power : nl) line += fortran::fmt_i(power, 5);
  line += "  zeta=";
  // These are the exponents before conversion, in bohr^-1, so they differ from the alpha finally
  // stored in the species.
  for (double zeta : alpha) line += fortran::fmt_f(zeta, 5, 2);
  filemodule::write_line(filemodule::Stream::report, line);
}

}  // namespace species
