// The cell rules, their measures and thresholds, and the frequency analysis of the order-1 pass.
#include "basins/cell_rules.hpp"

#include <cmath>

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f

namespace basins {
namespace {

using Pattern = std::array<int, 3>;

// Sign patterns of the point groups, and their scales in half-steps (single-precision roots of the
// moment equations, widened as the rules were calibrated).
constexpr std::array<Pattern, 8> corner_patterns{
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
// Each pattern has one zero, so along a given axis eight of the twelve points are off-centre, a
// count the 27-point scales depend on.
constexpr std::array<Pattern, 12> edge_patterns{{{1, 1, 0},
                                                 {-1, 1, 0},
                                                 {-1, -1, 0},
                                                 {1, -1, 0},
                                                 {1, 0, 1},
                                                 {-1, 0, 1},
                                                 {-1, 0, -1},
                                                 {1, 0, -1},
                                                 {0, 1, 1},
                                                 {0, -1, 1},
                                                 {0, -1, -1},
                                                 {0, 1, -1}}};
constexpr std::array<Pattern, 6> face_patterns{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
// The mean of x² over a box from -1 to 1 is 1/3. With a centre and eight corners of equal weight,
// 8 * scale3² / 9 = 1/3 gives scale3² = 3/8.
constexpr double scale3 = 0.6123724579811096;
// The next three scales belong together: 8 * scale8² + 8 * scale12² + 2 * scale6² is about 2.452 +
// 5.998 + 0.550 = 9, and 9 / 27 = 1/3. Changing one alone breaks the rule.
constexpr double scale8 = 0.5535832643508911;
constexpr double scale12 = 0.865898847579956;
constexpr double scale6 = 0.5244604349136353;

template <std::size_t N>
std::array<Vec3, N> offsets(const std::array<Pattern, N>& p, double scale, const Vec3& h) {
  std::array<Vec3, N> out{};
  for (std::size_t l = 0; l < N; ++l)
    for (int a = 0; a < 3; ++a) out[l][a] = p[l][a] * scale * h[a];
  return out;
}

template <std::size_t N>
std::array<Vec3, N> times(std::array<Vec3, N> t, double s) {
  for (auto& row : t)
    for (double& x : row) x *= s;
  return t;
}

}  // namespace

// The members are filled by position. The first two have the same type and the same corner signs,
// so swapping them would still compile and give wrong points.
RuleTables rule_tables(const Vec3& h) {
  return {offsets(corner_patterns, scale3, h), offsets(corner_patterns, scale8, h),
          offsets(edge_patterns, scale12, h), offsets(face_patterns, scale6, h)};
}

// Offsets are linear in h, so this matches rule_tables(s * h) up to rounding.
RuleTables scaled(const RuleTables& t, double s) {
  return {times(t.rule3, s), times(t.rule8, s), times(t.rule12, s), times(t.rule6, s)};
}

Measures measures(std::span<const double> values) {
  // The values must not be empty: the weight would be infinite and the measures NaN.
  const double w = values.size() == 9    ? 0.1111111111111111
                   : values.size() == 27 ? 0.037037037037037035
                                         : 1.0 / values.size();
  Measures m;
  double sum = 0.0, mag = 0.0, sq = 0.0;
  for (double v : values) {
    sum += v;
    mag += std::abs(v);
    sq += v * v;
  }
  m.mean = w * sum;
  m.magnitude = w * mag;
  m.rms = std::sqrt(w * sq);
  // A second pass is needed because the deviation is taken about the finished mean. The values 1,
  // 2, 3 give mean 2 and deviation sqrt(2/3), about 0.816.
  double dev = 0.0;
  for (double v : values) dev += (v - m.mean) * (v - m.mean);
  m.deviation = std::sqrt(w * dev);
  return m;
}

bool needs_order5(const Measures& m3, double dev_ref, double mag_ref) {
  return m3.deviation > 0.02 * dev_ref || m3.deviation > 0.01 * m3.magnitude ||
         std::abs(m3.mean) > 0.02 * mag_ref;
}

bool needs_zoom(const Measures& m5, double dev_ref, double mag_ref, double factor) {
  return m5.deviation > 0.01 * dev_ref / factor && m5.deviation > 0.05 * m5.magnitude / factor &&
         std::abs(m5.mean) > 0.01 * mag_ref / factor;
}

// Sub-cells of small rms are dismissed first. After that, one ratio above 25 % is enough, or both
// above 20 %.
bool rough_subcell(const Measures& m, double dev_ref, double mag_ref) {
  if (m.rms < 0.125 * mag_ref) return false;
  return m.deviation > 0.25 * dev_ref || m.deviation > 0.25 * m.rms ||
         (m.deviation > 0.2 * dev_ref && m.deviation > 0.2 * m.rms);
}

void add_value(FrequencyTable& t, double f) {
  t.s1 += f;
  t.s2 += f * f;
  ++t.count;
  // The small addend keeps the logarithm finite: f = 0 gives -20.18, hence bin -20. Truncation
  // makes bin 0 cover both -0.9 and 0.9, while f = 0.05 gives -5.2 and bin -5.
  int b = static_cast<int>(4.0 * std::log10(std::abs(f) + 0.000009));  // truncated toward zero
  if (!(b <= 20)) b = 20;
  if (b < -20) b = -20;
  const std::size_t at = static_cast<std::size_t>(b + 20);
  if (f > 0.0)
    ++t.positive[at];
  else
    ++t.not_positive[at];
}

References frequency_analysis(const FrequencyTable& t, long long total) {
  References r;
  const double n = static_cast<double>(t.count);
  // With no value there is no spread: every deviation test then fails.
  r.dev_ref = t.count > 0 ? std::sqrt(t.s2 / n - (t.s1 / n) * (t.s1 / n)) : 0.0;
  const double inv_total = total > 0 ? 1.0 / static_cast<double>(total) : 0.0;
  // Starting c at 1 and s at 0.00001 keeps the final division defined and mag_ref above zero even
  // when no bin qualifies.
  double cumul = 0.0, s = 0.00001;
  long long c = 1;
  r.lines.push_back("Frequency analysis of the function values ");
  r.lines.push_back("4log10    cutoff #negative #positive  cumul(%)  ");
  for (int b = -20; b <= 20; ++b) {
    const std::size_t at = static_cast<std::size_t>(b + 20);
    const long long nb = t.not_positive[at] + t.positive[at];
    cumul += static_cast<double>(nb) * inv_total;
    const double cutoff = static_cast<double>(std::pow(10.0f, static_cast<float>(b) / 4.0f));
    // The reference magnitude is the rms of the largest values, each replaced by its bin's cutoff;
    // the bin that crosses 90 % counts whole. With 950 of 1000 values in bin -20 and 50 in bin 0,
    // c = 51 and s is about 50, so mag_ref is about 0.99 and the share 5.1 %.
    if (cumul > static_cast<double>(0.9f) && b >= -18) {
      c += nb;
      s += static_cast<double>(nb) * cutoff * cutoff;
    }
    // Empty rows are left out once the cumulated fraction is practically complete.
    if (cumul < static_cast<double>(0.99999f) || nb > 0)
      r.lines.push_back(fortran::fmt_i(b, 4) + fortran::fmt_f(cutoff, 13, 5) +
                        fortran::fmt_i(t.not_positive[at], 9) + fortran::fmt_i(t.positive[at], 9) +
                        fortran::fmt_f(100.0 * cumul, 9, 3));
  }
  r.mag_ref = std::sqrt(s / static_cast<double>(c));
  r.volume_share = 100.0 * static_cast<double>(c) * inv_total;
  return r;
}

}  // namespace basins
