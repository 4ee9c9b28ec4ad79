// The static electron density of the multipolar model at one point, by density kind.
//
// Usual usage:
//   density::prepare(model, list, vsmat, "TOT ");     // or density_setup from the molecule's modules
//   double rho = notices::reported(&density_module::density, r);  // one point for a command
//   // (density(r) notes a negative total in the caller's open record: notices.hpp)
//   // fills of many points: density_module::density_values(points, values), then
//   // density_module::report_negative_densities(points, values) in the fill order.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel, Contributor, Mat3
#include "density/prepared.hpp"       // for Prepared

namespace density_module {

// The negative-density count lives in calcul_option::state.neg_density_count.
struct State {
  std::shared_ptr<const density::Prepared> prepared;  // what the last set-up built
};

extern State state;
void reset();

// The density of the prepared kind at r (map frame, Angstrom). A negative total density is noted
// in the record open on the calling thread (notices.hpp), which the caller reports; nothing is
// written and no state changes, so it may run on many threads at once.
double density(const std::array<double, 3>& r);
// The same value, noting nothing.
double density_value(const std::array<double, 3>& r);
// density_value at each of a run of nearby points (a stretch of a grid row), the images being
// searched once for the whole run: the values are those of density_value, bit for bit.
void density_values(std::span<const std::array<double, 3>> points, std::span<double> values);
// Counts one negative total density found at r and writes its check-file line while the count is
// below 100 (the 100th writes the closing line): the report of a noted negative density
// (notices::write_negative_density, which also counts it for the command's closing line).
void report_negative_density(const std::array<double, 3>& r, double value);
// The reports of the negative total densities among values computed at many points (for example
// in parallel): walks the points in the given order, so the count and the lines do not depend on
// how the values were scheduled.
void report_negative_densities(std::span<const std::array<double, 3>> points, std::span<const double> values);
// True when the prepared kind is the total density, the only one whose negative values are reported.
bool reports_negative();

}  // namespace density_module

namespace density {

// The set-up of the density evaluator from a model view: rotates, lists and scales the populations
// into multipoles::state.plm_values, takes the list and the per-operation matrices over (an empty
// vsmat means one identity operation) and prepares the evaluators for the kind.
void prepare(DensityModel model, std::vector<Contributor> list, std::vector<Mat3> vsmat,
             std::string_view denstype);
// The same preparation, returned instead of installed.
std::shared_ptr<Prepared> make_prepared(DensityModel model, std::vector<Contributor> list,
                                        std::vector<Mat3> vsmat, std::string_view denstype);

// The density of a prepared state at r: with the spatial index, and by the plain loop over the list.
// Both sum the images in list order and give bit-identical results.
double evaluate(const Prepared& prep, const Vec3& r);
double evaluate_plain(const Prepared& prep, const Vec3& r);

// The images within cutoff + reach of r (list positions, increasing), and the density at a point
// near r summed over them: for any point within reach of r this equals evaluate() bit for bit, so
// finite-difference stencils search the images once.
void near_images(const Prepared& prep, const Vec3& r, double reach, std::vector<int>& out);
double evaluate_among(const Prepared& prep, const Vec3& r, const std::vector<int>& candidates);
// The most points evaluate_among_points takes at once.
constexpr int kStencilPoints = 56;
// evaluate_among at n <= kStencilPoints points within reach of r (a finite-difference stencil) at
// once: out[p] is the value of evaluate_among(prep, points[p], candidates) bit for bit.
void evaluate_among_points(const Prepared& prep, const Vec3* points, int n,
                           const std::vector<int>& candidates, double* out);

// Contribution of list entry k at r (distance d, difference vector v = r - x_k), for the
// prepared kind; exposed for the fast density and the tests.
double image_density(const Prepared& prep, int k, const Vec3& r, double d, const Vec3& v);
// The same contribution at any distance, without the cut-off taper (pair integrals of one image);
// the constant kinds give their constant.
double image_density_untapered(const Prepared& prep, int k, double d, const Vec3& v);

}  // namespace density
