// The box integration engines of the types O1, Z5, O7 and N7. Each evaluates the product integrand
// of box_integrand.hpp itself and returns its integral times dV and the unit factor.
//
// Usual usage: through integration::integration (the dispatcher), which prepares the EngineInput.
#pragma once

#include <vector>

#include "integration/dispatcher.hpp"  // for EngineInput

namespace integration {

// O1: every node with the weight dV; electron_count receives the integral of the total density
// over the same nodes.
double integration_xp(const EngineInput& in, double& electron_count);
// Z5: order-3 cells, order 5 where the values vary, double zoom where still rough. keep receives the
// node values when in.keep_flag is 'Y'.
double integor5zoom4x3(const EngineInput& in, std::vector<double>* keep = nullptr);
// O7: midpoint and node sums, refined at order 5 or 7 around the centres of cells whose corners spread.
double integration7(const EngineInput& in);
// N7: node and middle sums, 4 x 4 x 4 lattice (order 5) and sub-cube (order 7) corrections.
double int3or7(const EngineInput& in);

// The same engines on any integrand f of a Cartesian point, without the NUC short cut (the tests and
// benchmarks integrate known functions through them). Their lines follow the module's kinds.
double integor5zoom4x3(const EngineInput& in, const Integrand& f, std::vector<double>* keep);
double integration7(const EngineInput& in, const Integrand& f);
double int3or7(const EngineInput& in, const Integrand& f);

// The refined estimate of the O7 engine of the mean of f over the cell of centre c (grid frame), half
// steps h and corner mean m: order 5 from the centre and six axial points at sqrt(2/5) half steps,
// order 7 from the centre, the corner mean, six axial points at sqrt(5/14) half steps, the six face
// centres and twelve diagonal points at sqrt(2/5); each exact for polynomials of its degree. fc
// receives the centre value.
double order7_cell_mean(const Integrand& f, const Mat3& axes, const Vec3& c, const Vec3& h, double m,
                        bool seventh, double& fc);

// The thresholds and counts an adaptive engine reports, for the tests and benchmarks.
struct AdaptiveCounts {
  long long cells = 0;
  long long order5 = 0;
  long long order7 = 0;
  long long zoomed = 0;
  long long second_zooms = 0;
};
// The counts of the last run of an adaptive engine on this thread, and their recording by the engines.
const AdaptiveCounts& last_counts();
void record_counts(const AdaptiveCounts& c);

}  // namespace integration

namespace integration {

// The opening lines of the adaptive engines on the check file: cell volume, grid and axes block, and
// the line of the integrand kind and the two kinds.
void write_grid_block(const EngineInput& in);
void write_kinds_line(const EngineInput& in);

}  // namespace integration
