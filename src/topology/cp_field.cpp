// The fields of the critical-point searches and the evaluation of a point they end at.
#include "topology/cp_field.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "density/density_module.hpp"  // for density
#include "density/laplacian.hpp"       // for laplacian
#include "density/notices.hpp"         // for reported: the potential's notices at a search point
#include "lib/derivatives.hpp"         // for get_hessian
#include "lib/eigen.hpp"               // for eigenval
#include "shell/planmodule.hpp"        // for the map frame
#include "topology/cp_geometry.hpp"    // for dist
#include "topology/cp_table.hpp"       // for ellipticity

namespace topology {

namespace {

using geometry::dist;

// The density at points that a search visits one close to the other: the images near a centre are
// searched once and serve every point within a reach of it, at least kSlack (values bit for bit those
// of density_module::density, which searches them at every point).
constexpr double kSlack = 0.05;  // Angstrom

struct NearImages {
  std::shared_ptr<const density::Prepared> prep;  // kept alive: its address stays unique
  Vec3 centre{};
  double reach = 0.0;
  std::vector<int> near;

  bool serves(const Vec3& r) const {
    const double dx = r[0] - centre[0], dy = r[1] - centre[1], dz = r[2] - centre[2];
    return dx * dx + dy * dy + dz * dz <= reach * reach;
  }
  void search(const std::shared_ptr<const density::Prepared>& current, const Vec3& r, double within) {
    prep = current;
    centre = r;
    reach = within;
    density::near_images(*prep, centre, reach, near);
  }
};

NearImages& near_images() {
  thread_local NearImages cache;
  return cache;
}

double density_near(const Vec3& r) {
  NearImages& cache = near_images();
  const auto& current = density_module::state.prepared;
  if (!current) return density_module::density_value(r);
  if (cache.prep != current || !cache.serves(r)) cache.search(current, r, kSlack);
  return density::evaluate_among(*cache.prep, r, cache.near);
}

void report_negative(const Vec3& r, double value) {
  if (value < 0.0 && density_module::reports_negative()) density_module::report_negative_density(r, value);
}

double density_near_reported(const Vec3& r) {
  const double value = density_near(r);
  report_negative(r, value);
  return value;
}

// The density at the points of a stencil together (one image list, each image's terms for all the
// points at once); negative values are reported by report_negative.
void density_near_many(const Vec3* points, int n, double* out) {
  if (n <= 0) return;
  NearImages& cache = near_images();
  const auto& current = density_module::state.prepared;
  if (!current) {
    for (int p = 0; p < n; ++p) out[p] = density_module::density_value(points[p]);
    return;
  }
  bool served = cache.prep == current;
  for (int p = 0; p < n && served; ++p) served = cache.serves(points[p]);
  if (!served) {
    double reach = 0.0;
    for (int p = 1; p < n; ++p) reach = std::max(reach, dist(points[p], points[0]));
    // the margin keeps a point on the edge of the reach inside it whatever the rounding
    cache.search(current, points[0], std::max(kSlack, reach * (1.0 + 1e-12) + 1e-12));
  }
  for (int first = 0; first < n; first += density::kStencilPoints)
    density::evaluate_among_points(*cache.prep, points + first, std::min(n - first, density::kStencilPoints),
                                   cache.near, out + first);
}

}  // namespace

Field density_field() {
  Field field;
  field.f = [](const Vec3& r) { return density_near_reported(r); };
  field.code = "DEN";
  field.nuclei_are_maxima = true;
  field.density = field.f;
  field.many = density_near_many;
  field.noted = report_negative;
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
  // What the potential notes at a point the search visits (a nucleus within 0.05 A) is written then.
  field.f = [potential = std::move(potential)](const Vec3& r) { return notices::reported(potential, r); };
  field.code = "POT";
  return field;
}

void evaluate_points(const Field& field, const Vec3* points, int n, double* out) {
  if (field.many) {
    field.many(points, n, out);
    if (field.noted)
      for (int p = 0; p < n; ++p) field.noted(points[p], out[p]);
    return;
  }
  for (int p = 0; p < n; ++p) out[p] = field.f(points[p]);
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
  with_values_together(field, [&](const auto& f) {
    cp.value = f(cp.P);
    lib::get_hessian(f, cp.P, cp.hessian);
  });
  cp.laplacian = cp.hessian[0][0] + cp.hessian[1][1] + cp.hessian[2][2];
  cp.vectors = Mat3{};
  lib::eigenval(cp.hessian, cp.vectors, cp.lambda);
  cp.ellipticity = ellipticity(cp.lambda);
}

}  // namespace topology
