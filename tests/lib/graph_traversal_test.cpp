// Graph walks: the documented chain and ring, and on random small graphs the properties a naive
// search gives independently (shortest distances, reachable sets, parent-child depths).
#include "lib/graph_traversal.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using graph_traverse::neighbour_table;
using Walk = void (*)(int, int, const neighbour_table&, std::vector<int>&, std::vector<int>&);

struct Result {
  std::vector<int> nodes, depths;
};

Result walk(Walk w, int start, int max_depth, const neighbour_table& t) {
  Result r{{99}, {99}};
  w(start, max_depth, t, r.nodes, r.depths);
  return r;
}

const Walk all_walks[] = {graph_traverse::bfs_std, graph_traverse::bfs_cyclic, graph_traverse::dfs_std,
                          graph_traverse::dfs_cyclic};

TEST(GraphTraverse, DepthLimitsAndIsolatedStart) {
  const neighbour_table chain{{2, 0}, {1, 3}, {2, 0}};
  const neighbour_table lonely{{0, 0}, {0, 0}};
  for (Walk w : all_walks) {
    Result r = walk(w, 1, 0, chain);
    EXPECT_EQ(r.nodes, std::vector<int>{1});
    EXPECT_EQ(r.depths, std::vector<int>{0});
    r = walk(w, 1, -1, chain);
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_TRUE(r.depths.empty());
    r = walk(w, 2, 5, lonely);
    EXPECT_EQ(r.nodes, std::vector<int>{2});
    r = walk(w, 1, 5, chain);
    EXPECT_EQ(r.nodes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.depths, (std::vector<int>{0, 1, 2}));
    r = walk(w, 1, 1, chain);
    EXPECT_EQ(r.nodes, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.depths, (std::vector<int>{0, 1}));
    r = walk(w, 0, 3, chain);  // no such node
    EXPECT_TRUE(r.nodes.empty());
  }
}

TEST(GraphTraverse, RingOfFour) {
  const neighbour_table ring{{2, 4}, {1, 3}, {2, 4}, {3, 1}};
  Result r = walk(graph_traverse::bfs_std, 1, 2, ring);
  EXPECT_EQ(r.nodes, (std::vector<int>{1, 2, 4, 3}));
  EXPECT_EQ(r.depths, (std::vector<int>{0, 1, 1, 2}));
  r = walk(graph_traverse::bfs_cyclic, 1, 2, ring);
  EXPECT_EQ(r.nodes, (std::vector<int>{1, 2, 4, 3, 3}));
  EXPECT_EQ(r.depths, (std::vector<int>{0, 1, 1, 2, 2}));
  r = walk(graph_traverse::dfs_std, 1, 3, ring);
  EXPECT_EQ(r.nodes, (std::vector<int>{1, 4, 3, 2}));
  EXPECT_EQ(r.depths, (std::vector<int>{0, 1, 2, 3}));
  r = walk(graph_traverse::dfs_std, 1, 2, ring);
  EXPECT_EQ(r.nodes, (std::vector<int>{1, 4, 3, 2}));
  EXPECT_EQ(r.depths, (std::vector<int>{0, 1, 2, 1}));
}

// Shortest distances by repeated relaxation (a naive search, no queue).
std::vector<int> distances(const std::vector<std::set<int>>& adj, int start) {
  const int n = static_cast<int>(adj.size()) - 1;
  std::vector<int> d(n + 1, 1 << 20);
  d[start] = 0;
  for (int round = 0; round < n; ++round)
    for (int u = 1; u <= n; ++u)
      for (int v : adj[u]) d[v] = std::min(d[v], d[u] + 1);
  return d;
}

TEST(GraphTraverse, RandomGraphsAgreeWithANaiveSearch) {
  std::mt19937 gen(31);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + static_cast<int>(gen() % 7);
    std::vector<std::set<int>> adj(n + 1);
    for (int u = 1; u <= n; ++u)
      for (int v = u + 1; v <= n; ++v)
        if (gen() % 3 == 0) {
          adj[u].insert(v);
          adj[v].insert(u);
        }
    neighbour_table table(n, std::vector<int>(n, 0));
    for (int u = 1; u <= n; ++u) {
      std::vector<int> row(adj[u].begin(), adj[u].end());
      std::shuffle(row.begin(), row.end(), gen);
      std::copy(row.begin(), row.end(), table[u - 1].begin());
    }
    const int start = 1 + static_cast<int>(gen() % n);
    const int max_depth = static_cast<int>(gen() % 4);
    const std::vector<int> dist = distances(adj, start);
    std::set<int> within;
    for (int v = 1; v <= n; ++v)
      if (dist[v] <= max_depth) within.insert(v);
    SCOPED_TRACE(trial);

    // Breadth first: each node within reach once, at its shortest distance, in depth order.
    const Result b = walk(graph_traverse::bfs_std, start, max_depth, table);
    EXPECT_EQ(std::set<int>(b.nodes.begin(), b.nodes.end()), within);
    EXPECT_EQ(b.nodes.size(), within.size());
    for (std::size_t k = 0; k < b.nodes.size(); ++k) {
      EXPECT_EQ(b.depths[k], dist[b.nodes[k]]);
      if (k > 0) {
        EXPECT_GE(b.depths[k], b.depths[k - 1]);
      }
    }

    // Every form: starts at the start; each later entry is reached from an earlier entry one
    // level up through an edge of the graph, within the depth limit.
    for (Walk w : all_walks) {
      const Result r = walk(w, start, max_depth, table);
      ASSERT_FALSE(r.nodes.empty());
      EXPECT_EQ(r.nodes[0], start);
      EXPECT_EQ(r.depths[0], 0);
      for (std::size_t k = 1; k < r.nodes.size(); ++k) {
        EXPECT_LE(r.depths[k], max_depth);
        EXPECT_GE(r.depths[k], dist[r.nodes[k]]);
        bool has_parent = false;
        for (std::size_t j = 0; j < k; ++j)
          has_parent |= r.depths[j] == r.depths[k] - 1 && adj[r.nodes[j]].count(r.nodes[k]) > 0;
        EXPECT_TRUE(has_parent) << "entry " << k;
      }
    }

    // Cyclic breadth first reports the same nodes, each first at its shortest distance.
    const Result c = walk(graph_traverse::bfs_cyclic, start, max_depth, table);
    EXPECT_EQ(std::set<int>(c.nodes.begin(), c.nodes.end()), within);
    std::set<int> seen;
    for (std::size_t k = 0; k < c.nodes.size(); ++k)
      if (seen.insert(c.nodes[k]).second) {
        EXPECT_EQ(c.depths[k], dist[c.nodes[k]]);
      }

    // Standard depth first without a depth limit: exactly the connected component, once each.
    const Result d = walk(graph_traverse::dfs_std, start, n, table);
    std::set<int> component;
    for (int v = 1; v <= n; ++v)
      if (dist[v] < (1 << 20)) component.insert(v);
    EXPECT_EQ(std::set<int>(d.nodes.begin(), d.nodes.end()), component);
    EXPECT_EQ(d.nodes.size(), component.size());
  }
}

}  // namespace
