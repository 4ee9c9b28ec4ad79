// The contributing-atom lists: creation, setters and listings.
#include "symmetry/atom_contrib.hpp"

#include <new>

#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f
#include "lib/text_routines.hpp"     // for trim_right, fit
#include "shell/errors.hpp"          // for errorw
#include "shell/writers.hpp"         // for write_line, write_free, is_open
#include "symmetry/ortep_codes.hpp"  // for printsymop

namespace atom_contrib {

namespace {

using filemodule::Stream;

using lib::fit;

// Shared loop of the setters: it stops at the shorter of list and values, so entries beyond the
// end of values keep what they had.
template <typename T, typename F>
void set_each(contrib_list& listatom, std::span<const T> values, F assign) {
  for (std::size_t i = 0; i < listatom.size() && i < values.size(); ++i) assign(listatom[i], values[i]);
}

// Name and residue number of an atom of the model; blank and 0 outside the atom list.
std::pair<std::string, int> atom_label(const molecule_module::molecule& mol, int natom) {
  // Atom numbers count from 1 and index mol.atom at natom - 1; the test keeps 0, the number of
  // critical points, and numbers past the list from indexing it.
  if (natom < 1 || natom > static_cast<int>(mol.atom.size())) return {std::string(5, ' '), 0};
  const auto& a = mol.atom[static_cast<std::size_t>(natom - 1)];
  return {fit(a.name, 5), a.nres};
}

}  // namespace

void create_atomcontrib(contrib_list& listatom, int n) {
  // Frees the old entries first, so the old and the new list are not held in memory together.
  destroy_atomcontrib(listatom);
  try {
    // A negative n becomes 0 before the cast, which would otherwise turn it into a huge size.
    listatom.assign(static_cast<std::size_t>(std::max(n, 0)), atomcontrib{});
  } catch (const std::bad_alloc&) {
    shell::errorw(1, "listatom", "create_atomcontrib", "error in allocation memory");
  }
}

// Puts the fields back to their defaults but keeps the number of entries, unlike
// create_atomcontrib, which sets the length too.
void initialize_atomcontrib(contrib_list& listatom) {
  for (auto& entry : listatom) entry = atomcontrib{};
}

// Swaps with an empty temporary, which takes the storage and frees it on leaving; clear() would
// drop the entries but keep the capacity.
void destroy_atomcontrib(contrib_list& listatom) { contrib_list().swap(listatom); }

void set_coord_atomcontrib(contrib_list& listatom, std::span<const Vec3> values, int) {
  set_each(listatom, values, [](atomcontrib& e, const Vec3& v) { e.xyz = v; });
}
void set_nsym_atomcontrib(contrib_list& listatom, std::span<const int> values, int) {
  set_each(listatom, values, [](atomcontrib& e, int v) { e.nsym = v; });
}
void set_rot_atomcontrib(contrib_list& listatom, std::span<const Mat3> values, int) {
  set_each(listatom, values, [](atomcontrib& e, const Mat3& v) { e.rot = v; });
}
void set_trans_atomcontrib(contrib_list& listatom, std::span<const Vec3> values, int) {
  set_each(listatom, values, [](atomcontrib& e, const Vec3& v) { e.trans = v; });
}
void set_natom_atomcontrib(contrib_list& listatom, std::span<const int> values, int) {
  set_each(listatom, values, [](atomcontrib& e, int v) { e.natom = v; });
}
void set_nchem_atomcontrib(contrib_list& listatom, std::span<const int> values, int) {
  set_each(listatom, values, [](atomcontrib& e, int v) { e.nchem = v; });
}
void set_itrans_atomcontrib(contrib_list& listatom, std::span<const int> values, int) {
  set_each(listatom, values, [](atomcontrib& e, int v) { e.itrans = v; });
}
// Brought to the two characters of the default tag, the width symopatome2 also stores.
void set_transabci_atomcontrib(contrib_list& listatom, std::span<const std::string> values, int) {
  set_each(listatom, values, [](atomcontrib& e, const std::string& v) { e.transabci = fit(v, 2); });
}
void set_nres_atomcontrib(contrib_list& listatom, std::span<const int> values, int) {
  set_each(listatom, values, [](atomcontrib& e, int v) { e.nres = v; });
}
void set_ortep_atomcontrib(contrib_list& listatom, std::span<const std::string> values, int) {
  set_each(listatom, values, [](atomcontrib& e, const std::string& v) { e.ortep = fit(v, 24); });
}

// Writes the frame and heading on unit, then the entries either there or, for a long list, on the
// check stream; the closing blank line and rule go to unit in both cases. symopatome2 calls this
// once its list is filled.
void write_atomcontrib3(const contrib_list& listatom, const molecule_module::molecule& mol, Stream unit,
                        std::string_view keyword) {
  const std::string rule(59, '=');
  const std::string header =
      "atom# name  nres  xyz_position  " + std::string("       sym#  Tx Ty Tz LatMod Sym_card ");
  filemodule::write_line(unit, rule);
  // Only the first seven characters count; substr(0, 7) of a shorter keyword gives the whole
  // keyword, which then selects the visualization title.
  filemodule::write_line(unit, keyword.substr(0, 7) == "CONTRIB"
                                   ? " contributing atoms for the calculation:  "
                                   : " atoms for the visualization:  ");
  filemodule::write_line(unit, header);
  Stream entries = unit;
  // 100 entries still go to unit, 101 move to the check stream. The heading is repeated there so
  // that the entries have their column titles.
  if (listatom.size() > 100) {
    filemodule::write_free(unit, "contributing atoms are printed in qubrex.check");
    filemodule::write_free(Stream::check, "contributing atoms ");
    filemodule::write_line(Stream::check, header);
    entries = Stream::check;
  }
  // Formatting thousands of entries for a closed stream would only cost time.
  for (std::size_t i = 0; i < listatom.size() && filemodule::is_open(entries); ++i) {
    const atomcontrib& e = listatom[i];
    const auto [name, nres] = atom_label(mol, e.natom);
    std::string line = fortran::fmt_i(e.natom, 5) + " " + name + fortran::fmt_i(nres, 5) + " ";
    for (double v : e.xyz) line += fortran::fmt_f(v, 6, 2);
    line += "   " + fortran::fmt_i(e.nsym, 3) + std::string(8, ' ');
    line += lib::trim_right(symmetry::printsymop(e.trans, e.rot, "  "));
    filemodule::write_line(entries, line);
  }
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, rule);
}

void write_atomcontrib1(const contrib_list& listatom) {
  const std::string rule(59, '=');
  filemodule::write_line(Stream::check, rule);
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check,
                         fortran::fmt_i(static_cast<long long>(listatom.size()), 6) + "contributing atoms:");
  filemodule::write_line(Stream::check, "  atom#  chem#   sym# trans#    xyz_position(A) ");
  for (const atomcontrib& e : listatom) {
    std::string line = fortran::fmt_i(e.natom, 7) + fortran::fmt_i(e.nchem, 7) + fortran::fmt_i(e.nsym, 7) +
                       fortran::fmt_i(e.itrans, 7) + "  ";
    for (double v : e.xyz) line += fortran::fmt_f(v, 9, 3);
    filemodule::write_line(Stream::check, line);
  }
  filemodule::write_line(Stream::check, rule);
}

// Writes every entry on unit whatever the length of the list, with no move to the check stream as
// in write_atomcontrib3.
void write_atomcontrib2(const contrib_list& listatom, const molecule_module::molecule& mol, Stream unit) {
  filemodule::write_line(unit, " contributing atoms :  ");
  filemodule::write_line(unit, " atom# name  nres chem sym trans          xyz_position(A) ");
  for (const atomcontrib& e : listatom) {
    const auto [name, nres] = atom_label(mol, e.natom);
    std::string line = fortran::fmt_i(e.natom, 6) + " " + name + fortran::fmt_i(nres, 5) + " " +
                       fortran::fmt_i(e.nchem, 3) + fortran::fmt_i(e.nsym, 4) + fortran::fmt_i(e.itrans, 6) +
                       "  ";
    for (double v : e.xyz) line += fortran::fmt_f(v, 9, 3);
    filemodule::write_line(unit, line);
  }
}

// Scans the places in order, so the cost grows with their number. A place keeps the coordinates of
// the first image found there; later images do not move it.
bool place_seen(std::vector<Vec3>& places, const Vec3& xyz) {
  for (const Vec3& p : places) {
    const double dx = p[0] - xyz[0], dy = p[1] - xyz[1], dz = p[2] - xyz[2];
    // Compares squared distances, so 1e-4 is the square of 0.01. An offset of (0.006, 0.006, 0)
    // gives 7.2e-5, the same place; (0.008, 0.008, 0) gives 1.28e-4, a new one.
    if (dx * dx + dy * dy + dz * dz < 1e-4) return true;
  }
  places.push_back(xyz);
  return false;
}

}  // namespace atom_contrib
