// The pairwise exact energy engine and its spherical pair integral.
#include "energies/energy_calculation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "density/rotation.hpp"         // for popaxes, local_frame_matrix
#include "energies/image_frames.hpp"    // for rotmultipole_selection, eulerian_rot
#include "energies/multipole_road.hpp"  // for population_moments, buckingham_energy
#include "shell/writers.hpp"            // for write_line, flush, write_free

namespace energies {

namespace {

const density::Contributor& image_of(const PairRun& run, int i) {
  return run.density_a->list[static_cast<std::size_t>(i)];
}
const density::ModelAtom& atom_of(const PairRun& run, int i) {
  return run.density_a->model.atoms[static_cast<std::size_t>(image_of(run, i).atom - 1)];
}
// The chemical species of image i of A; an atom without one has no density (the density set-up
// gives it none) and no pair energy.
bool has_species(const PairRun& run, int i) {
  const int q = atom_of(run, i).species;
  return q >= 1 && q <= static_cast<int>(run.grids.radial.size());
}
const RadialGrid& radial_of(const PairRun& run, int i) {
  return run.grids.radial[static_cast<std::size_t>(atom_of(run, i).species - 1)];
}
// Whether the pair's energy has a spherical integral (the nuclei alone have none).
bool integrated(const PairRun& run, int i) { return has_species(run, i) && run.d != "NUC"; }

// Shell k of the pair's integral: the density of image i of A times the potential of image j of B.
double pair_shell(const PairRun& run, int i, int j, int k, int* short_count) {
  return shell_sum(image_of(run, i).xyz, radial_of(run, i), *run.grids.angular, k, [&](const Vec3& p) {
    const double v = atom_potential(run, p, j, short_count);
    return atom_density(run, p, i) * v;
  });
}

// The pair's energy from its shells (radial_points of them, unused when not integrated), added in
// node order, and the nuclear term.
double pair_from_shells(const PairRun& run, int i, int j, const double* shells, int* short_count) {
  if (!has_species(run, i)) return 0.0;
  double s = 0.0;
  if (integrated(run, i)) {
    const RadialGrid& radial = radial_of(run, i);
    for (int k = 0; k < radial_points; ++k) s += radial.w[static_cast<std::size_t>(k)] * shells[k];
  }
  double nuclear = 0.0;
  if (density_has_nuclei(run.d)) {
    const density::ModelAtom& atom = atom_of(run, i);
    const double z = run.species_z[static_cast<std::size_t>(atom.species - 1)];
    nuclear =
        z * atom_potential(run, image_of(run, i).xyz, j, short_count) * atom.occupancy / atom.multiplicity;
  }
  return nuclear - four_pi * s;
}

}  // namespace

double integra_atompairwise_spheric(const PairRun& run, int i, int j, int* short_count) {
  std::array<double, radial_points> shells{};
  if (integrated(run, i))
    for (int k = 0; k < radial_points; ++k)
      shells[static_cast<std::size_t>(k)] = pair_shell(run, i, j, k, short_count);
  return pair_from_shells(run, i, j, shells.data(), short_count);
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
    const std::size_t k = static_cast<std::size_t>(n);
    if (!far[k] || !far_content) continue;
    const int i = static_cast<int>(n / nb);
    const int j = static_cast<int>(n % nb);
    const Vec3& a = list_a[static_cast<std::size_t>(i)].xyz;
    const Vec3& b = list_b[static_cast<std::size_t>(j)].xyz;
    energies[k] =
        buckingham_energy(moments_a[static_cast<std::size_t>(i)], moments_b[static_cast<std::size_t>(j)],
                          Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]});
  }
  // The integrated pairs, a batch at a time: the shells of all the batch's pairs in parallel (so that
  // a few pairs, one alone, use every thread), then each pair's shells added in node order, which
  // makes the energy the same at any number of threads and the same as one pair's integral alone.
  std::vector<std::size_t> near;
  for (std::size_t k = 0; k < npairs; ++k)
    if (!far[k]) near.push_back(k);
  constexpr std::size_t kBatchPairs = 256;
  std::vector<double> shells(kBatchPairs * radial_points);
  std::vector<int> shell_shorts(kBatchPairs * radial_points);
  for (std::size_t first = 0; first < near.size(); first += kBatchPairs) {
    const std::size_t count = std::min(kBatchPairs, near.size() - first);
    const long long items = static_cast<long long>(count * radial_points);
    std::fill(shell_shorts.begin(), shell_shorts.end(), 0);
#pragma omp parallel for schedule(dynamic)
    for (long long item = 0; item < items; ++item) {
      const std::size_t n = static_cast<std::size_t>(item) / radial_points;
      const int shell = static_cast<int>(static_cast<std::size_t>(item) % radial_points);
      const std::size_t k = near[first + n];
      const int i = static_cast<int>(k / static_cast<std::size_t>(nb));
      if (!integrated(run, i)) continue;
      shells[static_cast<std::size_t>(item)] =
          pair_shell(run, i, static_cast<int>(k % static_cast<std::size_t>(nb)), shell,
                     &shell_shorts[static_cast<std::size_t>(item)]);
    }
    for (std::size_t n = 0; n < count; ++n) {
      const std::size_t k = near[first + n];
      const int i = static_cast<int>(k / static_cast<std::size_t>(nb));
      const int j = static_cast<int>(k % static_cast<std::size_t>(nb));
      for (int shell = 0; shell < radial_points; ++shell)
        shorts[k] += shell_shorts[n * radial_points + shell];
      energies[k] = pair_from_shells(run, i, j, &shells[n * radial_points], &shorts[k]);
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
