// Matrix square root (X X = A where the iteration has converged) and the cell orthogonalisation
// matrix (M^T M = metric tensor).
#include "lib/matrix_sqrt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shell/filemodule.hpp"
#include "shell/writers.hpp"        // for write_free
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

std::vector<float> square(const std::vector<float>& x, int n) {
  std::vector<float> p(n * n, 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) p[i * n + j] += x[i * n + k] * x[k * n + j];
  return p;
}

TEST(MatrSqrt, ConvergedRootsSquareBackToTheMatrix) {
  // The upper block 2 1 / 1 2 of the second case has eigenvalues 3 and 1. Its root has (1.7320508
  // + 1)/2 = 1.3660254 on the diagonal and (1.7320508 - 1)/2 = 0.3660254 beside it.
  struct Case {
    std::vector<float> a, root;
  } cases[] = {
      {{4, 0, 0, 0, 9, 0, 0, 0, 16}, {2, 0, 0, 0, 3, 0, 0, 0, 4}},
      {{2, 1, 0, 1, 2, 0, 0, 0, 1}, {1.3660254f, 0.3660254f, 0, 0.3660254f, 1.3660254f, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<float> x(9);
    lib::matr_sqrt(3, c.a, x);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(x[k], c.root[k], 2e-5f) << k;
    const std::vector<float> back = square(x, 3);
    // Squaring multiplies an error in the root by about twice the root, so this tolerance is wider
    // than the one above.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(back[k], c.a[k], 1e-4f) << k;
  }
  // Order 4, well conditioned: 120 steps.
  const std::vector<float> a4{5, 1, 0, 0.5f, 1, 4, 0.5f, 0, 0, 0.5f, 3, 0.2f, 0.5f, 0, 0.2f, 4};
  // No root is written out for this matrix; squaring the result is the whole check.
  std::vector<float> x4(16);
  lib::matr_sqrt(4, a4, x4);
  const std::vector<float> back = square(x4, 4);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(back[k], a4[k], 1e-4f) << k;
}

TEST(MatrSqrt, SmallEigenvaluesStopShortAndNonPositiveInputGivesIdentity) {
  std::vector<float> x(9);
  lib::matr_sqrt(3, std::vector<float>{1e-4f, 0, 0, 0, 1, 0, 0, 0, 1}, x);
  EXPECT_NEAR(x[0], 0.0419f, 5e-4f);  // 90 steps are far from the exact 0.01
  const std::vector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const auto& a :
       {std::vector<float>{-1, 0, 0, 0, 1, 0, 0, 0, 1}, std::vector<float>{0, 1, 0, 1, 0, 0, 0, 0, 1}}) {
    // The 5s make sure that the identity is written by the call and not left from the case before.
    // The first matrix has a negative diagonal entry, the second has zeros on the diagonal and an
    // eigenvalue of -1.
    std::fill(x.begin(), x.end(), 5.0f);
    lib::matr_sqrt(3, a, x);
    EXPECT_EQ(x, identity);
  }
}

TEST(OrthMatr, EdgesReproduceTheCellAndAnnounceThemselves) {
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  const auto log = [](std::string_view line) { filemodule::write_free(filemodule::Stream::check, line); };
  lib::Mat3f m;
  lib::orth_matr(lib::Vec3f{10, 10, 10}, lib::Vec3f{0, 0, 0}, m, log);
  EXPECT_EQ(m, (lib::Mat3f{{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}}));
  // The third cosine belongs to the angle between the first two edges. The second column is
  // therefore 6*(-0.5) = -3 and 6*sqrt(1 - 0.25) = 5.196.
  lib::orth_matr(lib::Vec3f{5, 6, 7}, lib::Vec3f{0, 0, -0.5f}, m, log);
  const lib::Mat3f expected{{{5, -3, 0}, {0, 5.1961524f, 0}, {0, 0, 7}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-5f);

  // Triclinic: column dot products are a_i a_j cos(angle between edges i and j).
  const lib::Vec3f cell{4.5f, 7.25f, 9.0f}, cosines{0.2f, -0.3f, 0.1f};
  lib::orth_matr(cell, cosines, m, log);
  // cosines[0] belongs to edges 2 and 3, cosines[1] to 1 and 3, and cosines[2] to 1 and 2, so each
  // cosine is named after the edge it leaves out.
  const float cos_between[3][3] = {
      {1, cosines[2], cosines[1]}, {cosines[2], 1, cosines[0]}, {cosines[1], cosines[0], 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float dot = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
      // The tolerance scales with the two edge lengths, which makes it a limit on the error of the
      // cosine.
      EXPECT_NEAR(dot, cell[i] * cell[j] * cos_between[i][j], 1e-4f * cell[i] * cell[j]);
    }
  // Closing the stream puts buffered text into the file before it is read. The three lines come
  // from the three calls above.
  filemodule::state.check.close();
  EXPECT_EQ(
      testing_support::Session::read_file(s.dir / "qubrex.check"),
      " Starting Subroutine ORTH_MATR \n Starting Subroutine ORTH_MATR \n Starting Subroutine ORTH_MATR \n");
}

}  // namespace
