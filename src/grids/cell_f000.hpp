// F(000) of a density map that covers one unit cell, judged against the electrons that what made the
// map puts in the cell for that density. A node near a nucleus samples the cusp of its density as if
// it filled the node's whole volume: the sum over the nodes, F(000), and every structure factor of the
// map carry that error, tens of per cent for a total density, whatever the distance of the node; and a
// map whose nodes lie far apart misses even the smooth density between the nuclei.
//
// Usual usage:
//   STAT, a map made now:   if (grids::spans_model_cell(edges, angles)) grids::judge_cell_f000(map);
//   its writer, once closed: grids::note_written_map(*closed.written, kind);
//   GRID, a map file read:  grids::judge_read_map_f000(map, read.read_from, edges, angles);
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grids/node_miss_at.hpp"      // for NodeLattice
#include "lib/vectors.hpp"             // for Vec3
#include "platform/file_identity.hpp"  // for FileVersion

namespace grids {

// A map's F(000) agrees with the electrons of the cell when they differ by no more than this share
// of all the electrons of the cell (those of its total density), whatever the density kind: a
// deformation density, whose cell holds no electrons, is judged on the same scale.
inline constexpr double f000_tolerance = 0.005;

// Nodes further apart than this (A) along an axis of a map are far too few for any density of the
// model, whatever the places of the nuclei. A smooth Slater function r^2 exp(-a r), a 4.5 / bohr
// (oxygen's multipoles), summed over nodes h apart, misses by 0.2 % with its nucleus half-way
// between nodes at h = 0.3 A (2 % on a node, the nuclei's error), but by 1.6 % even half-way at
// h = 0.6 A and 9.5 % at 0.8 A (31 % and 59 % on a node). Only on a finer map is the error the
// nuclei's. (The valence shells, with the cusp of their s electrons, miss far more on a node:
// node_error.hpp.)
inline constexpr double coarse_node_spacing = 0.6;

// Whether a model with a cell is read.
bool model_has_cell();
// Whether the period of a grid, three edges (A) at three angles (alpha, beta, gamma, degrees), is
// the model's cell: lengths within 0.1 %, angles within 0.05 degree. False without a model cell.
bool spans_model_cell(const lib::Vec3& edges, const lib::Vec3& angles);

// The density kind (three letters: TOT, VAL, DEF, ...) that a map file's title names when STAT wrote
// it ("TOT  Static Density generated for file ..." of an X-PLOR map, "-- Static Density  TOT ..." of
// a cube); empty for any other title.
std::string density_kind_of_title(std::string_view title);

// The electrons a map made now is held to: those the selected atoms of the model, with their
// populations as they stand (a neutralisation shifted them), put in one cell; each atom's electrons of
// the density kind (core, Pval, P00, Nval as the kind sums them), weighted by Q / MUL (a MUL of 0
// counts as 1), summed and multiplied by the number of distinct operations of the space group (an
// operation that the SYMM record gives twice is summed once, as the density sums it). `all` is the
// same count for the total density.
struct CellElectrons {
  double of_kind = 0.0;
  double all = 0.0;
  // What nodes can miss of those electrons: each counted atom's electrons by density, with the
  // factors the kind and the atom's weight give them (node_miss_bound sums them).
  struct AtomNodeTerms {
    int z = 0;                 // its atomic number (0: not known)
    double core = 0.0;         // core electrons
    double valence = 0.0;      // valence electrons at the kappa (nodes kappa h apart)
    double neutral = 0.0;      // valence electrons at kappa 1 (Pval - Nval of a deformation)
    double kappa_shift = 0.0;  // Pval |ln kappa| of a deformation
    double kappa = 1.0;        // its valence kappa
    double p00 = 0.0;          // |P00|, at its kappa'
    double kappa_p00 = 1.0;
    std::array<double, 4> multipoles{};  // sum over m of |P_lm|, l = 1 .. 4, each at its kappa'
    std::array<double, 4> kappa_multipoles{1.0, 1.0, 1.0, 1.0};
    bool beyond_hexadecapoles = false;  // a population of l = 5 or 6: no bound known
  };
  std::vector<AtomNodeTerms> nodes;
  // The same atoms nucleus by nucleus, each under each distinct operation where it puts its nucleus
  // (Cartesian, A): the signed electrons of its spherical densities in the kind, weighted Q / MUL, for
  // what the nodes of a map miss of them with the nuclei where they lie (node_miss_at.hpp).
  struct Nucleus {
    int z = 0;
    lib::Vec3 at{};
    double core = 0.0;     // core electrons
    double valence = 0.0;  // valence electrons at the kappa
    double neutral = 0.0;  // valence electrons at kappa 1
    double p00 = 0.0;      // P00, at its kappa'
    double kappa = 1.0, kappa_p00 = 1.0;
  };
  std::vector<Nucleus> nuclei;
};
// nullopt when no model is read, when the kind is not a density whose integral the model gives
// (UNI, NUC, or not a density kind), or when the atomic data of its species cannot be read.
std::optional<CellElectrons> cell_electrons(std::string_view kind);

// The most (e) that nodes up to `spacing` apart along every axis of a cell at `angles` (alpha, beta,
// gamma, degrees) can miss of the electrons `cell` counts, wherever the nuclei lie (node_error.hpp);
// nullopt where it is not known: an atom beyond Kr or of no known element, one with multipoles beyond
// the hexadecapoles, or nodes more than 1.0 A apart. The table's spacing is that of a cubic grid;
// the nodes of an oblique cell are held to a cubic grid whose reciprocal vectors are no longer than
// theirs: spacing times the square root of the largest eigenvalue of the cosines' matrix of the
// angles, which Gershgorin's bound, 1 plus the largest sum of a row's |cos|, does not pass below.
std::optional<double> node_miss_bound(const CellElectrons& cell, double spacing, const lib::Vec3& angles);

// What made a map of this run: the symmetry answer (AUTO, CELL, XTAL, or the codes it kept) and
// the atoms whose density it sums.
struct MadeWith {
  std::string answer;    // "AUTO", "CELL", "XTAL", "55501", "55501 55402", "55501 ... (125 codes)"
  bool crystal = false;  // AUTO: every image whose density reaches the map
  int selected = 0;      // the selected atoms of the model
  int atoms = 0;         // of its atoms
};
// The symmetry answer and the selection of the calculation that has just filled a map.
MadeWith made_with_now();

// A density map of one cell to judge.
struct CellMap {
  double f000 = 0.0;          // its order-1 integral (e)
  std::string kind;           // the density kind
  std::string words;          // what names it: "the map", "the grid of urea_cell.xplor"
  double node_spacing = 0.0;  // the largest distance between neighbouring nodes along its axes (A)
  // Its nodes in the model's Cartesian frame, where they are known to be in it (a map made now, an
  // X-PLOR map, a cube whose steps are the model's cell axes): what they miss of the model's density
  // is then summed with the nuclei where they lie, not only bounded wherever they might lie.
  std::optional<NodeLattice> nodes;
};

// What the nodes of `lattice` miss of the spherical densities of `cell`, nucleus by nucleus where
// they lie (e), and the most they can miss of its multipoles wherever the nuclei lie (the table of
// node_error.hpp at `spacing` and `angles`); nullopt where an atom has no known shapes or multipoles
// beyond the hexadecapoles, or the sums would visit more than a billion nodes.
struct PlacedNodeMiss {
  double spherical = 0.0;
  double multipoles = 0.0;
};
std::optional<PlacedNodeMiss> placed_node_miss(const CellElectrons& cell, const NodeLattice& lattice,
                                               double spacing, const lib::Vec3& angles);

// A map of the model's cell made now: a warning on the console, in the report and in the check file
// when its F(000) misses the electrons of the cell (cell_electrons) by more than the tolerance, with
// the two numbers, their difference, what it does to the structure factors and what to do, in words
// that fit the map's kind and node spacing; nothing when it agrees or when the kind is not judged.
// When the atomic data cannot be read, one line says that F(000) is not judged and why. A miss
// beyond what the nodes can miss (node_miss_bound) is not the nodes': a map made with a symmetry
// answer other than AUTO is told that answer (and its selection), which leaves images out.
void judge_cell_f000(const CellMap& map);

// A static-density map of the kind that the run has just written: `file`, the file its name took as
// the commit knew it (FileOutcome::written). Its count, as cell_electrons gives it now, is kept with
// that file, so that a GRID of the file later in the run holds it to the model that made it, not to
// the model's later state.
void note_written_map(const platform::FileVersion& file, std::string_view kind);

// A map file read by GRID (`read`: the file as the descriptor it was read on showed it), whose
// period is `edges` at `angles`, judged as judge_cell_f000 judges when it spans the cell of what made
// it: the file this run wrote, unchanged since (the same file and the same change time: a file
// changed in place since, whatever its times say, is no longer the one the run wrote), is held to the
// model as it was when it was written (note_written_map), and a miss beyond what nodes can miss
// told as for a map made now; any other file to the model as its parameters file gives it, all its
// atoms, no selection and no neutralisation, and a miss beyond what nodes can miss told that the
// file may be a map of another model, of a selection or of a neutralised model.
void judge_read_map_f000(const CellMap& map, const std::optional<platform::FileVersion>& read,
                         const lib::Vec3& edges, const lib::Vec3& angles);

// The density map files of the run, each with the count it is held to.
namespace cell_maps {

struct WrittenMap {
  // The file as its commit left it: another file, or this one changed since, is another map.
  platform::FileVersion file;
  std::string kind;
  CellElectrons electrons;
  lib::Vec3 cell{}, angles{};  // the model's cell then
  MadeWith made;               // the symmetry answer and selection then
};

struct State {
  std::vector<WrittenMap> written;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace cell_maps

}  // namespace grids
