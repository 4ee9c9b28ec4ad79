// The single-atom density and potential of the pairwise energy method and the preparation they read.
#include "energies/pair_run.hpp"

#include <algorithm>
#include <cmath>

#include "density/density_module.hpp"    // for make_prepared, image_density_untapered
#include "density/harmonics.hpp"         // for ylm_function and the slots of each level
#include "electrostatics/electros2.hpp"  // for potrd

namespace energies {
namespace {

// Gives exactly three characters, cut or filled with blanks, because the kinds are compared whole
// with three-letter codes.
std::string code3(std::string_view code) {
  std::string c(code.substr(0, std::min<std::size_t>(3, code.size())));
  c.resize(3, ' ');
  return c;
}

bool one_of(const std::string& c, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (c == x) return true;
  return false;
}

// The spherical potential of one atom (weight 1); beyond their tables the clouds are point charges.
double spherical(const electrostatics::Prepared& prep, double d, int q, double kappa, double p,
                 std::string_view code, int* short_count) {
  electrostatics::ShortDistanceLog log;
  const double v = electrostatics::potentialspheric(prep, d, q, kappa, p, 1.0, code, &log);
  // The log is local to the call, so one call adds at most 1. A difference kind such as DEF calls
  // twice and can count the same atom twice.
  if (log.seen && short_count != nullptr) ++*short_count;
  return v;
}

// The multipole levels (1-based L) a potential kind takes, for an atom of level la.
void kind_levels(const std::string& c, int la, int& first, int& last) {
  // Starts as an empty range (first > last), which is what kinds without multipoles, such as NEU
  // or COU, keep.
  first = 1;
  last = 0;
  if (one_of(c, {"TOT", "VAL", "DEF"})) {
    last = la;
  } else if (c == "DPS") {
    last = 2;
  } else if (one_of(c, {"DFS", "SPH", "P00"})) {
    last = 1;
  } else if (c == "MUL") {
    first = 2, last = la;
  } else if (c == "DIP") {
    first = last = 2;
  } else if (c == "QUA") {
    first = last = 3;
  } else if (c == "OCT") {
    first = last = 4;
  } else if (c == "HEX") {
    first = last = 5;
  } else if (c == "32P") {
    first = last = 6;
  } else if (c == "64P") {
    first = last = 7;
  }
  // The cap can empty the range: HEX on an atom of level 3 gives first 5 and last 3, so no level
  // is summed.
  last = std::min(last, la);
}

// The density kind whose charge gives the potential kind p, and whether the nuclei belong to it.
std::string density_of_potential(const std::string& p, bool& nuclei) {
  // The flag is read from p before the renaming below: NCV becomes NEU without nuclei, and C+N
  // becomes COR with them.
  nuclei = one_of(p, {"TOT", "SPH", "NEU", "NUC", "C+N"});
  if (p == "NCV") return "NEU";
  if (p == "C+N") return "COR";
  return p;
}

}  // namespace

bool density_has_nuclei(std::string_view d) { return one_of(code3(d), {"TOT", "NUC", "C+N", "NEU", "SPH"}); }

bool pair_potential_kind(std::string_view p) {
  return one_of(code3(p), {"TOT", "UNI", "DEF", "DPS", "DFS", "DFV", "VAL", "SPH", "NEU", "NVA", "NCV", "NUC",
                           "COR", "C+N", "MUL", "P00", "DIP", "QUA", "OCT", "HEX", "32P", "64P", "COU"});
}

PairRun prepare_pair_run(const density::DensityModel& model, std::vector<int> species_z,
                         std::vector<density::Contributor> list_a, std::vector<density::Mat3> vsmat_a,
                         std::vector<density::Contributor> list_b, std::vector<density::Mat3> vsmat_b,
                         std::string_view d, std::string_view p) {
  PairRun run;
  run.d = code3(d);
  run.p = code3(p);
  run.species_z = species_z;
  // An empty list gets one identity matrix, so that images with operation number 1 find a matrix
  // at index 0.
  if (vsmat_a.empty()) vsmat_a.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  if (vsmat_b.empty()) vsmat_b.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  run.density_a = density::make_prepared(model, list_a, vsmat_a, run.d + " ");
  electrostatics::prepare(model, species_z, list_b, vsmat_b);
  // The preparation just made is picked up from the evaluator's shared state, so this must
  // directly follow the prepare call. The run then shares ownership of it.
  run.potential_b = electrostatics::state.prepared;
  run.b_point_charges = run.p == "COU";
  bool nuclei = false;
  run.b_kind = density_of_potential(run.p, nuclei);
  run.b_nuclei = nuclei;
  // The species' radial data are loaded by the density set-up: their names are read from its copy.
  std::vector<std::string> names;
  for (const auto& s : run.density_a->model.species) names.push_back(s.name);
  // Missing atomic numbers become 0 and surplus ones are dropped, so that species_z and the radial
  // grids share the index q-1.
  run.species_z.resize(names.size(), 0);
  run.grids = make_pair_grids(names);
  using S = PairRun::Spherical;
  const std::string& c = run.p;
  // Kinds that fall through to none, such as DIP, MUL or P00, have no spherical term and get their
  // value from the multipole levels alone.
  run.spherical = c == "UNI"                         ? S::unit
                  : one_of(c, {"TOT", "VAL", "SPH"}) ? S::same_kind
                  : one_of(c, {"DEF", "DPS", "DFS"}) ? S::deformation
                  : c == "DFV"                       ? S::valence_deformation
                  : one_of(c, {"NEU", "NVA", "NCV"}) ? S::neutral
                  : one_of(c, {"NUC", "COR", "C+N"}) ? S::nuclear
                  : c == "COU"                       ? S::point_charges
                                                     : S::none;
  // Lets the evaluation leave early for atoms that cannot contribute. Kinds left at 0, such as
  // OCT, rely on the cap by the atom's own level instead.
  run.needed_level = c == "HEX" ? 5 : c == "32P" ? 6 : c == "64P" ? 7 : 0;
  // The levels for an atom of the highest level; a lower atom's levels stop at its own.
  kind_levels(c, 7, run.first_level, run.last_level);
  return run;
}

// Index i is 0-based and is not range-checked. Both the distance and the unnormalised vector from
// the image to r are handed to the density evaluator.
double atom_density(const PairRun& run, const Vec3& r, int i) {
  const density::Prepared& prep = *run.density_a;
  const Vec3& c = prep.list[static_cast<std::size_t>(i)].xyz;
  const Vec3 v{r[0] - c[0], r[1] - c[1], r[2] - c[2]};
  const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return density::image_density_untapered(prep, i, d, v);
}

// Adds up to two parts: the spherical term chosen by run.spherical, then the multipole levels the
// kind takes, capped by the atom's level. Both are multiplied by the weight w.
double atom_potential(const PairRun& run, const Vec3& r, int j, int* short_count) {
  using S = PairRun::Spherical;
  const electrostatics::Prepared& prep = *run.potential_b;
  const std::string& c = run.p;
  // Must stay ahead of the image lookup: the unit function does not depend on j.
  if (run.spherical == S::unit) return 1.0;
  const density::Contributor& image = prep.list[static_cast<std::size_t>(j)];
  // Atom numbers are 1-based; an image whose number falls outside the prepared atoms contributes
  // nothing.
  if (image.atom < 1 || image.atom > static_cast<int>(prep.atoms.size())) return 0.0;
  const electrostatics::PotentialAtom& a = prep.atoms[static_cast<std::size_t>(image.atom - 1)];
  if (a.level < run.needed_level) return 0.0;
  const Vec3 v{r[0] - image.xyz[0], r[1] - image.xyz[1], r[2] - image.xyz[2]};
  const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const double w = a.q_over_mul;
  const int q = a.species;
  double value = 0.0;
  switch (run.spherical) {
    case S::same_kind:
      value = spherical(prep, d, q, a.kappa[0], a.pval, c, short_count);
      break;
    case S::deformation:
      // The subtracted reference takes kappa 1 and the population nval, where the first term takes
      // the atom's own kappa and pval.
      value = spherical(prep, d, q, a.kappa[0], a.pval, "TOT", short_count) -
              spherical(prep, d, q, 1.0, a.nval, "NEU", short_count);
      break;
    case S::valence_deformation:
      value = spherical(prep, d, q, a.kappa[0], a.pval, "VAL", short_count) -
              spherical(prep, d, q, 1.0, a.nval, "NVA", short_count);
      break;
    case S::neutral:
      value = spherical(prep, d, q, 1.0, a.nval, c, short_count);
      break;
    case S::nuclear:
      // The population is passed as 0 and kappa as 1, so the atom's refined valence parameters do
      // not enter these kinds.
      value = spherical(prep, d, q, 1.0, 0.0, c, short_count);
      break;
    case S::point_charges:
      // Distances are floored at 0.05: at d = 0.02 the value is w * pval / 0.05, or 20 * w * pval.
      // The return skips the common weighting below, hence the w here.
      if (d <= 0.05 && short_count != nullptr) ++*short_count;
      return w * a.pval / std::max(d, 0.05);
    case S::unit:
    case S::none:
      break;
  }
  // Weights the spherical part only; the levels below bring their own w as they are added.
  value *= w;
  const int first = run.first_level, last = std::min(run.last_level, a.level);
  if (first > last) return value;
  Vec3 u{0.0, 0.0, 0.0};
  // At the nucleus the direction is undefined, so u stays zero rather than dividing by a vanishing
  // d.
  if (d > 1e-8) u = {v[0] / d, v[1] / d, v[2] / d};
  // The operation number is 1-based. Its matrix turns the direction before the harmonics are
  // taken, so one set of plm per atom serves all its images.
  const density::Mat3& m = prep.vsmat[static_cast<std::size_t>(image.symop - 1)];
  const Vec3 turned{m[0][0] * u[0] + m[0][1] * u[1] + m[0][2] * u[2],
                    m[1][0] * u[0] + m[1][1] * u[1] + m[1][2] * u[2],
                    m[2][0] * u[0] + m[2][1] * u[1] + m[2][2] * u[2]};
  std::array<double, density::n_slots> y;
  density::ylm_function(turned, y);
  const auto& plm = prep.plm[static_cast<std::size_t>(image.atom - 1)];
  for (int level = first; level <= last; ++level) {
    // Level 1 is l = 0. Element 0 of kappa belongs to the spherical term, so level n reads
    // kappa[n]. The tables hold seven consecutive entries per species: species 2 at level 3 reads
    // entry 7 * 1 + 3 = 10.
    const int l = level - 1;
    // Beyond its table the level is its point multipole.
    const double radial =
        electros2::potrd(prep.tables, a.kappa[static_cast<std::size_t>(level)] * d, 7 * (q - 1) + level);
    double angular = 0.0;
    // Slot numbers are 1-based and the last one is included, hence the s - 1 in both arrays.
    for (int s = density::level_first_slot[static_cast<std::size_t>(l)];
         s <= density::level_last_slot[static_cast<std::size_t>(l)]; ++s)
      angular += plm[static_cast<std::size_t>(s - 1)] * y[static_cast<std::size_t>(s - 1)];
    value += radial * angular * w;
  }
  return value;
}

}  // namespace energies
