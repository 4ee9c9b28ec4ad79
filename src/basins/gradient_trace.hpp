// Gradient tracing to a basin: the uphill path of the basin function in steps of 0.05 Angstrom from a
// point until it settles in a labelled cell of the grid.
//
// Random kicks (out of stalls and slow cells) draw from the program's one generator
// (lib::random01), so a repeated run gives the same labels.
#pragma once

#include "basins/basin_frame.hpp"  // for BasinFrame, Vec3
#include "lib/derivatives.hpp"     // for Evaluator

namespace basins {

// Steps a trace may take in all before it is cut (label -1, counted in frame.traces_cut). An uphill
// path across a grid is far shorter; a path that sits on a saddle and hops between two cells at every
// step would otherwise never end, since only steps that stay in one cell are limited.
inline constexpr long long trace_step_cap = 10000;

// One uphill step of 0.05 Angstrom from p along the unit gradient (central differences of half-width
// 0.01). flat = 1 and pnew = p when the gradient is exactly zero.
void topo_grstep(lib::Evaluator f, const Vec3& p, Vec3& pnew, int& flat);

// The basin of the path started at r: a label read from frame.basin_label where the path settles
// (an atom number, or -1 for a settled cell labelled -1), or -1 when the path leaves the grid, stalls
// where f is negligible, lingers 10000 steps without changing cell, or reaches the step cap. Never 0.
int topo_tracegrad(lib::Evaluator f, const Vec3& r, BasinFrame& frame);

// The basin of cell c, traced from its centre.
int tgrel(lib::Evaluator f, const Cell& c, BasinFrame& frame);

}  // namespace basins
