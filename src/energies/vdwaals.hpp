// The van der Waals coefficients file: its pair lines (two chemical types and two or three
// coefficients) and its type lines (one chemical type, its well depth Eps and distance R0), read into
// tables that the van der Waals pair sums look atom types up in.
//
// Usual usage (the pair sums, on the first pass of an energy run):
//   vdwaals::PairTable pairs;
//   vdwaals::read_vdw_coef_ij(3, pairs, file, filemodule::Stream::report, file_name);
//   vdwaals::read_vdw_coef_er(file, file_name);   // fills vdwaals::state.vdw_chem ... vdw_nchem
//
// A line is cleaned as every input line is ("!" starts a comment anywhere), and a line with too few
// words for its kind is skipped. A line that cannot be decoded is still stored, with the fields from
// the failing one on set to zero, after a warning naming the line and the file.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/library_files.hpp"  // for TextStream
#include "shell/streams.hpp"        // for Stream

namespace vdwaals {

// The tables were once fixed at 100 pair lines and 50 type lines; files with more lines are read
// whole, the tables grow with them.
inline constexpr std::size_t pair_lines_min = 100;
inline constexpr std::size_t type_lines_min = 50;

// The names of the stored pair lines, entry k for the k-th line: first and second type (4
// characters each). Each caller owns one; entries beyond the last line are blank.
using PairTable = std::vector<std::array<std::string, 2>>;

// The per-species Buckingham coefficients of one chemical species of the model.
struct SpeciesCoefficients {
  std::string name = std::string(4, ' ');  // the species name (4 characters)
  bool found = false;                      // a like pair line "name name A B C" gave Ai, Bi, Ci
  double ai = 0.0, bi = 0.0, ci = 0.0;
};

struct State {
  std::vector<double> vdw_eps;        // Eps of each stored type line, in file order
  std::vector<double> vdw_r0;         // R0 of each stored type line
  std::vector<std::string> vdw_chem;  // type of each stored type line (4 characters)
  int vdw_nchem = 0;                  // number of type lines stored by the last type read
  std::vector<double> vdw_aij;        // dispersion coefficient of each stored pair line
  std::vector<double> vdw_bij;        // repulsion coefficient
  std::vector<double> vdw_cij;        // repulsion exponent (0 when two coefficients are read)
  // What the energy runs keep between passes and commands: the coefficients file's text, read on
  // its one open, the pair names read by the pair form, and the label of the form last read.
  shell::TextStream file;
  PairTable pair_names;                      // the pair form's names
  PairTable species_pair_names;              // the per-species Buckingham form's names
  std::vector<SpeciesCoefficients> vdwcoef;  // one entry per species of the model, in its order
  std::string method_label = std::string(40, ' ');
};

inline State state;
inline void reset() { state = State{}; }

// A chemical type as the file and the atoms name it: the first four characters, blank padded, the
// case kept.
std::string type_name(std::string_view word);

// Reads the pair lines of the whole file (from its beginning) with `ncoef` (2 or 3) coefficients a
// line into `names` and vdw_aij, vdw_bij, vdw_cij; with three coefficients each stored line is also
// echoed to the console and to `echo`.
void read_vdw_coef_ij(int ncoef, PairTable& names, std::istream& file, filemodule::Stream echo,
                      std::string_view file_name);
// Reads the type lines of the whole file (from its beginning) into vdw_chem, vdw_eps, vdw_r0 and
// sets vdw_nchem.
void read_vdw_coef_er(std::istream& file, std::string_view file_name);

}  // namespace vdwaals
