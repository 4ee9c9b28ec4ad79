// Graph walks on integer lists used as queues and stacks.
#include "lib/graph_traversal.hpp"

#include <algorithm>

#include "lib/linked_list.hpp"  // for list_int

namespace graph_traverse {
namespace {

using namespace double_linked_list;

// The neighbours of a node: as many leading entries of its row as the row has non-zero entries.
// Numbers outside 1..n are skipped, so a malformed row cannot reach outside the table.
std::vector<int> neighbours(const neighbour_table& table, int node) {
  const std::vector<int>& row = table[static_cast<std::size_t>(node - 1)];
  const auto count = std::count_if(row.begin(), row.end(), [](int v) { return v != 0; });
  const int n = static_cast<int>(table.size());
  std::vector<int> result;
  for (std::ptrdiff_t k = 0; k < count; ++k) {
    const int v = row[static_cast<std::size_t>(k)];
    if (v >= 1 && v <= n) result.push_back(v);
  }
  return result;
}

bool valid_start(int start, const neighbour_table& table) {
  return start >= 1 && start <= static_cast<int>(table.size());
}

void breadth_first(int start, int max_depth, const neighbour_table& table, bool mark_when_queued,
                   std::vector<int>& nodes, std::vector<int>& depths) {
  nodes.clear();
  depths.clear();
  if (!valid_start(start, table)) return;
  std::vector<bool> marked(table.size() + 1, false);
  list_int queue, queue_depth, visited, visited_depth;
  add_to_last_int(queue, start);
  add_to_last_int(queue_depth, 0);
  int current_depth = 0;
  while (current_depth <= max_depth && list_len_int(queue) > 0) {
    int node = 0, depth = 0;
    remove_first_int(queue, node);
    remove_first_int(queue_depth, depth);
    marked[static_cast<std::size_t>(node)] = true;
    add_to_last_int(visited, node);
    add_to_last_int(visited_depth, depth);
    for (int next : neighbours(table, node)) {
      if (marked[static_cast<std::size_t>(next)]) continue;
      add_to_last_int(queue, next);
      add_to_last_int(queue_depth, depth + 1);
      if (mark_when_queued) marked[static_cast<std::size_t>(next)] = true;
    }
    current_depth = show_element_int(queue_depth, 1);
  }
  list2array_int(visited, nodes);
  list2array_int(visited_depth, depths);
}

// Depth-first walk on a stack. The standard walk skips a node taken again after its visit; the
// cyclic walk visits every node it takes, and a branch cut at the maximum depth unmarks its parent,
// so that another path may reach the parent again.
void depth_first(int start, int max_depth, const neighbour_table& table, bool cyclic, std::vector<int>& nodes,
                 std::vector<int>& depths) {
  nodes.clear();
  depths.clear();
  if (!valid_start(start, table)) return;
  std::vector<bool> marked(table.size() + 1, false);
  list_int stack, stack_depth, stack_parent, visited, visited_depth;
  add_to_last_int(stack, start);
  add_to_last_int(stack_depth, 0);
  add_to_last_int(stack_parent, 0);  // the start has no parent
  while (list_len_int(stack) > 0) {
    int node = 0, depth = 0, parent = 0;
    remove_last_int(stack, node);
    remove_last_int(stack_depth, depth);
    remove_last_int(stack_parent, parent);
    if (depth > max_depth) {
      if (cyclic && parent != 0) marked[static_cast<std::size_t>(parent)] = false;
      continue;
    }
    if (!cyclic && marked[static_cast<std::size_t>(node)]) continue;
    marked[static_cast<std::size_t>(node)] = true;
    add_to_last_int(visited, node);
    add_to_last_int(visited_depth, depth);
    for (int next : neighbours(table, node)) {
      if (marked[static_cast<std::size_t>(next)]) continue;
      add_to_last_int(stack, next);
      add_to_last_int(stack_depth, depth + 1);
      add_to_last_int(stack_parent, node);
    }
  }
  list2array_int(visited, nodes);
  list2array_int(visited_depth, depths);
}

}  // namespace

void bfs_std(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
             std::vector<int>& depths) {
  breadth_first(start, max_depth, table, true, nodes, depths);
}

void bfs_cyclic(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
                std::vector<int>& depths) {
  breadth_first(start, max_depth, table, false, nodes, depths);
}

void dfs_std(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
             std::vector<int>& depths) {
  depth_first(start, max_depth, table, false, nodes, depths);
}

void dfs_cyclic(int start, int max_depth, const neighbour_table& table, std::vector<int>& nodes,
                std::vector<int>& depths) {
  depth_first(start, max_depth, table, true, nodes, depths);
}

}  // namespace graph_traverse
