// The basin-line and bond-path tracers on hand-made planes: an atom with more bonded partners than
// the partner list holds, and the Hessian direction at a saddle.
#include <gtest/gtest.h>

#include <cmath>

#include "plots/basin_lines.hpp"
#include "plots/bond_lines.hpp"
#include "plots/pen.hpp"
#include "shell/contourmodule.hpp"  // for plotfile_name
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

// A plane of n x n nodes over 6 x 6 Angstrom with f(X, Y) (Angstrom) and the listed atoms.
void plane(int n, double (*f)(double, double), const std::vector<std::pair<std::string, lib::Vec3>>& atoms) {
  auto& g = gridmodule::state;
  g.nx = g.ny = n;
  g.nz = 1;
  g.grid_step = {6.0, 6.0, 0.0};
  g.GRIDVALUE.clear();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) g.GRIDVALUE.push_back(f(6.0 * i / (n - 1), 6.0 * j / (n - 1)));
  g.natoms_plane = static_cast<int>(atoms.size());
  g.plot_labels.clear();
  g.ATOMGRID.clear();
  for (const auto& [label, at] : atoms) {
    g.plot_labels.push_back(label);
    g.ATOMGRID.push_back(at);
  }
}

TEST(LineTracers, AnAtomWithMorePartnersThanItsListHoldsIsReportedNotOverrun) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  std::vector<std::pair<std::string, lib::Vec3>> atoms = {{"C0   ", {0.5, 0.5, 0.0}}};
  // Twelve carbons 1.5 Angstrom from the centre, each at its own height so that they bond to the
  // centre only.
  for (int k = 0; k < 12; ++k) {
    const double a = k * M_PI / 6.0;
    atoms.push_back({"C" + std::to_string(k + 1) + std::string(k + 1 < 10 ? 3 : 2, ' '),
                     {0.5 + 0.1 * std::cos(a), 0.5 + 0.1 * std::sin(a), (k % 2 ? 1.0 : -1.0) * 1.2}});
  }
  plane(
      31, [](double x, double y) { return std::exp(-((x - 3) * (x - 3) + (y - 3) * (y - 3))); }, atoms);
  contourmodule::state.plotfile_name = (s.dir / "basins.ps").string();
  plots::plinit();
  plots::basin_lines();
  plots::plot(0.0, 0.0, 999);
  filemodule::state.check.close();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find("more than 10 bonded partners of C0"), std::string::npos);
}

TEST(LineTracers, TheBondDirectionAtASaddleIsItsRisingAxis) {
  Session s;
  // f = x^2 - 2 y^2 around the centre of the plane: a saddle rising along x.
  plane(41, [](double x, double y) { return (x - 3) * (x - 3) - 2 * (y - 3) * (y - 3); }, {});
  std::array<double, 3> hessian{};
  std::array<double, 2> direction{};
  plots::get_eigenvec2(0.5, 0.5, 1.0 / 82.0, hessian, direction);
  EXPECT_NEAR(hessian[0], 2 * 36.0, 1e-6);  // second derivatives per fractional unit: 6 A per unit
  EXPECT_NEAR(hessian[1], -4 * 36.0, 1e-6);
  EXPECT_NEAR(hessian[2], 0.0, 1e-6);
  EXPECT_NEAR(std::abs(direction[0]), 1.0, 1e-9);
  EXPECT_NEAR(direction[1], 0.0, 1e-9);
}

}  // namespace
