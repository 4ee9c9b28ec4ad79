// Dipole and quadrupole moments against closed forms and numerical integrals: two point charges,
// origin independence of a neutral selection, one atom's dipole from its local frame, the second
// moment of one Slater quadrupole, traceless and diagonalised tensors, and the vector files.
#include <gtest/gtest.h>

#include <cmath>

#include "atomtypes/chemtypes.hpp"
#include "lib/eigen.hpp"
#include "loader/neut.hpp"
#include "selection/moments.hpp"
#include "selection_fixture.hpp"

namespace {

using lib::Vec3;
using selection::MomentAtom;
using selection_testing::fixture;
using selection_testing::SelectionSession;

const double pi = std::acos(-1.0);

// The fixture holds +1 and -1 one angstrom apart along x, so the sum of q r, the file's two points
// and a vanishing quadrupole can all be worked out by hand.
TEST(Moments, TwoPointChargesOneAngstromApart) {
  SelectionSession s;
  s.load(fixture("selection/two_charges.par"));
  const std::string file = (s.dir / "dipole.pdb").string();
  s.answers("COOR\n" + file + "\n");
  Vec3 dipole{}, origin{};
  selection::write_dipo(dipole, origin);
  // With +1 at -0.5 and -1 at +0.5 from the centre, x gives 1 * (-0.5) + (-1) * 0.5 = -1: the
  // vector points from the negative to the positive charge. The printed module loses that sign.
  EXPECT_NEAR(dipole[0], -1.0, 1e-12);
  EXPECT_NEAR(dipole[1], 0.0, 1e-12);
  EXPECT_NEAR(origin[0], 5.0, 1e-12);
  const std::string console = s.console.output;
  EXPECT_NE(console.find(" module of total dipole [eA] " + std::string(26, ' ') + "1.0000"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find(" module of total dipole [Debye]" + std::string(27, ' ') + "4.8030"),
            std::string::npos);
  const std::string pdb = testing_support::Session::read_file(file);
  // The file draws the dipole as two points, the origin at x = 5 and the origin plus the dipole at
  // 5 + (-1) = 4.
  EXPECT_NE(pdb.find("ATOM      1  f     E     1       5.000   5.000   5.000  1.00  5.00         X\n"),
            std::string::npos)
      << pdb;
  EXPECT_NE(pdb.find("ATOM      2  q     E     4       4.000   5.000   5.000  1.00  5.00         X\n"),
            std::string::npos);

  // Quadrupole of the same pair about its centre: +1 at -0.5 x, -1 at +0.5 x gives nothing.
  const auto atoms = selection::moment_atoms(false);
  // Each charge enters with the square of its distance, so +1 and -1 at equal distances cancel.
  // About another origin the pair would leave a nonzero tensor.
  const auto theta = selection::quadrupole(atoms, origin);
  for (double t : theta) EXPECT_NEAR(t, 0.0, 1e-12);
}

TEST(Moments, PointChargesGiveTheBuckinghamTensor) {
  // +q at (0, 0, +d) and (0, 0, -d): theta_zz = 2 q d^2, theta_xx = theta_yy = -q d^2.
  const double q = 0.7, d = 1.3;
  std::vector<MomentAtom> atoms(2);
  atoms[0].r = {0, 0, d};
  atoms[1].r = {0, 0, -d};
  for (auto& a : atoms) a.charge = q;
  const auto t = selection::quadrupole(atoms, {0, 0, 0});
  // The six elements are ordered xx, yy, zz, xy, xz, yz. Each charge adds half of q (3 z^2 - r^2)
  // = q d^2 to zz, so the two give 2 * 0.7 * 1.69 = 2.366.
  EXPECT_NEAR(t[2], 2 * q * d * d, 1e-12);
  EXPECT_NEAR(t[0], -q * d * d, 1e-12);
  EXPECT_NEAR(t[1], -q * d * d, 1e-12);
  // A point dipole moved off the origin: the tensor of the pair of charges it stands for.
  std::vector<MomentAtom> dip(1);
  dip[0].r = {0.4, -0.2, 0.9};
  dip[0].dipole = {0.3, 0.5, -0.2};
  // The charges 1/h and -1/h, a step h times the dipole apart, have exactly that dipole. The terms
  // in h^2 are equal at both ends and cancel between the signs, so h brings in no truncation
  // error, only rounding.
  const double h = 1e-4;
  std::vector<MomentAtom> pair(2);
  for (int k = 0; k < 3; ++k) {
    pair[0].r[k] = dip[0].r[k] + 0.5 * h * dip[0].dipole[k];
    pair[1].r[k] = dip[0].r[k] - 0.5 * h * dip[0].dipole[k];
  }
  pair[0].charge = 1.0 / h;
  pair[1].charge = -1.0 / h;
  const auto a = selection::quadrupole(dip, {0, 0, 0});
  const auto b = selection::quadrupole(pair, {0, 0, 0});
  for (int e = 0; e < 6; ++e)
    EXPECT_NEAR(a[static_cast<std::size_t>(e)], b[static_cast<std::size_t>(e)], 1e-6);
}

// The density-normalised real harmonics of order 2 in the order 22+, 22-, 21+, 21-, 20.
double d2(int k, double x, double y, double z) {
  switch (k) {
    case 0:
      return 3.0 / 8.0 * (x * x - y * y);
    case 1:
      return 3.0 / 4.0 * x * y;
    case 2:
      return 3.0 / 4.0 * x * z;
    case 3:
      return 3.0 / 4.0 * y * z;
    default:
      // Like the factors above, this one makes the integral of the absolute value over the sphere
      // equal to 2. The expected moments scale directly with these factors.
      return 3.0 * std::sqrt(3.0) / (8.0 * pi) * (3.0 * z * z - 1.0);
  }
}

TEST(Moments, AtomicQuadrupoleIsTheSecondMomentOfItsDensity) {
  const double zeta = 3.4, kappa = 0.93, w = 0.8;
  // Two exponents show that the radial moment follows n: its closed form is (n + 3)(n + 4) / z^2,
  // thus 30 / z^2 for n = 2 and 56 / z^2 for n = 4.
  for (int n : {2, 4}) {
    // Radial: the normalised r^n exp(-kappa zeta r) times r^4, by the midpoint rule.
    const double z = kappa * zeta;
    // The norm makes the integral of r^n exp(-z r) r^2 equal to 1. The r^4 in the sum is that
    // volume factor r^2 times the r^2 of the second moment.
    double norm = std::pow(z, n + 3) / std::tgamma(n + 3.0), radial = 0.0;
    // The range stops at r = 40 / z, where exp(-40) leaves a negligible tail.
    const double dr = 40.0 / z / 40000;
    for (int i = 0; i < 40000; ++i) {
      const double r = (i + 0.5) * dr;
      radial += norm * std::pow(r, n) * std::exp(-z * r) * std::pow(r, 4) * dr;
    }
    for (int k = 0; k < 5; ++k) {
      std::array<double, 5> populations{};
      populations[static_cast<std::size_t>(k)] = 0.37;
      // Angular: half of the integral of -P d(u) (3 u_a u_b - delta_ab) over the sphere.
      std::array<double, 6> expected{};
      const int nt = 900, np = 400;
      for (int it = 0; it < nt; ++it) {
        const double th = (it + 0.5) * pi / nt;
        for (int ip = 0; ip < np; ++ip) {
          const double ph = (ip + 0.5) * 2 * pi / np;
          const double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
          const double dw = std::sin(th) * (pi / nt) * (2 * pi / np);
          // The radial integral is a constant factor here because the density separates into
          // radial and angular parts. The minus sign counts electrons as negative charge, and 0.37
          // must stay equal to the population set above.
          const double rho = -w * 0.37 * d2(k, u[0], u[1], u[2]) * radial * dw;
          // These index pairs give the element order xx, yy, zz, xy, xz, yz, which has to match
          // the returned tensor.
          static const int ia[6] = {0, 1, 2, 0, 0, 1}, ib[6] = {0, 1, 2, 1, 2, 2};
          for (int e = 0; e < 6; ++e)
            expected[static_cast<std::size_t>(e)] +=
                0.5 * rho * (3 * u[ia[e]] * u[ib[e]] - (ia[e] == ib[e] ? 1 : 0));
        }
      }
      const auto got = selection::atomic_quadrupole(populations, w, n, zeta, kappa);
      for (int e = 0; e < 6; ++e)
        EXPECT_NEAR(got[static_cast<std::size_t>(e)], expected[static_cast<std::size_t>(e)],
                    1e-5 * std::max(1.0, std::abs(expected[static_cast<std::size_t>(e)])))
            << "n " << n << " component " << k << " element " << e;
    }
  }
}

TEST(Moments, NeutralPeptideDipoleIsOriginFreeAndOneAtomFollowsItsFrame) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  model::neut(params::mol);
  auto atoms = selection::moment_atoms(true);
  ASSERT_EQ(atoms.size(), 17u);
  double charge = 0.0;
  for (const auto& a : atoms) charge += a.charge;
  EXPECT_NEAR(charge, 0.0, 1e-5);  // neutral to the rounding of the shift
  // Moving the origin changes the dipole by the total charge times the shift, so even a residue
  // near 1e-5 would break the 1e-10 comparison below. Taking it off one atom's charge leaves that
  // atom's own dipole, checked later, untouched.
  atoms[0].charge -= charge;
  Vec3 q1{}, d1{}, q2{}, d2v{};
  selection::dipole_parts(atoms, selection::centre(atoms), q1, d1);
  selection::dipole_parts(atoms, {1.0, -2.0, 7.0}, q2, d2v);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q1[k], q2[k], 1e-10);
  const auto theta = selection::quadrupole(atoms, selection::centre(atoms));
  EXPECT_NEAR(theta[0] + theta[1] + theta[2], 0.0, 1e-10);

  // Atom 1 (N, QUA): its dipole populations along its local axes, scaled by -(4/3)<r>.
  const auto& mol = params::mol;
  const auto& a = mol.atom[0];
  // Species and kappa numbers count from 1, hence the -1 on each index.
  const auto& sp = atomtypemodule::state.chemicallist[static_cast<std::size_t>(a.nchem - 1)];
  const auto& frame = params::state.dloc[0];
  Vec3 local_sum{};
  for (int axis = 0; axis < 3; ++axis) {
    // The frame stores its three axes one after the other in fractional components, so each is
    // made Cartesian before it is weighted by its population.
    const Vec3 frac{frame[3 * axis], frame[3 * axis + 1], frame[3 * axis + 2]};
    const Vec3 cart = molecule_module::frac_to_orth(mol, frac);
    for (int k = 0; k < 3; ++k) local_sum[k] += a.pop[static_cast<std::size_t>(2 + axis)] * cart[k];
  }
  // For r^n exp(-z r) with the volume factor r^2, the mean of r is (n + 3) / z, where z is kappa
  // times the exponent of the dipole shell.
  const double mean_r =
      (sp.nl[1] + 3) / (mol.kappa[static_cast<std::size_t>(a.nkap - 1)].kap[2] * sp.alpha[1]);
  // The 4/3 is the integral of cos^2 / pi over the sphere, for a dipole harmonic normalised like
  // the order 2 ones; the minus sign is the electron's charge.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(atoms[0].dipole[k], -4.0 / 3.0 * mean_r * local_sum[k], 1e-10);
}

TEST(Moments, QuadrupoleReportAndEigenvectorFile) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const std::string file = (s.dir / "quad.pdb").string();
  s.answers("MASS\n" + file + "\n");
  selection::write_quad();
  const auto atoms = selection::moment_atoms(true);
  auto theta = selection::quadrupole(atoms, selection::centre(atoms));
  lib::Mat3 t{
      {{theta[0], theta[3], theta[4]}, {theta[3], theta[1], theta[5]}, {theta[4], theta[5], theta[2]}}};
  lib::Mat3 vec{};
  Vec3 val{};
  lib::eigenval(t, vec, val);
  std::array<double, 3> sorted{val[0], val[1], val[2]};
  // The printed values are compared by position, so the eigenvalues need the same order of
  // increasing absolute value.
  std::sort(sorted.begin(), sorted.end(), [](double x, double y) { return std::abs(x) < std::abs(y); });
  const std::string report = s.report();
  const auto at = report.find("----------  diagonalized teta tensor (eA**2)  ----------");
  ASSERT_NE(at, std::string::npos);
  double printed[3];
  // The offset 57 skips the 56 characters of the title and its line end. Changing the title means
  // changing this number.
  ASSERT_EQ(
      std::sscanf(report.c_str() + at + 57, " xx %lf yy %lf zz %lf", &printed[0], &printed[1], &printed[2]),
      3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(printed[k], sorted[static_cast<std::size_t>(k)], 0.011);
  const std::string pdb = testing_support::Session::read_file(file);
  EXPECT_NE(pdb.find("REMARK   EIGENVECTORS OF QUADRUPOLAR TRACELESS  TENSOR"), std::string::npos);
  EXPECT_NE(pdb.find("REMARK > bond 1/q,7/q <"), std::string::npos);

  // A species that names no element has no mass.
  params::mol.atom[3].chem = "Zq  ";
  // No file name follows MASS, as the run is expected to end with status 1 on the fourth atom's
  // mass.
  s.answers("MASS\n");
  EXPECT_EQ(selection_testing::run_end_status([] { selection::write_quad(); }), 1);
  EXPECT_NE(s.report().find("no atomic mass for the chemical species \"Zq\""), std::string::npos);
}

TEST(Moments, SortquadOrdersByAbsoluteValue) {
  float a = -5, b = 1, c = 3;
  // The arguments are reordered in place and keep their signs: -5 goes last because 5 is the
  // largest magnitude, whereas a signed sort would put it first.
  selection::sortquad(a, b, c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, -5);
}

}  // namespace
