// How far the structure factors of a density map over one unit cell are the crystal's. The discrete
// transform of the nodes is the crystal's transform summed over the nodes' reciprocal lattice,
// F(h) + sum over G of F(h + G), |G| at least 1 / spacing: the aliases fold into every reflection.
// Where F(h) is weak beside them, at high s or in a density whose every reflection is weak, the
// listed value is not the crystal's. tools/cell_map_aliasing.py measures it against the crystal's
// structure factors in closed form; the rules below hold the shell error sum |dF| / sum |F| within
// node_accuracy on the measured crystals (docs/commands/grid.md, FFT).
//
// Usual usage:
//   const auto carried = reflections::carried_resolution(kind, spacing);
//   if (largest_s_listed > carried.s) ... say where the list passes it
#pragma once

#include <string_view>

namespace reflections {

// The accuracy that the limits keep: per shell of s, sum |F_map - F| / sum |F|.
inline constexpr double node_accuracy = 0.05;

// What a map holds, for its structure factors: the core's cusps (TOT and the other kinds with the
// core), the valence density with the inner lobes of its s shells (VAL, NVA), a density without
// either whose every reflection is weak (DEF and the other deformation and multipole kinds), or a
// map of unknown kind (a title that STAT did not write, UNI, NUC).
enum class MapDensity { with_core, valence, deformation, unknown };

// The class of a density kind word as density_kind_of_title gives it (empty: unknown).
MapDensity map_density_of_kind(std::string_view kind);

// The largest s = sin(theta)/lambda (A^-1) up to which nodes `spacing` A apart (the largest distance
// of neighbouring nodes along the axes) carry the structure factors of a map of that class within
// node_accuracy: 0 where they carry none but F(000). A map of unknown kind has no measured limit:
// `s` is then the sampling limit 1 / (4 spacing), beyond which a reflection's nearest alias lies
// nearer the origin than itself, and `within_accuracy` is false.
struct CarriedResolution {
  double s = 0.0;
  bool within_accuracy = true;
};
CarriedResolution carried_resolution(MapDensity density, double spacing);

}  // namespace reflections
