// The double zoom of rough cells of a basin integration, with the sharing of border sub-cells.
#include "basins/zoom_cells.hpp"

#include <algorithm>

#include "basins/gradient_trace.hpp"  // for topo_tracegrad

namespace basins {
namespace {

constexpr int nzoom = 5;  // nodes per axis of the first zoom: 4 sub-cells
using integration::weight27;

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// The 27 rule values of a box with centre c (grid frame): centre, faces, corners, edges.
std::array<double, 27> rule_values(lib::Evaluator f, const BasinFrame& frame, const Vec3& c,
                                   const integration::CellTables& t) {
  // This order is a contract: the sharing of border sub-cells pairs each value with a tracing
  // point by index.
  std::array<double, 27> v{};
  v[0] = f(cartesian(frame, c));
  for (int l = 0; l < 6; ++l) v[static_cast<std::size_t>(1 + l)] = f(cartesian(frame, plus(c, t.rule6[l])));
  for (int l = 0; l < 8; ++l) v[static_cast<std::size_t>(7 + l)] = f(cartesian(frame, plus(c, t.rule8[l])));
  for (int l = 0; l < 12; ++l)
    v[static_cast<std::size_t>(15 + l)] = f(cartesian(frame, plus(c, t.rule12[l])));
  return v;
}

}  // namespace

// Splits the cell into 4 x 4 x 4 sub-cells, labels them, marks those on a basin border, then
// integrates each by its 27-point mean, a second zoom or point-by-point sharing. corner is the low
// corner of the cell in the grid frame. r is overwritten, so the caller must collect its contents
// before using it for another cell.
void topo_zoom1c(lib::Evaluator fzoom, lib::Evaluator fbasin, const Vec3& corner, const ZoomTables& tables,
                 const integration::References& refs, const BasinFrame& frame, const Cell& c, ZoomResult& r) {
  // The size of zoom_sum sets the highest atom number accepted; zoom_vol is indexed with the same
  // bound and must be at least as long.
  const std::size_t natom = r.zoom_sum.size();
  std::fill(r.zoom_sum.begin(), r.zoom_sum.end(), 0.0);
  std::fill(r.zoom_vol.begin(), r.zoom_vol.end(), 0.0);
  r.zoom_unassigned = 0.0;
  r.zoom2_count = 0;
  r.border_zoom2_count = 0;
  r.traces_cut = 0;
  r.traces_faded = 0;
  // The overload taking a log leaves the frame untouched, so cut and faded traces are counted in r
  // instead.
  auto trace = [&](const Vec3& u) {
    TraceLog log;
    const int label = topo_tracegrad(fbasin, cartesian(frame, u), frame, log);
    if (log.cut) ++r.traces_cut;
    if (log.faded) ++r.traces_faded;
    return label;
  };
  const Vec3 h{frame.step[0] / 4.0, frame.step[1] / 4.0, frame.step[2] / 4.0};
  const bool border = frame.basin_border[at(frame, c)] != 0;
  const int own = frame.basin_label[at(frame, c)];

  // Labels of the sub-cells at 1..4, with the labels of the face neighbours at 0 and 5.
  constexpr int side = nzoom + 1;
  // The array is padded by one layer on each side, so the border test can look past the sub-cells
  // at 1..4 without range checks.
  std::array<int, side * side * side> frame_label{};
  auto fl = [&](int u, int v, int w) -> int& {
    return frame_label[static_cast<std::size_t>(u + side * (v + side * w))];
  };
  // In a cell off the border no sub-cell is traced, and all 64 keep the cell's own label.
  frame_label.fill(own);
  auto neighbour = [&](const Cell& d) {
    const Cell n = shifted(c, d);
    // A neighbour outside the grid reads as 0, which the border test ignores because it compares
    // positive labels only.
    return inside(frame, n) ? frame.basin_label[at(frame, n)] : 0;
  };
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b) {
      fl(0, a, b) = neighbour({-1, 0, 0});
      fl(nzoom, a, b) = neighbour({1, 0, 0});
      fl(a, 0, b) = neighbour({0, -1, 0});
      fl(a, nzoom, b) = neighbour({0, 1, 0});
      fl(a, b, 0) = neighbour({0, 0, -1});
      fl(a, b, nzoom) = neighbour({0, 0, 1});
    }

  // Sub-cells count from 1, so u = 1 and u = 4 have their centres at 0.125 and 0.875 of the grid
  // step.
  auto centre_of = [&](int u, int v, int w) {
    return Vec3{corner[0] + (u - 0.5) * h[0], corner[1] + (v - 0.5) * h[1], corner[2] + (w - 0.5) * h[2]};
  };
  if (border) {
    // All 64 labels must be in place before the border test, which also looks at sub-cells later
    // in the loop order.
    for (int w = 1; w <= 4; ++w)
      for (int v = 1; v <= 4; ++v)
        for (int u = 1; u <= 4; ++u) fl(u, v, w) = trace(centre_of(u, v, w));
  }
  // The flags stay 0 for a cell off the border, so none of its sub-cells is shared point by point.
  std::array<char, 64> zoom_border{};
  if (border) {
    for (int w = 1; w <= 4; ++w)
      for (int v = 1; v <= 4; ++v)
        for (int u = 1; u <= 4; ++u) {
          const int label = fl(u, v, w);
          for (const Cell& d : face_offsets) {
            const int other = fl(u + d[0], v + d[1], w + d[2]);
            // A sub-cell labelled -1 is a border one whatever surrounds it. Label 2 beside 3 is
            // also marked, but 2 beside 0 or -1 is not.
            if (label == -1 || (label > 0 && other > 0 && other != label)) {
              zoom_border[static_cast<std::size_t>((u - 1) + 4 * ((v - 1) + 4 * (w - 1)))] = 1;
              break;
            }
          }
        }
  }

  const integration::CellTables& t = tables.rule;
  for (int w = 1; w <= 4; ++w)
    for (int v = 1; v <= 4; ++v)
      for (int u = 1; u <= 4; ++u) {
        const Vec3 centre = centre_of(u, v, w);
        const bool b = zoom_border[static_cast<std::size_t>((u - 1) + 4 * ((v - 1) + 4 * (w - 1)))] != 0;
        const auto values = rule_values(fzoom, frame, centre, t);
        const integration::Measures m = integration::measures(values, weight27);
        const int label = fl(u, v, w);
        // Roughness is tested before the border flag, so a rough border sub-cell is zoomed and not
        // shared among basins.
        if (integration::second_zoom_test(m, refs)) {
          // Split again 3 x 3 x 3, all of it given to the label of its centre.
          if (b) ++r.border_zoom2_count;
          const Vec3 low{corner[0] + (u - 1) * h[0], corner[1] + (v - 1) * h[1], corner[2] + (w - 1) * h[2]};
          const double value = integration::zoom2(fzoom, frame.axes, low, h);
          // Labels outside 1..natom go to zoom_unassigned. Their volume is not recorded, so the
          // zoom_vol entries can add up to less than 1.
          if (label > 0 && static_cast<std::size_t>(label) <= natom) {
            r.zoom_sum[static_cast<std::size_t>(label - 1)] += value;
            r.zoom_vol[static_cast<std::size_t>(label - 1)] += 1.0;
          } else {
            r.zoom_unassigned += value;
          }
          ++r.zoom2_count;
        } else if (!b) {
          if (label > 0 && static_cast<std::size_t>(label) <= natom) {
            // The mean from the roughness test is reused, so a smooth interior sub-cell costs no
            // further evaluations.
            r.zoom_sum[static_cast<std::size_t>(label - 1)] += m.mean;
            r.zoom_vol[static_cast<std::size_t>(label - 1)] += 1.0;
          } else {
            r.zoom_unassigned += m.mean;
          }
        } else {
          // Each rule value goes to the basin reached from its own tracing point.
          std::array<Vec3, 27> points{};
          // The points follow the order of rule_values: centre, 6 faces, 8 corners, 12 edges. They
          // use the trace offsets, while the values were taken at the rule offsets.
          points[0] = centre;
          for (int l = 0; l < 6; ++l)
            points[static_cast<std::size_t>(1 + l)] = plus(centre, tables.trace6[l]);
          for (int l = 0; l < 8; ++l)
            points[static_cast<std::size_t>(7 + l)] = plus(centre, tables.trace8[l]);
          for (int l = 0; l < 12; ++l)
            points[static_cast<std::size_t>(15 + l)] = plus(centre, tables.trace12[l]);
          for (std::size_t p = 0; p < 27; ++p) {
            const int reached = trace(points[p]);
            if (reached > 0 && static_cast<std::size_t>(reached) <= natom) {
              // Value and volume carry the same weight, so an atom's share of the volume follows
              // the number of points that reach it.
              r.zoom_sum[static_cast<std::size_t>(reached - 1)] += values[p] * weight27;
              r.zoom_vol[static_cast<std::size_t>(reached - 1)] += weight27;
            } else {
              r.zoom_unassigned += values[p] * weight27;
            }
          }
        }
      }
  // Each sub-cell was added with weight 1, so dividing by 64 turns the sums into averages over the
  // whole cell: 48 sub-cells given whole to one atom yield a volume of 0.75.
  for (std::size_t n = 0; n < natom; ++n) {
    r.zoom_sum[n] *= 1.0 / 64.0;
    r.zoom_vol[n] *= 1.0 / 64.0;
  }
  r.zoom_unassigned /= 64.0;
}

}  // namespace basins
