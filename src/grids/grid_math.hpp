// Small 3x3 products and text helpers shared by the grid-geometry routines.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "grids/output_file.hpp"   // for FileValues
#include "lib/fortran_format.hpp"  // for fmt_f, fmt_i
#include "lib/text_routines.hpp"   // for trim, fit
#include "lib/vectors.hpp"         // for Vec3, Mat3, mat_vec
#include "shell/dialogue.hpp"      // for askanswer_real
#include "shell/run_mode.hpp"      // for interactive
#include "shell/writers.hpp"       // for write_line

namespace grids::detail {

using lib::Mat3;
using lib::mat_vec;
using lib::Vec3;

inline Mat3 mat_mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

inline Mat3 identity() {
  Mat3 m{};
  for (int i = 0; i < 3; ++i) m[i][i] = 1.0;
  return m;
}

// A number text with its leading and trailing blanks removed (the "left-adjusted, trimmed" defaults
// shown in questions).
inline std::string trimmed(std::string_view text) { return std::string(lib::trim(text)); }

// The text blank-padded (or cut) to n characters.
inline std::string padded(std::string_view text, std::size_t n) { return lib::fit(text, n); }

using filemodule::interactive;
// Writes a line to the console in interactive mode only.
inline void console_line(std::string_view text) {
  if (interactive()) filemodule::write_line(filemodule::Stream::console, text);
}

// Three (or n) values in Fw.d fields, one after the other.
template <class Values>
std::string fields_f(const Values& values, int width, int decimals) {
  std::string out;
  for (double v : values) out += fortran::fmt_f(v, width, decimals);
  return out;
}
// Three (or n) integers in fields of w columns, each one too wide for them whole after a blank.
template <class Values>
std::string fields_i(const Values& values, int width) {
  std::string out;
  for (auto v : values) out += fortran::fmt_i_whole(v, width);
  return out;
}

// Releases, allocates (nx, ny, nz) and zero-fills the values of the current grid; a grid beyond
// memory ends the run naming the grid, the memory it needs and the last answer read.
void allocate_gridvalue(std::string_view routine);

// Why the grid file `name` cannot be written when its values alone take more than the space free
// in its folder (as the system tells it; nothing is refused when it does not tell, nor for a device
// or a named pipe, which take no room): the points, the least size of the file, the folder and its
// free space; empty when it fits.
std::string beyond_disk(const std::string& name, const outputfile::FileValues& file);
// The same where the folder that takes the file's bytes is known already (the folder of an output's
// temporary file): `folder` none for a device, which takes no room.
std::string beyond_disk_in(const std::optional<std::string>& folder, const outputfile::FileValues& file);
// What the user can do about it.
inline constexpr const char* kBeyondDiskAdvice = "choose a folder with room for it, or make room in this one";

// The answer that fixed a grid's numbers of points, taken right after it is read: its question, its
// values and its place in the commands file (empty interactively).
struct CountsAnswer {
  std::string question;
  std::string values;
  std::string place;
};
CountsAnswer counts_answer(std::string_view question, std::string_view values);
// Integers as an answer is typed: "101 81 121".
template <class Values>
std::string ints_text(const Values& values) {
  std::string out;
  for (auto v : values) out += (out.empty() ? "" : " ") + fortran::free_int(v);
  return out;
}
// Ends the run before anything is allocated when the values of a grid of n points (8 bytes each)
// are more than the system can give: the points, the memory they need and the answer that asked
// for them.
void refuse_beyond_memory(double nx, double ny, double nz, const CountsAnswer& answer);

// The step of Fourier maps of large molecules: half the high-resolution limit of the reflection
// data, not below 0.1 Angstrom.
double fourier_grid_step();

// The integer nearest to x, halves away from zero (held within the integer range).
int nearest(double x);
// x truncated toward zero, for a point count (held within the integer range).
int point_count(double x);

// The margin around the selected atoms (no lower bound), asked with its default m0 shown after the
// question's head; a blank console line follows in interactive mode.
inline double ask_margin(double m0, std::string_view head, std::string_view label) {
  const std::array<double, 1> def{m0};
  const std::array<double, 2> limits{0.0, 0.0};
  std::array<double, 1> answer{};
  shell::askanswer_real(answer, "(F9.3)", def,
                        std::string(head) + trimmed(fortran::fmt_f(m0, 4, 1)) + "] : ", label, limits, "MIN");
  console_line("");
  return answer[0];
}

}  // namespace grids::detail
