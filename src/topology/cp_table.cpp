// Labels, signatures, ellipticity and energy densities of critical points.
#include "topology/cp_table.hpp"

#include <algorithm>
#include <cmath>

#include "topology/cp_geometry.hpp"  // for fit_f

namespace topology {
namespace {

std::string left_adjusted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Cube of the bohr radius in Angstrom, and 1/bohr^2 in A^2: density and Laplacian to atomic units.
constexpr double kBohr3 = 0.14818458259105682;
constexpr double kPerBohr2 = 0.280028373003006;
constexpr double kThomasFermi = 2.871234;  // (3/10)(3 pi^2)^(2/3)
constexpr double kHartreeKj = 2625.5;

}  // namespace

double ellipticity(const lib::Vec3& l) {
  if (l[0] > 0.0 && l[1] < 0.0)
    return std::abs(l[1]) > std::abs(l[2]) ? l[1] / l[2] - 1.0 : l[2] / l[1] - 1.0;
  if (l[1] > 0.0 && l[2] < 0.0) return l[0] / l[1] - 1.0;
  if (l[2] > 0.0) return l[2] / l[0] - 1.0;
  if (l[0] < 0.0) return l[2] / l[0] - 1.0;
  return 0.0;
}

std::string cp_label(int k) {
  const std::string number = std::to_string(k);
  if (k <= 999) return left_adjusted("cp" + number, 5);
  if (k < 9999) return left_adjusted("c" + number, 5);
  if (k < 99999) return left_adjusted(number, 5);
  return "CP***";
}

int signature(const lib::Vec3& lambda) {
  int s = 0;
  for (double l : lambda) s += l >= 0.0 ? 1 : -1;
  return s;
}

std::string signature_text(int s) {
  return s >= 0 ? "(3,+" + std::to_string(s) + ")" : "(3," + std::to_string(s) + ")";
}

std::string ellipticity_text(double e) {
  return geometry::fit_f(e, 8, static_cast<float>(e) > 999.99f ? 0 : 4) + " ";
}

std::optional<EnergyDensities> abramov(double rho, double laplacian) {
  // rho^(5/3) of a negative density has no meaning (deformation densities, Fourier noise).
  if (!(rho >= 0.0) || !std::isfinite(laplacian)) return std::nullopt;
  EnergyDensities e;
  e.rho_au = rho * kBohr3;
  e.lapl_au = laplacian * kBohr3 * kPerBohr2;
  e.G = kThomasFermi * std::pow(e.rho_au, 1.6666666666666667) + e.lapl_au / 6.0;
  e.V = e.lapl_au / 4.0 - 2.0 * e.G;
  e.G_kj = e.G * kHartreeKj;
  e.V_kj = e.V * kHartreeKj;
  return e;
}

double distdelta_dp(int z) {
  if (z == 1) return 0.4;
  return 0.3 - std::sqrt(static_cast<double>(std::max(z - 1, 0))) / 7.0;
}

}  // namespace topology
