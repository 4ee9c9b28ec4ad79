// Shared work of the grid-limit dialogues: the value array of the current grid and integer rounding.
#include "grids/grid_math.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <vector>

#include "lib/fortran_format.hpp"  // for free_int, fmt_f, fmt_e: the message of a grid beyond memory
#include "lib/text_routines.hpp"   // for trim
#include "platform/platform.hpp"   // for free_bytes
#include "platform/resources.hpp"  // for advise_large_pages, available_memory_bytes
#include "shell/dialogue.hpp"      // for answer_place_suffix
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for the last answer read, is_device
#include "shell/gridmodule.hpp"    // for GRIDVALUE

namespace grids::detail {

namespace {

std::string gigabytes(double bytes) {
  const double gb = bytes / 1.0e9;
  return std::string(lib::trim(gb < 1.0e6 ? fortran::fmt_f(gb, 24, 1) : fortran::fmt_es(gb, 24, 2)));
}

std::string count_text(double n) {
  return n < 1.0e15 ? fortran::free_int(static_cast<long long>(n))
                    : std::string(lib::trim(fortran::fmt_es(n, 24, 2)));
}

// Why the values of nx x ny x nz points cannot be held (the memory the system can give now is
// compared, and where it does not tell, an allocation of that size is tried); empty when they can.
std::string why_beyond_memory(double nx, double ny, double nz) {
  const double points = std::max(nx, 0.0) * std::max(ny, 0.0) * std::max(nz, 0.0);
  const double bytes = 8.0 * points;
  const double available = static_cast<double>(platform::available_memory_bytes());
  bool fits = bytes <= 1.0e15 && points < static_cast<double>(std::vector<double>().max_size());
  std::string there;
  if (fits && available > 0.0) {
    fits = bytes <= available;
    there = "the system can give " + gigabytes(available) + " GB now";
  } else if (fits) {
    try {
      std::vector<double> probe;
      probe.reserve(static_cast<std::size_t>(points));
    } catch (const std::exception&) {
      fits = false;
      there = "the system cannot give it";
    }
  }
  if (fits) return {};
  if (there.empty()) there = "more than any computer can give";
  return "the grid of " + count_text(nx) + " x " + count_text(ny) + " x " + count_text(nz) +
         " points needs " + gigabytes(bytes) + " GB of memory for its values: " + there;
}

// A size of a file in the unit that suits it.
std::string size_text(double bytes) {
  if (bytes >= 1.0e9) return gigabytes(bytes) + " GB";
  if (bytes >= 1.0e6) return std::string(lib::trim(fortran::fmt_f(bytes / 1.0e6, 24, 1))) + " MB";
  return count_text(bytes) + " bytes";
}

}  // namespace

CountsAnswer counts_answer(std::string_view question, std::string_view values) {
  return {std::string(lib::trim(question)), std::string(values), shell::answer_place_suffix()};
}

void refuse_beyond_memory(double nx, double ny, double nz, const CountsAnswer& answer) {
  const std::string why = why_beyond_memory(nx, ny, nz);
  if (why.empty()) return;
  shell::errorw(
      0, why,
      "the answer \"" + answer.values + "\"" + answer.place + " to the question \"" + answer.question + "\"",
      "choose fewer points, a larger step or a smaller box");
}

std::string beyond_disk(const std::string& name, const outputfile::FileValues& file) {
  if (file.nx <= 0 || file.ny <= 0 || file.nz <= 0 || file.width <= 0) return {};
  // Only a file takes room in its folder: a new file, or an existing one written anew. A device, a
  // named pipe or the console reached through /dev/fd/1 takes the grid whatever its folder (a
  // small file system of the system's own, /dev or /proc) has free. A link is written in place,
  // in the folder of the file it leads to.
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string folder = fs::path(name).parent_path().string();
  if (const fs::file_status target = fs::status(name, ec); fs::exists(target)) {
    if (!fs::is_regular_file(target) || filemodule::is_device(name)) return {};
    if (fs::is_symlink(fs::symlink_status(name, ec))) {
      const fs::path file = fs::canonical(name, ec);
      if (!ec) folder = file.parent_path().string();
    }
  }
  return beyond_disk_in(folder.empty() ? std::string(".") : folder, file);
}

std::string beyond_disk_in(const std::optional<std::string>& where, const outputfile::FileValues& file) {
  const double nx = std::max(file.nx, 0), ny = std::max(file.ny, 0), nz = std::max(file.nz, 0);
  const double bytes = nx * ny * nz * std::max(file.width, 0);
  if (bytes <= 0.0 || !where) return {};
  const std::string& folder = *where;
  const auto free = platform::current().free_bytes(folder);
  if (!free || bytes <= static_cast<double>(*free)) return {};
  std::string need = size_text(bytes), have = size_text(static_cast<double>(*free));
  if (need == have) {  // sizes that round alike are given whole
    need = count_text(bytes) + " bytes";
    have = count_text(static_cast<double>(*free)) + " bytes";
  }
  return "the grid file of " + count_text(nx) + " x " + count_text(ny) + " x " + count_text(nz) +
         " points takes at least " + need + ": its folder " + folder + " has " + have + " free";
}

void allocate_gridvalue(std::string_view routine) {
  auto& gm = gridmodule::state;
  gm.GRIDVALUE.clear();
  gm.GRIDVALUE.shrink_to_fit();
  const double nx = std::max(gm.nx, 0), ny = std::max(gm.ny, 0), nz = std::max(gm.nz, 0);
  // A grid beyond memory (or beyond the index range) is named with the answer last read, not met by
  // a wrap-around or a bare allocation failure.
  const auto beyond = [&]() {
    const std::string why = why_beyond_memory(nx, ny, nz);
    const auto& fm = filemodule::state;
    const std::string last = fm.answered_question.empty()
                                 ? std::string("(grid of ") + std::string(routine) + ")"
                                 : "after the answer at " + fm.answered_place + " to the question \"" +
                                       fm.answered_question + "\"";
    shell::errorw(0,
                  (why.empty() ? "the grid of " + count_text(nx) + " x " + count_text(ny) + " x " +
                                     count_text(nz) + " points needs " + gigabytes(8.0 * nx * ny * nz) +
                                     " GB of memory for its values: the system cannot give it"
                               : why),
                  last, "choose fewer points, a larger step or a smaller box");
  };
  if (!why_beyond_memory(nx, ny, nz).empty()) beyond();
  try {
    const auto n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    gm.GRIDVALUE.reserve(n);
    platform::advise_large_pages(gm.GRIDVALUE.data(), n * sizeof(double));
    gm.GRIDVALUE.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    beyond();
  } catch (const std::length_error&) {
    beyond();
  }
}

double fourier_grid_step() {
  // The reflection list keeps its resolution limit with the Fourier code; without reflection data
  // the limit is 0 and the minimum step applies.
  const double resolution_limit = 0.0;
  return std::max(0.1, 0.5 * resolution_limit);
}

int nearest(double x) {
  // Counts and indices beyond the integer range cannot describe a grid; they are held at its ends.
  constexpr double limit = 2147483647.0;
  if (!(std::abs(x) < limit)) return x > 0 ? 2147483647 : -2147483647;
  return static_cast<int>(std::lround(x));
}

int point_count(double x) {
  // Room is left for the "+ 1" of the count formulas.
  constexpr double limit = 2147483646.0;
  if (!(std::abs(x) < limit)) return x > 0 ? 2147483646 : -2147483646;
  return static_cast<int>(x);
}

}  // namespace grids::detail
