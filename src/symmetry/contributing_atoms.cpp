// Contributing-atom lists from the kept symmetry operations, and the images of dummy atoms.
#include "symmetry/contributing_atoms.hpp"

#include "lib/fortran_format.hpp"            // for fmt_i, fmt_f
#include "lib/text_routines.hpp"             // for fit
#include "lib/vectors.hpp"                   // for mat_vec
#include "model/params.hpp"                  // for the global model
#include "shell/dialogue.hpp"                // for tell_everywhere
#include "shell/errors.hpp"                  // for errorw
#include "shell/writers.hpp"                 // for write_line, write_free, is_open
#include "symmetry/calculation_context.hpp"  // for the map frame and the property code
#include "symmetry/kept_symmetry.hpp"        // for equiv_codes
#include "symmetry/symmmodule.hpp"           // for the kept operations

namespace symmetry {
namespace {

using filemodule::Stream;

using lib::fit;

// Matrix product a b with the row as first index: applied to a vector, b acts first and a second.
// r has to start at zero because the terms are added into it.
Mat3 product(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t k = 0; k < 3; ++k) r[j][i] += a[j][k] * b[k][i];
  return r;
}

// Both ends count as inside, so an atom at 0 and its translate at 1 are both kept by the CELL
// mode.
bool inside_cell(const Vec3& s) {
  for (double v : s)
    if (v < 0.0 || v > 1.0) return false;
  return true;
}

const std::string kHashes(70, '#');

void start_lines(std::string_view routine, std::string_view mode) {
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, kHashes);
  filemodule::write_line(Stream::check, "start subroutine " + std::string(routine) + " ");
  if (!mode.empty()) filemodule::write_line(Stream::check, "symmetry keyword  : " + std::string(mode));
  filemodule::write_line(Stream::check, "calculation type  : " + context::property_code());
}

void end_lines(std::string_view routine, int n) {
  filemodule::write_line(Stream::check,
                         "done subroutine " + std::string(routine) + "  no. atoms=" + fortran::fmt_i(n, 6));
  filemodule::write_line(Stream::check, kHashes);
  filemodule::write_line(Stream::check, "");
}

// Rotation as three groups, group j holding column j, in F4.0 fields.
std::string rotation_columns(const Mat3& r) {
  std::string text;
  for (std::size_t j = 0; j < 3; ++j) {
    // The row i runs fastest, so group j reads r[0][j], r[1][j], r[2][j]. No decimals are printed:
    // the elements of a symmetry rotation in fractional coordinates are whole numbers.
    for (std::size_t i = 0; i < 3; ++i) text += fortran::fmt_f(r[i][j], 4, 0);
    text += "  ";
  }
  return text;
}

void count_lines(int n) {
  filemodule::write_line(Stream::report, std::string(59, '='));
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " Number of ATOMS CONTRIBUTING TO MAP:" + fortran::fmt_i(n, 8) +
                                             "   " + context::property_code());
  filemodule::write_line(Stream::report, "");
}

// The list becomes the images found, exactly as many entries as images: the same entries that
// creating it and setting every field would give, without a second copy of a large list.
void take_images(atom_contrib::contrib_list& list, atom_contrib::contrib_list& images) {
  // The old entries go first, so they are not in memory while images is trimmed; shrink_to_fit may
  // copy the list to smaller storage. The move then hands that storage over, and the caller may no
  // longer read images.
  atom_contrib::destroy_atomcontrib(list);
  images.shrink_to_fit();
  list = std::move(images);
}

}  // namespace

// Pairs atoms with kept operations, atoms in the outer loop, so the images of one atom stand
// together in the order of the operations. The position stored is that of the image R x + t in the
// map frame, relative to the map origin: vecpl (R x + t - origin). The images are gathered in a
// local list, counted and printed, and handed to list near the end. The spans of operations must
// hold at least nkeep entries, and maskatom one per atom when the keyword is CONTRIB.
void symopatome2(int nkeep, const molecule_module::molecule& mol, atom_contrib::contrib_list& list,
                 int& count, std::string_view keyword, std::string_view mode, int capacity,
                 std::span<const int> maskatom, std::span<const Mat3> rot_keep,
                 std::span<const Vec3> trans_keep, std::span<const int> itrans_keep,
                 std::span<const std::string> itrans_ABCI_keep, std::span<const std::string> ortep_keep) {
  const std::string mode4 = fit(mode, 4);
  start_lines("symopatome2", mode4);
  const Mat3& vecpl = context::vecpl();
  const Vec3 offset = lib::mat_vec(vecpl, context::origin());
  const bool contrib = keyword.substr(0, 7) == "CONTRIB";

  // The frame matrices of every kept operation, once: each image then costs two 3x3 products.
  std::vector<Mat3> svmat(static_cast<std::size_t>(nkeep));
  std::vector<Vec3> tvmat(static_cast<std::size_t>(nkeep));
  for (std::size_t k = 0; k < svmat.size(); ++k) {
    svmat[k] = product(vecpl, rot_keep[k]);
    tvmat[k] = lib::mat_vec(vecpl, trans_keep[k]);
  }

  atom_contrib::contrib_list images;
  // One image per atom and operation is the most there can be: 50 atoms and 200 operations reserve
  // 10000 entries, or capacity if that is lower. This spares the list from regrowing as it fills.
  images.reserve(static_cast<std::size_t>(std::max(0, std::min(capacity, mol.natom * nkeep))));
  int n = 0;
  bool overflow = false;
  for (int i = 1; i <= mol.natom && !overflow; ++i) {
    // Only the CONTRIB list follows the atom selection; for the visualization the mask is not
    // read.
    if (contrib && maskatom[static_cast<std::size_t>(i - 1)] == 0) continue;
    const auto& atom = mol.atom[static_cast<std::size_t>(i - 1)];
    const Vec3& x = atom.xyz;
    for (std::size_t k = 0; k < svmat.size(); ++k) {
      Vec3 p = lib::mat_vec(svmat[k], x);
      // With a 10 Angstrom cell edge along a map axis, x = 0.25, an identity rotation, translation
      // 1 and origin 0.5: 2.5 + 10 - 5 = 7.5 Angstrom.
      for (std::size_t j = 0; j < 3; ++j) p[j] += tvmat[k][j] - offset[j];
      // The same image in fractional coordinates, without the origin shift: the CELL test is about
      // the unit cell, not the map. There x = 0.9 stays with translation 0, while translation 1
      // gives 1.9 and drops out.
      Vec3 s = lib::mat_vec(rot_keep[k], x);
      for (std::size_t j = 0; j < 3; ++j) s[j] += trans_keep[k][j];
      if (mode4 == "CELL" && !inside_cell(s)) continue;
      // Both codes are brought to 16 characters by fit, so that blank padding does not decide the
      // comparison.
      if (mode4 == "XTAL" && fit(ortep_keep[k], 16) == fit("55501", 16)) continue;
      // Counted before the test, so image capacity + 1 sets the flag and is not stored. The break
      // leaves the operations; the flag ends the loop over atoms.
      if (++n > capacity) {
        overflow = true;
        break;
      }
      atom_contrib::atomcontrib e;
      e.xyz = p;
      e.nchem = atom.nchem;
      e.natom = i;
      e.nsym = static_cast<int>(k) + 1;
      e.rot = rot_keep[k];
      e.trans = trans_keep[k];
      e.itrans = itrans_keep[k];
      e.transabci = fit(itrans_ABCI_keep[k], 2);
      e.ortep = fit(ortep_keep[k], 24);
      images.push_back(e);
    }
  }

  filemodule::write_line(Stream::report, std::string(59, '='));
  if (contrib) {
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, " Number of ATOMS CONTRIBUTING TO MAP:" + fortran::fmt_i(n, 8) +
                                               "   " + context::property_code());
    filemodule::write_line(Stream::report, "");
  } else {
    filemodule::write_line(Stream::check, "");
    filemodule::write_line(Stream::check,
                           " Number of SELECTED ATOMS FOR THE MAP VISUALISATION:" + fortran::fmt_i(n, 8));
  }
  if (overflow) shell::errorw(capacity, "Number of ATOMS CONTRIBUTING > MAXiMUM ALLOWED", "", "");
  if (n == 0) {
    filemodule::write_free(Stream::console, "Warning: # ATOMS CONTRIBUTING = 0 ");
    filemodule::write_free(Stream::report, "Warning: # ATOMS CONTRIBUTING = 0 ");
  }
  // XTAL leaves out the images of 55501 alone: where the molecule lies on a special position its
  // other images (EQUIV) are part of it, yet stay in the surroundings this map holds.
  const std::string equiv = equiv_codes(mol);
  if (contrib && mode4 == "XTAL" && !equiv.empty())
    shell::tell_everywhere(
        " ### warning: XTAL leaves out the images 55501 only: the molecule's own images EQUIV " + equiv +
        " stay in its surroundings; for the surroundings of the whole molecule, subtract"
        " (GRID DIFF) the same map made with the answer " +
        equiv);

  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " Generated Atom List:");
  filemodule::write_line(Stream::check, "    ATOM" + std::string(10, ' ') + "Nsym    X" +
                                            std::string(7, ' ') + "Y" + std::string(7, ' ') +
                                            "Z      Tx   Ty   Tz   Tlat  ORTEP");
  // At most 999 entries are listed, and none when the check stream is closed, as formatting them
  // would be wasted work.
  for (std::size_t m = 0; m < images.size() && m < 999 && filemodule::is_open(Stream::check); ++m) {
    const auto& e = images[m];
    const auto& atom = mol.atom[static_cast<std::size_t>(e.natom - 1)];
    std::string line = fit(atom.name, 5) + " " + fit(atom.resname, 3) + fortran::fmt_i(atom.nres, 5) + " " +
                       fortran::fmt_i(e.nsym, 7);
    for (double v : lib::mat_vec(mol.orth2frac, e.xyz)) line += fortran::fmt_f(v, 8, 4);
    line += " ";
    for (double v : e.trans) line += fortran::fmt_f(v, 5, 1);
    line += "  " + e.transabci + "    " + e.ortep;
    filemodule::write_line(Stream::check, line);
  }

  // Has to follow the listing above, which still reads images; write_atomcontrib3 below then reads
  // list.
  take_images(list, images);
  count = n;
  atom_contrib::write_atomcontrib3(list, mol, Stream::check, keyword);

  // Prints the first 100 operations at most, numbered as nsym in the entries.
  for (int k = 1; k <= nkeep && k <= 100; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    filemodule::write_line(Stream::check,
                           fortran::fmt_i(k, 6) + "   " + " rot_keep " + rotation_columns(rot_keep[ks]));
    std::string line = fortran::fmt_i(k, 6) + "   " + " tran_keep";
    for (double v : trans_keep[ks]) line += fortran::fmt_f(v, 6, 2);
    filemodule::write_line(Stream::check, line);
  }
  if (nkeep > 100) filemodule::write_free(Stream::check, "etc...");
  end_lines("symopatome2", n);
}

// Shorter form of symopatome2 for the global model: selected atoms are paired with the kept
// operations without a CELL or XTAL test, so 12 selected atoms and 8 operations give 96 entries.
// No position is worked out, and xyz keeps its default of zero; an entry carries its atom number,
// rotation and translation, from which R x + t can be formed.
void symopatome_red(int nkeep, atom_contrib::contrib_list& list, int& count, int capacity,
                    std::span<const Mat3> rot_keep, std::span<const Vec3> trans_keep,
                    std::span<const int> itrans_keep, std::span<const std::string> itrans_ABCI_keep,
                    std::span<const std::string> ortep_keep) {
  const auto& mol = params::mol;
  start_lines("symopatome_red", "");
  atom_contrib::contrib_list images;
  int n = 0;
  bool overflow = false;
  for (int i = 1; i <= mol.natom && !overflow; ++i) {
    if (mol.maskatom[static_cast<std::size_t>(i - 1)] == 0) continue;
    for (std::size_t k = 0; k < static_cast<std::size_t>(nkeep); ++k) {
      if (++n > capacity) {
        overflow = true;
        break;
      }
      atom_contrib::atomcontrib e;
      e.nchem = mol.atom[static_cast<std::size_t>(i - 1)].nchem;
      e.natom = i;
      e.nsym = static_cast<int>(k) + 1;
      e.rot = rot_keep[k];
      e.trans = trans_keep[k];
      e.itrans = itrans_keep[k];
      e.transabci = fit(itrans_ABCI_keep[k], 2);
      e.ortep = fit(ortep_keep[k], 24);
      images.push_back(e);
    }
  }
  count_lines(n);
  if (overflow) shell::errorw(capacity, "Number of ATOMS CONTRIBUTING > MAXiMUM ALLOWED", "", "");
  if (n == 0) {
    filemodule::write_free(Stream::console, "Warning: NB ATOMS CONTRIBUTING = 0 ");
    filemodule::write_free(Stream::report, "Warning: NB ATOMS CONTRIBUTING = 0 ");
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " Generated Atom List");
  filemodule::write_line(Stream::check, "    ATOM" + std::string(12, ' ') + "  Ntran     Nsym     X" +
                                            std::string(7, ' ') + "Y" + std::string(7, ' ') + "Z");
  // Unlike the list of symopatome2 this one has no limit on its length, and it must be printed
  // before take_images moves the entries away.
  for (const auto& e : images) {
    const auto& atom = mol.atom[static_cast<std::size_t>(e.natom - 1)];
    filemodule::write_line(Stream::check, fit(atom.name, 5) + " " + fit(atom.resname, 3) +
                                              fortran::fmt_i(atom.nres, 5) + fortran::fmt_i(e.itrans, 12) +
                                              fortran::fmt_i(e.nsym, 9));
  }
  take_images(list, images);
  count = n;
  for (int k = 1; k <= nkeep; ++k) {
    const auto ks = static_cast<std::size_t>(k - 1);
    filemodule::write_line(Stream::check,
                           fortran::fmt_i(k, 3) + "   " + " rot " + rotation_columns(rot_keep[ks]));
    std::string line = fortran::fmt_i(k, 3) + "   " + " trans";
    for (double v : trans_keep[ks]) line += fortran::fmt_f(v, 6, 2);
    filemodule::write_line(Stream::check, line);
  }
  end_lines("symopatome_red", n);
}

// Finds the images of the selected dummy atoms with the kept operations of symmmodule, placed in
// the map frame as in symopatome2. Results go to two parallel arrays, positions[m] and numbers[m]
// belonging to one image; which images stay depends on mode.
void symopdummy(int nkeep, std::vector<Vec3>& positions, std::vector<int>& numbers, int& count,
                std::string_view mode, int capacity) {
  const auto& mol = params::mol;
  const auto& kept = symmmodule::state;
  const std::string mode4 = fit(mode, 4);
  filemodule::write_line(Stream::check, "start subroutine symopdummy " + mode4);
  // Both arrays get capacity elements at once, zero-filled, and stay that long: count, not their
  // size, tells how many are in use.
  positions.assign(static_cast<std::size_t>(std::max(capacity, 0)), Vec3{});
  numbers.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0);
  const Mat3& vecpl = context::vecpl();
  const Vec3 offset = lib::mat_vec(vecpl, context::origin());
  const Vec3 low = context::contrib_box_low();
  const Vec3 high = context::contrib_box_high();
  // The limits themselves count as inside. The box is in the map frame, so p is tested after the
  // origin shift.
  auto in_box = [&](const Vec3& p) {
    for (std::size_t j = 0; j < 3; ++j)
      if (p[j] < low[j] || p[j] > high[j]) return false;
    return true;
  };

  int n = 0;
  bool overflow = false;
  for (int i = 1; i <= mol.ndummy && !overflow; ++i) {
    if (mol.maskdum[static_cast<std::size_t>(i - 1)] == 0) continue;
    const auto& dummy = mol.dummy[static_cast<std::size_t>(i - 1)];
    const Vec3& x = dummy.dum_xyz;
    for (std::size_t k = 0; k < static_cast<std::size_t>(nkeep); ++k) {
      Vec3 p = lib::mat_vec(product(vecpl, kept.rot_keep[k]), x);
      const Vec3 tv = lib::mat_vec(vecpl, kept.trans_keep[k]);
      for (std::size_t j = 0; j < 3; ++j) p[j] += tv[j] - offset[j];
      // A mode other than AUTO, CELL and SELE leaves this false, so no image is taken.
      bool keep = false;
      if (mode4 == "AUTO") {
        keep = in_box(p);
      } else if (mode4 == "CELL") {
        // CELL asks for two things: the image in the box of the map and its fractional position in
        // the unit cell. The check line is written before the second test, so it also shows images
        // that the cell test then drops.
        if (in_box(p)) {
          Vec3 s = lib::mat_vec(kept.rot_keep[k], x);
          for (std::size_t j = 0; j < 3; ++j) s[j] += kept.trans_keep[k][j];
          std::string line = " XYZSYM ";
          for (double v : s) line += fortran::fmt_f(v, 4, 1);
          filemodule::write_line(Stream::check, line + fortran::fmt_i(static_cast<long long>(k) + 1, 2));
          keep = inside_cell(s);
        }
      } else if (mode4 == "SELE") {
        keep = true;
      }
      if (!keep) continue;
      if (++n > capacity) {
        overflow = true;
        break;
      }
      positions[static_cast<std::size_t>(n - 1)] = p;
      numbers[static_cast<std::size_t>(n - 1)] = dummy.dum_nb;
    }
  }
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check,
                         " NO. SELECTED DUMMY ATOMS FOR THE MAP VISUALISATION:" + fortran::fmt_i(n, 4));
  if (overflow) shell::errorw(capacity, "NB dummy ATOMS CONTRIBUTING > NNMAX", "", "");
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " Generated Dummy Atom List");
  filemodule::write_line(Stream::check, " name" + std::string(7, ' ') + "X" + std::string(7, ' ') + "Y" +
                                            std::string(7, ' ') + "Z");
  for (int m = 0; m < n; ++m) {
    const int number = numbers[static_cast<std::size_t>(m)];
    // The stored dum_nb serves as a number from 1 into mol.dummy; outside 1..ndummy the name is
    // left blank rather than looked up.
    const std::string name = number >= 1 && number <= mol.ndummy
                                 ? fit(mol.dummy[static_cast<std::size_t>(number - 1)].dum_name, 5)
                                 : std::string(5, ' ');
    std::string line = name + " ";
    for (double v : positions[static_cast<std::size_t>(m)]) line += fortran::fmt_f(v, 8, 3);
    filemodule::write_line(Stream::check, line);
  }
  filemodule::write_line(Stream::check, "done subroutine symopdummy " + fortran::fmt_i(n, 5));
  count = n;
}

void contributing_list(atom_contrib::contrib_list& list, int& count, std::string_view task) {
  const auto& kept = symmmodule::state;
  // An atom gives at most one image per operation, so with this capacity the overflow branch of
  // symopatome2 is not reached: 50 atoms and 27 operations allow 1350.
  const int capacity = params::mol.natom * kept.nkeep;
  const std::vector<int> selection = params::mol.maskatom;
  // For the CRIT task an XTAL keyword is turned into AUTO, which triggers neither the CELL nor the
  // XTAL filter, so the 55501 images stay in the list.
  const std::string mode = fit(task, 4) == "CRIT" && kept.kwdsym == "XTAL" ? "AUTO" : kept.kwdsym;
  // Stays 0 until symopatome2 stores its total near its end.
  count = 0;
  symopatome2(kept.nkeep, params::mol, list, count, "CONTRIB", mode, capacity, selection, kept.rot_keep,
              kept.trans_keep, kept.itrans_keep, kept.itrans_ABCI_keep, kept.ortep_keep);
}

}  // namespace symmetry
