// Sums of Slater terms: their ordering at set-up and their value at one argument.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "density/exp_batch.hpp"  // for exp_batch
#include "density/prepared.hpp"   // for ExpSum

namespace density {

namespace {

// Arguments sampled per sum when measuring the reach of its terms: the step (max_argument / 2000,
// 0.004 Angstrom at the cut-off) changes a ratio of two terms by a few per cent at most, well inside
// the factor two kept between the sampled limit and the promised one.
constexpr int kReachSamples = 2000;
// A term is skipped where it is below this part of the sum on every sample from there on: 2^-55,
// half of the promised 2^-54.
constexpr double kSampledLimit = 0x1p-55;
// Squares are kept for a block only when they give its pair sum to this part of the sum of the
// pairs' sizes, at every sample: the rounding of a few tens of terms.
constexpr double kSquaresLimit = 1e-14;

double term_value(const ExpSum::Term& t, double zeta_sum, double r) {
  return t.c * std::pow(r, t.power) * std::exp(-zeta_sum * r);
}

// Eigenvalues w and eigenvectors (columns of v) of the symmetric n x n matrix a, by cyclic Jacobi
// rotations; a is destroyed. False when the rotations do not converge.
bool symmetric_eigen(std::vector<double>& a, int n, std::vector<double>& v, std::vector<double>& w) {
  const auto at = [n](std::vector<double>& m, int i, int j) -> double& { return m[i * n + j]; };
  v.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) at(v, i, i) = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int p = 0; p < n; ++p) {
      diagonal += at(a, p, p) * at(a, p, p);
      for (int q = p + 1; q < n; ++q) off += at(a, p, q) * at(a, p, q);
    }
    if (off <= 1e-40 * diagonal) {
      w.resize(n);
      for (int i = 0; i < n; ++i) w[i] = at(a, i, i);
      return true;
    }
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = at(a, p, q);
        if (apq == 0.0) continue;
        const double theta = (at(a, q, q) - at(a, p, p)) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = at(a, k, p), akq = at(a, k, q);
          at(a, k, p) = c * akp - s * akq;
          at(a, k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = at(a, p, k), aqk = at(a, q, k);
          at(a, p, k) = c * apk - s * aqk;
          at(a, q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = at(v, k, p), vkq = at(v, k, q);
          at(v, k, p) = c * vkp - s * vkq;
          at(v, k, q) = s * vkp + c * vkq;
        }
      }
    }
  }
  return false;
}

// The pair terms of one block as squares, when every function has a power of its own (the power of
// each pair is the sum of its functions' powers) and the squares need fewer products than the pairs.
// `members` receives the positions in sum.terms of the pairs they replace.
struct BlockSquares {
  std::vector<int> q;           // power of r' of each function of the block
  std::vector<double> weight;   // one per square
  std::vector<double> vectors;  // square k, function a at k * count + a
};

bool block_as_squares(const ExpSum& sum, const ExpSum::Block& block, BlockSquares& out,
                      std::vector<std::size_t>& members) {
  const int n = block.count;
  std::vector<double> m(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<int> power(static_cast<std::size_t>(n) * n, -1);
  members.clear();
  for (std::size_t k = 0; k < sum.terms.size(); ++k) {
    const ExpSum::Term& t = sum.terms[k];
    const int a = t.i - block.first, b = t.j - block.first;
    if (t.j < 0 || a < 0 || a >= n || b < 0 || b >= n) continue;
    members.push_back(k);
    const double half = a == b ? t.c : 0.5 * t.c;
    m[a * n + b] += half;
    if (a != b) m[b * n + a] += half;
    power[a * n + b] = power[b * n + a] = t.power;
  }
  out.q.assign(n, 0);
  for (int a = 0; a < n; ++a) {
    const int p = power[a * n + a];
    if (p < 0 || p % 2 != 0 || p > 30 || m[a * n + a] == 0.0) return false;
    out.q[a] = p / 2;
  }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      if (power[a * n + b] >= 0 && power[a * n + b] != out.q[a] + out.q[b]) return false;
  // Scaled to a unit diagonal, so that small and large functions weigh alike in the eigenvalues.
  std::vector<double> scale(n), scaled(m.size());
  for (int a = 0; a < n; ++a) scale[a] = std::sqrt(std::fabs(m[a * n + a]));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) scaled[a * n + b] = m[a * n + b] / (scale[a] * scale[b]);
  std::vector<double> vectors, values;
  if (!symmetric_eigen(scaled, n, vectors, values)) return false;
  double largest = 0.0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  out.weight.clear();
  out.vectors.clear();
  for (int k = 0; k < n; ++k) {
    if (std::fabs(values[k]) <= 1e-15 * largest) continue;
    out.weight.push_back(values[k]);
    for (int a = 0; a < n; ++a) out.vectors.push_back(scale[a] * vectors[a * n + k]);
  }
  // A pair term costs about two products of a square (its two exponentials and its power are
  // looked up); a square costs one product per function, and each function one product more.
  const std::size_t rank = out.weight.size();
  return rank * (n + 2) + n < 2 * members.size();
}

// The value of one block's squares from the exponentials of its functions.
double block_value(const BlockSquares& sq, const double* e, double r) {
  const std::size_t n = sq.q.size();
  double total = 0.0;
  for (std::size_t k = 0; k < sq.weight.size(); ++k) {
    double s = 0.0;
    for (std::size_t a = 0; a < n; ++a) s += sq.vectors[k * n + a] * std::pow(r, sq.q[a]) * e[a];
    total += sq.weight[k] * (s * s);
  }
  return total;
}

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
  const auto zeta_sum = [&](const ExpSum::Term& t) { return sum.zeta[t.i] + (t.j < 0 ? 0.0 : sum.zeta[t.j]); };
  std::vector<std::pair<int, int>> functions;  // (exponential, power) of the squares' functions
  // The whole sum at the samples.
  std::vector<double> sample_r(kReachSamples + 1), whole(kReachSamples + 1);
  for (int s = 0; s <= kReachSamples; ++s) {
    sample_r[s] = s == 0 ? 1e-6 : max_argument * s / kReachSamples;
    double total = 0.0;
    for (const ExpSum::Term& t : sum.terms) total += term_value(t, zeta_sum(t), sample_r[s]);
    whole[s] = total;
  }

  // Blocks that are cheaper as squares, kept when the squares give the pairs at every sample.
  std::vector<bool> in_squares(sum.terms.size(), false);
  struct Square {
    double weight = 0.0, reach = 0.0;
    int first = 0;            // the block's first function
    std::vector<double> row;  // coefficients of the block's functions
  };
  std::vector<Square> squares;
  for (const ExpSum::Block& block : sum.blocks) {
    BlockSquares sq;
    std::vector<std::size_t> members;
    // The evaluation keeps the functions' values on the stack: at most 64 of them.
    if (functions.size() + block.count > 64 || !block_as_squares(sum, block, sq, members)) continue;
    const std::size_t rank = sq.weight.size();
    std::vector<double> square_value(rank * (kReachSamples + 1));
    bool faithful = true;
    for (int s = 0; s <= kReachSamples && faithful; ++s) {
      const double r = sample_r[s];
      double pairs = 0.0, size = 0.0;
      for (std::size_t k : members) {
        const double v = term_value(sum.terms[k], zeta_sum(sum.terms[k]), r);
        pairs += v;
        size += std::fabs(v);
      }
      std::vector<double> e(block.count);
      for (int a = 0; a < block.count; ++a) e[a] = std::exp(-sum.zeta[block.first + a] * r);
      double squares_sum = 0.0;
      for (std::size_t k = 0; k < rank; ++k) {
        BlockSquares one{sq.q, {sq.weight[k]}, {sq.vectors.begin() + k * block.count,
                                                sq.vectors.begin() + (k + 1) * block.count}};
        square_value[k * (kReachSamples + 1) + s] = block_value(one, e.data(), r);
        squares_sum += square_value[k * (kReachSamples + 1) + s];
      }
      faithful = std::fabs(squares_sum - pairs) <= kSquaresLimit * size;
    }
    if (!faithful) continue;
    for (std::size_t k : members) in_squares[k] = true;
    const int first_function = static_cast<int>(functions.size());
    for (std::size_t k = 0; k < rank; ++k) {
      Square square;
      square.weight = sq.weight[k];
      square.first = first_function;
      square.row.assign(sq.vectors.begin() + k * block.count, sq.vectors.begin() + (k + 1) * block.count);
      for (int s = kReachSamples; s >= 0; --s) {
        if (std::fabs(square_value[k * (kReachSamples + 1) + s]) <= kSampledLimit * std::fabs(whole[s])) continue;
        square.reach = s == kReachSamples ? HUGE_VAL : sample_r[s + 1];
        break;
      }
      squares.push_back(std::move(square));
    }
    for (int a = 0; a < block.count; ++a) functions.push_back({position(sum.zeta[block.first + a]), sq.q[a]});
  }
  std::stable_sort(squares.begin(), squares.end(), [](const Square& a, const Square& b) { return a.reach > b.reach; });
  for (const auto& [exp_index, q] : functions) {
    out.function_exp.push_back(exp_index);
    out.function_power.push_back(q);
    out.squares_need = std::max(out.squares_need, exp_index + 1);
    out.max_power = std::max(out.max_power, q);
  }
  for (const Square& square : squares) {
    out.square_weight.push_back(square.weight);
    out.square_reach.push_back(square.reach);
    out.square_first.push_back(square.first);
    out.square_count.push_back(static_cast<int>(square.row.size()));
    out.square_at.push_back(static_cast<int>(out.square_rows.size()));
    out.square_rows.insert(out.square_rows.end(), square.row.begin(), square.row.end());
  }

  // The other terms, equal ones merged.
  std::vector<ExpSum::Term> terms;
  for (std::size_t k = 0; k < sum.terms.size(); ++k) {
    if (in_squares[k]) continue;
    const ExpSum::Term& t = sum.terms[k];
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
  std::vector<double> reach(n, 0.0);
  std::vector<bool> settled(n, false);
  for (int s = kReachSamples; s >= 0; --s) {
    for (std::size_t t = 0; t < n; ++t) {
      if (settled[t]) continue;
      const double v = term_value(terms[t], out.zeta[terms[t].i] + out.zeta[terms[t].j], sample_r[s]);
      if (std::fabs(v) <= kSampledLimit * std::fabs(whole[s])) continue;
      settled[t] = true;
      reach[t] = s == kReachSamples ? HUGE_VAL : sample_r[s + 1];
    }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return reach[a] > reach[b]; });
  out.needed.assign(1, 0);
  for (std::size_t k : order) {
    out.terms.push_back(terms[k]);
    out.reach.push_back(reach[k]);
    out.needed.push_back(std::max(out.needed.back(), std::max(terms[k].i, terms[k].j) + 1));
    out.max_power = std::max(out.max_power, terms[k].power);
  }
  out.checked_up_to = max_argument;
  sum.ordered = std::move(out);
}

double exp_sum(const ExpSum& sum, double r) {
  const ExpSum::Ordered& o = sum.ordered;
  const std::size_t n_terms = o.terms.size(), n_squares = o.square_weight.size();
  if (n_terms == 0 && n_squares == 0) return 0.0;
  const double rr = r < 1e-6 ? 1e-6 : r;
  // The squares and terms that matter at this argument: prefixes of their lists (all of them beyond
  // the checked range).
  std::size_t m = n_terms, ms = n_squares;
  if (rr <= o.checked_up_to) {
    m = 0;
    while (m < n_terms && o.reach[m] > rr) ++m;
    ms = 0;
    while (ms < n_squares && o.square_reach[ms] > rr) ++ms;
    if (m == 0 && ms == 0) return 0.0;
  }
  // The exponentials read, at once; an atom's basis has a few tens of them.
  constexpr std::size_t kOnStack = 64;
  const std::size_t n = static_cast<std::size_t>(ms > 0 ? std::max(o.needed[m], o.squares_need) : o.needed[m]);
  const std::size_t padded = (n + 3) / 4 * 4;  // whole vectors of four
  double argument_stack[kOnStack], e_stack[kOnStack];
  double* argument = argument_stack;
  double* e = e_stack;
  if (padded > kOnStack) {
    thread_local std::vector<double> argument_heap, e_heap;
    argument_heap.resize(padded);
    e_heap.resize(padded);
    argument = argument_heap.data();
    e = e_heap.data();
  }
  for (std::size_t i = 0; i < n; ++i) argument[i] = -o.zeta[i] * rr;
  for (std::size_t i = n; i < padded; ++i) argument[i] = 0.0;
  exp_batch(argument, e, static_cast<int>(padded));
  double power[32];
  power[0] = 1.0;
  const int top = std::min(o.max_power, 31);
  for (int k = 1; k <= top; ++k) power[k] = power[k - 1] * rr;
  double total = 0.0;
  if (ms > 0) {
    const std::size_t nf = o.function_exp.size();
    double f[kOnStack];
    for (std::size_t a = 0; a < nf; ++a) f[a] = power[o.function_power[a]] * e[o.function_exp[a]];
    for (std::size_t k = 0; k < ms; ++k) {
      const double* row = o.square_rows.data() + o.square_at[k];
      const double* fk = f + o.square_first[k];
      const int count = o.square_count[k];
      double s = 0.0;
      for (int a = 0; a < count; ++a) s += row[a] * fk[a];
      total += o.square_weight[k] * (s * s);
    }
  }
  if (o.max_power <= 31) {
    for (std::size_t k = 0; k < m; ++k) {
      const ExpSum::Term& t = o.terms[k];
      total += t.c * power[t.power] * (e[t.i] * e[t.j]);
    }
    return total;
  }
  for (std::size_t k = 0; k < m; ++k) {
    const ExpSum::Term& t = o.terms[k];
    const double pw = t.power <= 31 ? power[t.power] : std::pow(rr, t.power);
    total += t.c * pw * (e[t.i] * e[t.j]);
  }
  return total;
}

}  // namespace density
