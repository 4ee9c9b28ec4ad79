// The X-PLOR map: a 3D grid in Z sections, values in fixed 12-column fields. Writers of the current
// grid and of whole maps, and the reader into a 3D map record.
//
// Usual usage (the X-PLOR output driver):
//   grids::writgridxp_header(unit, code, par, refl, intervals, lower, upper, cell);
//   grids::writgridxp_values(unit, nx, ny, nz, values);
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grids/map3d.hpp"    // for map
#include "shell/streams.hpp"  // for Stream

namespace grids {

using Index3 = std::array<int, 3>;

// One real in its 12 columns (0.12345E+02; a three-digit exponent without the letter E).
std::string xplor_value(double v);
// The same field written at out (xplor_value_width characters); returns the end.
constexpr int xplor_value_width = 12;
char* put_xplor_value(char* out, double v);
// One 12-column field read back: blanks ignored, an all-blank field is 0, a field without a decimal
// point has five implied decimals. nullopt when the field is not a number.
std::optional<double> xplor_field(std::string_view field);

void writgridxp_header(filemodule::Stream unit, std::string_view property_code,
                       std::string_view par_file_name, std::string_view refl_file_name,
                       const Index3& intervals, const Index3& lower, const Index3& upper,
                       const std::array<double, 6>& cell);
void writgridxp_values(filemodule::Stream unit, int nx, int ny, int nz, std::span<const double> values);
// A whole map from the caller; code "I" writes an integer map.
void writgridxp(filemodule::Stream unit, char code, std::string_view name1, std::string_view name2,
                const Index3& intervals, const Index3& lower, const Index3& upper, int nx, int ny, int nz,
                std::span<const double> values, const std::array<double, 6>& cell);

}  // namespace grids

namespace map_ {

void write_xplor_grid(filemodule::Stream unit, const map& m);
void get_xplor_info(filemodule::Stream unit, map& m, int verbose, filemodule::Stream report);
void read_xplor_grid(filemodule::Stream unit, map& m, int verbose, filemodule::Stream report);
// All sections into slices (nx*ny values per section, nz sections).
void read_slices(filemodule::Stream unit, std::vector<double>& slices, const std::array<int, 3>& n,
                 int per_line, std::string_view field_text, int section_line, int verbose,
                 filemodule::Stream report);

}  // namespace map_
