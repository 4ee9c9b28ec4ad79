// Expansion of the independent reflections to the whole hemisphere by the space-group rotations.
//
// For an operation x' = R x + t the density obeys rho(R x + t) = rho(x), so with
// F(H) = integral of rho(x) exp(2 pi i H.x): F(R^T H) = F(H) exp(-2 pi i H.t). The image of H is
// therefore R^T H (the transpose: for a 4-fold or 3-fold screw axis R H is another reflection) and
// its phase phi - 360 H.t.
#include "reflections/reflection_expansion.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "lib/fortran_format.hpp"              // for fmt_i, free_int
#include "lib/text_routines.hpp"               // for printdatim
#include "model/params.hpp"                    // for the symmetry operations
#include "reflections/datamodule.hpp"          // for the list
#include "reflections/fdef_reader.hpp"         // for phase_db
#include "reflections/reflection_merging.hpp"  // for hklhemisph
#include "shell/writers.hpp"                   // for write_line, write_free
#include "symmetry/symmmodule.hpp"             // for get_independant_nsym

namespace reflections {

void hklextend() {
  using filemodule::Stream;
  auto& dm = datamodule::state;
  const auto& mol = params::mol;
  filemodule::write_line(Stream::check, "start hklextend (to hemisphere) " + lib::printdatim());
  if (dm.list_extended == 1) return;
  const int nsym_indep =
      std::min<int>(symmmodule::get_independant_nsym(mol), static_cast<int>(mol.rot_sym.size()));
  struct kept_rotation {
    std::array<std::array<int, 3>, 3> R;
    std::array<double, 3> t;
  };
  std::vector<kept_rotation> kept;
  for (int s = 0; s < nsym_indep; ++s) {
    kept_rotation k{};
    bool identity = true, minus_identity = true;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        k.R[a][b] = static_cast<int>(mol.rot_sym[static_cast<std::size_t>(s)][a][b]);
        identity = identity && k.R[a][b] == (a == b ? 1 : 0);
        minus_identity = minus_identity && k.R[a][b] == (a == b ? -1 : 0);
      }
    // The inversion adds nothing to a hemisphere list (each entry stands for its Friedel mate too).
    // The model is left as read: its CENT mark says how its operator lines were written, and every
    // later count of the operator lines (the next list's expansion among them) reads it.
    if (identity || minus_identity) continue;
    for (int a = 0; a < 3; ++a) k.t[a] = mol.tran_sym[static_cast<std::size_t>(s)][a];
    kept.push_back(k);
  }
  const int nrot = static_cast<int>(kept.size());
  filemodule::write_free(
      Stream::check, "number independant symmetries  to generate hemisphere: " + fortran::free_int(nrot + 1) +
                         " / " + fortran::free_int(nsym_indep));
  dm.nhkl_ext = dm.Nhkl;
  if (nrot == 0) return;
  const bool amplitude_and_phase = dm.file_type == "FCAL" || dm.file_type == "FDEF";
  dm.OBSERV.resize(static_cast<std::size_t>(dm.Nhkl));
  dm.OBSERV.reserve(static_cast<std::size_t>(dm.Nhkl) * static_cast<std::size_t>(nrot + 1));
  for (int i = 0; i < dm.Nhkl; ++i) {
    const datamodule::reflection_record source = dm.OBSERV[static_cast<std::size_t>(i)];
    double amplitude = 0.0, phi = source.phi;
    if (amplitude_and_phase) phase_db(source.Fo, source.Fc, amplitude, phi);
    const std::array<int, 3> H{source.h, source.k, source.l};
    // A source outside the hemisphere (fcf and FDEF lists stay as read) stands for its mate too:
    // an image that is the mate is the source again.
    std::array<int, 3> H_folded{};
    int source_sign = 1;
    hklhemisph(H, H_folded, source_sign);
    const std::size_t first_generated = dm.OBSERV.size();
    for (const kept_rotation& k : kept) {
      std::array<int, 3> image{};
      for (int a = 0; a < 3; ++a) image[a] = k.R[0][a] * H[0] + k.R[1][a] * H[1] + k.R[2][a] * H[2];
      std::array<int, 3> folded{};
      int sign = 1;
      hklhemisph(image, folded, sign);
      if (folded == H || folded == H_folded) continue;
      bool repeated = false;
      for (std::size_t g = first_generated; g < dm.OBSERV.size(); ++g) {
        const auto& r = dm.OBSERV[g];
        repeated = repeated || (r.h == folded[0] && r.k == folded[1] && r.l == folded[2]);
      }
      if (repeated) continue;
      const double w = phi / 360.0 - (H[0] * k.t[0] + H[1] * k.t[1] + H[2] * k.t[2]);
      const double new_phi = sign * 360.0 * (w - std::trunc(w));
      datamodule::reflection_record r = source;
      r.h = folded[0];
      r.k = folded[1];
      r.l = folded[2];
      r.phi = new_phi;
      if (amplitude_and_phase) {
        const double radians = new_phi * 0.017453292519943295;
        r.Fo = amplitude * std::cos(radians);
        r.Fc = amplitude * std::sin(radians);
      }
      dm.OBSERV.push_back(r);
    }
  }
  dm.nhkl_ext = static_cast<int>(dm.OBSERV.size());
  filemodule::write_free(Stream::report,
                         "HKLEXTEND number reflexions before & after: " + fortran::free_int(dm.Nhkl) + " " +
                             fortran::free_int(dm.nhkl_ext));
  filemodule::write_free(Stream::report,
                         "number independant rotation symmetries= " + fortran::free_int(nrot));
  filemodule::write_free(Stream::console, "# reflexions Independant & extended in Hemisphere: " +
                                              fortran::free_int(dm.nhkl_indep) + " " +
                                              fortran::free_int(dm.nhkl_ext));
  dm.list_extended = 1;
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "hklextend done   Nref=" + fortran::fmt_i(dm.Nhkl, 7) + " +" +
                                            fortran::fmt_i(dm.nhkl_ext - dm.Nhkl, 7) + " ->" +
                                            fortran::fmt_i(dm.nhkl_ext, 7) + lib::printdatim());
}

bool has_inversion(const molecule_module::molecule& mol) {
  if (mol.centro) return true;
  for (const auto& R : mol.rot_sym) {
    bool minus_identity = true;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        minus_identity = minus_identity && static_cast<int>(R[a][b]) == (a == b ? -1 : 0);
    if (minus_identity) return true;
  }
  return false;
}

}  // namespace reflections
