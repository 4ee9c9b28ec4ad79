// The fields of the critical-point searches and the evaluation of a point they end at.
#include "topology/cp_field.hpp"

#include <utility>

#include "density/density_module.hpp"  // for density
#include "density/laplacian.hpp"       // for laplacian
#include "lib/derivatives.hpp"         // for get_hessian
#include "lib/eigen.hpp"               // for eigenval
#include "shell/planmodule.hpp"        // for the map frame
#include "topology/cp_table.hpp"       // for ellipticity

namespace topology {

Field density_field() {
  Field field;
  field.f = [](const Vec3& r) { return density_module::density(r); };
  field.code = "DEN";
  field.density = field.f;
  return field;
}

Field laplacian_field() {
  Field field;
  field.f = [](const Vec3& r) { return density::laplacian(r); };
  field.code = "LAP";
  field.density = [](const Vec3& r) { return density_module::density(r); };
  return field;
}

Field potential_field(FieldFunction potential) {
  Field field;
  field.f = std::move(potential);
  field.code = "POT";
  return field;
}

std::optional<double> density_at(const Field& field, const Vec3& p) {
  if (!field.density) return std::nullopt;
  return field.density(p);
}

bool density_too_small(const Field& field, const Vec3& p, double& rho) {
  const auto value = density_at(field, p);
  rho = value.value_or(0.0);
  return value && *value < static_cast<double>(1e-4f);
}

Vec3 frame_position(const Vec3& p) {
  const auto& pm = planmodule::state;
  const Vec3 v = lib::mat_vec(pm.VX, p);
  return {v[0] + pm.ORIG[0], v[1] + pm.ORIG[1], v[2] + pm.ORIG[2]};
}

Vec3 frame_vector(const Vec3& v) { return lib::mat_vec(planmodule::state.VX, v); }

Vec3 point_from_frame(const Vec3& f) { return lib::mat_vec(planmodule::state.VECPL, f); }

void evaluate_point(const Field& field, CpResult& cp) {
  cp.value = field.f(cp.P);
  lib::get_hessian(field.f, cp.P, cp.hessian);
  cp.laplacian = cp.hessian[0][0] + cp.hessian[1][1] + cp.hessian[2][2];
  cp.vectors = Mat3{};
  lib::eigenval(cp.hessian, cp.vectors, cp.lambda);
  cp.ellipticity = ellipticity(cp.lambda);
}

}  // namespace topology
