// What the symmetry routines read of the current calculation, in one place: the run options of the
// property commands (property code, potential kind, run class, map kind, the map-kind question,
// the Fourier transform choice) and the frame of the current map or grid.
#pragma once

#include <string>
#include <string_view>

#include "symmetry/symmetry_operations.hpp"  // for Vec3, Mat3

namespace symmetry::context {

std::string property_code();  // 4 characters: "D   ", "V   ", "E   ", "F   " ...
std::string potyp();          // 3 characters: "CRY" is the crystal potential
char calc_class();            // 'M' map, 'B' basin, 'C' critical points, 'I' integration or energy
int integr_per_atom();
std::string map_kind();  // 2 characters: "PL", "XP", "CU" ...
void set_map_kind(std::string_view kind);
void ask_map_kind(std::string_view task);  // the map-kind question of the map commands
// 'F' fast Fourier transform over the cell, 'S' simple (calcul_option's choice).
char transform_choice();

// The map frame: fractional -> map frame (Angstrom), its origin (fractional), and the box (map
// frame) in which images contribute.
const Mat3& vecpl();
const Vec3& origin();
Vec3 contrib_box_low();
Vec3 contrib_box_high();

// For callers and tests that set the options and the frame without the commands that own them.
void set_options(std::string_view property_code, char calc_class, std::string_view map_kind,
                 std::string_view potyp = "   ", int integr_per_atom = 1);
void set_frame(const Mat3& vecpl, const Vec3& origin);
void set_contrib_box(const Vec3& low, const Vec3& high);

}  // namespace symmetry::context
