// The electrostatic potential evaluator and its set-up: kinds, spherical-atom terms and multipoles.
#include "electrostatics/potential.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "atomtypes/chemtypes.hpp"    // for get_z_atomic_2
#include "density/density_setup.hpp"  // for model_from_globals, contributors_of
#include "density/functions.hpp"      // for the evaluator installed for the energy density
#include "density/harmonics.hpp"      // for ylm_function, level_first_slot
#include "density/notices.hpp"        // for the short distances noted and their lines
#include "density/rotation.hpp"       // for plm_rotation
#include "lib/fortran_format.hpp"     // for fmt_e
#include "model/params.hpp"           // for the molecule
#include "shell/calcul_option.hpp"    // for potyp
#include "shell/errors.hpp"           // for errorw
#include "shell/planmodule.hpp"       // for VSMAT and the map frame matrix
#include "shell/writers.hpp"          // for write_line

namespace electrostatics {

State state;

void reset() { state = State{}; }

namespace {

using filemodule::Stream;

constexpr double reach = 35.0;
constexpr double taper_start = 34.5;
constexpr double two_pi = 6.283185307179586;
constexpr double nucleus_floor = 0.05;
constexpr double centre_distance = 1.0e-6;  // closer than this a point is on the atom's centre
constexpr int piam_rows_read = 349;

// Which radial tables a sum reads: the 0.1 A tables of the potential's values, or those for the
// derivative's use.
enum class Road { values, smooth };

KindTerms only_levels(std::initializer_list<int> ls) {
  KindTerms k;
  k.known = true;
  for (int l : ls) k.levels[static_cast<std::size_t>(l)] = true;
  return k;
}

KindTerms spherical_one(std::string code, bool neutral) {
  KindTerms k;
  k.known = true;
  k.spherical = KindTerms::Spherical::one;
  k.code = std::move(code);
  k.neutral = neutral;
  return k;
}

std::string code3(std::string_view potyp) {
  std::string code(potyp.substr(0, std::min<std::size_t>(3, potyp.size())));
  code.resize(3, ' ');
  return code;
}

// The multipole part of one atom for the levels of the kind.
double multipole_part(const Prepared& prep, const KindTerms& kind, const density::Contributor& c,
                      const PotentialAtom& a, const Vec3& v, double d, Road road) {
  // Levels without population add exactly nothing: the loop stops at the atom's last populated one.
  // On the atom's centre only the monopole remains: the potential of a level l >= 1 density grows as
  // d^l from its centre, where its direction is undefined.
  const bool on_centre = d < centre_distance;
  const int top = std::min({kind.all_levels ? 6 : a.level - 1, a.top_level, on_centre ? 0 : 6});
  bool any = false;
  for (int l = 0; l <= top; ++l) any = any || kind.all_levels || kind.own_levels || kind.levels[l];
  if (!any) return 0.0;
  const Vec3 u = on_centre ? Vec3{0.0, 0.0, 1.0} : Vec3{v[0] / d, v[1] / d, v[2] / d};
  const density::Mat3& m = prep.vsmat[static_cast<std::size_t>(c.symop - 1)];
  const Vec3 turned{m[0][0] * u[0] + m[0][1] * u[1] + m[0][2] * u[2],
                    m[1][0] * u[0] + m[1][1] * u[1] + m[1][2] * u[2],
                    m[2][0] * u[0] + m[2][1] * u[1] + m[2][2] * u[2]};
  std::array<double, density::n_slots> y;
  density::ylm_function(turned, y);
  const auto& plm = prep.plm[static_cast<std::size_t>(c.atom - 1)];
  double sum = 0.0;
  for (int l = 0; l <= top; ++l) {
    bool take = false;
    if (kind.all_levels)
      take = true;
    else if (kind.own_levels)
      take = l <= top && (kind.levels[0] || l > 0 || kind.spherical != KindTerms::Spherical::none);
    else
      take = kind.levels[static_cast<std::size_t>(l)];
    if (!take) continue;
    const int column = 7 * (a.species - 1) + l + 1;
    const double x = a.kappa[static_cast<std::size_t>(l + 1)] * d;
    const double radial = road == Road::smooth ? electros2::smooth_rval(prep.tables, x, column)
                                               : electros2::potrd(prep.tables, x, column);
    double angular = 0.0;
    for (int j = density::level_first_slot[l]; j <= density::level_last_slot[l]; ++j)
      angular += plm[static_cast<std::size_t>(j - 1)] * y[static_cast<std::size_t>(j - 1)];
    sum += radial * angular;
  }
  return sum;
}

double distance(const Vec3& r, const Vec3& x) {
  const Vec3 v{r[0] - x[0], r[1] - x[1], r[2] - x[2]};
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The fade at distance d: 1 up to 34.5 Angstrom, a half cosine down to 0 at 35, 0 beyond.
double fade(double d) {
  if (d > reach) return 0.0;
  return d + 0.5 > reach ? 0.5 * (1.0 + std::cos(two_pi * (d - taper_start))) : 1.0;
}

// The fade of one image at r, by the distance of its nearest atom. The sphere around the image
// decides most images at once: wholly within 34.5 Angstrom, or wholly beyond 35.
double image_fade(const Prepared& prep, const Image& image, const Vec3& r) {
  const double dc = distance(r, image.centre);
  if (dc + image.radius <= taper_start) return 1.0;
  if (dc - image.radius > reach) return 0.0;
  double nearest = dc + image.radius;
  for (int j : image.entries)
    nearest = std::min(nearest, distance(r, prep.list[static_cast<std::size_t>(j)].xyz));
  return fade(nearest);
}

// The images of the list: entries with equal keys (one key per entry), numbered in order of first
// appearance, each with the sphere that holds its atoms. Entries that are no atom of the molecule
// belong to none.
void make_images(Prepared& prep, const std::vector<int>& keys) {
  const int natom = static_cast<int>(prep.atoms.size());
  std::vector<std::pair<int, int>> first_of_key;  // (key, image), sorted by key
  prep.image_of.assign(prep.list.size(), -1);
  for (std::size_t j = 0; j < prep.list.size(); ++j) {
    const density::Contributor& c = prep.list[j];
    if (c.atom < 1 || c.atom > natom) continue;
    const int key = keys[j];
    auto it = std::lower_bound(first_of_key.begin(), first_of_key.end(), std::make_pair(key, -1));
    if (it == first_of_key.end() || it->first != key) {
      it = first_of_key.insert(it, {key, static_cast<int>(prep.images.size())});
      prep.images.emplace_back();
    }
    prep.image_of[j] = it->second;
    prep.images[static_cast<std::size_t>(it->second)].entries.push_back(static_cast<int>(j));
  }
  for (Image& image : prep.images) {
    Vec3 low = prep.list[static_cast<std::size_t>(image.entries.front())].xyz, high = low;
    for (int j : image.entries) {
      const Vec3& x = prep.list[static_cast<std::size_t>(j)].xyz;
      for (std::size_t k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], x[k]);
        high[k] = std::max(high[k], x[k]);
      }
    }
    for (std::size_t k = 0; k < 3; ++k) image.centre[k] = 0.5 * (low[k] + high[k]);
    double radius = 0.0;
    for (int j : image.entries)
      radius = std::max(radius, distance(image.centre, prep.list[static_cast<std::size_t>(j)].xyz));
    // Wide enough that rounding never puts an atom outside: the quick tests then decide as the
    // nearest atom would.
    image.radius = radius * (1.0 + 1e-12) + 1e-9;
  }
}

}  // namespace

KindTerms kind_terms(std::string_view potyp) {
  const std::string code = code3(potyp);
  KindTerms k;
  if (code == "TOT") {
    k = spherical_one("TOT", false);
    k.all_levels = true;
  } else if (code == "DEF" || code == "DPS" || code == "DFS") {
    k.known = true;
    k.spherical = KindTerms::Spherical::deformation;
    k.own_levels = code == "DEF";
    k.levels[0] = true;
    k.levels[1] = code == "DPS";
  } else if (code == "DFV") {
    // The spherical valence deformation: kappa' Pval valence(kappa' d) - Nval valence(d).
    k.known = true;
    k.spherical = KindTerms::Spherical::valence_deformation;
  } else if (code == "VAL") {
    k = spherical_one("VAL", false);
    k.own_levels = true;
  } else if (code == "SPH") {
    k = spherical_one("SPH", false);
    k.levels[0] = true;
  } else if (code == "NEU" || code == "NVA" || code == "NCV" || code == "NUC" || code == "COR" ||
             code == "C+N") {
    k = spherical_one(code, true);
  } else if (code == "MUL") {
    k.known = true;
    k.own_levels = true;  // l = 1 .. level-1: the spherical none and levels[0] unset exclude l = 0
  } else if (code == "COU") {
    k.known = true;
    k.spherical = KindTerms::Spherical::point_charge;
  } else if (code == "P00") {
    k = only_levels({0});
  } else if (code == "DIP") {
    k = only_levels({1});
  } else if (code == "QUA") {
    k = only_levels({2});
  } else if (code == "OCT") {
    k = only_levels({3});
  } else if (code == "HEX") {
    k = only_levels({4});
  } else if (code == "32P") {
    k = only_levels({5});
  } else if (code == "64P") {
    k = only_levels({6});
  }
  return k;
}

bool point_kind(std::string_view potyp) {
  const std::string code = code3(potyp);
  return code == "UNI" || kind_terms(code).known;
}

void report_short_distances(const std::vector<double>& distances) {
  for (double d : distances) notices::write_short_distance(d);
}

namespace {

double spherical(const Prepared& prep, double r, int q, double kappa, double p, double w,
                 std::string_view code, ShortDistanceLog* log, Road road) {
  // The kind's first three characters, blank-padded as code3 gives them, without a string built at
  // every point of a pair integral.
  char padded[3] = {' ', ' ', ' '};
  code.copy(padded, 3);
  const std::string_view c(padded, 3);
  const auto lookup = [&](double x, int column) {
    return road == Road::smooth ? electros2::smooth_piam(prep.tables, x, q, column)
                                : electros2::piam_lookup(prep.tables, piam_rows_read, x, q, column);
  };
  const auto v_core = [&] { return lookup(r, 1); };
  const auto v_valence = [&] { return kappa * p * lookup(kappa * r, 2); };
  const auto v_nucleus = [&]() -> double {
    if (c == "NCV") return 0.0;
    if (r <= nucleus_floor && log != nullptr) {
      log->seen = true;
      if (log->distances != nullptr) log->distances->push_back(r);
    }
    const int z = q >= 1 && q <= static_cast<int>(prep.species_z.size())
                      ? prep.species_z[static_cast<std::size_t>(q - 1)]
                      : 0;
    // The values hold the nucleus at 0.05 A below that distance; its gradient would jump there and
    // turn the uphill paths back at a ridge around every nucleus, so a derivative reads Z / r down to
    // the centre, where the potential itself has no value.
    return z / std::max(r, road == Road::smooth ? centre_distance : nucleus_floor);
  };
  if (c == "NUC") return v_nucleus() * w;
  if (c == "COR") return v_core() * w;
  if (c == "C+N") {
    const double core = v_core();
    return (core + v_nucleus()) * w;
  }
  if (c == "VAL" || c == "NVA") return v_valence() * w;
  const double core = v_core();
  const double nucleus = v_nucleus();
  return (core + nucleus + v_valence()) * w;
}

}  // namespace

double potentialspheric(const Prepared& prep, double r, int q, double kappa, double p, double w,
                        std::string_view code, ShortDistanceLog* log) {
  return spherical(prep, r, q, kappa, p, w, code, log, Road::values);
}

namespace {

double sum_potential(const Prepared& prep, const Vec3& r, std::string_view potyp, ShortDistanceLog* log,
                     Road road) {
  const KindTerms kind = kind_terms(potyp);
  if (!kind.known) return kind.constant_value;
  // The atoms of one image fade together: an atom beyond the reach counts fully while its image's
  // nearest atom is within 34.5 Angstrom (the tables give its far multipoles), so a neutral image
  // adds a neutral potential; a point charge or an ion fades as a whole too.
  thread_local std::vector<double> image_weight;
  image_weight.resize(prep.images.size());
  for (std::size_t g = 0; g < prep.images.size(); ++g) image_weight[g] = image_fade(prep, prep.images[g], r);
  double total = 0.0;
  for (std::size_t j = 0; j < prep.list.size(); ++j) {
    const int image = prep.image_of[j];
    if (image < 0) continue;
    const double w = image_weight[static_cast<std::size_t>(image)];
    if (w == 0.0) continue;
    const density::Contributor& c = prep.list[j];
    const Vec3 v{r[0] - c.xyz[0], r[1] - c.xyz[1], r[2] - c.xyz[2]};
    const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A point on an atom's centre takes the atom as at any point (the nucleus at its floor distance,
    // the electron terms from their tables); only a point charge, which has no floor, is left out.
    if (d < centre_distance && kind.spherical == KindTerms::Spherical::point_charge) continue;
    const PotentialAtom& a = prep.atoms[static_cast<std::size_t>(c.atom - 1)];
    const double q = a.q_over_mul;
    switch (kind.spherical) {
      case KindTerms::Spherical::none:
        break;
      case KindTerms::Spherical::one:
        total +=
            w *
            (kind.neutral ? spherical(prep, d, a.species, 1.0, a.nval, 1.0, kind.code, log, road)
                          : spherical(prep, d, a.species, a.kappa[0], a.pval, 1.0, kind.code, log, road)) *
            q;
        break;
      case KindTerms::Spherical::deformation:
        total += w *
                 (spherical(prep, d, a.species, a.kappa[0], a.pval, 1.0, "TOT", log, road) -
                  spherical(prep, d, a.species, 1.0, a.nval, 1.0, "NEU", log, road)) *
                 q;
        break;
      case KindTerms::Spherical::valence_deformation:
        total += w *
                 (spherical(prep, d, a.species, a.kappa[0], a.pval, 1.0, "VAL", log, road) -
                  spherical(prep, d, a.species, 1.0, a.nval, 1.0, "NVA", log, road)) *
                 q;
        break;
      case KindTerms::Spherical::point_charge:
        total += w * q * a.pval / d;
        continue;
    }
    total += multipole_part(prep, kind, c, a, v, d, road) * w * q;
  }
  return total;
}

// The installed potential of kind potyp at r, its short distances noted in the calling thread's record.
double installed_potential(const Vec3& r, Road road) {
  if (!state.prepared) return 0.0;
  if (!notices::recording())
    return sum_potential(*state.prepared, r, calcul_option::state.potyp, nullptr, road);
  thread_local std::vector<double> distances;
  distances.clear();
  ShortDistanceLog log;
  log.distances = &distances;
  const double v = sum_potential(*state.prepared, r, calcul_option::state.potyp, &log, road);
  for (double d : distances) notices::note({notices::Notice::Kind::short_distance, r, d});
  return v;
}

}  // namespace

double potential_value(const Prepared& prep, const Vec3& r, std::string_view potyp, ShortDistanceLog* log) {
  return sum_potential(prep, r, potyp, log, Road::values);
}

double smooth_potential_value(const Prepared& prep, const Vec3& r, std::string_view potyp,
                              ShortDistanceLog* log) {
  return sum_potential(prep, r, potyp, log, Road::smooth);
}

double potentials(const Vec3& r) { return installed_potential(r, Road::values); }

double smooth_potentials(const Vec3& r) { return installed_potential(r, Road::smooth); }

void prepare(density::DensityModel model, std::vector<int> z, std::vector<density::Contributor> list,
             std::vector<density::Mat3> vsmat, const std::vector<int>& image_keys) {
  filemodule::write_line(Stream::check, "start electrostatic potential preparation: ");
  if (model.load_species) model.load_species(model);
  auto prep = std::make_shared<Prepared>();
  electros2::eleradial(model.species);
  electros2::eleiampot(model.species);
  electros2::smooth_tables(model.species);
  auto& plm = multipoles::state.plm_potential;
  const int natom = static_cast<int>(model.atoms.size());
  multipoles::create_multipoles(plm, natom);
  density::plm_rotation(plm, model);
  multipoles::write_multipol(plm, model, Stream::check);
  multipoles::plm_normalised(plm, model, "ELEC");
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, " TRANSFORM ATOM (XYZ) TO V-AXES, A-UNITS ");
  filemodule::write_line(Stream::check, "");
  for (const auto& row : planmodule::state.VECPLROT)
    filemodule::write_line(Stream::check, fortran::fmt_e(row[0], 15, 6) + fortran::fmt_e(row[1], 15, 6) +
                                              fortran::fmt_e(row[2], 15, 6));
  for (const density::ModelAtom& m : model.atoms) {
    PotentialAtom a;
    a.species = m.species;
    a.level = std::clamp(m.level, 1, 7);
    a.q_over_mul = m.occupancy / m.multiplicity;
    a.pval = m.pop[0];
    if (m.kappa_set >= 1 && m.kappa_set <= static_cast<int>(model.kappa.size()))
      a.kappa = model.kappa[static_cast<std::size_t>(m.kappa_set - 1)];
    if (m.species >= 1 && m.species <= static_cast<int>(model.species.size())) {
      a.nval = model.species[static_cast<std::size_t>(m.species - 1)].nval;
    }
    prep->atoms.push_back(a);
  }
  for (std::size_t i = 0; i < prep->atoms.size() && i < plm.size(); ++i) {
    for (int l = 0; l <= 6; ++l)
      for (int j = density::level_first_slot[l]; j <= density::level_last_slot[l]; ++j)
        if (plm[i][static_cast<std::size_t>(j - 1)] != 0.0) prep->atoms[i].top_level = l;
  }
  for (const density::Contributor& c : list) {
    if (c.atom < 1 || c.atom > natom) continue;
    const int sp = prep->atoms[static_cast<std::size_t>(c.atom - 1)].species;
    if (sp < 1 || sp > static_cast<int>(model.species.size()))
      shell::errorw(0, "potential set-up: atom " + std::to_string(c.atom) + " has no chemical species");
  }
  // The images are those of the operations as listed, before an operation without frame matrix is
  // read as the identity.
  std::vector<int> keys = image_keys;
  for (std::size_t j = keys.size(); j < list.size(); ++j) keys.push_back(list[j].symop);
  if (vsmat.empty()) vsmat.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  for (density::Contributor& c : list) {
    if (c.symop < 1 || c.symop > static_cast<int>(vsmat.size())) c.symop = 1;
  }
  prep->species_z = std::move(z);
  prep->species_z.resize(model.species.size(), 0);
  prep->plm = plm;
  prep->list = std::move(list);
  make_images(*prep, keys);
  prep->vsmat = std::move(vsmat);
  prep->tables = electros2::state;
  state.prepared = std::move(prep);
  filemodule::write_line(Stream::check, "done electrostatic potential preparation");
}

void potentials_setup(atom_contrib::contrib_list list, int n) {
  n = std::clamp(n, 0, static_cast<int>(list.size()));
  density::DensityModel model = density::model_from_globals();
  std::vector<density::Contributor> contributors = density::contributors_of(list, n);
  // One image per ORTEP code and operation: the atoms one kept operation brings in.
  std::map<std::pair<std::string, int>, int> key_of_code;
  std::vector<int> image_keys;
  for (int k = 0; k < n; ++k) {
    const auto& e = list[static_cast<std::size_t>(k)];
    const int next = static_cast<int>(key_of_code.size());
    image_keys.push_back(key_of_code.try_emplace({e.ortep, e.nsym}, next).first->second);
  }
  std::vector<int> z;
  const auto& chem = atomtypemodule::state.chemicallist;
  for (std::size_t q = 1; q <= chem.size(); ++q)
    z.push_back(atomchemtype::get_z_atomic_2(static_cast<int>(q), chem));
  prepare(std::move(model), std::move(z), std::move(contributors), atoplan::state.VSMAT, image_keys);
  // A site multiplicity of 0 means 1: the rotation step corrected it; keep the molecule in step.
  for (auto& a : params::mol.atom) {
    if (a.amu == 0.0) a.amu = 1.0;
  }
  atom_contrib::state.contrib_pot = std::move(list);
  atom_contrib::state.ncontrib_pot = n;
  functions::state.potential = &potentials;
}

}  // namespace electrostatics
