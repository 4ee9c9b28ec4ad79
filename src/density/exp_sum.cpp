// Sums of Slater terms: their ordering at set-up and their value at one argument.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "density/exp_batch.hpp"  // for exp_values, exp_fix_outside
#include "density/prepared.hpp"   // for ExpSum

namespace density {

namespace {

// Arguments sampled per sum when measuring the reach of its terms: the step (max_argument / 2000,
// 0.004 Angstrom at the cut-off) changes a ratio of two terms by a few per cent at most, well inside
// the factor two kept between the sampled limit and the promised one.
constexpr int kReachSamples = 2000;
// The skipped terms of a sum together stay below this part of it, 1e-13 (far inside the 1e-12 that
// the results promise): each of n terms is skipped where, on every sample from there on, it is below
// half of its share, kSkippedPart / (2 n).
constexpr double kSkippedPart = 1e-13;

// The value of a term, c r^power exp(-zeta_sum r), at the samples: each power and each exponential
// of an exponent sum taken once per sample, as terms share few powers and exponent sums.
class SampledTerms {
 public:
  SampledTerms(const std::vector<double>& sample_r, std::vector<double> zeta_sums, int max_power)
      : r_(sample_r), sums_(std::move(zeta_sums)) {
    std::sort(sums_.begin(), sums_.end());
    sums_.erase(std::unique(sums_.begin(), sums_.end()), sums_.end());
    power_.assign(static_cast<std::size_t>(max_power) + 1, 0.0);
    power_at_.assign(power_.size(), -1);
    exp_.assign(sums_.size(), 0.0);
    exp_at_.assign(sums_.size(), -1);
  }
  // The index of an exponent sum given to the constructor.
  int sum_index(double zeta_sum) const {
    return static_cast<int>(std::lower_bound(sums_.begin(), sums_.end(), zeta_sum) - sums_.begin());
  }
  double value(const ExpSum::Term& t, int sum, int s) {
    const double r = r_[static_cast<std::size_t>(s)];
    const std::size_t p = static_cast<std::size_t>(t.power), e = static_cast<std::size_t>(sum);
    if (power_at_[p] != s) {
      power_[p] = std::pow(r, t.power);
      power_at_[p] = s;
    }
    if (exp_at_[e] != s) {
      exp_[e] = std::exp(-sums_[e] * r);
      exp_at_[e] = s;
    }
    return t.c * power_[p] * exp_[e];
  }

 private:
  const std::vector<double>& r_;
  std::vector<double> sums_;
  std::vector<double> power_, exp_;
  std::vector<int> power_at_, exp_at_;  // the sample each value was taken at
};

}  // namespace

void finish_exp_sum(ExpSum& sum, double max_argument) {
  ExpSum::Ordered out;
  // Distinct exponents in increasing order; zero stands for the factor 1 of an unpaired term, so that
  // every term reads two exponentials.
  out.zeta = sum.zeta;
  const bool unpaired =
      std::any_of(sum.terms.begin(), sum.terms.end(), [](const ExpSum::Term& t) { return t.j < 0; });
  if (unpaired) out.zeta.push_back(0.0);
  std::sort(out.zeta.begin(), out.zeta.end());
  out.zeta.erase(std::unique(out.zeta.begin(), out.zeta.end()), out.zeta.end());
  const auto position = [&](double z) {
    return static_cast<int>(std::lower_bound(out.zeta.begin(), out.zeta.end(), z) - out.zeta.begin());
  };
  const auto zeta_sum = [&](const ExpSum::Term& t) {
    return sum.zeta[t.i] + (t.j < 0 ? 0.0 : sum.zeta[t.j]);
  };
  // The whole sum at the samples.
  std::vector<double> sample_r(kReachSamples + 1), whole(kReachSamples + 1);
  for (int s = 0; s <= kReachSamples; ++s) sample_r[s] = s == 0 ? 1e-6 : max_argument * s / kReachSamples;
  std::vector<double> sums;
  int top_power = 0;
  for (const ExpSum::Term& t : sum.terms) {
    sums.push_back(zeta_sum(t));
    top_power = std::max(top_power, t.power);
  }
  SampledTerms sampled(sample_r, sums, top_power);
  std::vector<int> sum_of;
  for (const ExpSum::Term& t : sum.terms) sum_of.push_back(sampled.sum_index(zeta_sum(t)));
  for (int s = 0; s <= kReachSamples; ++s) {
    double total = 0.0;
    for (std::size_t k = 0; k < sum.terms.size(); ++k) total += sampled.value(sum.terms[k], sum_of[k], s);
    whole[s] = total;
  }

  // The terms, equal ones merged.
  std::vector<ExpSum::Term> terms;
  for (const ExpSum::Term& t : sum.terms) {
    ExpSum::Term u = t;
    u.i = position(sum.zeta[t.i]);
    u.j = t.j < 0 ? position(0.0) : position(sum.zeta[t.j]);
    if (u.i < u.j) std::swap(u.i, u.j);
    u.c = 0.0;
    auto same = std::find_if(terms.begin(), terms.end(), [&](const ExpSum::Term& o) {
      return o.i == u.i && o.j == u.j && o.power == u.power;
    });
    if (same == terms.end()) same = terms.insert(terms.end(), u);
    same->c += t.c;
  }
  std::erase_if(terms, [](const ExpSum::Term& t) { return t.c == 0.0; });

  // A term's reach is the lowest sample above which it stays below the limit of the whole sum.
  const std::size_t n = terms.size();
  const double sampled_limit = kSkippedPart / (2.0 * static_cast<double>(std::max<std::size_t>(n, 1)));
  std::vector<double> reach(n, 0.0);
  std::vector<bool> settled(n, false);
  std::vector<double> merged_sums;
  for (const ExpSum::Term& t : terms) merged_sums.push_back(out.zeta[t.i] + out.zeta[t.j]);
  SampledTerms merged(sample_r, merged_sums, top_power);
  std::vector<int> merged_sum_of;
  for (const double z : merged_sums) merged_sum_of.push_back(merged.sum_index(z));
  for (int s = kReachSamples; s >= 0; --s) {
    for (std::size_t t = 0; t < n; ++t) {
      if (settled[t]) continue;
      const double v = merged.value(terms[t], merged_sum_of[t], s);
      if (std::fabs(v) <= sampled_limit * std::fabs(whole[s])) continue;
      settled[t] = true;
      reach[t] = s == kReachSamples ? HUGE_VAL : sample_r[s + 1];
    }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return reach[a] > reach[b]; });
  out.needed.assign(1, 0);
  for (std::size_t k : order) {
    const ExpSum::Term& t = terms[k];
    out.c.push_back(t.c);
    out.i.push_back(t.i);
    out.j.push_back(t.j);
    out.power.push_back(t.power);
    out.needed.push_back(std::max(out.needed.back(), std::max(t.i, t.j) + 1));
    out.max_power = std::max(out.max_power, t.power);
  }
  // The number of terms that matter from the start of each slice of the checked range on: terms
  // whose reach is beyond the slice's start (a few more than at the argument itself, never fewer).
  out.slice_width = max_argument / ExpSum::Ordered::kSlices;
  out.terms_in_slice.assign(ExpSum::Ordered::kSlices + 1, 0);
  for (int b = 0; b <= ExpSum::Ordered::kSlices; ++b) {
    const double start = b * out.slice_width;
    for (std::size_t k = 0; k < n; ++k)
      if (reach[order[k]] > start) out.terms_in_slice[b] = static_cast<int>(k) + 1;
  }
  // Zeros pad the exponents to whole vectors of four.
  out.zeta.resize((out.zeta.size() + 3) / 4 * 4, 0.0);
  out.checked_up_to = max_argument;
  sum.ordered = std::move(out);
}

// Compiled for each instruction set: the exponentials, the powers and the terms of one sum in one
// body (exp_values takes the set of its caller). The clones compute the same operations in the same
// order (no fused multiply-add), so the value does not depend on which one runs.
__attribute__((target_clones("avx2", "default"))) double exp_sum(const ExpSum& sum, double r) {
  const ExpSum::Ordered& o = sum.ordered;
  const int n_terms = static_cast<int>(o.c.size());
  if (n_terms == 0) return 0.0;
  const double rr = r < 1e-6 ? 1e-6 : r;
  // The terms that matter at this argument: a prefix of the list (all of them beyond the checked
  // range).
  const int m = rr < o.checked_up_to ? o.terms_in_slice[static_cast<int>(rr / o.slice_width)] : n_terms;
  if (m == 0) return 0.0;
  // The exponentials read, at once, in whole vectors of four; an atom's basis has a few tens.
  constexpr int kOnStack = 32;
  const int n = (o.needed[m] + 3) / 4 * 4;
  double argument_stack[kOnStack], e_stack[kOnStack];
  double* argument = argument_stack;
  double* e = e_stack;
  if (n > kOnStack) {
    thread_local std::vector<double> argument_heap, e_heap;
    argument_heap.resize(n);
    e_heap.resize(n);
    argument = argument_heap.data();
    e = e_heap.data();
  }
  for (int k = 0; k < n; ++k) argument[k] = -o.zeta[k] * rr;
  if (exp_values(argument, e, n)) exp_fix_outside(argument, e, n);
  double power[32];
  power[0] = 1.0;
  const int top = std::min(o.max_power, 31);
  for (int k = 1; k <= top; ++k) power[k] = power[k - 1] * rr;
  double total = 0.0;
  if (o.max_power <= 31) {
    for (int k = 0; k < m; ++k) total += o.c[k] * power[o.power[k]] * (e[o.i[k]] * e[o.j[k]]);
    return total;
  }
  for (int k = 0; k < m; ++k) {
    const double pw = o.power[k] <= 31 ? power[o.power[k]] : std::pow(rr, o.power[k]);
    total += o.c[k] * pw * (e[o.i[k]] * e[o.j[k]]);
  }
  return total;
}

}  // namespace density
