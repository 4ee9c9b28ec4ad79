// The contributing-atom lists: the symmetry images of the model's atoms over which every
// calculation sums, with the record of one image and the operations on a list.
//
// Usual usage:
//   atom_contrib::contrib_list list;
//   symmetry::symopatome2(..., list, count, "CONTRIB", ...);        // builds and prints a list
//   atom_contrib::state.contrib_dens = std::move(list);              // a set-up takes it over
//   atom_contrib::state.ncontrib_dens = count;
// Entries are 0-based (list[i - 1] is entry i); the numbers stored in an entry (natom, nsym) are the
// program's 1-based numbers.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/molecule_module.hpp"         // for molecule
#include "shell/streams.hpp"                 // for Stream
#include "symmetry/symmetry_operations.hpp"  // for Vec3, Mat3

namespace atom_contrib {

using symmetry::Mat3;
using symmetry::Vec3;

// Two images of one atom closer than this (Angstrom) stand on one site: an atom on a special
// position, which an operation of its site maps onto itself.
inline constexpr double same_site = 0.01;

// One contributing image.
struct atomcontrib {
  Vec3 xyz{};      // Angstrom, orthonormal frame of the current map or grid, relative to its origin
  int nsym = 0;    // number of the kept operation that produced it
  Mat3 rot{};      // its rotation (fractional)
  Vec3 trans{};    // its full translation (operation, lattice, centring)
  int natom = 0;   // atom number (dummy number for dummy images, 0 for critical points)
  int nchem = 0;   // chemical species number
  int itrans = 0;  // lattice translation number 1..125 (0 outside -2..+2)
  std::string transabci = "  ";              // centring tag
  int nres = 0;                              // residue number (stays 0)
  std::string ortep = std::string(24, ' ');  // ORTEP code of the operation
};

using contrib_list = std::vector<atomcontrib>;

struct State {
  contrib_list contrib_dens;  // images over which the density is summed
  int ncontrib_dens = 0;
  contrib_list contrib_pot;  // images over which the electrostatic potential is summed
  int ncontrib_pot = 0;
  contrib_list contrib_visible;  // images a plane map may show
  int ncontrib_visible = 0;
  contrib_list contrib_dummy;  // dummy-atom images of a plane map (xyz and natom only)
  int ncontrib_dummy = 0;
  contrib_list contrib_crit;  // critical points of a plane map (xyz only)
  int ncontrib_crit = 0;
  // Spherical density of each entry of contrib_dens at 161 radii (the fast interpolated density).
  std::vector<std::array<double, 161>> sph_rho_table;
};

// Inline so that every program that resets the modules links without this library.
inline State state;
inline void reset() { state = State{}; }

// The list with max(n, 0) entries in their initial state; earlier entries are lost.
void create_atomcontrib(contrib_list& listatom, int n);
void initialize_atomcontrib(contrib_list& listatom);
void destroy_atomcontrib(contrib_list& listatom);

// Setters: entry i receives element i of values, for every entry of the list (n is not used; values
// must hold at least as many elements as the list has entries).
void set_coord_atomcontrib(contrib_list& listatom, std::span<const Vec3> values, int n);
void set_nsym_atomcontrib(contrib_list& listatom, std::span<const int> values, int n);
void set_rot_atomcontrib(contrib_list& listatom, std::span<const Mat3> values, int n);
void set_trans_atomcontrib(contrib_list& listatom, std::span<const Vec3> values, int n);
void set_natom_atomcontrib(contrib_list& listatom, std::span<const int> values, int n);
void set_nchem_atomcontrib(contrib_list& listatom, std::span<const int> values, int n);
void set_itrans_atomcontrib(contrib_list& listatom, std::span<const int> values, int n);
void set_transabci_atomcontrib(contrib_list& listatom, std::span<const std::string> values, int n);
void set_nres_atomcontrib(contrib_list& listatom, std::span<const int> values, int n);
void set_ortep_atomcontrib(contrib_list& listatom, std::span<const std::string> values, int n);

// The listing of a list of atom images ("CONTRIB..." keyword: for the calculation; other: for
// the visualization); more than 100 entries go to the check file.
void write_atomcontrib3(const contrib_list& listatom, const molecule_module::molecule& mol,
                        filemodule::Stream unit, std::string_view keyword);
void write_atomcontrib1(const contrib_list& listatom);

// Nuclei by place: an atom on a special position is the place of several images (those of the
// operations of its site), one nucleus. True when xyz lies within 0.01 A of a place in `places`;
// otherwise its place is added and the result is false.
bool place_seen(std::vector<Vec3>& places, const Vec3& xyz);
void write_atomcontrib2(const contrib_list& listatom, const molecule_module::molecule& mol,
                        filemodule::Stream unit);

}  // namespace atom_contrib
