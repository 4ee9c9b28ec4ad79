// The handler of the FOUR command, its preparation and its direct-synthesis grid filler.
#include "reflections/fourier_maps.hpp"

#include <string>
#include <utility>
#include <vector>

#include "grids/grid_output.hpp"            // for gridxp, gridcube
#include "grids/prepargrid.hpp"             // for prepargrid
#include "lib/fortran_format.hpp"           // for free_int
#include "lib/text_routines.hpp"            // for printdatim
#include "maps/grid_fillers.hpp"            // for charj2_values
#include "maps/map_output.hpp"              // for write_map (planes)
#include "reflections/datamodule.hpp"       // for fourier_mode and the counts
#include "reflections/fast_synthesis.hpp"   // for charj2fft
#include "reflections/four_prepar.hpp"      // for four_prepar, hkldiffobscal, tf_module
#include "shell/calcul_option.hpp"          // for the property code, class and map kind
#include "shell/dialogue.hpp"               // for askanswer_char
#include "shell/errors.hpp"                 // for errorw
#include "shell/run_mode.hpp"               // for interactive
#include "shell/writers.hpp"                // for check, write_free, write_line
#include "symmetry/atom_contrib.hpp"        // for the contributing atoms shown on maps
#include "symmetry/contributing_atoms.hpp"  // for contributing_list
#include "symmetry/kept_symmetry.hpp"       // for prepar_sym

namespace reflections {
namespace {

using filemodule::Stream;

using filemodule::check;
using filemodule::interactive;

}  // namespace

void menu_dimap_fft() {
  filemodule::write_free(Stream::check, " start menu_dimap_FFT");
  if (interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, "  Write 3-D MAP in  XPLOR FORMAT [XP] ");
    filemodule::write_line(Stream::console, "                in  XD    FORMAT (XD) ");
    filemodule::write_line(Stream::console, "        in  Gaussian cube FORMAT (CU) ");
  }
  static const std::vector<std::string> allowed = {"XP", "CU", "XD"};
  std::string answer(2, ' ');
  shell::askanswer_char(answer, "XP", 1, "  Your choice [XP] : ", "  write Map in : ", 2, &allowed);
  calcul_option::state.map_kind = answer.substr(0, 2);
}

void charj1four(std::string_view key) {
  check("start  subroutine  Charj1Four");
  symmetry::prepar_sym(key);
  // The square of the gradient-line maps defines no grid points: a Fourier map on it would compute
  // and write nothing.
  if (key == "FOUR" && calcul_option::state.map_kind == "GR")
    shell::errorw(0, "FOUR computes no map on the gradient-line square GR",
                  "choose the map kind PL, XP, XD, CU or PT", "");
  grids::prepargrid();
  atom_contrib::contrib_list list;
  int count = 0;
  symmetry::contributing_list(list, count, key);
  atom_contrib::state.contrib_dens = std::move(list);
  atom_contrib::state.ncontrib_dens = count;
  filemodule::write_free(Stream::check, " grid for four prepared ");
  check("done subroutine  Charj1Four");
}

void charj2four() {
  const auto& dm = datamodule::state;
  check("Start Fourier Transform. date&time " + lib::printdatim());
  filemodule::write_free(Stream::report, "Fourier synthesis over " + fortran::free_int(dm.nhkl_indep) +
                                             "  independant reflections");
  filemodule::write_free(Stream::report,
                         fortran::free_int(dm.nhkl_ext) + " reflections in hemisphere l>= 0 ");
  filemodule::write_free(Stream::report, " RHO = SUM hkl (Fo-Fc) exp(iPHI) exp[-2iPi*(hx+ky+lz)]/V");
  hkldiffobscal();
  tf_module::prepare();
  maps::charj2_values([](const lib::Vec3& r) { return tf_module::fourier_transform(r); });
  datamodule::state.FHKL = std::vector<std::complex<float>>{};
  check("Done Fourier Transform. date&time " + lib::printdatim());
}

void profourier() {
  auto& dm = datamodule::state;
  auto& opt = calcul_option::state;
  check("start ProFourier subroutine " + (dm.fourier_mode.empty() ? std::string(" ") : dm.fourier_mode));
  opt.property_code = "F   ";
  opt.calc_class = "M";
  std::string coef_choice;
  four_prepar("   ", coef_choice);
  for (;;) {
    if (dm.fourier_mode == "F") {
      menu_dimap_fft();
      charj2fft();
    } else {
      charj1four("FOUR");
      check(lib::printdatim());
      charj2four();
    }
    check(lib::printdatim());
    if (opt.map_kind == "PL") {
      maps::write_map(maps::OutputVariant::static_density);
      return;
    }
    if (opt.map_kind == "XP" || opt.map_kind == "XD")
      grids::gridxp();
    else if (opt.map_kind == "CU")
      grids::gridcube();
    static const std::vector<std::string> allowed = {"Y", "N"};
    std::string another(1, ' ');
    shell::askanswer_char(
        another, "N", 1,
        " Do you want to compute another Fourier map with same resolutions range, coefficients & "
        "reflections file ? (Y)/[N] :",
        " Other map : ", 1, &allowed);
    if (another[0] != 'Y') break;
  }
  check("  done  ProFourier subroutine ");
}

}  // namespace reflections
