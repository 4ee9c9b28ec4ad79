// The resolution dialogue and the cut of the reflection list to the sin(theta)/lambda range.
#include "reflections/resolution_range.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "lib/fortran_format.hpp"      // for fmt_f, fmt_i
#include "reflections/datamodule.hpp"  // for the list and its ranges
#include "shell/dialogue.hpp"          // for askanswer_char, askanswer_real
#include "shell/errors.hpp"            // for warn_qubx
#include "shell/run_mode.hpp"          // for dialogue_stream
#include "shell/writers.hpp"           // for write_line

namespace reflections {
namespace {

using filemodule::Stream;

}  // namespace

// This settles the limits in both forms, sin(theta)/lambda and resolution, and restores the full
// list when they change for a file already in use; the cut itself is made by hkl_reduce_sint.
void hkl_resolution(bool same_file, bool& unchanged, double& previous_min, double& previous_max) {
  auto& dm = datamodule::state;
  filemodule::write_line(Stream::check, "start subroutine hkl_resolution");
  // The limits of the previous round must be saved before the next lines reset them to the range
  // of the file.
  if (same_file) {
    previous_min = dm.sint_min;
    previous_max = dm.sint_max;
  }
  // Each call starts again from the range of the file, not from the last answer, so a range
  // narrowed earlier can be widened again.
  dm.sint_min = std::min(10.0, dm.sint_min_file);
  dm.sint_max = std::min(10.0, dm.sint_max_file);
  if (dm.sint_max_file > 10.0) {
    int beyond = 0;
    // Counted in OBSERV_orig, since OBSERV may already have been cut in an earlier round.
    for (const auto& r : dm.OBSERV_orig) beyond += r.s > 10.0 ? 1 : 0;
    shell::warn_qubx(0, fortran::free_int(beyond) + " reflections with sinTheta/Lambda above 10 are left out",
                     "largest sinTheta/Lambda of the file:" + fortran::fmt_f(dm.sint_max_file, 12, 3), "");
  }
  // s = 1/(2d), so d = 0.5/s: s = 0.5 gives 1 Angstrom. The smallest s belongs to the largest d,
  // hence resol_low from sint_min. The floor of 5e-7 avoids a division by zero and holds d to at
  // most 1e6 Angstrom.
  dm.resol_low = 0.5 / std::max(5.0e-7, dm.sint_min);
  dm.resol_high = 0.5 / std::max(5.0e-7, dm.sint_max);
  const Stream out = filemodule::dialogue_stream();
  filemodule::write_line(out, " sinTheta/Lambda Min, Max (Angstrom-1) :" + fortran::fmt_f(dm.sint_min, 8, 2) +
                                  fortran::fmt_f(dm.sint_max, 8, 2));
  filemodule::write_line(out, " Resolution Limits of data (Angstrom)  :" +
                                  fortran::fmt_f(dm.resol_low, 8, 3) + fortran::fmt_f(dm.resol_high, 8, 3));
  filemodule::write_line(out, " Number of Reflections in file  :" + fortran::fmt_i(dm.nhkl_read, 8));
  static const std::vector<std::string> yes_no = {"Y", "N"};
  std::string answer(1, ' ');
  shell::askanswer_char(answer, "N", 1,
                        " Do you want to change the resolution range ?  Y/[N] : ", " Your Choice : ", 1,
                        &yes_no);
  if (answer[0] == 'Y') {
    static const std::vector<std::string> r_or_s = {"R", "S"};
    std::string kind(1, ' ');
    shell::askanswer_char(
        kind, "R", 1, " Range in Resolution or SinTheta/Lambda ? [R]/S : ", " Your choice : ", 1, &r_or_s);
    if (kind[0] == 'R') {
      std::array<double, 2> v{};
      const std::array<double, 2> defaults{dm.resol_high, dm.resol_low};
      // In Angstrom the high resolution limit is the smaller number, so resol_high stands first
      // here.
      const std::array<double, 4> limits{dm.resol_high, dm.resol_high, dm.resol_low, dm.resol_low};
      shell::askanswer_real(v, "(2F9.3)", defaults,
                            "  Resolution Limits (Angstrom)? [" + fortran::fmt_f(dm.resol_low, 7, 3) +
                                fortran::fmt_f(dm.resol_high, 7, 3) + "  ] :",
                            "  Resolution Limits (Angstrom) : ", limits, "MNX");
      // The two limits may be typed in either order; the larger d is the low resolution end.
      dm.resol_low = std::max(v[0], v[1]);
      dm.resol_high = std::min(v[0], v[1]);
      dm.sint_max = 0.5 / std::max(0.001, dm.resol_high);
      // A low limit above 900 Angstrom counts as no limit, and s then starts at exactly 0.
      // Otherwise 20 Angstrom, for example, gives 0.025.
      dm.sint_min = dm.resol_low <= 900.0 ? 0.5 / std::max(0.001, dm.resol_low) : 0.0;
      // Both caps describe the same end, as 0.5/5 is 0.1 Angstrom; they keep sint_max and
      // resol_high in step.
      if (dm.sint_max > 5.0) dm.sint_max = 5.0;
      if (dm.resol_high < static_cast<double>(0.1f)) dm.resol_high = static_cast<double>(0.1f);
    } else {
      std::array<double, 2> v{};
      const std::array<double, 2> defaults{dm.sint_min, dm.sint_max};
      const std::array<double, 4> limits{dm.sint_min, dm.sint_min, dm.sint_max, dm.sint_max};
      shell::askanswer_real(v, "(2F9.3)", defaults,
                            " SinTheta/Lambda Limits (Angstrom^-1)? [" + fortran::fmt_f(dm.sint_min, 6, 3) +
                                fortran::fmt_f(dm.sint_max, 6, 3) + " ] : ",
                            "  SinTheta/Lambda Limits (Angstrom^-1) : ", limits, "MNX");
      dm.sint_min = std::min(v[0], v[1]);
      dm.sint_max = std::max(v[0], v[1]);
      dm.resol_low = 0.5 / std::max(1.0e-7, dm.sint_min);
      dm.resol_high = 0.5 / std::max(1.0e-7, dm.sint_max);
    }
  }
  filemodule::write_line(Stream::report, " sinTheta/Lambda ANGSTROM**-1" + fortran::fmt_f(dm.sint_min, 9, 3) +
                                             fortran::fmt_f(dm.sint_max, 9, 3));
  if (same_file) {
    // Exact comparison suits here, because the same file and the same answers lead through the
    // same arithmetic to the same numbers.
    if (dm.sint_min == previous_min && dm.sint_max == previous_max) {
      unchanged = true;
    } else {
      // An earlier cut has removed reflections that the new range may need, so the list starts
      // again from the complete copy. That copy has no symmetry images, and list_extended is
      // cleared to say so.
      dm.OBSERV = dm.OBSERV_orig;
      dm.Nhkl = dm.nhkl_read;
      dm.list_extended = 0;
      unchanged = false;
    }
  }
  filemodule::write_line(Stream::check, "done subroutine hkl_resolution");
}

void hkl_reduce_sint(bool whole_range) {
  auto& dm = datamodule::state;
  filemodule::write_line(Stream::check, "Starting Subroutine HKL_REDUCE_SINT");
  // With the whole range wanted the list is left alone and only its count is reported.
  if (!whole_range) {
    // A lower limit not above the data's keeps 0 0 0 too: the data's smallest s leaves out a first
    // reflection at s = 0, which a cut at the high end alone must not drop.
    const bool low_end_whole = dm.sint_min <= dm.sint_min_file;
    std::vector<datamodule::reflection_record> kept;
    for (int i = 0; i < dm.Nhkl; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      // Both limits are inclusive. If the smallest s of the file is 0.05, a lower limit of 0.05
      // keeps a 0 0 0 entry at s = 0, while a lower limit of 0.1 drops it together with everything
      // below 0.1.
      if ((r.s >= dm.sint_min || (low_end_whole && r.s < dm.sint_min_file)) && r.s <= dm.sint_max)
        kept.push_back(r);
    }
    // Only the first Nhkl entries were copied, so symmetry images behind them disappear here and
    // any extension has to follow the cut.
    dm.OBSERV = std::move(kept);
    dm.Nhkl = static_cast<int>(dm.OBSERV.size());
  }
  const std::string line = " Number of Reflections with" + fortran::fmt_f(dm.sint_min, 9, 3) +
                           " <= SINT <=" + fortran::fmt_f(dm.sint_max, 9, 3) + " : " +
                           fortran::fmt_i(dm.Nhkl, 10);
  filemodule::write_line(Stream::report, line);
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::check, "Done Subroutine HKL_REDUCE_SINT");
  filemodule::write_line(Stream::check, "");
}

}  // namespace reflections
