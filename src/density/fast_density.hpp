// The fast total density: spherical parts of heavy atoms interpolated in radial tables built at set-up.
//
// Usual usage:
//   density::prepare_fast(model, list, vsmat, denstype);   // or density_interp_setup
//   double rho = density::topo_fastrho(r);
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel, Contributor, Mat3
#include "density/prepared.hpp"       // for Prepared

namespace density {

constexpr int fast_table_points = 161;  // 0 to 8.0 Angstrom by 0.05
constexpr double fast_table_step = 0.05;

// The density set-up followed by the radial table of every contributing image.
void prepare_fast(DensityModel model, std::vector<Contributor> list, std::vector<Mat3> vsmat,
                  std::string_view denstype);

// Tapered total spherical density of list entry j (1-based) at distance r; 0 for an entry that is
// not an atom of the molecule.
double topo_sph(int j, double r);
double topo_sph(const Prepared& prep, int j, double r);
// Value at r of the cubic through four neighbouring points of a table of step h ending at rmax.
double topo_interpol(double rmax, double h, std::span<const double> values, double r);
// The fast total density at r. Entries whose table row is missing (a set-up without tables) are
// evaluated exactly.
double topo_fastrho(const std::array<double, 3>& r);
double fast_density(const Prepared& prep, const Vec3& r);

}  // namespace density
