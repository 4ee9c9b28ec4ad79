// The atomic tables file (kelpo.tab): opening, keyword lines of a species entry, orbital
// populations, and the population loader with its fall-back on the built-in species.
//
// File layout, one entry per chemical type (keywords in columns 1-4, "!" starts a comment,
// only the first 72 characters of a line count):
//   CHEM C
//   CORE WAVE 1s2
//   VALE 4 WAVE 2s2 2p2
//   MONO SLAT 2 3.0
//   DIPO SLAT 2 3.0        (QUAD, OCTA, HEXA, 32PO, 64PO likewise)
//   STOP
//
// Usual usage (set_library does this):
//   species::opentablfil();                       // names the file, sets state.tabl_found
//   ... species::get_pos_kwd("DIPO", type, line, species::state.tabl_stream) ...
//   atomchemtype::set_kelpotab_parameter_2(chem, filemodule::Stream::check);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "atomtypes/chemtypes.hpp"  // for chemspecies, Table
#include "shell/library_files.hpp"  // for TextStream

namespace species {

struct State {
  // The tables file, shared by the Slater and population loaders.
  shell::TextStream tabl_stream;
  int tabl_found = 0;  // 1 when the tables file was found and opened
};
inline State state;
inline void reset() {
  state.tabl_stream.close();
  state.tabl_found = 0;
}

// Opens the tables file named by library_files::state.tablfile_name (then with the working directory
// in front); sets tabl_found and leaves the stream rewound, or warns that defaults will be used.
void opentablfil();

// Finds the line of `keyword` in the entry of species `type` (72 characters, cleaned, in line).
// Returns 0 when the species has no entry; when the entry lacks the keyword, returns 1 with the
// CHEM or STOP line that ended the entry.
int get_pos_kwd(std::string_view keyword, std::string_view type, std::string& line, std::istream& stream);

// True when the text holds one of the orbital letters s, p, d, f.
bool checkorbs(std::string_view text);

// Populations of one orbital list such as "2s2 2p3" into pop, setting the flag named by label
// ("core", "vale" or "mono"); an orbital already holding a population keeps it.
void get_orb_pop(std::string_view type, atomtypemodule::chemspecies& specy, std::string_view orbitals,
                 std::string_view label);

// Reads the CORE, VALE, MONO and level lines of one species into its populations, flags and counts
// (zeroed first); returns the found flag of the last keyword lookup.
int get_all_pops(std::string_view type, atomtypemodule::chemspecies& specy, std::istream& stream,
                 int max_level);

// The highest multipole level (1 monopole ... 7 up to l = 6) among the atoms of the model; 1 without atoms.
int model_max_level();

}  // namespace species

namespace atomchemtype {

// Populations of species i (1-based) from the tables file, or its built-in defaults.
void set_kelpotab_parameter_1(Table& chem, int i, filemodule::Stream out);
void set_kelpotab_parameter_2(Table& chem, filemodule::Stream out);

// The core and valence populations and the neutral valence count nval of every species of chem, as
// set_kelpotab_parameter_2 loads them (the CORE and VALE lines of the species' entry in the atomic
// tables file, else the built-in data), into a copy of the table: read without a message and without
// ending the run, for a judgement that needs the species' electrons where nothing has loaded them.
// No copy, and why in a few words, where the loader would end the run (a species with no data, a
// tables file it cannot read).
struct QuietPopulations {
  std::optional<Table> chem;
  std::string why;
};
QuietPopulations read_populations_quietly(const Table& chem);

}  // namespace atomchemtype
