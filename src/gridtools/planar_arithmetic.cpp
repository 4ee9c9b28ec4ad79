// Arithmetic and statistics of planar grid files and plane stacks for GRID: reading both inputs,
// the size checks, the point-wise operation and the output file with its composed title.
#include "gridtools/planar_arithmetic.hpp"

#include <algorithm>
#include <type_traits>

#include "grids/grid_file_io.hpp"               // for trim
#include "grids/map2d.hpp"                      // for map2d and its file routines
#include "grids/plane_stack.hpp"                // for map_plans and its file routines
#include "gridtools/grid_arithmetic.hpp"        // for combine, transform
#include "lib/fortran_format.hpp"               // for fmt_f, free_int
#include "shell/errors.hpp"                     // for errorw
#include "shell/filemodule.hpp"                 // for the file table
#include "shell/gridmodule.hpp"                 // for grid2d_name
#include "shell/run_mode.hpp"                   // for notes_stream
#include "shell/writers.hpp"                    // for check, write_free
#include "statistics/grid_pair_statistics.hpp"  // for statistic_plan, statistic_dim3

namespace gridtools {

using filemodule::Stream;

namespace {

std::string trim_both(std::string_view t) { return grids::fileio::trim(t); }

// Cuts or blank-pads the keyword to exactly four characters, so "LOG" becomes "LOG " and "SCALE"
// becomes "SCAL". The comparisons in run rely on that fixed length.
std::string key4(std::string_view keyword) {
  std::string k(keyword.substr(0, std::min<std::size_t>(keyword.size(), 4)));
  k.resize(4, ' ');
  return k;
}

using filemodule::check;

// The file routines of each record kind.
// The header's read leaves the file open, so that its values are read on the open its question made.
void get_dims(Stream u, map2d_::map2d& r) { map2d_::get_dimap2d(u, r, true); }
void get_dims(Stream u, map_plans_::map_plans& r) { map_plans_::get_dimap_plans(u, r, true); }
void create(map2d_::map2d& r) { map2d_::create_map2d(r); }
void create(map_plans_::map_plans& r) { map_plans_::create_map_plans(r); }
void read(Stream u, map2d_::map2d& r) { map2d_::read_map2d(u, r); }
void read(Stream u, map_plans_::map_plans& r) { map_plans_::read_map_plans(u, r); }
void write(Stream u, map2d_::map2d& r) { map2d_::write_map2d(u, r); }
void write(Stream u, map_plans_::map_plans& r) { map_plans_::write_map_plans(u, r); }
void destroy(map2d_::map2d& r) { map2d_::destroy_map2d(r); }
void destroy(map_plans_::map_plans& r) { map_plans_::destroy_map_plans(r); }
// A single plane counts as one, so the NZ check in run always passes for map2d records and needs
// no separate branch.
int planes(const map2d_::map2d&) { return 1; }
int planes(const map_plans_::map_plans& r) { return r.nz; }

// Reads one input file into its record and returns the name it is shown by.
template <class Record>
std::string read_input(Record& r, const std::string& name, Stream unit) {
  // The record is emptied first. The header then gives the sizes, create makes the arrays for
  // them, and only after that can read fill in the values.
  r = Record{};
  r.file_name = trim_both(name);
  get_dims(unit, r);
  create(r);
  read(unit, r);
  // The shown name comes from the shared grid module state, not from the argument, so it is copied
  // out right after this file's reading and before another input is read.
  return trim_both(gridmodule::state.grid2d_name);
}

// One body serves both record kinds: the overloads above pick the file routines, and the keyword
// decides whether a second input is read and whether an output is made. SCAL and LOG read one
// file, the other keywords two, and STAT ends in a report instead of a grid.
template <class Record>
void run(std::string_view keyword, const std::string& name1, const std::string& name2,
         const std::string& out_name, Stream unit1, Stream unit2, Stream unit_out, double factor) {
  constexpr bool stack = std::is_same_v<Record, map_plans_::map_plans>;
  const std::string key = key4(keyword);
  // Only three letters are compared, so both "LOG" and "LOG10" (cut to "LOG1") select the
  // logarithm.
  const bool is_log = key.compare(0, 3, "LOG") == 0;
  const bool two_inputs = key != "SCAL" && !is_log;
  const bool output = key != "STAT";
  const Stream stat_unit = filemodule::notes_stream();
  check(" notscal = " + fortran::free_int(two_inputs ? 1 : 0) +
        " notSTAT = " + fortran::free_int(output ? 1 : 0));

  Record first, second, out;
  bool refused = false;  // the result overflowed: no output is written
  const std::string n1 = read_input(first, name1, unit1);
  std::string n2;
  if (two_inputs) {
    check(" get, create, read map2plan ");
    n2 = read_input(second, name2, unit2);
    // Values are paired by their index in the arrays, so each dimension must agree, not just the
    // number of points: 10 x 20 against 20 x 10 is refused although both hold 200 values.
    if (first.nx != second.nx || first.ny != second.ny)
      shell::errorw(0, "", " The 2 map NX  dimensions do not conform !",
                    " map1: " + fortran::free_int(first.nx) + " " + fortran::free_int(first.ny) +
                        " map2: " + fortran::free_int(second.nx) + " " + fortran::free_int(second.ny));
    if (planes(first) != planes(second))
      shell::errorw(0, "", " The 2 map NZ  dimensions do not conform !",
                    " map1: " + fortran::free_int(planes(first)) +
                        " planes map2: " + fortran::free_int(planes(second)) + " planes");
  }

  // The sizes and the atom count go in before create, and the atom arrays are copied after it
  // because they are written through the pointers of out.
  if (output) {
    out.natoms = first.natoms;
    out.nx = first.nx;
    out.ny = first.ny;
    if constexpr (stack) out.nz = first.nz;
    create(out);
    out.dimx = first.dimx;
    out.dimy = first.dimy;
    out.dimz = first.dimz;
    out.file_name = trim_both(out_name);
    *out.labat = *first.labat;
    *out.atomxyz = *first.atomxyz;
    out.title = joined_title(trim_both(first.title), "", "");
    const std::size_t n = out.grdval->size();
    // The operation works in place on this copy of the first grid, so the first record keeps its
    // values as read.
    std::copy_n(first.grdval->begin(), n, out.grdval->begin());
    const Operation op = operation_of(key);
    std::span<double> values(out.grdval->data(), n);
    // Despite its name this holds the second operand of every two-file operation, not just of a
    // division. It is an empty span when no second grid was read, as for SCAL and LOG.
    std::span<double> divisor(second.grdval ? second.grdval->data() : nullptr, second.grdval ? n : 0);
    if (op == Operation::scal) {
      transform(op, values, factor);
      // With the name "a.grd" and a factor of 2.5 the title reads "a.grd * 2.50"; the trim removes
      // the padding of the six-character number field.
      out.title = joined_title(n1, " * ", trim_both(fortran::fmt_f(factor, 6, 2)));
    } else if (is_log) {
      transform(Operation::log, values, 1.0);
      out.title = joined_title(" LOG10 ", "", n1);
    } else {
      const CombineNotes notes = combine(op, values, divisor);
      // The note covers the whole grid, so the warning appears once however many divisors were
      // affected.
      if (notes.floored_divisor) filemodule::write_free(Stream::console, "Warning: division by 0!");
      const char* sep = op == Operation::plus   ? " + "
                        : op == Operation::diff ? " - "
                        : op == Operation::mult ? " * "
                                                : " / ";
      out.title = joined_title(n1, sep, n2);
    }
    // Runs on the finished values, before anything is written. A refusal only skips the write
    // further down; the records are still destroyed and the units closed.
    refused = refuse_overflowing_output(key, values, out.file_name);
  } else {
    // STAT counts as a two-input keyword, so the second grid has been read and its size checked
    // before it is dereferenced here.
    if constexpr (stack)
      statistics::statistic_dim3(first.nx, first.ny, first.nz, *first.grdval, *second.grdval, stat_unit);
    else
      statistics::statistic_plan(first.nx, first.ny, *first.grdval, *second.grdval, stat_unit);
  }

  // The second record and its unit are released only when a second file was read; for SCAL and LOG
  // unit2 is never touched.
  if (two_inputs) {
    check("destroy map1");
    destroy(first);
    check("destroy map2");
    destroy(second);
    filemodule::close_unit(unit1);
    filemodule::close_unit(unit2);
  } else {
    destroy(first);
    filemodule::close_unit(unit1);
  }
  if (output) {
    // The dialogue left the output open without emptying it; the writer starts a fresh file.
    filemodule::close_unit(unit_out);
    if (!refused) write(unit_out, out);
    check("destroy mapo");
    destroy(out);
    filemodule::close_unit(unit_out);
  }
  check(stack ? "finished grid_manip_planes " : "finished grid manip plan ");
}

}  // namespace

// Each part gets only the room the earlier ones left: after 100 characters of first and a
// separator of 3, last keeps at most 25. The title never exceeds 128 characters before the
// padding, so the unsigned subtractions cannot wrap. Leading blanks are kept.
std::string joined_title(std::string_view first, std::string_view separator, std::string_view last) {
  std::string title(first.substr(0, std::min<std::size_t>(first.size(), 128)));
  title += separator.substr(0, std::min(separator.size(), 128 - title.size()));
  title += last.substr(0, std::min(last.size(), 128 - title.size()));
  title.resize(128, ' ');
  return title;
}

// SCAL and LOG ignore name2 and unit2, STAT ignores out_name and unit_out, and factor matters to
// SCAL alone.
void gridmaniplan(std::string_view keyword, const std::string& name1, const std::string& name2,
                  const std::string& out_name, Stream unit1, Stream unit2, Stream unit_out, double factor) {
  run<map2d_::map2d>(keyword, name1, name2, out_name, unit1, unit2, unit_out, factor);
}

void grid_manip_planes(std::string_view keyword, const std::string& name1, const std::string& name2,
                       const std::string& out_name, Stream unit1, Stream unit2, Stream unit_out,
                       double factor) {
  run<map_plans_::map_plans>(keyword, name1, name2, out_name, unit1, unit2, unit_out, factor);
}

}  // namespace gridtools
