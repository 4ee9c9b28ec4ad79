// The equal-weight cell rules of the basin integration: the 9-point order-3 and 27-point order-5
// point sets around a cell centre, the variation measures of their values, and the reference values
// of the order-1 pass (frequency analysis).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3

namespace basins {

using lib::Vec3;

// Grid-frame offsets from a cell centre, built from the half-step vector h.
struct RuleTables {
  std::array<Vec3, 8> rule3{};
  std::array<Vec3, 8> rule8{};
  std::array<Vec3, 12> rule12{};
  std::array<Vec3, 6> rule6{};
};
RuleTables rule_tables(const Vec3& h);
// Every offset of t multiplied by s (the tables of a sub-cell).
RuleTables scaled(const RuleTables& t, double s);

// Mean, mean magnitude, deviation and root mean square of equal-weight values.
struct Measures {
  double mean = 0.0;
  double magnitude = 0.0;
  double deviation = 0.0;
  double rms = 0.0;
};
Measures measures(std::span<const double> values);

// Order-5 test of a cell's order-3 measures and zoom test of its order-5 measures (factor > 1
// tightens the zoom thresholds of border cells).
bool needs_order5(const Measures& m3, double dev_ref, double mag_ref);
bool needs_zoom(const Measures& m5, double dev_ref, double mag_ref, double factor);
// Second-zoom test of a sub-cell's 27 values.
bool rough_subcell(const Measures& m, double dev_ref, double mag_ref);

// Order-1 pass statistics: sums, the frequency table of 4 log10 |f| in bins -20..20 and the reference
// deviation and magnitude.
struct FrequencyTable {
  double s1 = 0.0;
  double s2 = 0.0;
  long long count = 0;
  std::array<long long, 41> not_positive{};
  std::array<long long, 41> positive{};
};
void add_value(FrequencyTable& t, double f);
struct References {
  double dev_ref = 0.0;
  double mag_ref = 0.0;
  double volume_share = 0.0;       // % of the counted values the magnitude stands for
  std::vector<std::string> lines;  // the frequency analysis listing
};
// total: the count the cumulated fraction and the share are taken over.
References frequency_analysis(const FrequencyTable& t, long long total);

}  // namespace basins
