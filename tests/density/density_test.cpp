// The density evaluator: kind algebra, integrals, frame invariance, mirror images, cut-off, index.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>

#include "density/density_module.hpp"
#include "density/multipoles.hpp"
#include "density/notices.hpp"
#include "density_fixtures.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using namespace density_fixtures;

// Codes are three characters long. all_densities appends a blank before handing them to prepare
// and uses the bare code as the key of its result.
const std::vector<std::string> all_kinds = {"TOT", "DEF", "VAL", "NCV", "SPH", "DFS", "DPS", "DFV",
                                            "NEU", "NVA", "COR", "C+N", "MUL", "P00", "DIP", "QUA",
                                            "OCT", "HEX", "32P", "64P", "L>4", "UNI", "NUC", "XYZ"};

// Density of every kind of one model at the given points.
std::map<std::string, std::vector<double>> all_densities(const density::DensityModel& model,
                                                         const std::vector<density::Contributor>& list,
                                                         const std::vector<Mat3>& vsmat,
                                                         const std::vector<Vec3>& points) {
  // prepare replaces one shared prepared state that density_value then reads, so the kind loop has
  // to be the outer one. Values are stored in the order of the points, so index i means the same
  // point under every kind.
  std::map<std::string, std::vector<double>> out;
  for (const std::string& kind : all_kinds) {
    density::prepare(model, list, vsmat, kind + " ");
    for (const Vec3& p : points) out[kind].push_back(density_module::density_value(p));
  }
  return out;
}

// Each call advances the caller's generator, so the points depend on the seed and on all draws
// made before. Adding or reordering draws in a test changes its molecule or its points.
std::vector<Vec3> random_points(std::mt19937& gen, int n, double spread) {
  std::uniform_real_distribution<double> u(-spread, spread);
  std::vector<Vec3> pts;
  for (int i = 0; i < n; ++i) pts.push_back({u(gen), u(gen), u(gen)});
  return pts;
}

TEST(DensityKinds, AlgebraAtRandomPoints) {
  std::mt19937 gen(1);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, frac2orth(10, 10, 10, 90, 90, 90), small_species(), small_kappas());
  const auto pts = random_points(gen, 25, 2.0);
  auto d = all_densities(model, images_of(model), {}, pts);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto v = [&](const char* k) { return d[k][i]; };
    // The added 1.0 keeps the tolerance from shrinking to nothing where the density is tiny: TOT =
    // 0.5 and NEU = 0.3 give a scale of 1.8 and a tolerance of 1.8e-12.
    const double scale = std::abs(v("TOT")) + std::abs(v("NEU")) + 1.0;
    const double tol = 1e-12 * scale;
    EXPECT_NEAR(v("TOT"), v("COR") + v("VAL"), tol);
    EXPECT_NEAR(v("DEF"), v("TOT") - v("NEU"), tol);
    EXPECT_NEAR(v("MUL"), v("DIP") + v("QUA") + v("OCT") + v("HEX") + v("32P") + v("64P"), tol);
    EXPECT_NEAR(v("NEU"), v("COR") + v("NVA"), tol);
    EXPECT_NEAR(v("DEF"), v("DFV") + v("P00") + v("MUL"), tol);
    EXPECT_NEAR(v("DFS"), v("DFV") + v("P00"), tol);
    EXPECT_NEAR(v("DPS"), v("DFS") + v("DIP"), tol);
    EXPECT_NEAR(v("SPH"), v("TOT") - v("MUL"), tol);
    EXPECT_NEAR(v("NCV"), v("NEU") + v("P00") + v("MUL"), tol);
    EXPECT_NEAR(v("L>4"), v("32P") + v("64P"), tol);
    // These four are compared exactly, without a tolerance: two codes must give the very same
    // number as their partner, and the last two are constants here.
    EXPECT_EQ(v("C+N"), v("COR"));
    EXPECT_EQ(v("XYZ"), v("DEF"));
    EXPECT_EQ(v("UNI"), 1.0);
    EXPECT_EQ(v("NUC"), 0.0);
    // Guards the sums above: if the high multipoles were all zero, the MUL and L>4 identities
    // would hold without testing anything.
    EXPECT_NE(v("HEX"), 0.0);
    EXPECT_NE(v("64P"), 0.0);
  }
}

TEST(DensityKinds, EmptyListAndConstantKinds) {
  density::DensityModel model;
  model.frac2orth = identity();
  for (const char* kind : {"TOT ", "DEF ", "UNI ", "NUC "}) {
    density::prepare(model, {}, {}, kind);
    // With no contributors each sum is empty and gives 0; UNI is the constant 1 whatever the list
    // holds.
    const double expected = std::string(kind) == "UNI " ? 1.0 : 0.0;
    EXPECT_EQ(density_module::density({0.3, 0.1, 0.2}), expected) << kind;
  }
}

// Integral over space of the density of one isolated atom at the origin, by radial Simpson and
// Gauss-Legendre x trapezoid angular quadrature (exact for the polynomials up to l = 6).
double integrate_atom(const std::string& kind, const density::DensityModel& model) {
  density::prepare(model, images_of(model), {}, kind + " ");
  const int nr = 2000, nt = 16, np = 32;
  // The step is 0.004. The radius 8 is also where the density is cut to zero, as the
  // TaperAndCutoff test checks, so nothing is left outside the sphere.
  const double rmax = 8.0, h = rmax / nr;
  std::vector<double> x, w;
  gauss_legendre(nt, x, w);
  double total = 0;
  for (int ir = 0; ir <= nr; ++ir) {
    const double r = ir * h;
    // Simpson weights 1, 4, 2, ..., 4, 1. The pattern needs an even number of intervals, so nr
    // must stay even.
    const double sw = (ir == 0 || ir == nr) ? 1 : (ir % 2 ? 4 : 2);
    // The factor r * r would make this term zero anyway; skipping it saves the evaluations at the
    // nucleus.
    if (r == 0) continue;
    double shell = 0;
    for (int it = 0; it < nt; ++it) {
      // The Gauss nodes are cosines of the polar angle, so their weights already contain the sine
      // of the area element and no extra factor st appears in the sum.
      const double st = std::sqrt(1 - x[it] * x[it]);
      for (int ip = 0; ip < np; ++ip) {
        // The offset 0.37 keeps the nodes away from the coordinate planes. Equal steps over a full
        // turn integrate a low-order trigonometric polynomial exactly wherever they start.
        const double phi = 2 * std::numbers::pi * (ip + 0.37) / np;
        shell += w[it] *
                 density_module::density_value({r * st * std::cos(phi), r * st * std::sin(phi), r * x[it]});
      }
    }
    total += sw * r * r * shell * (2 * std::numbers::pi / np);
  }
  return total * h / 3;
}

TEST(DensityIntegrals, IsolatedAtom) {
  std::mt19937 gen(3);
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 7, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0.3, 0.9, 0.2}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {-0.8, 0.1, 0.6}, 1, 2, "+ZX"};
  random_populations(atoms[0], gen);
  atoms[0].occupancy = 0.5;
  atoms[0].multiplicity = 2.0;
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  // Must follow place_in_cell, which needs all three atoms. images_of is called on the shortened
  // model, so only the first atom enters the integral.
  model.atoms.resize(1);  // the axis atoms only define the frame
  // The weight is occupancy over multiplicity, 0.5 / 2.0 = 0.25. Population 0 counts the valence
  // electrons and population 1 those of P00; the core holds 2 electrons and the neutral valence
  // shell 4.
  const double w = 0.25, pval = atoms[0].pop[0], p00 = atoms[0].pop[1], ncore = 2.0, nval = 4.0;
  EXPECT_NEAR(integrate_atom("TOT", model), w * (ncore + pval + p00), 2e-6);
  // Angular functions with l >= 1 average to zero over a sphere, so the multipoles carry no charge
  // whatever their random populations are.
  EXPECT_NEAR(integrate_atom("MUL", model), 0.0, 2e-6);
  // The core is in both the total and the neutral atom and cancels, which leaves only the change
  // in valence charge plus P00.
  EXPECT_NEAR(integrate_atom("DEF", model), w * (pval - nval + p00), 2e-6);
  EXPECT_NEAR(integrate_atom("NEU", model), w * (ncore + nval), 2e-6);
}

// Builds the molecule, rotated by g, with its points; returns the densities of every kind.
std::map<std::string, std::vector<double>> rotated_densities(std::vector<CartesianAtom> atoms, const Mat3& g,
                                                             std::vector<Vec3> pts, const Mat3& cell) {
  // The atoms and points are by-value copies, so the caller's stay as they were. Both turn about
  // the origin with the same matrix, which keeps every point at the same place relative to the
  // molecule. A mirror matrix works here too.
  for (auto& a : atoms) a.xyz = mat_vec(g, a.xyz);
  for (auto& p : pts) p = mat_vec(g, p);
  const auto model = place_in_cell(atoms, cell, small_species(), small_kappas());
  return all_densities(model, images_of(model), {}, pts);
}

void expect_same(const std::map<std::string, std::vector<double>>& a,
                 const std::map<std::string, std::vector<double>>& b, double rel) {
  for (const auto& [kind, values] : a) {
    // The tolerance follows the largest value of the kind over all points, so a point near a zero
    // of the density is not judged by its own tiny value. A peak of 2 with rel = 1e-10 allows
    // 2e-10; a kind that is zero throughout, such as NUC, allows just 1e-300.
    double scale = 0;
    for (double v : values) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_NEAR(values[i], b.at(kind)[i], rel * scale + 1e-300) << kind << " point " << i;
    }
  }
}

TEST(DensityFrames, RigidRotationInvariance) {
  std::mt19937 gen(5);
  auto atoms = small_molecule(gen);
  const auto pts = random_points(gen, 8, 1.8);
  const Mat3 cubic = frac2orth(10, 10, 10, 90, 90, 90);
  const auto reference = rotated_densities(atoms, identity(), pts, cubic);
  for (int trial = 0; trial < 3; ++trial) {
    // The generator runs on, so each trial gets a different rotation while the molecule and the
    // points stay those of the reference.
    expect_same(reference, rotated_densities(atoms, random_rotation(gen), pts, cubic), 1e-10);
  }
}

TEST(DensityFrames, NearAxialFramesRotateExactly) {
  std::mt19937 gen(6);
  auto atoms = small_molecule(gen);
  const auto pts = random_points(gen, 8, 1.8);
  const Mat3 cubic = frac2orth(10, 10, 10, 90, 90, 90);
  const auto reference = rotated_densities(atoms, identity(), pts, cubic);
  // Turn the molecule so that the local z axis of atom 1 lies 0.5, 1.5 and 2.5 degrees from +Z and -Z.
  const Mat3 f = local_frame(atoms, 0);
  for (double tilt_deg : {0.0, 0.5, 1.5, 2.5}) {
    for (double sign : {1.0, -1.0}) {
      const double t = tilt_deg * std::numbers::pi / 180;
      const Vec3 target = {std::sin(t), 0.0, sign * std::cos(t)};
      // Rotation taking the local z axis onto target: compose with the frame so that g f_z = target.
      const Vec3 z = f[2];
      // The rotation turns about the normal of z and target. Both are unit vectors, so the length
      // of their cross product is the sine of the angle and their dot product the cosine. The
      // normal has a direction only while the two are not parallel.
      const Vec3 axis = cross(z, target);
      const double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      const double c = z[0] * target[0] + z[1] * target[1] + z[2] * target[2];
      const Vec3 k = unit(axis);
      // Matrix form of the cross product: kx times v equals k x v.
      const Mat3 kx = {{{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}}};
      const Mat3 kk = mat_mul(kx, kx);
      // Rodrigues' formula, g = 1 + s kx + (1 - c) kx^2. For z = (1, 0, 0) and target = (0, 0, 1),
      // k is (0, -1, 0), s = 1 and c = 0; the first column of g becomes (0, 0, 1), so g takes z
      // onto target.
      Mat3 g{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = (i == j) + s * kx[i][j] + (1 - c) * kk[i][j];
      expect_same(reference, rotated_densities(atoms, g, pts, cubic), 1e-10);
    }
  }
}

TEST(DensityFrames, CubicAndTriclinicCellsGiveTheSameDensity) {
  std::mt19937 gen(8);
  const auto atoms = small_molecule(gen);
  const auto pts = random_points(gen, 8, 1.8);
  const auto cubic = rotated_densities(atoms, identity(), pts, frac2orth(10, 10, 10, 90, 90, 90));
  // Atoms and points keep their Cartesian coordinates and only the cell matrix changes, so any
  // difference would come from the conversion through the cell. This cell is triclinic, the next
  // one monoclinic.
  expect_same(cubic, rotated_densities(atoms, identity(), pts, frac2orth(9, 11, 12, 75, 100, 110)), 1e-10);
  expect_same(cubic, rotated_densities(atoms, identity(), pts, frac2orth(7, 8, 13, 90, 118, 90)), 1e-10);
}

TEST(DensityFrames, MirroredMoleculeWithLeftHandedCodes) {
  std::mt19937 gen(9);
  auto atoms = small_molecule(gen);
  const auto pts = random_points(gen, 8, 1.8);
  const Mat3 cubic = frac2orth(10, 10, 10, 90, 90, 90);
  const auto reference = rotated_densities(atoms, identity(), pts, cubic);
  // Mirrors through the three coordinate planes and a general plane.
  const Vec3 n = unit({0.3, -0.5, 0.8});
  std::vector<Mat3> mirrors = {{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                               {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
                               {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}};
  // Reflection 1 - 2 n n^T through the plane normal to n. It is orthogonal only if n has unit
  // length; n = (1, 0, 0) would give the first matrix of the list.
  Mat3 general{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) general[i][j] = (i == j) - 2 * n[i] * n[j];
  mirrors.push_back(general);
  for (const Mat3& m : mirrors) {
    auto mirrored = atoms;
    // A reflection turns a right-handed local frame into a left-handed one. The sign of the axis
    // code has to change with it, or the populations would refer to a frame that is not the mirror
    // image of the original.
    for (auto& a : mirrored) a.axis_code[0] = '-';
    expect_same(reference, rotated_densities(mirrored, m, pts, cubic), 1e-10);
  }
}

TEST(DensityFrames, SymmetryImageThroughItsOperationMatrix) {
  std::mt19937 gen(10);
  const auto atoms = small_molecule(gen);
  const auto pts = random_points(gen, 6, 1.8);
  const Mat3 g = random_rotation(gen);
  // The image of the molecule under g, given through an operation matrix, against the rotated molecule.
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  auto list = images_of(model);
  // Only the positions move; the model keeps the unrotated atoms and their frames. symop counts
  // from 1, so 2 selects the second matrix passed to prepare.
  for (auto& c : list) c.xyz = mat_vec(g, c.xyz), c.symop = 2;
  std::vector<Vec3> turned;
  for (const auto& p : pts) turned.push_back(mat_vec(g, p));
  // The matrix is the inverse of g because it acts on the direction from nucleus to point: a
  // turned direction g u comes back as transpose(g) g u = u, in the original frame.
  const auto via_operation = all_densities(model, list, {identity(), transpose(g)}, turned);
  expect_same(rotated_densities(atoms, identity(), pts, identity()), via_operation, 1e-10);
}

TEST(DensityCutoff, TaperAndCutoff) {
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 1, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0, 0, 1}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  atoms[0].pop[0] = 4.0;
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  model.atoms.resize(1);
  // Has to be set before prepare, which builds the term sets from the species.
  model.species[0].orbital[0][1].zeta = 0.5;  // a diffuse valence term, still large at 8 Angstrom
  density::prepare(model, images_of(model), {}, "VAL ");
  const auto& t = density_module::state.prepared->term_sets[0];
  // The untapered value, which the expectations below compare with the tapered one. One part of
  // the spherical density is taken at d, the other at kappa' times d.
  const auto raw = [&](double d) { return density::spherical_value(t.spherical, d, t.kappa_prime * d); };
  // At the cut-off itself the density is exactly zero. The taper is still 1 at 7.5, is 0.5 halfway
  // at 7.75, and stays positive just inside 8.
  EXPECT_EQ(density_module::density({8.0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(density_module::density({7.5, 0, 0}), raw(7.5));
  EXPECT_NEAR(density_module::density({7.75, 0, 0}), 0.5 * raw(7.75), 1e-15 * raw(7.75));
  EXPECT_GT(density_module::density({7.999, 0, 0}), 0.0);
}

TEST(DensityIndex, BitIdenticalToThePlainLoop) {
  std::mt19937 gen(12);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  // A crystal of images: lattice translations -2..2 of a 6 x 7 x 8 Angstrom cell and two operations.
  std::vector<density::Contributor> list;
  const Mat3 inv = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  for (int op = 1; op <= 2; ++op)
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j)
        for (int k = -2; k <= 2; ++k)
          for (const auto& c : images_of(model)) {
            // The operation acts first and the translation is added afterwards, along the cell
            // edges. The loops give 2 x 125 copies of the molecule.
            Vec3 x = op == 1 ? c.xyz : mat_vec(inv, c.xyz);
            list.push_back({{x[0] + 6 * i, x[1] + 7 * j, x[2] + 8 * k}, c.atom, op, c.species});
          }
  density::prepare(model, list, {identity(), inv}, "TOT ");
  const auto& prep = *density_module::state.prepared;
  // The points reach out to 14 along each axis, so they fall both inside the block of images and
  // near its edges.
  for (const Vec3& p : random_points(gen, 200, 14.0)) {
    // Exact equality demands more than the same set of images: floating-point sums depend on the
    // order of their terms, so the indexed search must add its images in the order of the plain
    // loop.
    EXPECT_EQ(density::evaluate(prep, p), density::evaluate_plain(prep, p));
  }
}

TEST(DensityNucleus, PointOnTheNucleus) {
  std::mt19937 gen(13);
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 7, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0, 0, 1}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  random_populations(atoms[0], gen);
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  model.atoms.resize(1);
  density::prepare(model, images_of(model), {}, "MUL ");
  const auto& plm = multipoles::state.plm_values[0];
  const auto& sp = model.species[0];
  const auto& kap = model.kappa[0];
  // The Slater arrays start at level 1, hence level - 1, while kappa is indexed by the level
  // itself. The argument is zero because the point lies on the nucleus.
  const auto radial = [&](int level) {
    return density::slater_radial_fn(sp.slater_c[level - 1], sp.slater_n[level - 1],
                                     sp.slater_zeta[level - 1], kap[level] * 0.0);
  };
  // Zero direction: slot 9 gives -1, 25 gives 0.6, 26 -0.6 and 50 -5; other multipole slots 0.
  const double expected =
      radial(3) * (-plm[8]) + radial(5) * (0.6 * plm[24] - 0.6 * plm[25]) + radial(7) * (-5 * plm[49]);
  EXPECT_NEAR(density_module::density({0, 0, 0}), expected, 1e-12 * std::abs(expected) + 1e-300);
}

TEST(DensityReport, NegativeTotalDensityLines) {
  testing_support::Session session;  // its own directory: builds may run their tests at once
  const auto path = session.dir / "density_negative_test.check";
  filemodule::reset();
  testing_support::open_stream(filemodule::state.check, path, std::ios::out);
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 2, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0, 0, 1}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  atoms[0].pop[4] = -40.0;  // a large dipole makes one side negative
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  model.atoms.resize(1);
  // Removes the positive core density, which could otherwise outweigh the dipole close to the
  // nucleus.
  model.species[0].orbital[0][0].core = 0.0;
  density::prepare(model, images_of(model), {}, "TOT ");
  // The counter is shared state that outlives a test, and the count and the lines below rely on
  // starting from zero.
  calcul_option::state.neg_density_count = 0;
  for (int i = 0; i < 101; ++i)
    EXPECT_LT(notices::reported(&density_module::density, {0, 0, 0.5 + 0.001 * i}), 0.0);
  EXPECT_EQ(calcul_option::state.neg_density_count, 101);
  // Closing flushes the stream; the file is read back through a second one.
  filemodule::state.check.close();
  std::ifstream in(path);
  std::string line;
  int values = 0, closing = 0;
  while (std::getline(in, line)) {
    if (line.rfind("At point r=", 0) == 0) {
      ++values;
      EXPECT_NE(line.find(" total electron density is negative!"), std::string::npos);
    }
    if (line == " etc... + more negative points ...") ++closing;
  }
  // The 101 negative points are all counted, but just 99 get a line of their own; after those a
  // single closing line stands for the rest.
  EXPECT_EQ(values, 99);
  EXPECT_EQ(closing, 1);
  filemodule::reset();
  std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST(DensitySpherical, SharedBasisExponentialsGiveTheSameDensity) {
  using namespace density_fixtures;
  // Terms that are the pairs of three s functions and two p functions, with and without their basis.
  auto sp = heavy_species("C   ", 4.0);
  // Exponents of the single functions. The six s terms and three p terms below carry sums of two
  // of them, for example 11.0 + 4.1 = 15.1.
  const double zs[3] = {11.0, 4.1, 2.2}, zp[2] = {3.3, 1.7};
  sp.orbital = {};
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b)
      sp.orbital[0].push_back({a + b, zs[a] + zs[b], 0.1 * (a == 0 && b == 0), 0.02 * (a + b + 1)});
  for (int a = 0; a < 2; ++a)
    for (int b = a; b < 2; ++b) sp.orbital[1].push_back({2, zp[a] + zp[b], 0.0, 0.03 * (b + 1)});
  auto with_basis = sp;
  // Naming the single exponents lets a pair exponential be formed as a product, exp(-(a + b) r) =
  // exp(-a r) exp(-b r). The product rounds differently from one direct exponential, so the test
  // allows a relative 1e-13.
  with_basis.basis_zeta[0] = {zs[0], zs[1], zs[2]};
  with_basis.basis_zeta[1] = {zp[0], zp[1]};
  std::mt19937 gen(50);
  auto atoms = small_molecule(gen);
  auto species = small_species();
  for (const char* kind : {"TOT ", "DEF ", "NEU ", "VAL "}) {
    // place_in_cell takes the species along, so the entry is swapped before each model is built.
    species[0] = sp;
    const auto plain = place_in_cell(atoms, identity(), species, small_kappas());
    species[0] = with_basis;
    const auto paired = place_in_cell(atoms, identity(), species, small_kappas());
    for (const Vec3& p : random_points(gen, 10, 1.5)) {
      // Both models go through the one prepared state, so it is built anew before each of the two
      // evaluations.
      density::prepare(plain, images_of(plain), {}, kind);
      const double a = density_module::density_value(p);
      density::prepare(paired, images_of(paired), {}, kind);
      EXPECT_NEAR(density_module::density_value(p), a, 1e-13 * std::abs(a)) << kind;
    }
  }
}

}  // namespace

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DensityReport, ParallelValuesAndOrderedReportsMatchTheSerialRun) {
  using namespace density_fixtures;
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 3, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"X1", 1, 1, 1, {0, 0, 1}, 1, 3, "+ZX"};
  atoms[2] = {"X2", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  atoms[0].pop[4] = -40.0;
  atoms[0].pop[7] = 9.0;
  // All three atoms stay in the model here, so the density is that of the whole group.
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  model.species[0].orbital[0][0].core = 0.0;
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j) points.push_back({-1.5 + 0.05 * i, -1.5 + 0.05 * j, 0.4});
  // Each run starts from reset files, a zero counter and a fresh prepare, so nothing carries over
  // from the run before.
  const auto run = [&](bool parallel, const std::filesystem::path& path) {
    filemodule::reset();
    testing_support::open_stream(filemodule::state.check, path, std::ios::out);
    calcul_option::state.neg_density_count = 0;
    density::prepare(model, images_of(model), {}, "TOT ");
    std::vector<double> values(points.size());
    if (parallel) {
#pragma omp parallel for schedule(dynamic, 7)
      // Iterations only read the prepared state and write their own element. density_value is used
      // here and the reporting left until after the loop, since threads reach the points in no
      // fixed order.
      for (std::size_t i = 0; i < points.size(); ++i) values[i] = density_module::density_value(points[i]);
      // Walks the finished values in one thread, so the lines come out in the order of the points,
      // as in the serial branch.
      density_module::report_negative_densities(points, values);
    } else {
      for (std::size_t i = 0; i < points.size(); ++i)
        values[i] = notices::reported(&density_module::density, points[i]);
    }
    filemodule::state.check.close();
    return std::make_pair(values, calcul_option::state.neg_density_count);
  };
  testing_support::Session session;  // its own directory: builds may run their tests at once
  const auto dir = session.dir;
  const auto serial = run(false, dir / "density_serial.check");
  const auto parallel = run(true, dir / "density_parallel.check");
  EXPECT_EQ(serial.first, parallel.first);
  // More than 100 negative points are needed to get past the 99 single lines, so that the closing
  // line is compared as well.
  EXPECT_GT(serial.second, 100);
  EXPECT_EQ(serial.second, parallel.second);
  // Comparing the whole text also catches lines that are right but in another order.
  EXPECT_EQ(read_text(dir / "density_serial.check"), read_text(dir / "density_parallel.check"));
  filemodule::reset();
}

}  // namespace
