// The pairwise exact energy engine and its spherical pair integral.
#include "energies/energy_calculation.hpp"

#include <cmath>
#include <string>

#include <algorithm>

#include "density/rotation.hpp"         // for popaxes, local_frame_matrix
#include "energies/image_frames.hpp"    // for rotmultipole_selection, eulerian_rot
#include "energies/multipole_road.hpp"  // for population_moments, buckingham_energy
#include "shell/filemodule.hpp"         // for the check-file lines

namespace energies {

double integra_atompairwise_spheric(const PairRun& run, int i, int j, int* short_count) {
  const density::Prepared& a = *run.density_a;
  const density::Contributor& image = a.list[static_cast<std::size_t>(i)];
  const density::ModelAtom& atom = a.model.atoms[static_cast<std::size_t>(image.atom - 1)];
  const int q = atom.species;
  // An atom without a chemical species has no density (the density set-up gives it none).
  if (q < 1 || q > static_cast<int>(run.grids.radial.size())) return 0.0;
  double s = 0.0;
  if (run.d != "NUC") {
    const RadialGrid& radial = run.grids.radial[static_cast<std::size_t>(q - 1)];
    s = spherical_sum(image.xyz, radial, *run.grids.angular, [&](const Vec3& p) {
      const double v = atom_potential(run, p, j, short_count);
      return atom_density(run, p, i) * v;
    });
  }
  double nuclear = 0.0;
  if (density_has_nuclei(run.d)) {
    const double z = run.species_z[static_cast<std::size_t>(q - 1)];
    nuclear = z * atom_potential(run, image.xyz, j, short_count) * atom.occupancy / atom.multiplicity;
  }
  return nuclear - four_pi * s;
}

namespace {

double distance(const Vec3& a, const Vec3& b) {
  const double x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

PairEnergy energy_calculation(const PairRun& run, bool bu_flag) {
  filemodule::write_line(filemodule::Stream::check, " start energy_calculation");
  filemodule::flush(filemodule::Stream::check);
  PairEnergy result;
  const auto& list_a = run.density_a->list;
  const auto& list_b = run.potential_b->list;
  const int na = static_cast<int>(list_a.size());
  const int nb = static_cast<int>(list_b.size());
  const std::size_t npairs = static_cast<std::size_t>(na) * static_cast<std::size_t>(nb);
  // Which pairs take the multipole road.
  std::vector<char> far(npairs, 0);
  if (bu_flag) {
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j)
        if (distance(list_a[static_cast<std::size_t>(i)].xyz, list_b[static_cast<std::size_t>(j)].xyz) >
            multipole_distance) {
          far[static_cast<std::size_t>(i) * nb + j] = 1;
        }
  }
  // The multipole road has no content for the unit function (UNI) on either side.
  const bool far_content = run.d != "UNI" && run.p != "UNI";
  std::vector<Moments> moments_a, moments_b;
  if (far_content && bu_flag && run.density_a) {
    density::DensityModel model = run.density_a->model;
    FragmentTables tables_a, tables_b;
    rotmultipole_selection(model, list_a, list_b, tables_a, tables_b);
    std::array<density::Vec3, 3> axes;
    density::popaxes(model, axes[0], axes[1], axes[2]);
    moments_a = fragment_moments(model, run.species_z, list_a, run.density_a->vsmat, tables_a, run.d + " ",
                                 density_has_nuclei(run.d), axes);
    if (run.b_point_charges) {
      moments_b.resize(static_cast<std::size_t>(nb));
      const auto& prep = *run.potential_b;
      for (int j = 0; j < nb; ++j) {
        const auto& atom = prep.atoms[static_cast<std::size_t>(list_b[static_cast<std::size_t>(j)].atom - 1)];
        moments_b[static_cast<std::size_t>(j)].q = atom.pval * atom.q_over_mul;
      }
    } else {
      moments_b = fragment_moments(model, run.species_z, list_b, run.potential_b->vsmat, tables_b,
                                   run.b_kind + " ", run.b_nuclei, axes);
    }
  }
  std::vector<double> energies(npairs, 0.0);
  std::vector<int> shorts(npairs, 0);
  const long long total = static_cast<long long>(npairs);
#pragma omp parallel for schedule(dynamic)
  for (long long n = 0; n < total; ++n) {
    const int i = static_cast<int>(n / nb);
    const int j = static_cast<int>(n % nb);
    const std::size_t k = static_cast<std::size_t>(n);
    if (far[k]) {
      if (!far_content) continue;
      const Vec3& a = list_a[static_cast<std::size_t>(i)].xyz;
      const Vec3& b = list_b[static_cast<std::size_t>(j)].xyz;
      energies[k] =
          buckingham_energy(moments_a[static_cast<std::size_t>(i)], moments_b[static_cast<std::size_t>(j)],
                            Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]});
    } else {
      energies[k] = integra_atompairwise_spheric(run, i, j, &shorts[k]);
    }
  }
  for (std::size_t k = 0; k < npairs; ++k) {
    if (far[k]) {
      result.multipole += energies[k];
      ++result.multipole_pairs;
    } else {
      result.spherical += energies[k];
      ++result.integrated_pairs;
    }
    if (shorts[k] > 0)
      result.short_distances.push_back(
          {static_cast<int>(k / nb) + 1, static_cast<int>(k % nb) + 1, shorts[k]});
  }
  result.kj_mol = (result.spherical + result.multipole) * kj_mol_per_e2_angstrom;
  filemodule::write_line(filemodule::Stream::check, " start energy_calculation");
  filemodule::flush(filemodule::Stream::check);
  return result;
}

void report_short_distances(const PairEnergy& e) {
  for (const ShortDistancePair& s : e.short_distances)
    filemodule::write_free(filemodule::Stream::check,
                           "short Distance for POT calc: " + std::to_string(s.count) +
                               " points within 0.05 A, pair " + std::to_string(s.i) + " " +
                               std::to_string(s.j));
}

}  // namespace energies
