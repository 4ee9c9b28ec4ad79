// The reflection list operations against hand-worked cases and structure factors computed
// directly: the hemisphere rule, the Friedel merge, the expansion by screw axes, the fast and the
// direct synthesis of the same coefficients.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "model/params.hpp"
#include "reflections/datamodule.hpp"
#include "reflections/fast_synthesis.hpp"
#include "reflections/four_prepar.hpp"
#include "reflections/reflection_expansion.hpp"
#include "reflections/reflection_merging.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/planmodule.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;
using Op = std::pair<std::array<std::array<double, 3>, 3>, std::array<double, 3>>;

TEST(ReflectionList, HemisphereRule) {
  const struct {
    std::array<int, 3> in, out;
    int sign;
  } cases[] = {{{1, 2, 0}, {1, 2, 0}, 1}, {{1, -2, 0}, {-1, 2, 0}, -1},  {{-3, 0, 0}, {3, 0, 0}, -1},
               {{0, 0, 0}, {0, 0, 0}, 1}, {{2, 1, -3}, {-2, -1, 3}, -1}, {{-5, -4, 1}, {-5, -4, 1}, 1}};
  for (const auto& c : cases) {
    std::array<int, 3> out{};
    int sign = 0;
    reflections::hklhemisph(c.in, out, sign);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(sign, c.sign);
  }
}

// (1,2,3) Fo 10 and (-1,-2,-3) Fo 12, both sigma 1: one entry, Fo about 11, sigma about 0.5; an
// entry read with sigma exactly 0 is removed by the compaction.
TEST(ReflectionList, FriedelMergeWeightsAndCompaction) {
  Session s;
  auto& dm = datamodule::state;
  auto rec = [](int h, int k, int l, double fo, double sig) {
    datamodule::reflection_record r;
    r.h = h, r.k = k, r.l = l, r.Fo = fo, r.sigFo = sig;
    return r;
  };
  dm.OBSERV = {rec(1, 2, 3, 10, 1), rec(2, 0, 1, 5, 0), rec(-1, -2, -3, 12, 1), rec(0, 1, 1, 7, 2)};
  dm.Nhkl = 4;
  reflections::hkl_merge_friedel();
  ASSERT_EQ(dm.Nhkl, 2);
  const double eps = static_cast<double>(1.0e-5f);
  EXPECT_EQ(dm.OBSERV[0].h, 1);
  EXPECT_NEAR(dm.OBSERV[0].Fo, (10 / (1 + eps) + 12 / (1 + eps)) * (1 / (2 + eps)), 1e-12);
  EXPECT_NEAR(dm.OBSERV[0].sigFo, 1 / (2 + eps), 1e-12);
  EXPECT_EQ(dm.OBSERV[1].Fo, 7);

  // Unequal sigmas weight by 1/sigma, and a mate the file repeats joins the merged values: (1,2,3)
  // Fo 10 s 1 with (-1,-2,-3) Fo 13 s 2 gives s 2/3 and Fo (10 + 6.5) 2/3 = 11; with the second mate
  // Fo 16 s 0.5, s (2/3)(1/2)/(7/6) = 2/7 and Fo (11 (3/2) + 16 (2)) 2/7 = 97/7, eps aside.
  dm.OBSERV = {rec(1, 2, 3, 10, 1), rec(-1, -2, -3, 13, 2), rec(0, 0, 1, 3, 1), rec(-1, -2, -3, 16, 0.5)};
  dm.Nhkl = 4;
  reflections::hkl_merge_friedel();
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV[0].h, 1);
  const double s1 = 1 * 2 / (1 + 2 + eps), f1 = (10 / (1 + eps) + 13 / (2 + eps)) * s1;
  const double s2 = s1 * 0.5 / (s1 + 0.5 + eps), f2 = (f1 / (s1 + eps) + 16 / (0.5 + eps)) * s2;
  EXPECT_NEAR(dm.OBSERV[0].Fo, f2, 1e-12);
  EXPECT_NEAR(dm.OBSERV[0].Fo, 97.0 / 7.0, 1e-3);
  EXPECT_NEAR(dm.OBSERV[0].sigFo, s2, 1e-12);
  EXPECT_NEAR(dm.OBSERV[0].sigFo, 2.0 / 7.0, 1e-4);
  EXPECT_EQ(dm.OBSERV[1].l, 1);
}

// F(H) = sum over the atoms and every operation of exp(2 pi i H.(R x + t)), computed directly.
std::complex<double> structure_factor(const std::array<int, 3>& H,
                                      const std::vector<std::array<double, 3>>& atoms,
                                      const std::vector<Op>& ops) {
  std::complex<double> f = 0;
  for (const auto& x : atoms)
    for (const auto& [R, t] : ops) {
      double phase = 0;
      for (int a = 0; a < 3; ++a) {
        double xa = t[a];
        for (int b = 0; b < 3; ++b) xa += R[a][b] * x[b];
        phase += H[a] * xa;
      }
      f += std::polar(1.0, 2 * std::numbers::pi * phase);
    }
  return f;
}

// Every image made by the expansion carries the structure factor of its own indices, for screw
// axes whose rotation is not its own transpose (4_1, 3_1) as well as for 2_1.
TEST(ReflectionList, ExpansionByScrewAxesMatchesDirectStructureFactors) {
  const double h = 0.5, q = 0.25, t3 = 1.0 / 3.0;
  using M = std::array<std::array<double, 3>, 3>;
  const M id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const struct {
    const char* name;
    std::vector<Op> ops;
  } groups[] = {
      {"P21", {{id, {0, 0, 0}}, {M{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, h, 0}}}},
      {"P41212",
       {{id, {0, 0, 0}},
        {M{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 0, h}},
        {M{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {h, h, q}},
        {M{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {h, h, 3 * q}},
        {M{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {h, h, q}},
        {M{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {h, h, 3 * q}},
        {M{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, {0, 0, 0}},
        {M{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}, {0, 0, h}}}},
      {"P31",
       {{id, {0, 0, 0}},
        {M{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}}, {0, 0, t3}},
        {M{{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {0, 0, 2 * t3}}}},
  };
  const std::vector<std::array<double, 3>> atoms = {{0.113, 0.271, 0.087}, {0.402, 0.158, 0.333}};
  const std::vector<std::array<int, 3>> sources = {{1, 2, 3}, {2, 1, 0}, {3, 0, 1},
                                                   {1, 1, 2}, {0, 2, 5}, {4, 1, 1}};
  for (const auto& g : groups) {
    Session s;
    auto& mol = params::mol;
    mol.lattice = 'P';
    mol.nsym = static_cast<int>(g.ops.size());
    mol.rot_sym.clear();
    mol.tran_sym.clear();
    for (const auto& [R, t] : g.ops) {
      mol.rot_sym.push_back(R);
      mol.tran_sym.push_back(t);
    }
    auto& dm = datamodule::state;
    dm.file_type = "FCAL";
    dm.OBSERV.clear();
    for (const auto& H : sources) {
      datamodule::reflection_record r;
      r.h = H[0], r.k = H[1], r.l = H[2];
      const auto f = structure_factor(H, atoms, g.ops);
      r.Fo = f.real(), r.Fc = f.imag(), r.sigFo = 1.0;
      dm.OBSERV.push_back(r);
    }
    dm.Nhkl = static_cast<int>(sources.size());
    reflections::hklextend();
    EXPECT_GT(dm.nhkl_ext, dm.Nhkl) << g.name;
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < dm.nhkl_ext; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      std::array<int, 3> folded{};
      int sign = 0;
      reflections::hklhemisph({r.h, r.k, r.l}, folded, sign);
      EXPECT_EQ(sign, 1) << g.name << " " << r.h << " " << r.k << " " << r.l;
      const auto want = structure_factor({r.h, r.k, r.l}, atoms, g.ops);
      EXPECT_NEAR(std::abs(std::complex<double>(r.Fo, r.Fc) - want), 0.0, 1e-7 * (1 + std::abs(want)))
          << g.name << " " << r.h << " " << r.k << " " << r.l;
      if (i >= dm.Nhkl) {
        EXPECT_TRUE(seen.insert({r.h, r.k, r.l}).second) << g.name << " repeated image";
      }
    }
    const int extended = dm.nhkl_ext;
    reflections::hklextend();  // a second call changes nothing
    EXPECT_EQ(dm.nhkl_ext, extended);
  }
}

// Hand-worked phases of the P2_1 (b axis) images of a FOUR list: (1,2,3) at 30 degrees gives
// (1,-2,3) at -30, (2,1,0) at 10 gives (-2,1,0) at 190 (mod 360); (3,0,0) maps onto itself.
TEST(ReflectionList, ExpansionPhasesOfTwoFoldScrew) {
  Session s;
  auto& mol = params::mol;
  mol.lattice = 'P';
  mol.nsym = 2;
  mol.rot_sym = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}};
  mol.tran_sym = {{0, 0, 0}, {0, 0.5, 0}};
  auto& dm = datamodule::state;
  dm.file_type = "FOUR";
  auto rec = [](int h, int k, int l, double phi) {
    datamodule::reflection_record r;
    r.h = h, r.k = k, r.l = l, r.Fo = 5, r.Fc = 4, r.phi = phi, r.sigFo = 1;
    return r;
  };
  dm.OBSERV = {rec(1, 2, 3, 30), rec(2, 1, 0, 10), rec(3, 0, 0, 50)};
  dm.Nhkl = 3;
  reflections::hklextend();
  ASSERT_EQ(dm.nhkl_ext, 5);
  auto same_angle = [](double a, double b) { return std::abs(std::remainder(a - b, 360.0)) < 1e-9; };
  EXPECT_EQ(std::make_tuple(dm.OBSERV[3].h, dm.OBSERV[3].k, dm.OBSERV[3].l), std::make_tuple(1, -2, 3));
  EXPECT_TRUE(same_angle(dm.OBSERV[3].phi, -30)) << dm.OBSERV[3].phi;
  EXPECT_EQ(std::make_tuple(dm.OBSERV[4].h, dm.OBSERV[4].k, dm.OBSERV[4].l), std::make_tuple(-2, 1, 0));
  EXPECT_TRUE(same_angle(dm.OBSERV[4].phi, 190)) << dm.OBSERV[4].phi;
  EXPECT_EQ(dm.OBSERV[4].Fo, 5);
  EXPECT_EQ(dm.OBSERV[4].Fc, 4);
}

TEST(FastSynthesis, IndexPositions) {
  const struct { int index, n, position; } cases[] = {{0, 62, 1}, {10, 62, 11}, {-1, 62, 62}, {-10, 62, 53}};
  for (const auto& c : cases) EXPECT_EQ(reflections::nposneg_inv(c.index, c.n), c.position);
}

// The fast synthesis on its grid equals the direct sum over the same records, also when a list
// repeats a reflection or holds both mates; a doubled hemisphere term gives the cosine wave.
TEST(FastSynthesis, AgreesWithDirectSumIncludingRepeatsAndMates) {
  const double volume = 125.0;
  const std::vector<std::array<int, 3>> hkl = {{0, 0, 0},  {1, 0, 0},   {2, -1, 3},
                                               {2, -1, 3}, {-2, 1, -3}, {0, 3, 1}};
  const std::vector<std::complex<float>> f = {{40, 0},    {6, 2},     {1.5f, -0.5f},
                                              {0.25f, 1}, {1, 0.75f}, {-2, 3}};
  const int nx = 8, ny = 10, nz = 9;
  const std::vector<double> map = reflections::fft_synthesis(hkl, f, nx, ny, nz, volume);
  double worst = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x[3] = {double(i) / nx, double(j) / ny, double(k) / nz};
        double direct = 0;
        for (std::size_t r = 0; r < hkl.size(); ++r) {
          const double arg = -2 * std::numbers::pi * (hkl[r][0] * x[0] + hkl[r][1] * x[1] + hkl[r][2] * x[2]);
          direct += (std::complex<double>(f[r]) * std::polar(1.0, arg)).real();
        }
        direct /= volume;
        worst = std::max(worst, std::abs(map[static_cast<std::size_t>(i + nx * (j + ny * k))] - direct));
      }
  EXPECT_LT(worst, 1e-13);
  // F000 and 1 0 0 doubled (A + iB = 3 + i): (F000 + 2A cos 2 pi x + 2B sin 2 pi x) / V
  const std::vector<double> wave =
      reflections::fft_synthesis({{0, 0, 0}, {1, 0, 0}}, {{40, 0}, {6, 2}}, 4, 2, 2, volume);
  for (int i = 0; i < 4; ++i) {
    const double x = i / 4.0;
    EXPECT_NEAR(
        wave[static_cast<std::size_t>(i)],
        (40 + 6 * std::cos(2 * std::numbers::pi * x) + 2 * std::sin(2 * std::numbers::pi * x)) / volume,
        1e-14);
  }
}

}  // namespace

namespace {

// No reflection to sum: an orderly fatal error, not a grid sized from empty index ranges.
TEST(FastSynthesis, EmptyListIsRefused) {
  Session s;
  datamodule::state.file_type = "FOUR";
  EXPECT_THROW(reflections::charj2fft(), shell::RunEnd);
}

}  // namespace

namespace {

// The coefficients of an observed list: m Fo - n Fc with the calculated phase, the noise-reduced
// difference (weight |D| / max(GOF sigma + |D|, 0.1)), every term but 000 doubled in a hemisphere.
TEST(FourierCoefficients, DifferenceNoiseReductionAndDoubling) {
  Session s;
  auto& dm = datamodule::state;
  auto rec = [](int h, int k, int l, double fo, double fc, double phi, double sig) {
    datamodule::reflection_record r;
    r.h = h, r.k = k, r.l = l, r.Fo = fo, r.Fc = fc, r.phi = phi, r.sigFo = sig;
    return r;
  };
  dm.file_type = "FCF6";
  dm.OBSERV = {rec(0, 0, 0, 20, 18, 0, 1), rec(1, 0, 0, 10, 8, 90, 1), rec(0, 1, 0, 5, 5.05, 180, 0)};
  dm.nhkl_ext = 3;
  dm.friedel_merged = 1;
  dm.coef_m = 2, dm.coef_n = 1;
  reflections::hkldiffobscal();
  EXPECT_NEAR(std::abs(std::complex<double>(dm.FHKL[0]) - std::complex<double>(22, 0)), 0, 1e-5);
  EXPECT_NEAR(std::abs(std::complex<double>(dm.FHKL[1]) - std::complex<double>(0, 24)), 0, 1e-5);
  dm.coef_m = 1, dm.coef_n = 1, dm.noise_reduction = 1, dm.gof = 2;
  reflections::hkldiffobscal();
  EXPECT_NEAR(dm.FHKL[0].real(), 2 * 2.0 / (2 * 1 + 2), 1e-5);      // 000 not doubled
  EXPECT_NEAR(dm.FHKL[1].imag(), 2 * 2 * 2.0 / (2 * 1 + 2), 1e-5);  // doubled
  EXPECT_NEAR(dm.FHKL[2].real(), -2 * -0.05 * 0.05 / 0.1, 1e-6);    // sigma 0, |D| < 0.1
}

}  // namespace

namespace {

// Into the hemisphere: a FOUR entry negates its phase, an FCAL entry its imaginary part; fcf lists
// are left as they are.
TEST(ReflectionList, MappingIntoTheHemisphereByFileType) {
  const struct {
    const char* type;
    int h;
    double fc, phi;
  } cases[] = {{"FOUR", -2, 5, -40}, {"FCAL", -2, -5, -40}, {"FCF6", 2, 5, 40}};
  for (const auto& c : cases) {
    Session s;
    auto& dm = datamodule::state;
    dm.file_type = c.type;
    datamodule::reflection_record r;
    r.h = 2, r.k = 1, r.l = -3, r.Fo = 3, r.Fc = 5, r.phi = 40, r.sigFo = 1;
    dm.OBSERV = {r};
    dm.Nhkl = 1;
    reflections::hkllabsolu();
    EXPECT_EQ(dm.OBSERV[0].h, c.h) << c.type;
    EXPECT_EQ(dm.OBSERV[0].Fc, c.fc) << c.type;
    EXPECT_EQ(dm.OBSERV[0].phi, c.phi) << c.type;
  }
}

}  // namespace

namespace {

// An FDEF or fcf list keeps a source outside the hemisphere as read: its image under the 2_1 axis,
// (-2, 0, 1) for (2, 0, -1), is its Friedel mate, which the doubled source already counts.
TEST(ReflectionList, ExpansionLeavesOutTheMateOfASourceOutsideTheHemisphere) {
  Session s;
  auto& mol = params::mol;
  mol.lattice = 'P';
  mol.nsym = 2;
  mol.rot_sym = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}};
  mol.tran_sym = {{0, 0, 0}, {0, 0.5, 0}};
  auto& dm = datamodule::state;
  dm.file_type = "FDEF";
  datamodule::reflection_record r;
  r.h = 2, r.k = 0, r.l = -1, r.Fo = 3, r.Fc = 0, r.sigFo = 10000;
  datamodule::reflection_record q = r;
  q.h = 1, q.k = 2, q.l = -3;
  dm.OBSERV = {r, q};
  dm.Nhkl = 2;
  reflections::hklextend();
  ASSERT_EQ(dm.nhkl_ext, 3);  // (1, 2, -3) gives (-1, 2, 3); (2, 0, -1) gives nothing
  EXPECT_EQ(std::make_tuple(dm.OBSERV[2].h, dm.OBSERV[2].k, dm.OBSERV[2].l), std::make_tuple(-1, 2, 3));
}

// The coefficients of a list of fewer than 20 are listed (check file count, one console line per
// reflection); the report names what is summed: m Fo - n Fc for observed data, the calculated
// factors for FCAL, m Fmul + n Fdefsph for FDEF.
TEST(FourierCoefficients, ListingOfShortListsAndLabelOfEachFileType) {
  const struct {
    const char* type;
    const char* label;
  } cases[] = {{"FOUR", "Fourier difference mFo-nFc with coeffs m,n=  2.0  1.0"},
               {"FCAL", "Fourier synthesis of the calculated factors FA + i FB"},
               {"FDEF", "Fourier synthesis of m*Fmul + n*Fdefsph with coeffs m,n=  2.0  1.0"}};
  for (const auto& c : cases) {
    Session s;
    testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
    auto& dm = datamodule::state;
    datamodule::reflection_record r;
    r.h = 1, r.k = -2, r.l = 3, r.Fo = 1.5, r.Fc = 0.5, r.phi = 0;
    dm.OBSERV = {r};
    dm.nhkl_ext = 1;
    dm.file_type = c.type;
    dm.coef_m = 2, dm.coef_n = 1;
    reflections::hkldiffobscal();
    filemodule::state.report.flush();
    filemodule::state.check.flush();
    EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find(c.label), std::string::npos) << c.type;
    EXPECT_EQ(Session::read_file(s.dir / "qubrex.out").find("mFo-nFc") == std::string::npos,
              std::string(c.type) != "FOUR");
    EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("hkl's in hemisphere: 1"), std::string::npos);
    const std::string want = std::string(c.type) == "FOUR" ? " 1 -2 3 (2.5,0)" : " 1 -2 3 (1.5,0.5)";
    EXPECT_NE(s.console.output.find(want), std::string::npos) << s.console.output;
  }
}

}  // namespace
