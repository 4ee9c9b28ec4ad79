// The point lists of the MASK operation of GRID: positions, values and indices of the masked points.
#include "gridtools/grid_mask_list.hpp"

#include "grids/grid_file_io.hpp"  // for bohr, close_checked, write_failed
#include "lib/fortran_format.hpp"  // for fmt_f, fmt_e, fmt_i, free_int
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for the file table
#include "shell/run_mode.hpp"      // for notes_stream
#include "shell/writers.hpp"       // for write_line, write_free

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_e;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

// Both lists stay open through the whole scan, so each needs a unit number of its own.
constexpr Stream list_unit = Stream{42};
constexpr Stream davu_unit = Stream{97};

}  // namespace

// The loops take their counts from `values` and read `mask` at the same indices, so the two grids
// must have equal counts along each axis; nothing here checks it. Each selected point goes to both
// lists in the same step, which keeps their order identical.
void grid_manip_mask(std::span<const grids::grid_atom> atoms, const map_::map& values, const map_::map& mask,
                     GridFormat format, const std::string& outfile) {
  const Stream msg = filemodule::notes_stream();
  const double bohr = grids::fileio::bohr;
  filemodule::write_line(Stream::check, " grid_manip_mask");
  filemodule::write_line(msg, " write grid only where mask=1 ");
  filemodule::write_line(msg, " output file #1: " + grids::fileio::trim(outfile));

  if (const filemodule::FileOutcome opened =
          filemodule::open_unit(list_unit, grids::fileio::trim(outfile), filemodule::OpenMode::staged);
      !opened)
    grids::fileio::write_failed(outfile, "masked point list", opened);
  // The plain list has a fixed name that other programs read: the new list takes it once complete,
  // and an older one is kept under a dated name.
  const std::string davu = grids::fileio::trim(filemodule::state.workdir) + "DAVU.potgrid";
  if (const filemodule::FileOutcome opened =
          filemodule::open_unit(davu_unit, davu, filemodule::OpenMode::fixed);
      !opened)
    shell::errorw(0, "qubrex program cannot open the masked point list: " + davu, " " + opened.words, "");
  filemodule::write_line(msg, " output file #2: " + davu);

  for (std::size_t a = 0; a < atoms.size(); ++a) {
    std::string line;
    // Atom positions come in bohr and are written in Angstrom, like the points below: 2.0 bohr
    // becomes 1.058354.
    for (double x : atoms[a].xyz) line += fmt_f(x * bohr, 12, 6);
    line += fmt_i(static_cast<long long>(a) + 1, 3) + fmt_i(atoms[a].Z, 3);
    if (a == 0) line += "  ! atomic positions: X         Y           Z";
    filemodule::write_line(list_unit, line);
  }
  // These two lines follow the atoms even when there are none, so the points start two lines after
  // the last atom.
  filemodule::write_line(list_unit, "  0.0 ");
  filemodule::write_line(list_unit, "  0.0 ");

  const int nx = values.nbox[0], ny = values.nbox[1], nz = values.nbox[2];
  long long count = 0;
  bool stopped = false;
  // `stopped` is tested by the outer loop only, so a plane in progress is finished. With 40000
  // selected points per plane, 25 planes give exactly 1000000, which is not above the limit; the
  // scan ends after plane 26 with 1040000.
  for (int i = 1; i <= nx && !stopped; ++i) {
    for (int j = 1; j <= ny; ++j)
      for (int k = 1; k <= nz; ++k) {
        // Any value other than exactly 0 selects the point, so 0.5 or -1 count as much as 1.
        if (map_::value(mask, i, j, k) == 0.0) continue;
        const double v = map_::value(values, i, j, k);
        const lib::Vec3 r = cartesian_position(values, format, i, j, k);
        // Multiplying e/Angstrom by the bohr length in Angstrom gives e/bohr, which is Hartree/e
        // in atomic units.
        std::string line = fmt_f(r[0], 11, 6) + fmt_f(r[1], 11, 6) + fmt_f(r[2], 11, 6) + fmt_e(v, 15, 6) +
                           fmt_e(v * bohr, 15, 6) + fmt_i(i, 4) + fmt_i(j, 4) + fmt_i(k, 4);
        if (count == 0) line += "! X        Y        Z       e/Ang       Hartree/e     IX  IY  IZ";
        filemodule::write_line(list_unit, line);
        // The plain list has no atoms, headings or Hartree column, but gives position and value
        // with 12 decimals.
        filemodule::write_line(davu_unit, fmt_f(r[0], 20, 12) + fmt_f(r[1], 20, 12) + fmt_f(r[2], 20, 12) +
                                              fmt_f(v, 20, 12) + fmt_i(i, 4) + fmt_i(j, 4) + fmt_i(k, 4));
        ++count;
      }
    if (count > mask_point_limit) {
      filemodule::write_line(msg, "WARNING! more than 1 million points written: stop");
      stopped = true;
    }
  }
  // The product is taken in 64 bits: 1300 points along each axis already make 2197000000, beyond a
  // 32-bit int.
  filemodule::write_free(msg, "number of points written: " + fortran::free_int(count) + " / " +
                                  fortran::free_int(static_cast<long long>(nx) * ny * nz));
  grids::fileio::close_checked(list_unit, "masked point list");
  std::string kept;
  // The close fills `kept` with the name given to an older list; it stays empty when there was
  // none to keep, and the message below is then left out.
  if (const filemodule::FileOutcome closed = filemodule::close_unit_keeping_older(davu_unit, kept); !closed)
    grids::fileio::write_failed(davu, "masked point list", closed);
  if (!kept.empty()) filemodule::write_line(msg, " the older DAVU.potgrid is kept as " + kept);
}

}  // namespace gridtools
