// Listing of a matrix on a stream of the run, one line per column, in a fixed-width field.
#include "shell/matrix_listing.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "lib/fortran_format.hpp"  // for parse_layout, format_values
#include "shell/errors.hpp"        // for errorw
#include "shell/writers.hpp"       // for write_line

namespace shell {

using lib::Mat3;

namespace {

std::string_view trimmed(std::string_view t) {
  const auto start = t.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return t.substr(start, t.find_last_not_of(' ') - start + 1);
}

// One line per column of the p x q matrix (stored row by row), each value in the descriptor's
// field. The descriptor must suit the element type: I for integers, F or E for reals.
template <class T>
void write_matrix(filemodule::Stream stream, std::span<const T> m, int p, int q, std::string_view descriptor,
                  std::optional<std::string_view> title) {
  using filemodule::write_line;
  const std::string dashes(44, '-');
  std::string row_format(1, '(');
  row_format += std::to_string(p);
  row_format += trimmed(descriptor);
  row_format += ')';
  write_line(stream, "");
  write_line(stream, dashes);
  if (title) {
    std::string_view t = *title;
    const auto end = t.find_last_not_of(' ');
    write_line(stream, " Matrix = " + std::string(end == std::string_view::npos ? std::string_view{}
                                                                                : t.substr(0, end + 1)));
    write_line(stream, dashes);
  }
  const auto layout = fortran::parse_layout(row_format);
  const bool suits =
      layout && (std::is_integral_v<T> ? layout->kind == 'I' : (layout->kind == 'F' || layout->kind == 'E'));
  if (!suits) errorw(0, "Something wrong either with matrix or with format :", descriptor);
  std::vector<T> column(static_cast<std::size_t>(std::max(p, 0)));
  for (int j = 0; j < q; ++j) {
    for (int i = 0; i < p; ++i) column[static_cast<std::size_t>(i)] = m[static_cast<std::size_t>(i * q + j)];
    if constexpr (std::is_same_v<T, float>) {
      const std::vector<double> wide(column.begin(), column.end());
      write_line(stream, fortran::format_values(*layout, std::span<const double>(wide)));
    } else {
      write_line(stream, fortran::format_values(*layout, std::span<const T>(column)));
    }
  }
  write_line(stream, dashes);
  write_line(stream, "");
}

}  // namespace

void write_mat_real8(filemodule::Stream stream, std::span<const double> m, int p, int q,
                     std::string_view descriptor, std::optional<std::string_view> title) {
  write_matrix<double>(stream, m, p, q, descriptor, title);
}

void write_mat_real8(filemodule::Stream stream, const Mat3& m, std::string_view descriptor,
                     std::optional<std::string_view> title) {
  const double flat[9] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
  write_matrix<double>(stream, std::span<const double>(flat, 9), 3, 3, descriptor, title);
}

void write_mat_real(filemodule::Stream stream, std::span<const float> m, int p, int q,
                    std::string_view descriptor, std::optional<std::string_view> title) {
  write_matrix<float>(stream, m, p, q, descriptor, title);
}

void write_mat_integer(filemodule::Stream stream, std::span<const int> m, int p, int q,
                       std::string_view descriptor, std::optional<std::string_view> title) {
  write_matrix<int>(stream, m, p, q, descriptor, title);
}

}  // namespace shell
