// The Lebedev-Laikov rules: for every rule the size, the orbit structure, the weights, the geometry
// of the points, the cube symmetry and the exactness on Legendre polynomials up to the rule's degree;
// the 6- and 1202-point rules point by point; the tables against the data file; the kept rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "quadrature/lebedev/lebedev.hpp"
#include "quadrature/lebedev/lebedev_tables.hpp"

namespace {

using namespace quadrature;

// Spacing of doubles just above 1, about 2.2e-16. The tolerances below are small multiples of it,
// so they follow the rounding of the arithmetic and not the accuracy of a physical result.
constexpr double eps = std::numeric_limits<double>::epsilon();
// No rule can produce this value: a coordinate of a unit vector is at most 1 in size, and the
// weights are fractions that sum to 1. Finding it in an element therefore proves that the element
// was not written.
constexpr double sentinel = 3.5;

using LdRoutine = void (*)(double*, double*, double*, double*, int&);

// What one rule must satisfy. The fields check each other: the orbit counts times the orbit sizes
// give the points, as for 74 points, where one orbit each of codes 1 to 5 gives 6 + 12 + 8 + 24 +
// 24. The negative codes apply to all orbits of that code in the rule; here each such code has a
// single orbit.
struct RuleCase {
  LdRoutine routine;
  int points;
  std::array<int, 6> orbits_by_code;  // number of orbits of codes 1 to 6
  int degree;
  std::set<int> negative_codes;  // codes of the orbits with a negative weight
};

// The published family: sizes, orbit structure, degrees of exactness and the negative weights.
const RuleCase rule_cases[] = {
    {ld0006, 6, {1, 0, 0, 0, 0, 0}, 3, {}},         {ld0014, 14, {1, 0, 1, 0, 0, 0}, 5, {}},
    {ld0026, 26, {1, 1, 1, 0, 0, 0}, 7, {}},        {ld0038, 38, {1, 0, 1, 0, 1, 0}, 9, {}},
    {ld0050, 50, {1, 1, 1, 1, 0, 0}, 11, {}},       {ld0074, 74, {1, 1, 1, 1, 1, 0}, 13, {3}},
    {ld0086, 86, {1, 0, 1, 2, 1, 0}, 15, {}},       {ld0110, 110, {1, 0, 1, 3, 1, 0}, 17, {}},
    {ld0146, 146, {1, 1, 1, 3, 0, 1}, 19, {}},      {ld0170, 170, {1, 1, 1, 3, 1, 1}, 21, {}},
    {ld0194, 194, {1, 1, 1, 4, 1, 1}, 23, {}},      {ld0230, 230, {1, 0, 1, 5, 2, 1}, 25, {1}},
    {ld0266, 266, {1, 1, 1, 5, 1, 2}, 27, {1, 2}},  {ld0302, 302, {1, 0, 1, 6, 2, 2}, 29, {}},
    {ld0350, 350, {1, 0, 1, 6, 2, 3}, 31, {}},      {ld0434, 434, {1, 1, 1, 7, 2, 4}, 35, {}},
    {ld0590, 590, {1, 0, 1, 9, 3, 6}, 41, {}},      {ld0770, 770, {1, 1, 1, 10, 3, 9}, 47, {}},
    {ld0974, 974, {1, 0, 1, 12, 4, 12}, 53, {}},    {ld1202, 1202, {1, 1, 1, 13, 4, 16}, 59, {}},
    {ld1454, 1454, {1, 0, 1, 15, 5, 20}, 65, {}},   {ld1730, 1730, {1, 1, 1, 16, 5, 25}, 71, {}},
    {ld2030, 2030, {1, 0, 1, 18, 6, 30}, 77, {}},   {ld2354, 2354, {1, 1, 1, 19, 6, 36}, 83, {}},
    {ld2702, 2702, {1, 0, 1, 21, 7, 42}, 89, {}},   {ld3074, 3074, {1, 1, 1, 22, 7, 49}, 95, {}},
    {ld3470, 3470, {1, 0, 1, 24, 8, 56}, 101, {}},  {ld3890, 3890, {1, 1, 1, 25, 8, 64}, 107, {}},
    {ld4334, 4334, {1, 0, 1, 27, 9, 72}, 113, {}},  {ld4802, 4802, {1, 1, 1, 28, 9, 81}, 119, {}},
    {ld5294, 5294, {1, 0, 1, 30, 10, 90}, 125, {}}, {ld5810, 5810, {1, 1, 1, 31, 10, 100}, 131, {}},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const RuleCase& rc, std::ostream* os) { *os << "rule of " << rc.points << " points"; }

// Points an orbit fills, indexed directly by its code; entry 0 only pads the array because codes
// start at 1.
constexpr int orbit_size[7] = {0, 6, 12, 8, 24, 24, 48};

// The vectors are longer than the rule by the guard elements, so loops over points must stop at n
// and not at the size of a vector.
struct Grid {
  int n = 0;
  std::vector<double> x, y, z, w;
};

// Runs a routine on arrays two elements longer than the rule, the extra ones holding a sentinel.
Grid run(const RuleCase& rc, int n_on_entry = -99) {
  Grid g;
  g.x.assign(rc.points + 2, sentinel);
  g.y = g.z = g.w = g.x;
  // The value on entry is passed through to the routine, so a test can show that the count is set
  // and not added to.
  g.n = n_on_entry;
  rc.routine(g.x.data(), g.y.data(), g.z.data(), g.w.data(), g.n);
  return g;
}

// Looks a table up by its exact number of points. A size without a table throws, which fails the
// calling test instead of letting it go on with another rule.
const LebedevTable& table_of(int points) {
  for (const LebedevTable& t : lebedev_tables()) {
    if (t.points == points) return t;
  }
  throw std::out_of_range("no table");
}

// Sum with a running compensation, so the test measures the weights and not its own rounding.
double compensated_sum(const std::vector<double>& values, int count) {
  double sum = 0.0;
  double carry = 0.0;
  for (int i = 0; i < count; ++i) {
    const double t = sum + values[i];
    // Recovers the low digits that the addition lost, taking them from the smaller of the two
    // terms. With sum = 1 and a value of 1e-17, t stays 1 and (1 - 1) + 1e-17 goes to the carry.
    // The order of the operations matters: a compiler allowed to reassociate floating-point
    // arithmetic could reduce the term to zero.
    carry += std::fabs(sum) >= std::fabs(values[i]) ? (sum - t) + values[i] : (values[i] - t) + sum;
    sum = t;
  }
  return sum + carry;
}

class EveryRule : public testing::TestWithParam<RuleCase> {};

// Pads the size to four digits, so 6 becomes ld0006 and the test names match the routines. A size
// of five digits would make the unsigned 4 - size wrap around and the string constructor throw.
std::string rule_name(const testing::TestParamInfo<RuleCase>& info) {
  std::string digits = std::to_string(info.param.points);
  return "ld" + std::string(4 - digits.size(), '0') + digits;
}

INSTANTIATE_TEST_SUITE_P(Lebedev, EveryRule, testing::ValuesIn(rule_cases), rule_name);

// Two runs with different counts on entry must give the same result, which shows that the routine
// neither reads the count as an offset nor adds to it. The guards catch a write past the end, and
// the last point must differ from the sentinel, which catches a rule that stops short.
TEST_P(EveryRule, WritesExactlyItsPointsWhateverTheCountOnEntry) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc, -99);
  EXPECT_EQ(g.n, rc.points);
  for (const std::vector<double>* array : {&g.x, &g.y, &g.z, &g.w}) {
    EXPECT_EQ((*array)[rc.points], sentinel);
    EXPECT_EQ((*array)[rc.points + 1], sentinel);
    EXPECT_NE((*array)[rc.points - 1], sentinel);
  }
  const Grid again = run(rc, 12345);
  EXPECT_EQ(again.n, rc.points);
  EXPECT_EQ(again.x, g.x);
  EXPECT_EQ(again.w, g.w);
}

TEST_P(EveryRule, OrbitsAreGroupedByCodeWithTheirWeightSigns) {
  const RuleCase& rc = GetParam();
  const LebedevTable& table = table_of(rc.points);
  std::array<int, 6> counts{};
  int previous_code = 0;
  for (const LebedevOrbit& orbit : table.orbits) {
    // These two assertions end the test before a bad code can index the counts here or the orbit
    // sizes further down.
    ASSERT_GE(orbit.code, 1);
    ASSERT_LE(orbit.code, 6);
    EXPECT_GE(orbit.code, previous_code) << "codes out of ascending order";
    previous_code = orbit.code;
    ++counts[orbit.code - 1];
  }
  EXPECT_EQ(counts, rc.orbits_by_code);

  // The weights of the points follow the orbits: negative only on the orbits known to be negative.
  const Grid g = run(rc);
  // Index of the first point of the current orbit. It advances by the orbit's size, so the walk
  // works only if the routine writes the orbits in table order and without gaps. For 14 points the
  // orbits start at 0 and 6, and the final value is 14.
  int first = 0;
  for (const LebedevOrbit& orbit : table.orbits) {
    const bool negative = rc.negative_codes.count(orbit.code) > 0;
    for (int i = first; i < first + orbit_size[orbit.code]; ++i) {
      // Exact equality is meant: a weight is copied from the table to each point of its orbit,
      // never computed.
      ASSERT_EQ(g.w[i], orbit.v);
      EXPECT_EQ(g.w[i] < 0.0, negative) << "point " << i + 1;
    }
    first += orbit_size[orbit.code];
  }
  EXPECT_EQ(first, rc.points);
}

TEST_P(EveryRule, WeightsSumToOne) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc);
  // The count is passed because the two guard elements behind the weights would otherwise enter
  // the sum.
  EXPECT_NEAR(compensated_sum(g.w, g.n), 1.0, 4 * eps);
}

TEST_P(EveryRule, PointsAreDistinctUnitVectors) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc);
  // Holds a squared distance, so the square root is taken once at the end and not for each pair;
  // the largest rule has almost 17 million pairs.
  double closest = 2.0;
  for (int i = 0; i < g.n; ++i) {
    EXPECT_NEAR(g.x[i] * g.x[i] + g.y[i] * g.y[i] + g.z[i] * g.z[i], 1.0, 4 * eps) << "point " << i + 1;
    for (int j = 0; j < i; ++j) {
      const double dx = g.x[i] - g.x[j], dy = g.y[i] - g.y[j], dz = g.z[i] - g.z[j];
      closest = std::min(closest, dx * dx + dy * dy + dz * dz);
    }
  }
  // The densest rule still keeps its points more than 0.016 apart.
  EXPECT_GT(std::sqrt(closest), 1e-3);
}

TEST_P(EveryRule, IsInvariantUnderTheFortyEightOperationsOfTheCube) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc);
  // Adding +0 turns -0 into +0, so that a sign change of a zero coordinate finds its point.
  using Point = std::tuple<double, double, double, double>;
  std::vector<Point> points;
  for (int i = 0; i < g.n; ++i) points.emplace_back(g.x[i] + 0.0, g.y[i] + 0.0, g.z[i] + 0.0, g.w[i]);
  // The binary search below needs this order, and it keeps the check of 48 operations affordable
  // for the large rules.
  std::sort(points.begin(), points.end());

  const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int operations = 0;
  for (const auto& perm : permutations) {
    // Each bit of the counter flips one axis: 5 is binary 101 and flips x and z. Eight sign
    // patterns times six permutations give the 48 operations.
    for (int signs = 0; signs < 8; ++signs) {
      ++operations;
      int missing = 0;
      for (const Point& p : points) {
        const double c[3] = {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
        const double sx = (signs & 1) ? -1.0 : 1.0, sy = (signs & 2) ? -1.0 : 1.0,
                     sz = (signs & 4) ? -1.0 : 1.0;
        // The weight is part of the key, so an image must land on a point of equal weight. The
        // comparison has no tolerance: it holds only if equal coordinates within an orbit are the
        // same double up to sign.
        const Point image{sx * c[perm[0]] + 0.0, sy * c[perm[1]] + 0.0, sz * c[perm[2]] + 0.0,
                          std::get<3>(p)};
        if (!std::binary_search(points.begin(), points.end(), image)) ++missing;
      }
      EXPECT_EQ(missing, 0) << "operation " << operations;
    }
  }
  EXPECT_EQ(operations, 48);
}

// sum_i w_i P_l(u . x_i) for l = 0 .. lmax, and the same sum of absolute terms (the rounding scale).
void legendre_moments(const Grid& g, const double u[3], int lmax, std::vector<double>& moment,
                      std::vector<double>& scale) {
  moment.assign(lmax + 1, 0.0);
  scale.assign(lmax + 1, 0.0);
  for (int i = 0; i < g.n; ++i) {
    const double t = u[0] * g.x[i] + u[1] * g.y[i] + u[2] * g.z[i];
    double p_prev = 1.0;
    double p = t;
    moment[0] += g.w[i];
    scale[0] += std::fabs(g.w[i]);
    for (int l = 1; l <= lmax; ++l) {
      moment[l] += g.w[i] * p;
      scale[l] += std::fabs(g.w[i] * p);
      // Three-term recurrence. At the top of each pass p holds P_l and p_prev holds P_(l-1), which
      // is why the loop starts at 1 and degree 0 is added before it. For t = 0.5 and l = 1 this
      // gives (3 * 0.25 - 1) / 2 = -0.125, the value of P_2.
      const double p_next = ((2 * l + 1) * t * p - l * p_prev) / (l + 1);
      p_prev = p;
      p = p_next;
    }
  }
}

TEST_P(EveryRule, IntegratesLegendrePolynomialsExactlyUpToItsDegree) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc);
  // The fixed seed makes a failure repeatable with the same standard library; the distribution's
  // algorithm is left to the implementation, so another library may draw other directions.
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  double largest_beyond = 0.0;
  double tolerance_beyond = 0.0;
  for (int direction = 0; direction < 4; ++direction) {
    double u[3];
    double norm2 = 0.0;
    // Draws from the cube are kept only inside the unit ball, so that directions are not crowded
    // towards the cube's corners. Very short vectors are dropped because dividing by their length
    // would magnify rounding.
    do {
      for (double& c : u) c = coordinate(random);
      norm2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    } while (norm2 > 1.0 || norm2 < 0.01);
    for (double& c : u) c /= std::sqrt(norm2);

    std::vector<double> moment, scale;
    legendre_moments(g, u, rc.degree + 1, moment, scale);
    // The mean of P_l over the sphere is zero for each l above 0, so the moment itself is the
    // error. Degree 0 is the sum of the weights, which has its own test.
    for (int l = 1; l <= rc.degree; ++l) {
      // Rounding of the points, the recurrence and the sum: tens of units in the last place of the terms.
      EXPECT_LE(std::fabs(moment[l]), 128 * eps * scale[l]) << "l = " << l << " direction " << direction;
    }
    // The largest value over the directions is kept, since one direction may happen to give a
    // small error. The degrees listed are all odd, so this moment is of even degree; an odd one
    // would vanish by the symmetry of the points under inversion and prove nothing. For 6 points
    // along an axis it is (2 * 1 + 4 * 0.375) / 6, about 0.58.
    largest_beyond = std::max(largest_beyond, std::fabs(moment[rc.degree + 1]));
    tolerance_beyond = std::max(tolerance_beyond, 128 * eps * scale[rc.degree + 1]);
  }
  // One degree more and the rule is no longer exact: far above rounding.
  EXPECT_GT(largest_beyond, 1000 * tolerance_beyond);
}

TEST_P(EveryRule, KeptRuleEqualsTheRoutineAndIsBuiltOnce) {
  const RuleCase& rc = GetParam();
  const Grid g = run(rc);
  const LebedevRule& kept = lebedev_rule(rc.points);
  EXPECT_EQ(kept.n, rc.points);
  // The kept arrays have no guard elements, so the comparisons below run over their length and not
  // over that of the longer test arrays.
  ASSERT_EQ(kept.x.size(), static_cast<std::size_t>(rc.points));
  EXPECT_TRUE(std::equal(kept.x.begin(), kept.x.end(), g.x.begin()));
  EXPECT_TRUE(std::equal(kept.y.begin(), kept.y.end(), g.y.begin()));
  EXPECT_TRUE(std::equal(kept.z.begin(), kept.z.end(), g.z.begin()));
  EXPECT_TRUE(std::equal(kept.w.begin(), kept.w.end(), g.w.begin()));
  // Comparing addresses, not contents, shows that a second request returns the same object.
  EXPECT_EQ(&lebedev_rule(rc.points), &kept);
}

TEST(Lebedev, SixPointRuleIsTheOctahedron) {
  // Relies on the 6-point rule staying first in the list of cases.
  const Grid g = run(rule_cases[0], 0);
  ASSERT_EQ(g.n, 6);
  const double expected[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  double sum = 0.0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g.x[i], expected[i][0]);
    EXPECT_EQ(g.y[i], expected[i][1]);
    EXPECT_EQ(g.z[i], expected[i][2]);
    EXPECT_EQ(g.w[i], 0.1666666666666667);
    sum += g.w[i];
  }
  // The published 16-digit weight is not the double nearest 1/6: the plain sum is one unit above 1.
  EXPECT_NE(g.w[0], 1.0 / 6.0);
  EXPECT_EQ(sum, 1.0000000000000002);
}

TEST(Lebedev, Rule1202PlacesItsOrbitsWherePublished) {
  const RuleCase& rc = *std::find_if(std::begin(rule_cases), std::end(rule_cases),
                                     [](const RuleCase& c) { return c.points == 1202; });
  const Grid g = run(rc, 7);
  ASSERT_EQ(g.n, 1202);
  const double h = std::sqrt(0.5), t = std::sqrt(1.0 / 3.0);
  // Takes point numbers counted from 1 and shifts them to array indices.
  auto expect_point = [&](int number, double px, double py, double pz) {
    SCOPED_TRACE("point " + std::to_string(number));
    EXPECT_DOUBLE_EQ(g.x[number - 1], px);
    EXPECT_DOUBLE_EQ(g.y[number - 1], py);
    EXPECT_DOUBLE_EQ(g.z[number - 1], pz);
  };
  expect_point(1, 1, 0, 0);
  expect_point(7, 0, h, h);
  expect_point(18, -h, -h, 0);
  expect_point(19, t, t, t);
  const double a4 = 0.3712636449657089e-1, b4 = std::sqrt(1 - 2 * a4 * a4);
  expect_point(27, a4, a4, b4);
  expect_point(28, -a4, a4, b4);
  // Codes 1 to 3 fill points 1 to 26 and the 13 orbits of code 4 fill 27 to 338, so the first
  // orbit of code 5 starts at 339. Its 4 orbits end at 434, code 6 starts at 435, and the last of
  // its 16 orbits starts at 1155.
  const double a5 = 0.1072382215478166, b5 = std::sqrt(1 - a5 * a5);
  expect_point(339, a5, b5, 0);
  const double a6 = 0.9827986018263947, b6 = 0.1771774022615325;
  expect_point(435, a6, b6, std::sqrt(1 - a6 * a6 - b6 * b6));
  const double a = 0.7043837184021765, b = 0.5693702498468441, c = std::sqrt(1 - a * a - b * b);
  expect_point(1155, a, b, c);
  expect_point(1202, -c, -b, -a);

  // Weights of the telling orbits over the points they fill.
  struct Span {
    int first, last;
    double v;
  };
  const Span spans[] = {{1, 6, 0.1105189233267572e-3},      {7, 18, 0.9205232738090741e-3},
                        {19, 26, 0.9133159786443561e-3},    {27, 50, 0.3690421898017899e-3},
                        {339, 362, 0.5176977312965694e-3},  {435, 482, 0.6485778453163257e-3},
                        {1155, 1202, 0.9105760258970126e-3}};
  for (const Span& s : spans) {
    for (int i = s.first; i <= s.last; ++i) EXPECT_EQ(g.w[i - 1], s.v) << "point " << i;
  }
  EXPECT_NE(g.w[50], g.w[49]) << "orbit 4 ends at point 50";
  // The range stops at 1202 because the sentinels behind it exceed all the weights and would
  // become the maximum in the next check.
  EXPECT_EQ(*std::min_element(g.w.begin(), g.w.begin() + 1202), 0.1105189233267572e-3);
  EXPECT_EQ(*std::max_element(g.w.begin(), g.w.begin() + 1202), 0.9205232738090741e-3);
}

// The compiled tables hold the data file's decimals, each as its nearest double.
TEST(Lebedev, TablesMatchTheDataFile) {
  std::ifstream file(std::string(QUBREX_SOURCE_DIR) + "/tools/data/lebedev-laikov.txt");
  ASSERT_TRUE(file) << "data file missing";
  const std::span<const LebedevTable> tables = lebedev_tables();
  ASSERT_EQ(tables.size(), 32u);
  int rule = -1;
  std::size_t orbit = 0;
  int orbit_lines = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "RULE") {
      // A new RULE line closes the rule before it, whose orbit lines must have covered its table.
      // The last rule has no such line after it; the total of orbit lines at the end accounts for
      // it.
      if (rule >= 0) {
        EXPECT_EQ(orbit, tables[rule].orbits.size());
      }
      int points = 0, count = 0;
      words >> points >> count;
      ++rule;
      ASSERT_LT(rule, 32);
      EXPECT_EQ(tables[rule].points, points);
      EXPECT_EQ(tables[rule].orbits.size(), static_cast<std::size_t>(count));
      orbit = 0;
      continue;
    }
    // An orbit line ahead of the first RULE line would index the tables with -1.
    ASSERT_GE(rule, 0);
    ASSERT_LT(orbit, tables[rule].orbits.size());
    const LebedevOrbit& o = tables[rule].orbits[orbit];
    std::string a, b, v;
    words >> a >> b >> v;
    EXPECT_EQ(o.code, std::stoi(first)) << line;
    // A dash in the file marks a parameter without a value, which the table holds as 0.
    EXPECT_EQ(o.a, a == "-" ? 0.0 : std::strtod(a.c_str(), nullptr)) << line;
    EXPECT_EQ(o.b, b == "-" ? 0.0 : std::strtod(b.c_str(), nullptr)) << line;
    EXPECT_EQ(o.v, std::strtod(v.c_str(), nullptr)) << line;
    ++orbit;
    ++orbit_lines;
  }
  EXPECT_EQ(rule, 31);
  EXPECT_EQ(orbit_lines, 1287);
}

TEST(Lebedev, KeptRuleIsSharedAcrossThreadsAndUnknownSizesAreRefused) {
  std::vector<const LebedevRule*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k) {
    // Each thread writes only its own element of a vector sized beforehand, and k is captured by
    // value because the loop changes it. The results are read after all threads have joined.
    threads.emplace_back([&seen, k] { seen[k] = &lebedev_rule(4802); });
  }
  for (std::thread& th : threads) th.join();
  for (const LebedevRule* r : seen) {
    EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(r->n, 4802);
  }
  // A size must match exactly: 7 is not rounded to the neighbouring rules of 6 or 14 points.
  EXPECT_THROW(lebedev_rule(7), std::out_of_range);
  EXPECT_THROW(lebedev_rule(0), std::out_of_range);
}

}  // namespace
