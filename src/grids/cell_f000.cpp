// The electrons a model puts in its cell for each density kind, and the judgement of a cell map's
// F(000) against the electrons of what made it.
#include "grids/cell_f000.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "atomtypes/chemtypes.hpp"           // for the species' core and neutral valence populations
#include "atomtypes/tables_file.hpp"         // for read_populations_quietly
#include "grids/node_error.hpp"              // for node_miss_per_electron
#include "grids/node_miss_at.hpp"            // for node_miss_at, SphericalDensity
#include "grids/radial_shapes.hpp"           // for radial_shapes
#include "lib/fortran_format.hpp"            // for fmt_f_whole
#include "lib/matrix_inverse.hpp"            // for determ_n_real8
#include "lib/text_routines.hpp"             // for trim
#include "model/params.hpp"                  // for the model
#include "shell/data_files.hpp"              // for parfile_loaded
#include "shell/errors.hpp"                  // for warn_qubx
#include "shell/writers.hpp"                 // for write_line
#include "symmetry/symmetry_operations.hpp"  // for repeated_operations
#include "symmetry/symmmodule.hpp"           // for the kept operations of the calculation

namespace grids {

namespace {

// What one atom's density of a kind integrates to, as a sum of its populations: the species' core
// electrons, the atom's Pval, the species' neutral Nval and the atom's P00 (the only multipole term
// with electrons), each taken with its factor.
struct KindTerms {
  std::string_view kind;
  double core, pval, nval, p00;
};

constexpr std::array<KindTerms, 23> kind_terms{{
    {"TOT", 1, 1, 0, 1},  {"SPH", 1, 1, 0, 1},  {"NCV", 1, 0, 1, 1},  {"DEF", 0, 1, -1, 1},
    {"DFS", 0, 1, -1, 1}, {"DPS", 0, 1, -1, 1}, {"DFV", 0, 1, -1, 0}, {"VAL", 0, 1, 0, 1},
    {"NEU", 1, 0, 1, 0},  {"NVA", 0, 0, 1, 0},  {"COR", 1, 0, 0, 0},  {"C+N", 1, 0, 0, 0},
    {"P00", 0, 0, 0, 1},  {"MUL", 0, 0, 0, 0},  {"DIP", 0, 0, 0, 0},  {"QUA", 0, 0, 0, 0},
    {"OCT", 0, 0, 0, 0},  {"HEX", 0, 0, 0, 0},  {"32P", 0, 0, 0, 0},  {"64P", 0, 0, 0, 0},
    {"L>4", 0, 0, 0, 0},  {"UNI", 0, 0, 0, 0},  {"NUC", 0, 0, 0, 0},
}};

const KindTerms* terms_of(std::string_view kind) {
  const std::string_view k = lib::trim(kind);
  for (const KindTerms& t : kind_terms)
    if (t.kind == k) return &t;
  return nullptr;
}

// A kind whose integral the model gives.
const KindTerms* judged_terms(std::string_view kind) {
  const KindTerms* terms = terms_of(kind);
  return terms == nullptr || terms->kind == "UNI" || terms->kind == "NUC" ? nullptr : terms;
}

std::string number(double v, int decimals) {
  return std::string(lib::trim(fortran::fmt_f_whole(v, 16, decimals)));
}

bool model_read() { return data_files::state.parfile_loaded != 0 && params::mol.natom > 0; }

// The operations of the space group that the density sums: an operation the SYMM record gives twice
// (an operator listed with its inverted copy beside CENT) once.
int distinct_operations() {
  const auto& mol = params::mol;
  const auto repeated = symmetry::repeated_operations(mol.rot_sym, mol.tran_sym);
  return std::max(mol.nsym - static_cast<int>(repeated.size()), 1);
}

// The species of the model with their populations: the table a calculation loaded, or, before any
// has, the populations read quietly into `read` (nullptr with `why` when they cannot be read).
const atomchemtype::Table* species_electrons(std::optional<atomchemtype::Table>& read, std::string& why) {
  const auto& chem = atomtypemodule::state.chemicallist;
  const auto& mol = params::mol;
  bool loaded = true;
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.atom.size()) && loaded; ++i)
    loaded = atomchemtype::get_pop_tot_1(mol.atom[static_cast<std::size_t>(i)].nchem,
                                         filemodule::Stream::check, chem) > 0.0;
  if (loaded) return &chem;
  atomchemtype::QuietPopulations quiet = atomchemtype::read_populations_quietly(chem);
  if (!quiet.chem) {
    why = quiet.why;
    return nullptr;
  }
  read = std::move(quiet.chem);
  return &*read;
}

// What nodes can miss of one atom's electrons in a kind's density, `weight` times (node_error.hpp):
// its core; its valence density, Pval times the kappa-scaled one and Nval times the neutral one, whose
// difference in a deformation density is (Pval - Nval) times the neutral one and Pval times the
// change the kappa makes; and, whatever the kind, P00 and every multipole population, each at its
// own kappa'.
CellElectrons::AtomNodeTerms node_terms(const atome_module::atomtype& atom, const KindTerms& terms,
                                        const atomchemtype::Table& chem, double core, double pval,
                                        double nval, double weight) {
  CellElectrons::AtomNodeTerms t;
  if (atom.nchem >= 1 && atom.nchem <= static_cast<int>(chem.size()))
    t.z = std::max(atomchemtype::get_z_atomic_2(atom.nchem, chem), 0);
  const auto& kappas = params::mol.kappa;
  const auto kappa_of = [&](std::size_t k) {
    if (atom.nkap < 1 || atom.nkap > static_cast<int>(kappas.size())) return 1.0;
    const double v = kappas[static_cast<std::size_t>(atom.nkap - 1)].kap[k];
    return v > 0.0 ? v : 1.0;
  };
  t.kappa = kappa_of(0);
  const double w = std::abs(weight);
  t.core = w * std::abs(terms.core * core);
  const double scaled = terms.pval * pval, neutral = terms.nval * nval;
  if (neutral == 0.0) {
    t.valence = w * std::abs(scaled);
  } else if (scaled == 0.0) {
    t.neutral = w * std::abs(neutral);
  } else {
    t.neutral = w * std::abs(scaled + neutral);
    t.kappa_shift = w * std::abs(scaled * std::log(t.kappa));
  }
  const int levels = std::clamp(atom.level, 0, 7);  // orders 0 .. levels - 1
  if (levels >= 1) {
    t.p00 = w * std::abs(atom.pop[1]);
    t.kappa_p00 = kappa_of(1);
  }
  for (int l = 1; l < levels; ++l) {
    double sum = 0.0;
    for (int k = l * l + 1; k < (l + 1) * (l + 1) + 1 && k < static_cast<int>(atom.pop.size()); ++k)
      sum += std::abs(atom.pop[static_cast<std::size_t>(k)]);
    if (l > 4) {
      t.beyond_hexadecapoles = t.beyond_hexadecapoles || sum > 0.0;
      continue;
    }
    t.multipoles[static_cast<std::size_t>(l - 1)] = w * sum;
    t.kappa_multipoles[static_cast<std::size_t>(l - 1)] = kappa_of(static_cast<std::size_t>(l + 1));
  }
  return t;
}

// The nuclei of one atom of the count, one under each distinct operation (`repeated` flags the
// others), with the signed electrons of its spherical densities in the kind.
void add_nuclei(CellElectrons& unit, const atome_module::atomtype& atom, const KindTerms& terms,
                const CellElectrons::AtomNodeTerms& node, double core, double pval, double nval, double p00,
                double weight, const std::vector<char>& repeated) {
  const auto& mol = params::mol;
  CellElectrons::Nucleus n;
  n.z = node.z;
  n.core = weight * terms.core * core;
  n.valence = weight * terms.pval * pval;
  n.neutral = weight * terms.nval * nval;
  n.p00 = weight * terms.p00 * p00;
  n.kappa = node.kappa;
  n.kappa_p00 = node.kappa_p00;
  for (int op = 0; op < mol.nsym && op < static_cast<int>(mol.rot_sym.size()); ++op) {
    if (repeated[static_cast<std::size_t>(op)] != 0) continue;
    const auto& r = mol.rot_sym[static_cast<std::size_t>(op)];
    const auto& t = mol.tran_sym[static_cast<std::size_t>(op)];
    lib::Vec3 f{};
    for (int a = 0; a < 3; ++a)
      f[a] = r[a][0] * atom.xyz[0] + r[a][1] * atom.xyz[1] + r[a][2] * atom.xyz[2] + t[a];
    for (int c = 0; c < 3; ++c)
      n.at[c] = mol.frac2orth[c][0] * f[0] + mol.frac2orth[c][1] * f[1] + mol.frac2orth[c][2] * f[2];
    unit.nuclei.push_back(n);
  }
}

// Whose electrons a count takes: the selected atoms of the working copy as they stand (a map made
// now), or every atom as the parameters file gives it (a file that this run did not make).
enum class Model { now, as_read };

std::optional<CellElectrons> count_cell(const KindTerms& terms, Model model, std::string& why) {
  std::optional<atomchemtype::Table> read;
  const atomchemtype::Table* chem = species_electrons(read, why);
  if (chem == nullptr) return std::nullopt;
  const auto& mol = params::mol;
  const auto& atoms = model == Model::now ? mol.atom : mol.atomread;
  CellElectrons unit;
  const double operations = distinct_operations();
  std::vector<char> repeated(static_cast<std::size_t>(std::max(mol.nsym, 0)), 0);
  for (const auto& r : symmetry::repeated_operations(mol.rot_sym, mol.tran_sym))
    if (r.number >= 1 && r.number <= mol.nsym) repeated[static_cast<std::size_t>(r.number - 1)] = 1;
  for (int i = 0; i < mol.natom && i < static_cast<int>(atoms.size()); ++i) {
    if (model == Model::now && i < static_cast<int>(mol.maskatom.size()) &&
        mol.maskatom[static_cast<std::size_t>(i)] == 0)
      continue;
    const auto& atom = atoms[static_cast<std::size_t>(i)];
    const double core = atomchemtype::get_pop_cor_1(atom.nchem, filemodule::Stream::check, *chem);
    const double nval = atomchemtype::get_pop_nval_1(atom.nchem, filemodule::Stream::check, *chem);
    const double pval = atom.pop[0];
    const double p00 = atom.level >= 1 ? atom.pop[1] : 0.0;  // the level limits the multipole terms
    const double weight = atom.occ / (atom.amu == 0.0 ? 1.0 : atom.amu);
    unit.of_kind += weight * (terms.core * core + terms.pval * pval + terms.nval * nval + terms.p00 * p00);
    unit.all += weight * (core + pval + p00);
    unit.nodes.push_back(node_terms(atom, terms, *chem, core, pval, nval, operations * weight));
    add_nuclei(unit, atom, terms, unit.nodes.back(), core, pval, nval, p00, weight, repeated);
  }
  unit.of_kind *= operations;
  unit.all *= operations;
  return unit;
}

void say_not_judged(const CellMap& map, const std::string& why) {
  const std::string line =
      " F(000) of " + map.words + " is not judged against the electrons of the cell: " + why;
  filemodule::write_line(filemodule::Stream::console, line);
  filemodule::write_line(filemodule::Stream::report, line);
}

// What the warning advises instead, by what the map's kind holds: the core (whose cusps no nodes
// sample), the valence density without the core, or a deformation density.
struct Advice {
  std::string_view other_maps;  // the maps without the cusps of this one
  std::string_view lists;       // the structure-factor lists of the refinement program
};

Advice advice_for(const KindTerms& terms) {
  if (terms.core != 0.0) return {"a VAL or DEF map", "FCAL or FDEF"};
  if (terms.nval < 0.0) return {"", "FDEF"};
  return {"a DEF map", "FCAL or FDEF"};
}

// The symmetry answer of a map in words: what it keeps of the crystal in the cell.
std::string answer_words(const MadeWith& made) {
  if (made.answer == "XTAL") return "XTAL, which leaves out the file's own molecule";
  if (made.answer == "CELL")
    return "CELL, which keeps the atoms whose nuclei lie in the cell, not the density that atoms beyond its"
           " faces put in it";
  return made.answer + ", which keeps the images of its codes alone, not the crystal around the cell";
}

// The cause and the advice of a miss beyond what the nodes can miss (said by `head`): what made the
// map, where this run made it (`made`), else what a file may hold. Empty where nothing but the nodes is
// known to explain it (a map made with AUTO).
std::string beyond_bound(const CellMap& map, double bound) {
  return " every structure factor of the map carries this error, beyond the " + number(bound, 2) +
         " e that nodes up to " + number(map.node_spacing, 2) + " A apart can miss wherever the nuclei lie: ";
}

std::string beyond_placed(const PlacedNodeMiss& placed) {
  return " every structure factor of the map carries this error, beyond what its nodes miss of the model's"
         " density with the nuclei where they lie (" +
         std::string(placed.spherical >= 0.0 ? "+" : "") + number(placed.spherical, 4) + " e, and up to " +
         number(placed.multipoles, 2) + " e of its multipoles): ";
}

std::pair<std::string, std::string> beyond_nodes(const std::optional<MadeWith>& made,
                                                 const std::string& head) {
  if (!made) {
    const std::string par = std::string(lib::trim(data_files::state.parfile_short));
    return {head +
                "the file may be a map of another model, of a selection of its atoms, of a neutralised model"
                " or of fewer images than AUTO keeps, and it is held to the model of " +
                (par.empty() ? std::string("the parameters file") : par) + " as it is read, all its atoms",
            " judge it with the parameters file that made it, or make the map in this run, with its selection"
            " and the symmetry answer AUTO, and judge it there"};
  }
  if (made->crystal) return {};
  const std::string atoms = made->selected < made->atoms
                                ? ", of the " + std::to_string(made->selected) + " selected atoms of " +
                                      std::to_string(made->atoms) + ","
                                : std::string();
  return {head + "the map" + atoms + " was made with the symmetry answer " + answer_words(*made),
          " make the map again with the symmetry answer AUTO, which keeps every image" +
              std::string(atoms.empty() ? "" : " of the selected atoms") + " whose density reaches the cell"};
}

// Whether what made a map of this run explains a miss that the nodes could explain too (the miss is
// within what they can miss wherever the nuclei lie): a symmetry answer other than AUTO leaves out
// the images it does not keep and, for a density that has no negative part (the kinds with the core,
// the valence kinds), only takes electrons from the cell; finer nodes do not bring them back. A
// deformation density leaves its sign open, and the nodes keep the first word there.
bool answer_explains(const KindTerms& terms, const std::optional<MadeWith>& made, double difference) {
  const bool no_negative_part =
      terms.nval >= 0.0 && (terms.core > 0.0 || terms.pval > 0.0 || terms.nval > 0.0);
  return made && !made->crystal && no_negative_part && difference < 0.0;
}

// The cause and the advice where the answer explains the miss first and the nodes may add to it.
std::pair<std::string, std::string> answer_first(const MadeWith& made, const std::string& node_remedy) {
  const std::string atoms = made.selected < made.atoms
                                ? ", of the " + std::to_string(made.selected) + " selected atoms of " +
                                      std::to_string(made.atoms) + ","
                                : std::string();
  return {
      " every structure factor of the map carries this error: the map" + atoms +
          " was made with the symmetry answer " + answer_words(made) +
          ": finer nodes do not mend what it leaves out, and its nodes near the nuclei may add to the miss or"
          " take from it",
      " make the map again with the symmetry answer AUTO, which keeps every image" +
          std::string(atoms.empty() ? "" : " of the selected atoms") +
          " whose density reaches the cell; for what its nodes miss then," + node_remedy};
}

void warn_f000(const CellMap& map, const KindTerms& terms, const CellElectrons& cell,
               const std::optional<MadeWith>& made, const lib::Vec3& angles) {
  const double difference = map.f000 - cell.of_kind;
  const double scale = std::abs(cell.all);
  if (std::abs(difference) <= f000_tolerance * scale) return;
  const std::string signed_difference = (difference >= 0.0 ? "+" : "") + number(difference, 4);
  const std::string share = scale > 0.0 ? " (" + (difference >= 0.0 ? std::string("+") : std::string()) +
                                              number(100.0 * difference / scale, 2) + " % of the cell's " +
                                              number(cell.all, 4) + " electrons)"
                                        : std::string();
  const Advice advice = advice_for(terms);
  const std::string other = advice.other_maps.empty() ? std::string() : std::string(advice.other_maps) + ", ";
  const std::string own =
      "the model's own structure factors (its refinement program's " + std::string(advice.lists) + " list)";
  const std::string images = " (a map written without the symmetry answer AUTO also lacks images)";
  std::string cause, remedy;
  if (map.node_spacing > coarse_node_spacing) {
    cause = " every structure factor of the map carries this error: its nodes, up to " +
            number(map.node_spacing, 2) +
            " A apart, are far too few for the density of the model, which changes within tenths of an"
            " Angstrom" +
            images;
    remedy = " use nodes 0.3 A apart or closer, none of them near a nucleus, " +
             (other.empty() ? std::string("or ") : other + "or ") + own;
  } else {
    cause =
        " every structure factor of the map carries this error: its nodes near the nuclei sample the"
        " cusps of their densities" +
        images;
    remedy = " use " + other + own + (other.empty() ? " or" : ", or") +
             " finer nodes none of which lies near a nucleus";
  }
  const std::optional<double> bound = node_miss_bound(cell, map.node_spacing, angles);
  // Where the most the nodes can miss wherever the nuclei lie does not decide, what they miss with
  // the nuclei where they lie, beside the most for the multipoles, and a margin for a library whose
  // shells are not the shipped ones.
  std::optional<PlacedNodeMiss> placed;
  if (!(bound && std::abs(difference) > *bound) && map.nodes)
    placed = placed_node_miss(cell, *map.nodes, map.node_spacing, angles);
  const auto beyond_placed_miss = [&] {
    return placed && std::abs(difference - placed->spherical) > placed->multipoles +
                                                                    0.1 * std::abs(placed->spherical) +
                                                                    0.5 * f000_tolerance * scale;
  };
  const auto take = [&](std::pair<std::string, std::string> words) {
    if (words.first.empty()) return;
    cause = std::move(words.first);
    remedy = std::move(words.second);
  };
  if (bound && std::abs(difference) > *bound) {
    take(beyond_nodes(made, beyond_bound(map, *bound)));
  } else if (beyond_placed_miss()) {
    take(beyond_nodes(made, beyond_placed(*placed)));
  } else if (answer_explains(terms, made, difference)) {
    auto [answer_cause, answer_remedy] = answer_first(*made, remedy);
    cause = std::move(answer_cause);
    remedy = std::move(answer_remedy);
  }
  shell::warn_qubx(0,
                   "F(000) of " + map.words + " is " + number(map.f000, 4) + " e where the " +
                       std::string(terms.kind) + " density of the model puts " + number(cell.of_kind, 4) +
                       " e in the cell: " + signed_difference + " e" + share,
                   cause, remedy);
}

// The count of a model and the judgement against it, or the line that says why there is none.
void judge_against(const CellMap& map, const KindTerms& terms, Model model) {
  std::string why;
  const std::optional<CellElectrons> cell = count_cell(terms, model, why);
  if (cell)
    warn_f000(map, terms, *cell,
              model == Model::now ? std::optional<MadeWith>(made_with_now()) : std::nullopt,
              {params::mol.angles[0], params::mol.angles[1], params::mol.angles[2]});
  else
    say_not_judged(map, why);
}

bool spans_cell(const lib::Vec3& edges, const lib::Vec3& angles, const lib::Vec3& cell,
                const lib::Vec3& cell_angles) {
  for (int t = 0; t < 3; ++t) {
    if (!(std::abs(edges[t] - cell[t]) <= 1.0e-3 * cell[t])) return false;
    if (!(std::abs(angles[t] - cell_angles[t]) <= 0.05)) return false;
  }
  return true;
}

// The map this run wrote that the file read still is.
const cell_maps::WrittenMap* written_map(const std::optional<platform::FileVersion>& read) {
  if (!read) return nullptr;
  const auto& written = cell_maps::state.written;
  for (auto it = written.rbegin(); it != written.rend(); ++it)
    if (it->file == *read) return &*it;
  return nullptr;
}

}  // namespace

std::optional<double> node_miss_bound(const CellElectrons& cell, double side, const lib::Vec3& angles) {
  std::array<double, 3> cosines{};
  for (int t = 0; t < 3; ++t)
    cosines[static_cast<std::size_t>(t)] = std::abs(std::cos(angles[t] * M_PI / 180.0));
  const double row = std::max({cosines[1] + cosines[2], cosines[0] + cosines[2], cosines[0] + cosines[1]});
  const double spacing = side * std::sqrt(1.0 + row);
  double bound = 0.0;
  for (const CellElectrons::AtomNodeTerms& t : cell.nodes) {
    if (t.beyond_hexadecapoles) return std::nullopt;
    const auto at = [&](double h) { return node_miss_per_electron(t.z, h); };
    const auto plain = at(spacing);
    const auto scaled = at(t.kappa * spacing);
    const auto shifted = at(std::max(t.kappa, 1.0) * spacing);
    const auto p00 = at(t.kappa_p00 * spacing);
    if (!plain || !scaled || !shifted || !p00) return std::nullopt;
    bound += t.core * plain->core + t.valence * scaled->valence + t.neutral * plain->valence +
             t.kappa_shift * shifted->kappa + t.p00 * p00->slater;
    for (std::size_t l = 0; l < t.multipoles.size(); ++l) {
      if (t.multipoles[l] == 0.0) continue;
      const auto multipole = at(t.kappa_multipoles[l] * spacing);
      if (!multipole) return std::nullopt;
      bound += t.multipoles[l] * multipole->multipole[l];
    }
  }
  return bound;
}

std::optional<PlacedNodeMiss> placed_node_miss(const CellElectrons& cell, const NodeLattice& lattice,
                                               double side, const lib::Vec3& angles) {
  // The multipoles wherever the nuclei lie: the table's most, at the spacing of a cubic grid whose
  // reciprocal vectors are no longer than these nodes' (node_miss_bound).
  CellElectrons multipoles_only;
  for (CellElectrons::AtomNodeTerms t : cell.nodes) {
    t.core = t.valence = t.neutral = t.kappa_shift = t.p00 = 0.0;
    multipoles_only.nodes.push_back(t);
  }
  const std::optional<double> multipoles = node_miss_bound(multipoles_only, side, angles);
  if (!multipoles) return std::nullopt;
  // Nodes that span no volume have no sums (and no inverse to find the nodes about a nucleus).
  if (!(std::abs(determinant::determ_n_real8(3, lattice.steps)) > 1e-12)) return std::nullopt;
  // The spherical densities, each tabulated once for its element and kappa.
  struct Density {
    int z;
    int part;  // 0 core, 1 valence, 2 P00's Slater function
    double kappa;
    SphericalDensity density;
  };
  std::deque<Density> densities;  // each stays where it is made
  const auto density_of = [&](int z, int part, double kappa) -> const SphericalDensity* {
    for (const Density& d : densities)
      if (d.z == z && d.part == part && d.kappa == kappa) return &d.density;
    const std::optional<RadialShapes> shapes = radial_shapes(z);
    if (!shapes) return nullptr;
    if (part == 2) {
      densities.push_back(
          {z, part, kappa, SphericalDensity::slater(shapes->slater_n, shapes->slater_zeta, kappa)});
    } else {
      densities.push_back(
          {z, part, kappa, SphericalDensity(part == 0 ? shapes->core : shapes->valence, kappa)});
    }
    return &densities.back().density;
  };
  struct Term {
    const SphericalDensity* density;
    double electrons;
    lib::Vec3 at;
  };
  std::vector<Term> sums;
  double visits = 0.0;
  for (const CellElectrons::Nucleus& n : cell.nuclei) {
    const std::array<std::pair<int, double>, 4> parts{
        {{0, n.core}, {1, n.valence}, {1, n.neutral}, {2, n.p00}}};
    const std::array<double, 4> kappas{1.0, n.kappa, 1.0, n.kappa_p00};
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (parts[p].second == 0.0) continue;
      const SphericalDensity* d = density_of(n.z, parts[p].first, kappas[p]);
      if (d == nullptr) return std::nullopt;
      visits += nodes_within_reach(*d, lattice);
      sums.push_back({d, parts[p].second, n.at});
    }
  }
  if (visits > 1.0e9) return std::nullopt;
  std::vector<double> misses(sums.size());
  const long long count = static_cast<long long>(sums.size());
#pragma omp parallel for schedule(dynamic) if (count > 1)
  for (long long k = 0; k < count; ++k) {
    const Term& t = sums[static_cast<std::size_t>(k)];
    misses[static_cast<std::size_t>(k)] = t.electrons * node_miss_at(*t.density, lattice, t.at);
  }
  PlacedNodeMiss placed;
  for (double m : misses) placed.spherical += m;
  placed.multipoles = *multipoles;
  return placed;
}

MadeWith made_with_now() {
  const auto& kept = symmmodule::state;
  const auto& mol = params::mol;
  MadeWith made;
  const std::string keyword(lib::trim(kept.kwdsym));
  if (keyword == "AUTO" || keyword == "CELL" || keyword == "XTAL") {
    made.answer = keyword;
  } else {
    const int shown = std::min(kept.nkeep, 3);
    for (int m = 0; m < shown && m < static_cast<int>(kept.ortep_keep.size()); ++m)
      made.answer +=
          (m > 0 ? " " : "") + std::string(lib::trim(kept.ortep_keep[static_cast<std::size_t>(m)]));
    if (kept.nkeep > shown) made.answer += " ... (" + std::to_string(kept.nkeep) + " codes)";
  }
  made.crystal = keyword == "AUTO";
  made.atoms = mol.natom;
  for (int i = 0; i < mol.natom; ++i)
    if (i >= static_cast<int>(mol.maskatom.size()) || mol.maskatom[static_cast<std::size_t>(i)] != 0)
      ++made.selected;
  return made;
}

bool model_has_cell() {
  const auto& mol = params::mol;
  return model_read() && mol.cell[0] * mol.cell[1] * mol.cell[2] >= 0.01;
}

bool spans_model_cell(const lib::Vec3& edges, const lib::Vec3& angles) {
  if (!model_has_cell()) return false;
  const auto& mol = params::mol;
  return spans_cell(edges, angles, {mol.cell[0], mol.cell[1], mol.cell[2]},
                    {mol.angles[0], mol.angles[1], mol.angles[2]});
}

std::string density_kind_of_title(std::string_view title) {
  const std::string_view t = lib::trim(title);
  std::string kind;
  constexpr std::string_view cube_head = "-- Static Density  ";
  constexpr std::string_view xplor_tail = " Static Density generated for file";
  if (t.substr(0, cube_head.size()) == cube_head) {
    const std::string_view rest = lib::trim(t.substr(cube_head.size()));
    kind = std::string(rest.substr(0, rest.find(' ')));
  } else if (const auto at = t.find(xplor_tail); at != std::string_view::npos) {
    kind = std::string(lib::trim(t.substr(0, at)));
  }
  const KindTerms* terms = terms_of(kind);
  return terms != nullptr ? std::string(terms->kind) : std::string();
}

std::optional<CellElectrons> cell_electrons(std::string_view kind) {
  const KindTerms* terms = judged_terms(kind);
  if (!model_read() || terms == nullptr) return std::nullopt;
  std::string why;
  return count_cell(*terms, Model::now, why);
}

void judge_cell_f000(const CellMap& map) {
  const KindTerms* terms = judged_terms(map.kind);
  if (terms == nullptr || !model_read()) return;
  judge_against(map, *terms, Model::now);
}

void note_written_map(const platform::FileVersion& file, std::string_view kind) {
  const KindTerms* terms = judged_terms(kind);
  if (terms == nullptr || !model_has_cell()) return;
  std::string why;
  const std::optional<CellElectrons> cell = count_cell(*terms, Model::now, why);
  if (!cell) return;
  const auto& mol = params::mol;
  cell_maps::WrittenMap map;
  map.file = file;
  map.kind = std::string(terms->kind);
  map.electrons = *cell;
  map.cell = {mol.cell[0], mol.cell[1], mol.cell[2]};
  map.angles = {mol.angles[0], mol.angles[1], mol.angles[2]};
  map.made = made_with_now();
  cell_maps::state.written.push_back(std::move(map));
}

void judge_read_map_f000(const CellMap& map, const std::optional<platform::FileVersion>& read,
                         const lib::Vec3& edges, const lib::Vec3& angles) {
  const KindTerms* terms = judged_terms(map.kind);
  if (terms == nullptr || !model_read()) return;
  if (const cell_maps::WrittenMap* made = written_map(read); made != nullptr && made->kind == terms->kind) {
    if (spans_cell(edges, angles, made->cell, made->angles))
      warn_f000(map, *terms, made->electrons, made->made, made->angles);
    return;
  }
  if (spans_model_cell(edges, angles)) judge_against(map, *terms, Model::as_read);
}

}  // namespace grids
