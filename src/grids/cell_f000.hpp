// F(000) of a density map that covers one unit cell, judged against the electrons the model puts in
// the cell for that density. A node near a nucleus samples the cusp of its density as if it filled
// the node's whole volume: the sum over the nodes, F(000), and every structure factor of the map
// carry that error, tens of per cent for a total density, whatever the distance of the node.
//
// Usual usage (a command that has a cell map and its order-1 integral):
//   if (grids::spans_model_cell(edges, angles)) grids::judge_cell_f000(f000, kind, "the map");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3

namespace grids {

// A map's F(000) agrees with the electrons of the cell when they differ by no more than this share
// of all the electrons of the cell (those of its total density), whatever the density kind: a
// deformation density, whose cell holds no electrons, is judged on the same scale.
inline constexpr double f000_tolerance = 0.005;

// Whether a model with a cell is read.
bool model_has_cell();
// Whether the period of a grid, three edges (A) at three angles (alpha, beta, gamma, degrees), is
// the model's cell: lengths within 0.1 %, angles within 0.05 degree. False without a model cell.
bool spans_model_cell(const lib::Vec3& edges, const lib::Vec3& angles);

// The density kind (three letters: TOT, VAL, DEF, ...) that a map file's title names when STAT wrote
// it ("TOT  Static Density generated for file ..." of an X-PLOR map, "-- Static Density  TOT ..." of
// a cube); empty for any other title.
std::string density_kind_of_title(std::string_view title);

// The electrons the selected atoms of the model put in one cell: each atom's electrons of the
// density kind (core, Pval, P00, Nval as the kind sums them), weighted by Q / MUL (a MUL of 0 counts
// as 1), summed and multiplied by the number of operations of the space group. `all` is the same
// count for the total density.
struct CellElectrons {
  double of_kind = 0.0;
  double all = 0.0;
};
// nullopt when no model is read, when the kind is not a density whose integral the model gives
// (UNI, NUC, or not a density kind), or when the atomic data of its species are not loaded.
std::optional<CellElectrons> cell_electrons(std::string_view kind);

// For a map of the kind covering the model's cell whose order-1 integral is f000 (e): a warning on
// the console, in the report and in the check file when f000 misses the electrons of the cell by more
// than the tolerance, with the two numbers, their difference, what it does to the structure factors
// and what to do; nothing when it agrees or when the kind is not judged. `map_words` names the map
// ("the grid of urea_cell.xplor"). When the atomic data are not loaded yet, one line says that
// F(000) is not judged.
void judge_cell_f000(double f000, std::string_view kind, std::string_view map_words);

}  // namespace grids
