// Euler angles of contributing images and the population tables of both fragments.
#include "energies/image_frames.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "density/rotation.hpp"    // for euler_of_axes, level_in_rotation_order, reflected_component
#include "lib/fortran_format.hpp"  // for fmt_a
#include "shell/writers.hpp"       // for write_line, write_free

namespace energies {

using density::Mat3;
using density::Vec3;

// Prepares what the multipole road needs from each atom image: Euler angles from eulerian_rot and
// population tables from rotmultipole_selection, which runs fill_fragment per fragment and
// fill_row per image. Table rows keep the order of the contributor list, so row i belongs to list
// entry i. The two parts meet only in the model, where rotmultipole_selection also replaces a
// multiplicity of 0, so it has to run before anything divides by that field.
EulerAngles eulerian_rot(const density::DensityModel& model, int atom, const Vec3& x_axis, const Vec3& y_axis,
                         const Vec3& z_axis, const Mat3& rot) {
  EulerAngles e;
  const density::ModelAtom& a = model.atoms[static_cast<std::size_t>(atom - 1)];
  const double det = rot[0][0] * (rot[1][1] * rot[2][2] - rot[1][2] * rot[2][1]) -
                     rot[0][1] * (rot[1][0] * rot[2][2] - rot[1][2] * rot[2][0]) +
                     rot[0][2] * (rot[1][0] * rot[2][1] - rot[1][1] * rot[2][0]);
  // With rot = -identity the determinant is -1 and sign becomes -1, so the axes below come out as
  // the unturned local axes.
  if (det < 0.0) e.sign = -1;
  // The image's axes: every local axis turned by the rotation, with the inversion taken out.
  std::array<Vec3, 3> axes{};
  for (int k = 0; k < 3; ++k) {
    const Vec3 v{a.local_axes[static_cast<std::size_t>(3 * k)],
                 a.local_axes[static_cast<std::size_t>(3 * k + 1)],
                 a.local_axes[static_cast<std::size_t>(3 * k + 2)]};
    for (int i = 0; i < 3; ++i)
      axes[k][i] = e.sign * (rot[i][0] * v[0] + rot[i][1] * v[1] + rot[i][2] * v[2]);
  }
  // Written before the angles are worked out, so the check file already names the atom if a
  // degenerate frame ends the run in the next call.
  filemodule::write_line(filemodule::Stream::check,
                         fortran::fmt_a(a.name, 5) + " " + fortran::fmt_a(a.axis_code, 3));
  density::euler_of_axes(model, atom, axes[0], axes[1], axes[2], x_axis, y_axis, z_axis, e.alpha, e.cos_beta,
                         e.gamma);
  return e;
}

namespace {

int axis_letter(char c) { return c == 'X' ? 1 : c == 'Y' ? 2 : c == 'Z' ? 3 : 0; }

// Copies the populations of orders 1 to 6 into one table row, then negates the components that
// change sign when the local frame is mirrored.
void fill_row(const density::ModelAtom& atom, FragmentTables& tables, std::size_t row) {
  std::string code = atom.axis_code;
  code.resize(3, ' ');
  std::string upper = code;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  int p = 0, q = 0;
  // The 3-type codes match in either case through the upper-cased copy, while the letters in the
  // last branch are read from the code as stored.
  if (upper == "3ZB") {
    p = 3, q = 1;
  } else if (upper == "3ZX" || upper == "3BZ") {
    p = 1, q = 2;
  } else {
    // As stored: a lower-case axis letter names no axis, and such an atom keeps its signs.
    p = axis_letter(code[1]);
    q = axis_letter(code[2]);
    if (code[0] == '-') p = -p;
  }
  // s is the mirror selector: " XY" gives 1 + 2 = 3, "-XY" gives |-1 + 2| = 1. It stays 0, which
  // means no change, unless both axes are known and first_axis_atom is negative.
  const int s = (p != 0 && q != 0 && atom.first_axis_atom < 0) ? std::abs(p + q) : 0;
  for (int l = 1; l <= 6; ++l) {
    std::array<double, 13>& v = tables[static_cast<std::size_t>(l - 1)][row];
    density::level_in_rotation_order(atom.pop, l, v);
    for (int c = 1; c <= 2 * l + 1; ++c)
      if (density::reflected_component(l, c, s))
        v[static_cast<std::size_t>(c - 1)] = -v[static_cast<std::size_t>(c - 1)];
  }
}

void fill_fragment(density::DensityModel& model, const std::vector<density::Contributor>& list,
                   FragmentTables& tables) {
  // Every row starts at zero, so a list entry with an atom number out of range keeps a zero row
  // and later rows stay aligned with the list.
  for (auto& t : tables) t.assign(list.size(), std::array<double, 13>{});
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int j = list[i].atom;
    if (j < 1 || j > static_cast<int>(model.atoms.size())) continue;
    density::ModelAtom& atom = model.atoms[static_cast<std::size_t>(j - 1)];
    // The reference makes this change in the model itself, where occupancy is later divided by
    // multiplicity.
    if (atom.multiplicity == 0.0) atom.multiplicity = 1.0;
    fill_row(atom, tables, i);
  }
}

}  // namespace

void rotmultipole_selection(density::DensityModel& model, const std::vector<density::Contributor>& list_a,
                            const std::vector<density::Contributor>& list_b, FragmentTables& a,
                            FragmentTables& b) {
  filemodule::write_free(filemodule::Stream::check, "start rotmultipole");
  fill_fragment(model, list_a, a);
  fill_fragment(model, list_b, b);
}

}  // namespace energies
