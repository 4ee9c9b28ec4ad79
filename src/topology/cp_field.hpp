// The field a critical-point search walks on, and what every search routine returns for the point
// it ends at.
//
// Usual usage:
//   topology::Field field = topology::density_field();            // or laplacian_field(), or any function
//   topology::CpResult cp = topology::critfind(field, pair);       // one search
//   if (cp.status == 1) ... cp.P, cp.lambda, cp.vectors ...
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace topology {

using lib::Mat3;
using lib::Vec3;

using FieldFunction = std::function<double(const Vec3&)>;
// The field at n points close to one another, out[p] at points[p], in the order given.
using FieldPoints = std::function<void(const Vec3* points, int n, double* out)>;

// A scalar field of the model with its code: "DEN" (static or Fourier density, e/A^3), "POT"
// (electrostatic potential, e/A) or "LAP" (Laplacian of the density, e/A^5). `density` is the
// electron density used by the low-density tests and the energy densities; it is empty when no
// density is prepared beside the field (the potential), and then those tests do not apply. `many`,
// when set, gives the values of f at a set of points together, bit for bit, without f's side effect
// (the report of a negative total density), which `noted` then has for each value the search uses;
// a field without `many` is evaluated point by point.
struct Field {
  FieldFunction f;
  std::string code = "DEN";
  // The static density of the model: its maxima are the nuclei of the crystal's atoms.
  bool nuclei_are_maxima = false;
  FieldFunction density;
  FieldPoints many;
  std::function<void(const Vec3&, double)> noted;
};

// The static density of the last density set-up, and its Laplacian (with the density beside it).
Field density_field();
Field laplacian_field();
// The electrostatic potential given by its evaluator: no density beside it, so the searches skip
// their low-density tests and no energy density is reported. What the evaluator notes at a point
// (a short distance to a nucleus) is written as the point is evaluated.
Field potential_field(FieldFunction potential);

// The field at n points, in order, as f gives them one after the other: by `many` (each value then
// noted in turn) when the field has it, else f point by point.
void evaluate_points(const Field& field, const Vec3* points, int n, double* out);

// Runs routine(g), a finite-difference routine taking an evaluator g, on the field's values at the
// points it visits, evaluated together: a first run on stand-in values learns its points (the routine
// must visit the same points whatever the values), the field evaluates them in that order, and a
// second run reads them in turn. A field evaluated point by point runs the routine once on f.
template <class Routine>
decltype(auto) with_values_together(const Field& field, Routine&& routine) {
  if (!field.many) return routine(field.f);
  std::vector<Vec3> points;
  routine([&points](const Vec3& p) {
    points.push_back(p);
    return 0.0;
  });
  std::vector<double> values(points.size());
  evaluate_points(field, points.data(), static_cast<int>(points.size()), values.data());
  std::size_t next = 0;
  return routine([&](const Vec3&) { return values[next++]; });
}

// The density at p when the field carries one.
std::optional<double> density_at(const Field& field, const Vec3& p);
// True when the field carries a density and it is below the floor 1e-4 e/A^3 at p (single
// precision, as the searches compare it).
bool density_too_small(const Field& field, const Vec3& p, double& rho);

// The point a search ended at. status: 1 found; 0 nothing searched or rejected before the
// three-dimensional stage; -1 not converged; -2 density too small; -3 far from the pair's midpoint;
// -4 found again at the 100th iteration.
struct CpResult {
  int status = 0;
  double d = 0.0;             // pair distance used by the search
  double D1 = 0.0, D2 = 0.0;  // distances of P from the two start positions
  double midpoint_distance = 0.0;
  Vec3 P{};      // the point, Angstrom, frame of the contributing atoms
  Vec3 frame{};  // the point in the map frame (fractional for crystal grids)
  double laplacian = 0.0;
  double value = 0.0;
  Mat3 hessian{};
  Vec3 lambda{};   // eigenvalues, largest first
  Mat3 vectors{};  // eigenvector k in row k
  double ellipticity = 0.0;
  double gradient_norm = 0.0;
  // The search ran to its end and stopped with the gradient norm (or its last step) above the
  // tolerance it is held to: no critical point, whatever the status says of why.
  bool unconverged = false;
  double tolerance = 0.0;
  // A pair search that passed the distance windows of its pass and descended from its start point.
  bool searched = false;
};

// Map-frame (fractional) coordinates of a point, and the point of map-frame coordinates f as the
// position dialogue reads them (the frame matrix applied to f).
Vec3 frame_position(const Vec3& p);
Vec3 frame_vector(const Vec3& v);
Vec3 point_from_frame(const Vec3& f);

// Value, Hessian (sixth order), Laplacian, eigen-solution and ellipticity of the field at P.
void evaluate_point(const Field& field, CpResult& cp);

}  // namespace topology
