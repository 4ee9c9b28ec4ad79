// Listing of a matrix on a stream of the run (report, check file, console).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "lib/vectors.hpp"    // for Mat3
#include "shell/streams.hpp"  // for Stream

namespace shell {

// Prints a p x q matrix, one line per column: m holds the elements row by row (m[(i-1)*q + j-1]
// is element (i, j)); descriptor is one field such as "F9.6" (integers: "I5"). A descriptor that
// does not suit the values ends the run.
void write_mat_real8(filemodule::Stream stream, std::span<const double> m, int p, int q,
                     std::string_view descriptor, std::optional<std::string_view> title = std::nullopt);
void write_mat_real8(filemodule::Stream stream, const lib::Mat3& m, std::string_view descriptor,
                     std::optional<std::string_view> title = std::nullopt);
void write_mat_real(filemodule::Stream stream, std::span<const float> m, int p, int q,
                    std::string_view descriptor, std::optional<std::string_view> title = std::nullopt);
void write_mat_integer(filemodule::Stream stream, std::span<const int> m, int p, int q,
                       std::string_view descriptor, std::optional<std::string_view> title = std::nullopt);

}  // namespace shell
