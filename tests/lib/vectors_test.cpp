// Vector routines: cross product, norms, metric normalisation, swaps and the small scalar helpers.
#include "lib/vectors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "shell/errors.hpp"
#include "support/session.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;

TEST(Crosuv, BasisParallelAndAliasedArguments) {
  Vec3 w;
  lib::crosuv(Vec3{1, 0, 0}, Vec3{0, 1, 0}, w);
  EXPECT_EQ(w, (Vec3{0, 0, 1}));
  lib::crosuv(Vec3{1, 2, 3}, Vec3{-2, -4, -6}, w);
  EXPECT_EQ(w, (Vec3{0, 0, 0}));
  // u x v is orthogonal to both and |u x v|^2 = |u|^2 |v|^2 - (u.v)^2.
  const Vec3 u{1.5, -2, 0.25}, v{0.3, 4, -1};
  lib::crosuv(u, v, w);
  EXPECT_NEAR(w[0] * u[0] + w[1] * u[1] + w[2] * u[2], 0.0, 1e-14);
  EXPECT_NEAR(w[0] * v[0] + w[1] * v[1] + w[2] * v[2], 0.0, 1e-14);
  const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  EXPECT_NEAR(std::pow(lib::norme(w), 2), std::pow(lib::norme(u), 2) * std::pow(lib::norme(v), 2) - uv * uv,
              1e-12);
  Vec3 aliased = u;
  lib::crosuv(aliased, v, aliased);
  EXPECT_EQ(aliased, w);
}

TEST(Norms, VectorAndMatrix) {
  EXPECT_EQ(lib::norme(Vec3{3, 4, 12}), 13.0);
  EXPECT_EQ(lib::norm33sq(Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), 3.0);
  EXPECT_EQ(lib::norm33sq(Mat3{{{1, 2, 0}, {0, 0, 0}, {0, 0, -3}}}), 14.0);
}

TEST(Normegvec, IdentityMetricAndFloors) {
  const Mat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{3, 0, 4}, {0.6, 0, 0.8}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-8, 0, 0}, {1e-8 / std::sqrt(1e-15), 0, 0}},  // below the floor: not brought to unit length
  };
  for (const auto& c : cases) {
    Vec3 v = c.in;
    vector_normalization::normegvec(id, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.out[i], 1e-12);
  }
  lib::Vec3f vf{3, 0, 4};
  vector_normalization::normegvec_real_real(lib::Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, vf);
  EXPECT_FLOAT_EQ(vf[0], 0.6f);
  EXPECT_FLOAT_EQ(vf[2], 0.8f);
}

TEST(Normegvec, GivesUnitLengthInTheCellMetric) {
  // Monoclinic cell a=4, b=5, c=6, beta=110 degrees: length^2 = v^T G v.
  const double cb = std::cos(110.0 * M_PI / 180.0);
  const Mat3 g{{{16, 0, 24 * cb}, {0, 25, 0}, {24 * cb, 0, 36}}};
  Vec3 v{0.3, -0.2, 0.7};
  vector_normalization::normegvec_double_double(g, v);
  // Cartesian components from the edges, independent of the metric product.
  const double sb = std::sin(110.0 * M_PI / 180.0);
  const Vec3 cart{4 * v[0] + 6 * cb * v[2], 5 * v[1], 6 * sb * v[2]};
  EXPECT_NEAR(lib::norme(cart), 1.0, 1e-12);
}

TEST(Swap, NumbersAndFixedWidthTexts) {
  double a = 1, b = 2;
  interchange_values::swap_real8(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  float fa = 1, fb = 2;
  interchange_values::swap_real(fa, fb);
  EXPECT_EQ(fa, 2);
  int ia = 1, ib = 2;
  interchange_values::swap_integer(ia, ib);
  EXPECT_EQ(ia, 2);
  EXPECT_EQ(ib, 1);
  std::string s3 = "abc", s5 = "vwxyz";
  interchange_values::swap_character(s3, s5);
  EXPECT_EQ(s3, "vwx");
  EXPECT_EQ(s5, "abc  ");
}

TEST(ScalarHelpers, CircularIndexMetalsAndChaoticMap) {
  const int circ[][3] = {{4, 3, 1}, {3, 3, 3}, {7, 3, 1}, {0, 3, 0}, {6, 3, 3}, {1, 1, 1}};
  for (const auto& c : circ) EXPECT_EQ(lib::matcirc(c[0], c[1]), c[2]) << c[0] << "," << c[1];

  const int metals[] = {3, 11, 12, 13, 19, 26, 31, 37, 50, 55, 79, 82, 88, 92, 103};
  const int others[] = {-1, 0, 1, 2, 4, 5, 10, 14, 18, 32, 36, 51, 54, 83, 85, 87};
  for (int z : metals) EXPECT_TRUE(lib::log_metal(z)) << z;
  for (int z : others) EXPECT_FALSE(lib::log_metal(z)) << z;

  EXPECT_EQ(lib::very_fast_change(0.3f, 0), 0.3f);
  EXPECT_EQ(lib::very_fast_change(0.0f, 1), 0.392f);
  const float y = 9.71f * 0.392f + 5.736f * (0.392f * 0.392f) + 0.392f;
  EXPECT_EQ(lib::very_fast_change(0.0f, 2), y - std::trunc(y));
}

}  // namespace

namespace {

std::string report_after(const std::function<void()>& write) {
  testing_support::Session s;
  filemodule::state.report.open(s.dir / "qubrex.out");
  filemodule::state.inpexist = 1;
  try {
    write();
  } catch (const shell::RunEnd&) {
  }
  filemodule::state.report.close();
  return testing_support::Session::read_file(s.dir / "qubrex.out");
}

const std::string dashes(44, '-');

TEST(WriteMat, OneLinePerColumnWithOptionalTitle) {
  const Mat3 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5}}};
  EXPECT_EQ(report_after([&] { lib::write_mat_real8(filemodule::Stream::report, m, " F9.6 "); }),
            "\n" + dashes + "\n" + " 1.000000 4.000000 7.000000\n 2.000000 5.000000 8.000000\n" +
                " 3.000000 6.000000 9.500000\n" + dashes + "\n\n");
  EXPECT_EQ(report_after([&] { lib::write_mat_real8(filemodule::Stream::report, m, "F6.1", "orient  "); }),
            "\n" + dashes + "\n Matrix = orient\n" + dashes + "\n   1.0   4.0   7.0\n   2.0   5.0   8.0\n" +
                "   3.0   6.0   9.5\n" + dashes + "\n\n");
  // 2 rows x 3 columns: three lines of two values.
  const std::vector<int> ints{1, 2, 3, -4, 5, 60};
  EXPECT_EQ(report_after([&] { lib::write_mat_integer(filemodule::Stream::report, ints, 2, 3, "I4"); }),
            "\n" + dashes + "\n   1  -4\n   2   5\n   3  60\n" + dashes + "\n\n");
  const std::vector<float> reals{0.5f, -0.25f};
  EXPECT_EQ(report_after([&] { lib::write_mat_real(filemodule::Stream::report, reals, 1, 2, "E10.3"); }),
            "\n" + dashes + "\n 0.500E+00\n-0.250E+00\n" + dashes + "\n\n");
}

TEST(WriteMat, DescriptorThatDoesNotSuitEndsTheRun) {
  const Mat3 m{};
  const std::vector<int> ints{1};
  const std::pair<std::function<void()>, std::string> bad[] = {
      {[&] { lib::write_mat_real8(filemodule::Stream::report, m, "X9", "t"); }, "X9"},
      {[&] { lib::write_mat_real8(filemodule::Stream::report, m, "I5"); }, "I5"},
      {[&] { lib::write_mat_integer(filemodule::Stream::report, ints, 1, 1, "F9.2"); }, "F9.2"},
  };
  for (const auto& [write, descriptor] : bad) {
    const std::string report = report_after(write);
    EXPECT_EQ(report.find("\n" + dashes + "\n"), 0u);  // the lines before the values stay
    EXPECT_NE(report.find("Something wrong either with matrix or with format :\n\n" + descriptor + "\n"),
              std::string::npos)
        << report;
  }
}

}  // namespace
