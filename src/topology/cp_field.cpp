// The fields of the critical-point searches and the evaluation of a point they end at.
#include "topology/cp_field.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "density/density_module.hpp"  // for density
#include "density/laplacian.hpp"       // for laplacian
#include "lib/derivatives.hpp"         // for get_hessian
#include "lib/eigen.hpp"               // for eigenval
#include "shell/planmodule.hpp"        // for the map frame
#include "topology/cp_table.hpp"       // for ellipticity

namespace topology {

namespace {

// The density at points that a search visits one close to the other: the images near a centre are
// searched once and serve every point within kSlack of it (values bit for bit those of
// density_module::density, which searches them at every point).
constexpr double kSlack = 0.05;  // Angstrom

double density_near(const Vec3& r) {
  thread_local std::shared_ptr<const density::Prepared> prep;  // kept alive: its address stays unique
  thread_local Vec3 centre{};
  thread_local std::vector<int> near;
  const auto& current = density_module::state.prepared;
  if (!current) return density_module::density_value(r);
  const double dx = r[0] - centre[0], dy = r[1] - centre[1], dz = r[2] - centre[2];
  if (prep != current || dx * dx + dy * dy + dz * dz > kSlack * kSlack) {
    prep = current;
    centre = r;
    density::near_images(*prep, centre, kSlack, near);
  }
  return density::evaluate_among(*prep, r, near);
}

double density_near_reported(const Vec3& r) {
  const double value = density_near(r);
  if (value < 0.0 && density_module::reports_negative()) density_module::report_negative_density(r, value);
  return value;
}

}  // namespace

Field density_field() {
  Field field;
  field.f = [](const Vec3& r) { return density_near_reported(r); };
  field.code = "DEN";
  field.density = field.f;
  return field;
}

Field laplacian_field() {
  Field field;
  field.f = [](const Vec3& r) { return density::laplacian(r); };
  field.code = "LAP";
  field.density = [](const Vec3& r) { return density_near_reported(r); };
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
