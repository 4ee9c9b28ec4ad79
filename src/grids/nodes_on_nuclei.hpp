// Grid nodes that fall on nuclei. A node within 0.02 A of a nucleus samples the cusp of its core
// density (or the divergence of its potential) as if it filled the node's whole volume, and on a
// coarse grid a sum over the nodes is then dominated by that one point. Atoms on special positions
// sit on rational coordinates of the cell, so that ordinary node counts put a node on them; the
// commands that sum over nodes name such nuclei in a warning where the node's term weighs in the sum.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace grids {

// The distance (A) below which a node lies on a nucleus.
inline constexpr double node_on_nucleus_distance = 0.02;

// A node on a nucleus dominates a sum over the nodes when its own term is at least this share of the
// sum. The cusp's term overstates what the node's volume holds by at most the whole term (that volume
// holds between none and all of it), so below the share the point moves the sum by less than 1 %:
// on nodes 0.1 A apart the oxygen of a water molecule puts 2 of its 10 electrons into its node, on
// nodes 0.015 A apart 0.007 e.
inline constexpr double node_dominance_share = 0.01;

// Whether a node's term (value times node volume, or the value itself beside a sum of values) weighs
// node_dominance_share or more of `sum`; a term that is not finite always does.
bool dominates_sum(double node_term, double sum);

// Nodes at axes * (start + (i, j, k) * step), i from 0 to n[0] - 1 and so on: grid-frame start and
// steps, and the matrix that turns grid-frame coordinates into Cartesian ones (A). A periodic grid is
// one period of a lattice of nodes (a grid of one unit cell, each plane once): node n along an axis
// is node 0 of the next period.
struct NodeGrid {
  lib::Mat3 axes{};
  lib::Vec3 start{};
  lib::Vec3 step{};
  std::array<int, 3> n{};
  bool periodic = false;
};

struct NearestNode {
  double distance = 0.0;      // A
  std::array<int, 3> node{};  // its indices from 0 (of the period that holds it on a periodic grid)
};

// The node nearest to the Cartesian point r, or nothing when r lies one step or more outside a grid
// that is not periodic, or the axes have no inverse.
std::optional<NearestNode> nearest_node(const NodeGrid& grid, const lib::Vec3& r);

// The warning that names the nuclei found on nodes (`named`: " NAME ... (0.0003 A)" for each):
// "a node of <grid_words> lies within 0.02 A of the nucleus of:" + named, then what it does to the
// result and what to do, on the console, the report and the check file; then a line that says what
// the count ending the first line counts.
void warn_nodes_on_nuclei(int found, std::string_view grid_words, std::string_view named,
                          std::string_view consequence, std::string_view remedy);

}  // namespace grids
