// The fast total density: radial tables of the spherical atoms and their four-point interpolation.
#include "density/fast_density.hpp"

#include <cmath>

#include "density/density_module.hpp"  // for make_prepared, state
#include "density/harmonics.hpp"       // for topo_ylm, ylm_function

namespace density {

namespace {
// Evaluates the total density at a point as a sum over nearby atom images, with the spherical part
// of non-hydrogen atoms read from radial tables by cubic interpolation. prepare_fast has to run
// first: it fills one table row per list entry through topo_sph, then publishes the set-up in
// density_module::state. topo_fastrho takes that shared set-up and passes it to fast_density,
// which adds each image's spherical part and then its multipole terms. Without a set-up the
// density is 0.
const Prepared* current() { return density_module::state.prepared.get(); }
}  // namespace

double topo_sph(const Prepared& prep, int j, double r) {
  if (j < 1 || j > static_cast<int>(prep.list.size())) return 0.0;
  const int set = prep.set_of[j - 1];
  if (set < 0) return 0.0;
  const AtomTerms& t = prep.term_sets[set];
  return taper(r) * spherical_value(t.total, r, t.kappa_prime * r);
}

double topo_sph(int j, double r) {
  const Prepared* prep = current();
  return prep ? topo_sph(*prep, j, r) : 0.0;
}

void prepare_fast(DensityModel model, std::vector<Contributor> list, std::vector<Mat3> vsmat,
                  std::string_view denstype) {
  std::shared_ptr<Prepared> prep =
      make_prepared(std::move(model), std::move(list), std::move(vsmat), denstype);
  prep->sph_rho_table.assign(prep->list.size(), std::array<double, fast_table_points>{});
  for (std::size_t j = 0; j < prep->list.size(); ++j) {
    for (int i = 0; i < fast_table_points; ++i) {
      const double r = static_cast<double>(i) * fast_table_step;
      prep->sph_rho_table[j][i] = topo_sph(*prep, static_cast<int>(j) + 1, r);
    }
  }
  // Published only once the tables are full; until then the loop has to pass *prep, because the
  // overload without it would read the previous set-up.
  density_module::state.prepared = std::move(prep);
}

double topo_interpol(double rmax, double h, std::span<const double> values, double r) {
  const double t = r / h + 1.0;
  const int i = static_cast<int>(std::floor(t));
  const int n = static_cast<int>(std::lround(rmax / h + 1.0));
  int first;  // 1-based index of the first of the four points
  // Puts r between the second and third points where the table allows it. With h = 0.05 and rmax =
  // 8.0 (n = 161), r = 1.02 gives t = 21.4, i = 21, first = 20, hence the points 0.95 to 1.10; r =
  // 7.98 gives i = 160 and falls back to first = 158, the last four.
  if (t < 2.0) {
    first = 1;
  } else if (i + 2 <= n) {
    first = i - 1;
  } else {
    first = n - 3;
  }
  double xa[4], ya[4];
  for (int k = 0; k < 4; ++k) {
    xa[k] = static_cast<double>(first + k - 1) * h;
    ya[k] = values[first + k - 1];
  }
  // Neville's scheme, starting from the point nearest to r.
  int ns = 0;
  double dif = std::abs(r - xa[0]);
  double c[4], d[4];
  for (int k = 0; k < 4; ++k) {
    const double dift = std::abs(r - xa[k]);
    if (dift < dif) ns = k, dif = dift;
    c[k] = ya[k];
    d[k] = ya[k];
  }
  double y = ya[ns--];
  for (int m = 1; m < 4; ++m) {
    for (int k = 0; k < 4 - m; ++k) {
      const double ho = xa[k] - r, hp = xa[k + m] - r;
      const double w = c[k + 1] - d[k];
      const double den = w / (ho - hp);
      d[k] = hp * den;
      c[k] = ho * den;
    }
    // Each pass adds the correction that keeps the path nearest the middle of the tableau. From ns
    // = 1 the terms are ya[1], c[1], d[0], c[0]; once ns is -1 the test always picks c[0], so d is
    // never read below 0.
    y += (2 * (ns + 1) < (4 - m)) ? c[ns + 1] : d[ns--];
  }
  return y;
}

double fast_density(const Prepared& prep, const Vec3& r) {
  thread_local std::vector<int> near;
  near.clear();
  prep.index.within(r, cutoff_radius, prep.list, near);
  const bool tables = prep.sph_rho_table.size() == prep.list.size();
  double rho = 0.0;
  for (int k : near) {
    const int set = prep.set_of[k];
    if (set < 0) continue;
    const AtomTerms& t = prep.term_sets[set];
    Vec3 v;
    const double dist = image_distance(r, prep.list[k].xyz, v);
    // Table values already contain the taper, so neither branch applies it again. topo_sph counts
    // entries from 1, hence k + 1.
    if (t.hydrogen || !tables) {
      rho += topo_sph(prep, k + 1, dist);
    } else {
      rho += topo_interpol(cutoff_radius, fast_table_step, prep.sph_rho_table[k], dist);
    }
    if (t.all_levels.empty()) continue;
    Vec3 u{0.0, 0.0, 0.0};
    // At the nucleus the direction is undefined; u stays zero instead of being divided by a
    // vanishing distance.
    if (dist > 1e-7) u = {v[0] / dist, v[1] / dist, v[2] / dist};
    const Mat3& m = prep.vsmat[prep.list[k].symop - 1];
    const Vec3 turned = {m[0][0] * u[0] + m[0][1] * u[1] + m[0][2] * u[2],
                         m[1][0] * u[0] + m[1][1] * u[1] + m[1][2] * u[2],
                         m[2][0] * u[0] + m[2][1] * u[1] + m[2][2] * u[2]};
    // topo_ylm slot by slot and ylm_function give identical values; all at once is cheaper when
    // the atom has more than a few populations.
    std::size_t nslots = 0;
    for (const MultipoleLevel& level : t.all_levels) nslots += level.slots.size();
    std::array<double, n_slots> y;
    const bool all_at_once = nslots > 6;
    if (all_at_once) ylm_function(turned, y);
    LevelRadials radials;
    for (const MultipoleLevel& level : t.all_levels) {
      const double radial = radials(level, dist);
      for (const WeightedSlot& s : level.slots) {
        rho += s.p * radial * (all_at_once ? y[s.slot] : topo_ylm(turned, s.slot + 1));
      }
    }
  }
  return rho;
}

double topo_fastrho(const std::array<double, 3>& r) {
  const Prepared* prep = current();
  return prep ? fast_density(*prep, r) : 0.0;
}

}  // namespace density
