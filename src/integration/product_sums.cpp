// The product quadrature sums over node arrays.
#include "integration/product_sums.hpp"

#include <array>
#include <cstdlib>
#include <vector>

namespace integration {

namespace {

// Applies fixed quadrature rules to a flat array of node values, viewed through a small non-owning
// wrapper with 1-based indices. Each public function first checks the sizes and returns 0 if they
// do not fit. It then sums weighted blocks of nodes, weighted stencils around centre nodes, or
// single nodes weighted by their position in a trimmed range. Some rules return a total, others an
// average over the blocks scaled by the ratio of cells to nodes, so their results are not
// interchangeable. No state is kept between calls.
struct Grid {
  int nx, ny, nz;
  std::span<const double> f;
  double at(int i, int j, int k) const {  // 1-based
    // x runs fastest, then y. With nx = 4 and ny = 3, node (2, 3, 2) is at 1 + 4 * (2 + 3 * 1) =
    // 21. There is no bounds check, so callers must keep the indices in range.
    return f[static_cast<std::size_t>(i - 1) +
             static_cast<std::size_t>(nx) *
                 (static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(ny) * (k - 1))];
  }
  bool inside(int i, int j, int k) const {
    return i >= 1 && i <= nx && j >= 1 && j <= ny && k >= 1 && k <= nz;
  }
  double ratio() const {
    // Cells over nodes: 5 nodes per axis give 64 / 125 = 0.512. The products are formed in long
    // long, as a large grid could overflow int. Call valid first, since a zero count would divide
    // by zero.
    return static_cast<double>(static_cast<long long>(nx - 1) * (ny - 1) * (nz - 1)) /
           static_cast<double>(static_cast<long long>(nx) * ny * nz);
  }
  bool valid() const {
    // The signs are tested first because a negative count turned into size_t would become huge. An
    // array longer than needed is accepted.
    return nx > 0 && ny > 0 && nz > 0 &&
           f.size() >=
               static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  }
};

// One-dimensional weights, stored in single precision as the rules have always been.
std::vector<double> weights(std::initializer_list<double> w, double divisor) {
  std::vector<double> out;
  // Divides in double, then rounds to float: 1/3 becomes about 0.33333334. Dropping the inner cast
  // would shift the results in their later digits.
  for (double x : w) out.push_back(static_cast<double>(static_cast<float>(x / divisor)));
  return out;
}

// The product rule over the blocks of m nodes starting at first + s * stride (s = 0..count-1 per
// axis); returns the weighted sum and the number of blocks.
double block_sum(const Grid& g, const std::vector<double>& w, int first, int stride, std::array<int, 3> count,
                 long long& blocks) {
  const int m = static_cast<int>(w.size());
  double s = 0.0;
  // Reset here, so the caller gets the count of this call alone. A zero count on one axis leaves
  // both the count and the sum at 0.
  blocks = 0;
  for (int bk = 0; bk < count[2]; ++bk)
    for (int bj = 0; bj < count[1]; ++bj)
      for (int bi = 0; bi < count[0]; ++bi) {
        // A stride of m - 1 makes neighbouring blocks share their end plane, while a stride of m
        // keeps them apart. With m = 5 and stride 4, blocks start at nodes 1 and 5, and node 5
        // serves both.
        const int i0 = first + bi * stride, j0 = first + bj * stride, k0 = first + bk * stride;
        // Reads without a range check, so on each axis first + (count - 1) * stride + m - 1 must
        // not pass the last node.
        for (int c = 0; c < m; ++c)
          for (int b = 0; b < m; ++b)
            for (int a = 0; a < m; ++a) s += w[a] * w[b] * w[c] * g.at(i0 + a, j0 + b, k0 + c);
        ++blocks;
      }
  return s;
}

std::array<int, 3> shared_counts(const Grid& g, int m) {
  // Whole blocks that fit when neighbours share a plane. 11 nodes with m = 5 give 10 / 4 = 2
  // blocks over nodes 1 to 9; nodes 10 and 11 are left out. m must be at least 2.
  return {(g.nx - 1) / (m - 1), (g.ny - 1) / (m - 1), (g.nz - 1) / (m - 1)};
}

double shared_rule(const Grid& g, const std::vector<double>& w, double& blocks_out) {
  long long blocks = 0;
  const int m = static_cast<int>(w.size());
  const double s = block_sum(g, w, 1, m - 1, shared_counts(g, m), blocks);
  // Handed back as double so that callers can divide by it directly; they must test for zero
  // first.
  blocks_out = static_cast<double>(blocks);
  return s;
}

// A stencil of offsets and weights around centre nodes start, start + stride, ...; nodes outside the
// array are left out.
struct StencilPoint {
  int a, b, c;
  double w;
};

// The weight w goes to each point of the class, not to the class as a whole.
void add_class(std::vector<StencilPoint>& out, int a, int b, int c, double w) {
  // Every permutation and sign of (a, b, c), each once.
  const int v[3] = {a, b, c};
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<std::array<int, 3>> seen;
  for (const auto& p : perms)
    for (int sa : {1, -1})
      for (int sb : {1, -1})
        for (int sc : {1, -1}) {
          const std::array<int, 3> o{sa * v[p[0]], sb * v[p[1]], sc * v[p[2]]};
          bool dup = false;
          // Zeros and equal offsets make the 48 combinations repeat, and a repeated point would
          // count its weight twice. (1, 0, 0) leaves 6 points, (1, 1, 0) leaves 12 and (1, 1, 1)
          // leaves 8.
          for (const auto& x : seen) dup = dup || x == o;
          if (dup) continue;
          seen.push_back(o);
          out.push_back({o[0], o[1], o[2], w});
        }
}

double stencil_sum(const Grid& g, const std::vector<StencilPoint>& st, int start, int stride,
                   std::array<int, 3> count, long long& stencils) {
  double s = 0.0;
  stencils = 0;
  for (int ck = 0; ck < count[2]; ++ck)
    for (int cj = 0; cj < count[1]; ++cj)
      for (int ci = 0; ci < count[0]; ++ci) {
        const int i = start + ci * stride, j = start + cj * stride, k = start + ck * stride;
        for (const auto& p : st)
          if (g.inside(i + p.a, j + p.b, k + p.c)) s += p.w * g.at(i + p.a, j + p.b, k + p.c);
        // Counts the stencil even when some of its points fell outside; their weight is not spread
        // over the others.
        ++stencils;
      }
  return s;
}

// The range kept along an axis of n nodes by a trimming table: first and last node.
std::array<int, 2> trimmed_range(int n, int modulus) {
  // The kept length is a multiple of the modulus, with the surplus taken from both ends where
  // possible: 13 nodes with modulus 5 keep 2 to 11, which is 10 nodes. An axis shorter than the
  // modulus gives last < first, so the loops over it do not run.
  const int r = n % modulus;
  if (modulus == 3) {
    if (r == 0) return {1, n};
    if (r == 1) return {1, n - 1};
    return {2, n - 1};
  }
  // Reached for each modulus other than 3, but its cases are laid out for 5.
  switch (r) {
    case 0:
      return {1, n};
    case 1:
      return {1, n - 1};
    case 2:
      return {2, n - 1};
    case 3:
      return {2, n - 2};
    default:
      return {3, n - 2};
  }
}

}  // namespace

double weddle_3d_order7(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  double blocks = 0;
  // The weights sum to 840 / 840 = 1 per axis, so a block gives a weighted mean. Blocks span 7
  // nodes; with fewer on one axis there is no block and the result is 0.
  const double s = shared_rule(g, weights({41, 216, 27, 272, 27, 216, 41}, 840), blocks);
  return blocks > 0 ? s * g.ratio() / blocks : 0.0;
}

double sum_boole_3d_order5(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  double blocks = 0;
  // Also sums to 1 per axis, with blocks of 5 nodes sharing their end planes.
  const double s = shared_rule(g, weights({7, 32, 12, 32, 7}, 90), blocks);
  return blocks > 0 ? s * g.ratio() / blocks : 0.0;
}

double sum_lagrange_3d_order5(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  double blocks = 0;
  // These weights sum to 4 per axis, so a block of a constant 1 gives 64, its number of cells. The
  // result is therefore a total and is not divided by the block count.
  double s = shared_rule(g, weights({14, 64, 24, 64, 14}, 45), blocks);
  // Leftover slabs beyond the last whole block along each axis, summed with trapezoid boundary
  // halves; the later axes' slabs only over the nodes before the earlier axes' slabs.
  const std::array<int, 3> n{nx, ny, nz};
  std::array<int, 3> slab_start{};
  // Last node covered by whole blocks: 7 nodes give 4 * (6 / 4) + 1 = 5, leaving a slab from 5 to
  // 7. With 5 nodes the start equals n and the axis is skipped.
  for (int a = 0; a < 3; ++a) slab_start[a] = 4 * ((n[a] - 1) / 4) + 1;
  for (int axis = 0; axis < 3; ++axis) {
    if (slab_start[axis] >= n[axis]) continue;
    std::array<int, 3> lo{1, 1, 1}, hi = n;
    lo[axis] = slab_start[axis];
    // Keeps slabs from overlapping. For a constant 1 on 7 x 7 x 5 nodes, the blocks give 64, the x
    // slab 2 * 6 * 4 = 48 and the y slab, cut at x = 5, 4 * 2 * 4 = 32: together 144 = 6 * 6 * 4
    // cells.
    for (int before = 0; before < axis; ++before)
      if (slab_start[before] < n[before]) hi[before] = slab_start[before];
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) {
          const int idx[3] = {i, j, k};
          double w = 1.0;
          // Each axis halves its end nodes, so an edge gets 1/4 and a corner 1/8. An axis reduced
          // to one node keeps its full weight.
          for (int a = 0; a < 3; ++a)
            if ((idx[a] == lo[a] || idx[a] == hi[a]) && lo[a] != hi[a]) w *= 0.5;
          s += w * g.at(i, j, k);
        }
  }
  return s;
}

double lagrange_3d_order3(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  double blocks = 0;
  const double s = shared_rule(g, weights({1, 4, 1}, 3), blocks);
  // The weights sum to 2 per axis, thus 8 per block; the extra 8 in the divisor turns the sum into
  // a mean.
  return blocks > 0 ? s * g.ratio() / (8.0 * blocks) : 0.0;
}

double lagrange_3d_center(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  // Blocks start at node 2 and stay off the last node: 9 nodes give 3 blocks over nodes 2 to 8.
  // The clamp covers axes with fewer than 3 nodes.
  const std::array<int, 3> count{std::max((nx - 3) / 2, 0), std::max((ny - 3) / 2, 0),
                                 std::max((nz - 3) / 2, 0)};
  long long blocks = 0;
  const double s = block_sum(g, weights({1, 4, 1}, 3), 2, 2, count, blocks);
  return blocks > 0 ? s * g.ratio() / (8.0 * static_cast<double>(blocks)) : 0.0;
}

double sum_simpson_3d_order3(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  double blocks = 0;
  // Weights summing to 1 times 8, the cells in a block, give a total in cell units: a constant 1
  // on 5 x 5 x 5 nodes gives 64. Nodes past the last whole block do not count.
  return 8.0 * shared_rule(g, weights({1, 4, 1}, 6), blocks);
}

double sum_simpson2_3d_order3(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  long long blocks = 0;
  // Blocks of 3 nodes placed side by side, sharing none; the factor 27 is their node count. A
  // constant 1 on 6 x 6 x 6 nodes gives 8 * 27 = 216.
  return 27.0 * block_sum(g, weights({3.0 / 8, 1.0 / 4, 3.0 / 8}, 1), 1, 3, {nx / 3, ny / 3, nz / 3}, blocks);
}

double sum_grid3d_order3(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  const auto rx = trimmed_range(nx, 3), ry = trimmed_range(ny, 3), rz = trimmed_range(nz, 3);
  double s = 0.0;
  for (int k = rz[0]; k <= rz[1]; ++k)
    for (int j = ry[0]; j <= ry[1]; ++j)
      for (int i = rx[0]; i <= rx[1]; ++i) {
        const int sub[3] = {i - rx[0] + 1, j - ry[0] + 1, k - rz[0] + 1};
        int outer = 0;
        // The middle node of each group of three (2, 5, 8, ...) adds 0, the others 1, so outer is
        // 3 at the corners of a 3 x 3 x 3 group. Its weights sum to 8 * 1.59375 + 19 * 0.75 = 27,
        // the number of nodes.
        for (int x : sub) outer += (x + 1) % 3 == 0 ? 0 : 1;
        s += (outer == 3 ? 1.59375 : 0.75) * g.at(i, j, k);
      }
  return s * g.ratio();
}

double sum_grid3d_order5(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  const auto rx = trimmed_range(nx, 5), ry = trimmed_range(ny, 5), rz = trimmed_range(nz, 5);
  // s is the sum of the absolute offsets and q the sum of their squares. s alone is ambiguous: (2,
  // 0, 0) and (1, 1, 0) both have s = 2, but q = 4 and q = 2 tell them apart.
  auto weight = [](int s, int q) -> double {
    float w = 0.0f;
    if (s == 0)
      w = 10.632f;
    else if (s == 1)
      w = 1.139f;
    else if (s == 2)
      w = q == 4 ? 2.894f : 0.316f;
    else if (s == 3)
      w = q == 5 ? 1.066f : -1.187f;
    else if (s == 4)
      w = q == 8 ? 1.765f : 0.649f;
    else if (s == 5)
      w = 0.935f;
    else
      w = 1.387f;
    return static_cast<double>(w);
  };
  double s = 0.0;
  for (int k = rz[0]; k <= rz[1]; ++k)
    for (int j = ry[0]; j <= ry[1]; ++j)
      for (int i = rx[0]; i <= rx[1]; ++i) {
        const int sub[3] = {i - rx[0] + 1, j - ry[0] + 1, k - rz[0] + 1};
        int sa = 0, q = 0;
        for (int x : sub) {
          int p = (x + 2) % 5;
          if (p == 0) p = 5;
          const int d = p - 3;
          sa += std::abs(d);
          q += d * d;
        }
        s += weight(sa, q) * g.at(i, j, k);
      }
  // Divides by the node count of the whole array, not of the trimmed range. The product is formed
  // in double, so it cannot overflow int.
  return s / (static_cast<double>(nx) * ny * nz);
}

double taylor2_3d_ordre5(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  std::vector<StencilPoint> st;
  add_class(st, 0, 0, 0, 0.23555314);
  add_class(st, 1, 0, 0, 0.39334059);
  add_class(st, 1, 1, 0, 0.40665942);
  add_class(st, 1, 1, 1, -0.02444203);
  add_class(st, 2, 0, 0, -0.01111111);
  long long n = 0;
  // Centres are nodes 2, 4, 6, ...; with 9 nodes there are 3. The last centre is at most n - 2, so
  // just the offset -2 from a centre at node 2 falls outside and is dropped.
  const std::array<int, 3> count{std::max((nx - 2) / 2, 0), std::max((ny - 2) / 2, 0),
                                 std::max((nz - 2) / 2, 0)};
  const double s = stencil_sum(g, st, 2, 2, count, n);
  return n > 0 ? 4.0 * s * g.ratio() / (33.0 * static_cast<double>(n)) : 0.0;
}

double taylor_3d_ordre7(int nx, int ny, int nz, std::span<const double> f) {
  const Grid g{nx, ny, nz, f};
  if (!g.valid()) return 0.0;
  std::vector<StencilPoint> st;
  add_class(st, 0, 0, 0, 0.15141);
  add_class(st, 2, 0, 0, 0.51136);
  add_class(st, 1, 1, 1, 0.01158 + 0.06282);
  add_class(st, 2, 2, 0, 0.00292);
  add_class(st, 3, 1, 1, 0.17241);
  add_class(st, 2, 2, 2, 0.17241);
  add_class(st, 3, 3, 1, -0.03653);
  long long n = 0;
  // Centres are 4 nodes apart and the stencil reaches 3 nodes each way: 11 nodes give centres 4
  // and 8, covering 1 to 11. The count keeps each point inside the array.
  const std::array<int, 3> count{std::max((nx - 3) / 4, 0), std::max((ny - 3) / 4, 0),
                                 std::max((nz - 3) / 4, 0)};
  const double s = stencil_sum(g, st, 4, 4, count, n);
  return n > 0 ? s * g.ratio() / (10.0 * static_cast<double>(n)) : 0.0;
}

}  // namespace integration
