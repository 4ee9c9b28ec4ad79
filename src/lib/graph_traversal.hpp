// Breadth-first and depth-first walks of a graph given as a neighbour table, down to a maximum
// depth, giving the nodes in the order visited and the depth at which each was reached.
//
// Neighbour table: row i - 1 describes node i (nodes 1..n); its neighbours stand first, followed
// by zeros (or the end of the row). The standard forms visit each node once; the cyclic forms can
// report a node again when another path reaches it.
#pragma once

#include <vector>

namespace graph_traverse {

using neighbour_table = std::vector<std::vector<int>>;

void bfs_std(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
             std::vector<int>& depths);
void bfs_cyclic(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
                std::vector<int>& depths);
void dfs_std(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
             std::vector<int>& depths);
void dfs_cyclic(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
                std::vector<int>& depths);

}  // namespace graph_traverse
