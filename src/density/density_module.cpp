// Evaluates the static density of the contributing atoms at one point, and prepares what it reads.
#include "density/density_module.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "density/harmonics.hpp"   // for ylm_function
#include "density/multipoles.hpp"  // for state, create_multipoles, plm_normalised, write_multipol
#include "density/notices.hpp"     // for note and the line of a negative total density
#include "density/rotation.hpp"    // for plm_rotation
#include "lib/fortran_format.hpp"  // for fmt_a, fmt_f, fmt_i
#include "shell/errors.hpp"        // for errorw
#include "shell/writers.hpp"       // for write_line

namespace density_module {

// Computes the density of a molecular model at points in space as a sum over atom images within a
// cut-off. make_prepared turns the model, the image list, the symmetry matrices and a
// four-character kind code into one Prepared object, and prepare stores it in the shared state.
// The point functions of density_module read that object, so prepare has to run first; until then
// they give 0. The kind code becomes a rule choosing the spherical part, the multipole levels or a
// constant, and each image adds the terms of its atom and species under that rule.
State state;

void reset() { state = State{}; }

double density_value(const std::array<double, 3>& r) {
  const density::Prepared* prep = state.prepared.get();
  if (prep == nullptr) return 0.0;
  return density::evaluate(*prep, r);
}

// Finds the candidate images once for the whole run of points, then lets evaluate_among test each
// point against them. Only the shorter of the two spans is filled, and negative values are not
// reported here; report_negative_densities does that in a separate pass.
void density_values(std::span<const std::array<double, 3>> points, std::span<double> values) {
  const density::Prepared* prep = state.prepared.get();
  const std::size_t n = std::min(points.size(), values.size());
  if (n == 0) return;
  // The null test comes first so that the rule is read only when something is prepared.
  if (prep == nullptr || prep->rule.constant) {
    for (std::size_t i = 0; i < n; ++i) values[i] = prep == nullptr ? 0.0 : prep->rule.constant_value;
    return;
  }
  // The sphere around the run's bounding box holds every point; its images within the cut-off plus
  // its radius include those of every point, in list order.
  std::array<double, 3> lo = points[0], hi = points[0];
  for (std::size_t i = 1; i < n; ++i)
    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], points[i][c]), hi[c] = std::max(hi[c], points[i][c]);
  const std::array<double, 3> centre{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  double reach = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    std::array<double, 3> v;
    reach = std::max(reach, density::image_distance(points[i], centre, v));
  }
  thread_local std::vector<int> candidates;
  // An image within the cut-off of a point is at most cut-off plus reach from the centre, by the
  // triangle inequality. The tiny relative and absolute margins keep rounding from losing an image
  // on that edge; a surplus candidate costs only time, because evaluate_among tests the distance
  // again.
  density::near_images(*prep, centre, reach * (1.0 + 1e-12) + 1e-12, candidates);
  for (std::size_t i = 0; i < n; ++i) values[i] = density::evaluate_among(*prep, points[i], candidates);
}

// True only for the kind TOT, whose rule sets the flag; false while nothing is prepared.
bool reports_negative() { return state.prepared && state.prepared->rule.report_negative; }

void report_negative_density(const std::array<double, 3>& r, double value) {
  notices::write_negative_density(r, value);
}

void report_negative_densities(std::span<const std::array<double, 3>> points,
                               std::span<const double> values) {
  if (!reports_negative()) return;
  const std::size_t n = std::min(points.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (values[i] < 0.0) report_negative_density(points[i], values[i]);
  }
}

// The reporting form of density_value: a negative total goes to notices::note, while
// report_negative_density writes its line directly. The value is returned unchanged, negative or
// not.
double density(const std::array<double, 3>& r) {
  const double value = density_value(r);
  if (value < 0.0 && reports_negative()) notices::note({notices::Notice::Kind::negative_density, r, value});
  return value;
}

}  // namespace density_module

namespace density {

namespace {

// Compares whole strings, so the three-letter names in the lists must keep their trailing blank.
bool is_one_of(std::string_view code, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (code == n) return true;
  }
  return false;
}

}  // namespace

// Cuts or pads the code to four characters before comparing: "TOT" becomes "TOT " and matches,
// while "TOTAL" becomes "TOTA", which matches no name and gets the spherical part and all levels
// but no negative report.
KindRule kind_rule(std::string_view denstype) {
  std::string code(denstype.substr(0, std::min<std::size_t>(4, denstype.size())));
  code.resize(4, ' ');
  KindRule rule;
  rule.code = code;
  // The constant kinds return before the other fields are set, so evaluators must test
  // rule.constant before reading the rest.
  if (code == "UNI ") return rule.constant = true, rule.constant_value = 1.0, rule;
  if (code == "NUC ") return rule.constant = true, rule.constant_value = 0.0, rule;
  // Both parts are decided by exclusion: a code in neither list has a spherical part and
  // multipoles.
  rule.spherical = !is_one_of(code, {"MUL ", "DIP ", "QUA ", "OCT ", "32P ", "64P ", "HEX ", "P00 ", "L>4 "});
  rule.multipoles = !is_one_of(code, {"COR ", "C+N ", "NVA ", "NEU ", "DFV "});
  // Level L holds the multipoles of order l = L - 1, so DIP takes level 2 (l = 1) and "L>4 " takes
  // levels 6 and 7 (l = 5 and 6).
  for (int level = 1; level <= 7; ++level) {
    bool take = true;
    if (is_one_of(code, {"SPH ", "P00 ", "DFS "}))
      take = level == 1;
    else if (code == "DPS ")
      take = level <= 2;
    else if (code == "MUL ")
      take = level >= 2;
    else if (code == "DIP ")
      take = level == 2;
    else if (code == "QUA ")
      take = level == 3;
    else if (code == "OCT ")
      take = level == 4;
    else if (code == "HEX ")
      take = level == 5;
    else if (code == "32P ")
      take = level == 6;
    else if (code == "64P ")
      take = level == 7;
    else if (code == "L>4 ")
      take = level >= 6;
    // The second condition clears the levels of kinds such as COR, for which take stays true
    // throughout.
    rule.levels[level - 1] = take && rule.multipoles;
  }
  rule.report_negative = code == "TOT ";
  return rule;
}

namespace {

// Finished sums by their terms and range: the atoms of one species and population share them, and
// measuring the reach of the terms is the costly part of finishing.
struct FinishedSums {
  struct Entry {
    std::vector<double> zeta;
    std::vector<ExpSum::Term> terms;
    double max_argument = 0.0;
    ExpSum finished;
  };
  std::vector<Entry> entries;

  // Looks for an entry with exactly equal range, exponents and terms. The coefficients already
  // contain weight and populations, so atoms differing in occupancy get separate entries.
  void finish(ExpSum& sum, double max_argument) {
    for (const Entry& e : entries) {
      if (e.max_argument == max_argument && e.zeta == sum.zeta && e.terms == sum.terms) {
        sum = e.finished;
        return;
      }
    }
    // The key is copied before finish_exp_sum receives the sum by reference, so that later lookups
    // compare unfinished terms with unfinished terms.
    Entry e{sum.zeta, sum.terms, max_argument, {}};
    finish_exp_sum(sum, max_argument);
    e.finished = sum;
    entries.push_back(std::move(e));
  }
};

// The spherical part of one atom and species for a branch of the spherical density: every term's
// coefficient with the weight, the populations and kappa'^3 folded in, split by argument.
SphericalPart spherical_terms(const RadialSpecies& sp, const ModelAtom& atom, double kappa_prime,
                              std::string_view kind, FinishedSums& finished) {
  const std::string_view k3 = kind.substr(0, 3);
  // Occupancy 1 with multiplicity 2 gives weight 0.5, so two coinciding images together count as
  // one atom.
  const double w = atom.occupancy / atom.multiplicity;
  const double pval = atom.pop[0];
  // Scaling the radius by kappa' shrinks the volume integral by kappa'^3; this factor keeps the
  // electron count unchanged.
  const double k3p = kappa_prime * kappa_prime * kappa_prime;
  // Factors of the core and valence coefficients at d, and of the valence coefficient at kappa' d.
  double core_d = 0.0, val_d = 0.0, val_kd = 0.0;
  if (k3 == "COR" || k3 == "C+N") {
    core_d = 1.0;
  } else if (k3 == "VAL") {
    val_kd = pval * k3p;
  } else if (k3 == "TOT" || k3 == "SPH") {
    val_kd = pval * k3p;
    core_d = 1.0;
  } else if (k3 == "NEU" || k3 == "NCV") {
    val_d = sp.nval;
    core_d = 1.0;
  } else if (k3 == "NVA") {
    val_d = sp.nval;
  } else {
    // The remaining kinds are differences: the atom's own valence at kappa' d minus the neutral
    // valence at d. The core would cancel, so core_d stays 0.
    val_kd = pval * k3p;
    val_d = -sp.nval;
  }
  SphericalPart part;
  const auto add_type = [&](ExpSum& sum, int o, double f_core, double f_val) {
    const auto& terms = sp.orbital[o];
    const auto& basis = sp.basis_zeta[o];
    const int n = static_cast<int>(basis.size());
    // The pair form is recognised by count: 3 basis functions must give 3 * 4 / 2 = 6 terms.
    // Otherwise each term brings its own exponent.
    const bool paired = n > 0 && static_cast<int>(terms.size()) == n * (n + 1) / 2;
    // The orbital types share one exponent list, so a type's indices start after those already
    // stored: after 3 s functions, the p functions begin at 3.
    const int offset = static_cast<int>(sum.zeta.size());
    if (paired) sum.zeta.insert(sum.zeta.end(), basis.begin(), basis.end());
    int a = 0, b = 0;
    for (const SlaterTerm& t : terms) {
      const double c = w * (f_core * t.core + f_val * t.valence);
      if (c != 0.0) {
        ExpSum::Term term;
        term.power = t.power;
        term.c = c;
        if (paired) {
          term.i = offset + a;
          term.j = offset + b;
        } else {
          term.i = static_cast<int>(sum.zeta.size());
          sum.zeta.push_back(t.zeta);
        }
        sum.terms.push_back(term);
        sum.max_power = std::max(sum.max_power, t.power);
      }
      // Steps the pair even when the term was dropped for a zero coefficient, or later terms would
      // get wrong exponents. For n = 3 the pairs run 00, 01, 02, 11, 12, 22.
      if (++b == n) b = ++a;
    }
  };
  for (int o = 0; o < 4; ++o) {
    if (core_d != 0.0 || val_d != 0.0) add_type(part.at_d, o, core_d, val_d);
    if (val_kd != 0.0) add_type(part.at_kd, o, 0.0, val_kd);
  }
  // The evaluators reach cutoff_radius; kappa' d stays below kappa' times it.
  finished.finish(part.at_d, cutoff_radius);
  // The lower bound keeps the range positive when kappa' is zero or negative.
  finished.finish(part.at_kd, cutoff_radius * std::max(kappa_prime, 1e-6));
  return part;
}

std::vector<MultipoleLevel> multipole_levels(const RadialSpecies& sp, const ModelAtom& atom,
                                             const std::array<double, 8>& kappa,
                                             const std::array<double, 50>& plm,
                                             const std::array<bool, 7>& take) {
  const double w = atom.occupancy / atom.multiplicity;
  std::vector<MultipoleLevel> out;
  // The clamp keeps the level inside the seven-entry tables: an atom level of 0 or less gives no
  // levels, and 9 is treated as 7.
  for (int level = 1; level <= std::clamp(atom.level, 0, 7); ++level) {
    if (!take[level - 1]) continue;
    MultipoleLevel ml;
    ml.c = sp.slater_c[level - 1];
    ml.n = sp.slater_n[level - 1];
    ml.zeta = sp.slater_zeta[level - 1];
    // Entry 0 of the set is kappa', so the level number indexes its kappa'' without subtracting
    // one.
    ml.kappa = kappa[level];
    for (int j = level_first_slot[level - 1]; j <= level_last_slot[level - 1]; ++j) {
      // The slot tables count from 1 and the stored slots from 0. Zero populations are dropped
      // here, and a level left without slots is skipped below.
      if (plm[j - 1] != 0.0) ml.slots.push_back({j - 1, plm[j - 1] * w});
    }
    if (ml.slots.empty()) continue;
    // Compares with the last level kept, not the last level number, so the flag holds only while
    // the levels are evaluated in stored order.
    ml.same_exponential = !out.empty() && out.back().zeta == ml.zeta && out.back().kappa == ml.kappa;
    out.push_back(std::move(ml));
  }
  return out;
}

}  // namespace

void prepare(DensityModel model, std::vector<Contributor> list, std::vector<Mat3> vsmat,
             std::string_view denstype) {
  // The new object replaces the old one only once make_prepared has returned.
  density_module::state.prepared =
      make_prepared(std::move(model), std::move(list), std::move(vsmat), denstype);
}

std::shared_ptr<Prepared> make_prepared(DensityModel model, std::vector<Contributor> list,
                                        std::vector<Mat3> vsmat, std::string_view denstype) {
  using filemodule::Stream;
  auto prep = std::make_shared<Prepared>();
  prep->rule = kind_rule(denstype);
  const int natom = static_cast<int>(model.atoms.size());
  // A reference to the shared table, so every call overwrites it, even when the caller keeps the
  // result out of the module state.
  auto& plm = multipoles::state.plm_values;
  multipoles::create_multipoles(plm, natom);
  plm_rotation(plm, model);
  // Clears all but the first slot in the shared table, so the listing and all_levels lose the
  // higher multipoles too, not only the levels of the kind.
  if (prep->rule.code == "SPH " || prep->rule.code == "NEU ") {
    for (auto& col : plm) std::fill(col.begin() + 1, col.end(), 0.0);
  }
  // Must precede every use of species_of, which returns pointers into the species vector this step
  // may rebuild.
  if (model.load_species) model.load_species(model);
  const auto species_of = [&](int sp) -> const RadialSpecies* {
    return (sp >= 1 && sp <= static_cast<int>(model.species.size())) ? &model.species[sp - 1] : nullptr;
  };
  for (int i = 1; i <= natom; ++i) {
    const RadialSpecies* sp = species_of(model.atoms[i - 1].species);
    filemodule::write_line(Stream::check, fortran::fmt_i(i, 4) + " NVAL " +
                                              fortran::fmt_a(model.atoms[i - 1].name, 5) +
                                              fortran::fmt_f(sp ? sp->nval : 0.0, 6, 0));
  }
  multipoles::write_multipol(plm, model, Stream::check);
  multipoles::plm_normalised(plm, model, "STAT");
  // Adds the species table's valence populations, not the atoms' own. An atom with an unknown
  // species adds nothing and only gets a warning line.
  double sum_val = 0.0;
  for (const ModelAtom& a : model.atoms) {
    const RadialSpecies* sp = species_of(a.species);
    if (sp != nullptr) {
      sum_val += sp->pop_val;
    } else {
      filemodule::write_line(Stream::report, " Warning there is no atom at the place " +
                                                 std::to_string(a.species) + " there is only " +
                                                 std::to_string(model.species.size()) + " differents atoms ");
    }
  }
  filemodule::write_line(Stream::check, "sum val electron" + fortran::fmt_f(sum_val, 15, 3));

  // The read-only data of the evaluators.
  const int nsym = vsmat.empty() ? 1 : static_cast<int>(vsmat.size());
  // Without matrices the identity is the single operation, so symop 1 stays valid.
  if (vsmat.empty()) vsmat.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  // Images of one atom with one species share a term set: eight images of an atom cost one set and
  // eight indices.
  std::map<std::pair<int, int>, int> set_index;
  FinishedSums finished;
  prep->set_of.assign(list.size(), -1);
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Contributor& c = list[k];
    // An image with an atom number out of range keeps -1 in set_of, and the evaluators pass over
    // it. A bad operation or species is reported through errorw instead.
    if (c.atom < 1 || c.atom > natom) continue;
    if (c.symop < 1 || c.symop > nsym) {
      shell::errorw(
          0, "density set-up: symmetry operation " + std::to_string(c.symop) + " of a contributing atom",
          "is not one of the " + std::to_string(nsym) + " kept operations");
    }
    const RadialSpecies* sp = species_of(c.species);
    if (sp == nullptr) {
      shell::errorw(0, "density set-up: species " + std::to_string(c.species) + " of a contributing atom",
                    "is not one of the " + std::to_string(model.species.size()) + " chemical species");
    }
    const auto key = std::make_pair(c.atom, c.species);
    auto it = set_index.find(key);
    if (it == set_index.end()) {
      const ModelAtom& atom = model.atoms[c.atom - 1];
      // A kappa-set number out of range leaves every factor at 1, that is, no contraction or
      // expansion.
      std::array<double, 8> kappa{1, 1, 1, 1, 1, 1, 1, 1};
      if (atom.kappa_set >= 1 && atom.kappa_set <= static_cast<int>(model.kappa.size())) {
        kappa = model.kappa[atom.kappa_set - 1];
      }
      AtomTerms t;
      t.spherical = spherical_terms(*sp, atom, kappa[0], prep->rule.code, finished);
      // For the kind TOT this repeats the terms of the line above and takes the finished sums from
      // the store.
      t.total = spherical_terms(*sp, atom, kappa[0], "TOT", finished);
      std::array<bool, 7> all{};
      all.fill(true);
      t.kind_levels = multipole_levels(*sp, atom, kappa, plm[c.atom - 1], prep->rule.levels);
      // Highest slot index plus one: if the last slot used is 3, the value is 4, and
      // one_image_density asks ylm_function for no more than that.
      for (const MultipoleLevel& level : t.kind_levels)
        for (const WeightedSlot& s : level.slots) t.kind_last_slot = std::max(t.kind_last_slot, s.slot + 1);
      t.all_levels = multipole_levels(*sp, atom, kappa, plm[c.atom - 1], all);
      t.hydrogen = sp->name == "H   ";
      t.kappa_prime = kappa[0];
      prep->term_sets.push_back(std::move(t));
      it = set_index.emplace(key, static_cast<int>(prep->term_sets.size()) - 1).first;
    }
    prep->set_of[k] = it->second;
  }
  prep->plm = plm;
  // The moves come after the loop, which still reads model and list; the index is built last, from
  // the list in its final place, and is searched together with that same list.
  prep->model = std::move(model);
  prep->list = std::move(list);
  prep->vsmat = std::move(vsmat);
  prep->index.build(prep->list, 4.0);
  return prep;
}

namespace {

// One image's density; with_taper applies the evaluator's cut-off taper to both parts.
double one_image_density(const Prepared& prep, int k, double d, const Vec3& v, bool with_taper) {
  const int set = prep.set_of[k];
  if (set < 0) return 0.0;
  const AtomTerms& t = prep.term_sets[set];
  const double tp = with_taper ? taper(d) : 1.0;
  double result = 0.0;
  if (prep.rule.spherical) result += tp * spherical_value(t.spherical, d, t.kappa_prime * d);
  if (!t.kind_levels.empty()) {
    Vec3 u{0.0, 0.0, 0.0};
    // At the nucleus the direction is undefined; the zero vector avoids dividing by zero.
    if (d != 0.0) u = {v[0] / d, v[1] / d, v[2] / d};
    // The term set is shared by all images of the atom, so the symmetry operation turns the
    // direction instead of the populations.
    const Mat3& m = prep.vsmat[prep.list[k].symop - 1];
    const Vec3 turned = {m[0][0] * u[0] + m[0][1] * u[1] + m[0][2] * u[2],
                         m[1][0] * u[0] + m[1][1] * u[1] + m[1][2] * u[2],
                         m[2][0] * u[0] + m[2][1] * u[1] + m[2][2] * u[2]};
    std::array<double, n_slots> y;
    ylm_function(turned, y, t.kind_last_slot);
    double multipole = 0.0;
    LevelRadials radials;
    for (const MultipoleLevel& level : t.kind_levels) {
      double angular = 0.0;
      // The slots of a level share one radial function, so the angular sum is formed first and
      // multiplied once.
      for (const WeightedSlot& s : level.slots) angular += s.p * y[s.slot];
      multipole += radials(level, d) * angular;
    }
    result += tp * multipole;
  }
  return result;
}

}  // namespace

// Does not test for a constant kind; the evaluators below return before calling it in that case.
double image_density(const Prepared& prep, int k, const Vec3& /*r*/, double d, const Vec3& v) {
  return one_image_density(prep, k, d, v, true);
}

double image_density_untapered(const Prepared& prep, int k, double d, const Vec3& v) {
  if (prep.rule.constant) return prep.rule.constant_value;
  return one_image_density(prep, k, d, v, false);
}

double evaluate(const Prepared& prep, const Vec3& r) {
  if (prep.rule.constant) return prep.rule.constant_value;
  thread_local std::vector<int> near;
  near.clear();
  // The images found are summed without a second distance test, unlike in evaluate_among, whose
  // candidates reach beyond the cut-off.
  prep.index.within(r, cutoff_radius, prep.list, near);
  double result = 0.0;
  for (int k : near) {
    if (prep.set_of[k] < 0) continue;
    Vec3 v;
    const double d = image_distance(r, prep.list[k].xyz, v);
    result += image_density(prep, k, r, d, v);
  }
  return result;
}

void near_images(const Prepared& prep, const Vec3& r, double reach, std::vector<int>& out) {
  out.clear();
  prep.index.within(r, cutoff_radius + reach, prep.list, out);
}

// The candidates must include every image within the cut-off of r; a missing one lowers or raises
// the sum without any sign.
double evaluate_among(const Prepared& prep, const Vec3& r, const std::vector<int>& candidates) {
  if (prep.rule.constant) return prep.rule.constant_value;
  double result = 0.0;
  for (int k : candidates) {
    if (prep.set_of[k] < 0) continue;
    Vec3 v;
    const double d = image_distance(r, prep.list[k].xyz, v);
    // An image exactly at the cut-off adds nothing.
    if (d >= cutoff_radius) continue;
    result += image_density(prep, k, r, d, v);
  }
  return result;
}

// Walks the whole list without the index, so its cost grows with the number of images, not with
// those nearby.
double evaluate_plain(const Prepared& prep, const Vec3& r) {
  if (prep.rule.constant) return prep.rule.constant_value;
  double result = 0.0;
  for (std::size_t k = 0; k < prep.list.size(); ++k) {
    if (prep.set_of[k] < 0) continue;
    Vec3 v;
    const double d = image_distance(r, prep.list[k].xyz, v);
    if (d >= cutoff_radius) continue;
    result += image_density(prep, static_cast<int>(k), r, d, v);
  }
  return result;
}

}  // namespace density
