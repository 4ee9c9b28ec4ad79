// The O1 engine: every grid node counts with the volume of one cell; the total density is summed
// over the same nodes for the electron count.
#include <string>
#include <vector>

#include "density/density_module.hpp"          // for density::evaluate
#include "grids/grid_axes.hpp"                 // for loopnnz
#include "integration/box_engines.hpp"         // for integration_xp
#include "integration/box_integrand.hpp"       // for the product integrand
#include "integration/ordered_rows.hpp"        // for add_rows_in_order
#include "lib/fortran_format.hpp"              // for fmt_f, free_real
#include "shell/calcul_option.hpp"             // for DENSTYPE, potyp
#include "shell/writers.hpp"                   // for write_line, write_free
#include "statistics/statistic_interface.hpp"  // for statistic_2

namespace integration {

double integration_xp(const EngineInput& in, double& electron_count) {
  using filemodule::Stream;
  const auto& co = calcul_option::state;
  filemodule::write_line(in.check, "start integration_xp ");
  const bool dens_unit = co.DENSTYPE.substr(0, 3) == "UNI";
  const bool pot_unit = co.potyp.substr(0, 3) == "UNI";
  std::string unit_text = " A^3";
  if (!dens_unit && !pot_unit)
    unit_text = " e^2/A /mol";
  else if (!dens_unit)
    unit_text = " e";
  else if (!pot_unit)
    unit_text = " Volt*Angstrom^3";
  double result = 0.0;
  electron_count = 0.0;
  if (co.DENSTYPE.substr(0, 4) == "NUC ") return 0.0;

  const BoxIntegrand f = box_integrand(in.integrand_kind);
  // The electron count always integrates the total density, set up here when the run's own density
  // is of another kind or when the run has no density at all.
  const auto total = total_density_for_count();
  const int nx = in.grid.n[0], ny = in.grid.n[1], nz = in.grid.n[2];
  const std::size_t plane_size = static_cast<std::size_t>(std::max(nx, 0)) * std::max(ny, 0);
  std::vector<double> plane(plane_size), rho_total(plane_size);
  long long negative_totals = 0;
  // One row of the plane (j fixed, i along it): where its values and total densities start, and the
  // negative total densities it met.
  struct Row {
    std::size_t start = 0;
    long long negatives = 0;
  };
  const auto row_size = static_cast<std::size_t>(std::max(nx, 0));
  for (int k = 1; k <= nz; ++k) {
    const double z = in.grid.start[2] + (k - 1) * in.grid.step[2];
    grids::loopnnz(k);
    // Sums in the serial order: j outer, i inner.
    double plane_sum = 0.0;
    add_rows_in_order(
        ny, worth_threads(nx, ny),
        [&](int r) {
          const int j = r + 1;
          const double y = in.grid.start[1] + (j - 1) * in.grid.step[1];
          Row row{static_cast<std::size_t>(r) * row_size, 0};
          for (int i = 1; i <= nx; ++i) {
            const double x = in.grid.start[0] + (i - 1) * in.grid.step[0];
            const Vec3 p = cartesian(in.grid.axes, {x, y, z});
            const std::size_t at = row.start + static_cast<std::size_t>(i - 1);
            plane[at] = f.value(p);
            const double t = total ? density::evaluate(*total, p) : 0.0;
            if (t < 0.0 && !f.count_negative) ++row.negatives;
            rho_total[at] = t;
          }
          return row;
        },
        [&](const Row& row) {
          for (std::size_t p = row.start; p < row.start + row_size; ++p) {
            plane_sum += plane[p];
            electron_count += rho_total[p];
          }
          negative_totals += row.negatives;
        });
    result += plane_sum;
    statistic_interface::statistic_2(plane, nx, ny, static_cast<long long>(plane_size), in.check);
  }
  f.finish();
  calcul_option::state.neg_density_count += negative_totals;

  const bool energy = !dens_unit && !pot_unit;
  result *= in.dV;
  if (!energy) result *= in.unit_factor;
  filemodule::write_line(
      Stream::console, " integration order1 over whole grid : " + fortran::fmt_f(result, 15, 6) + unit_text);
  filemodule::write_line(in.report,
                         " integration order1 over whole grid :" + fortran::fmt_f(result, 15, 6) + unit_text);
  if (energy) {
    unit_text = " kJ /mol";
    result *= in.unit_factor;
    filemodule::write_line(Stream::console, " integration order1 over whole grid : " +
                                                fortran::fmt_f(result, 15, 6) + unit_text);
    filemodule::write_line(
        in.report, " integration order1 over whole grid :" + fortran::fmt_f(result, 15, 6) + unit_text);
  }
  electron_count *= in.dV;
  filemodule::write_free(in.check, "done integration_xp  netot=  " + fortran::free_real(electron_count));
  return result;
}

}  // namespace integration
