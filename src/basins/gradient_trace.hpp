// Gradient tracing to a basin: the uphill path of the basin function in steps of 0.05 Angstrom from a
// point until it settles in a labelled cell of the grid.
//
// A trace reads the frame and writes nothing, so traces run on several threads at once. Its random
// kicks (out of stalls and slow cells) draw from a generator of its own, started from the bits of its
// start point: a trace gives the same label whenever and on whichever thread it runs, and a repeated
// run gives the same labels.
#pragma once

#include <cstddef>
#include <vector>

#include "basins/basin_frame.hpp"  // for BasinFrame, Vec3
#include "lib/derivatives.hpp"     // for Evaluator

namespace basins {

// Steps a trace may take in all before it is cut (label -1). An uphill path across a grid is far
// shorter; a path that hops between two cells at every step would otherwise never end, since only
// steps that stay in one cell are limited.
inline constexpr long long trace_step_cap = 10000;

// Where the basin function is negligible (not above the stall limit in magnitude) its gradient is
// the noise of its last digits, and a path there may climb through values that no longer grow until
// the step cap. Among negligible values a path must at least double its value's magnitude in every
// run of this many steps, as any real tail does many times over; a path that does not is lost in
// the noise and finds no basin (label -1).
inline constexpr int faint_window = 40;

// A label a trace read: the cell's offset and the label it found there.
struct LabelRead {
  std::size_t offset = 0;
  int label = 0;
};

// The labels that the traces of a sweep made before this one would have stored: a cell whose entry
// in `order` (its place in the sweep, -1 outside it) is below `self` reads as labels[order] instead
// of its label in the frame. The labels are read atomically: when `live`, other threads store the
// results of the sweep's traces into them while this trace runs, and the trace is abandoned as soon
// as a label it read has changed since (it has read a label that the sweep does not give).
struct EarlierLabels {
  const std::vector<long long>* order = nullptr;
  int* labels = nullptr;
  long long self = 0;
  bool live = false;
};

// What a trace reports besides its label, and what it reads besides the frame.
struct TraceLog {
  bool cut = false;        // ended by the step cap
  bool faded = false;      // lost where the basin function is negligible (faint_window)
  bool abandoned = false;  // stopped because a live label it read has changed (its label is 0)
  // When set, receives every label the trace read, in the order read.
  std::vector<LabelRead>* reads = nullptr;
  const EarlierLabels* earlier = nullptr;
};

// One uphill step of length (0.05 Angstrom unless a trace has shortened it) from p along the path of
// the unit gradient (central differences of half-width 0.01), by fourth-order Runge-Kutta (by the
// midpoint rule where the path is straight). flat = 1 and pnew = p when the gradient at p is exactly
// zero.
void topo_grstep(lib::Evaluator f, const Vec3& p, Vec3& pnew, int& flat, double length = 0.05);

// The basin of the path started at r: a label read from frame.basin_label where the path settles
// (an atom number, or -1 for a settled cell labelled -1), or -1 when the path leaves the grid, stalls
// where f is negligible, stops growing among negligible values, lingers 10000 steps without changing
// cell, or reaches the step cap. Never 0, but for a trace abandoned on live labels (log.abandoned).
int topo_tracegrad(lib::Evaluator f, const Vec3& r, const BasinFrame& frame, TraceLog& log);
// The same, counting a cut trace in frame.traces_cut and a lost one in frame.traces_faded.
int topo_tracegrad(lib::Evaluator f, const Vec3& r, BasinFrame& frame);

// The basin of cell c, traced from its centre.
int tgrel(lib::Evaluator f, const Cell& c, const BasinFrame& frame, TraceLog& log);
int tgrel(lib::Evaluator f, const Cell& c, BasinFrame& frame);

}  // namespace basins
