// The electrons a model puts in its cell for each density kind, and the judgement of a cell map's
// F(000) against them.
#include "grids/cell_f000.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "atomtypes/chemtypes.hpp"  // for the species' core and neutral valence populations
#include "lib/fortran_format.hpp"   // for fmt_f_whole
#include "lib/text_routines.hpp"    // for trim
#include "model/params.hpp"         // for the model
#include "shell/data_files.hpp"     // for parfile_loaded
#include "shell/errors.hpp"         // for warn_qubx
#include "shell/writers.hpp"        // for write_line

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

std::string number(double v, int decimals) {
  return std::string(lib::trim(fortran::fmt_f_whole(v, 16, decimals)));
}

bool model_read() { return data_files::state.parfile_loaded != 0 && params::mol.natom > 0; }

}  // namespace

bool model_has_cell() {
  const auto& mol = params::mol;
  return model_read() && mol.cell[0] * mol.cell[1] * mol.cell[2] >= 0.01;
}

bool spans_model_cell(const lib::Vec3& edges, const lib::Vec3& angles) {
  if (!model_has_cell()) return false;
  const auto& mol = params::mol;
  for (int t = 0; t < 3; ++t) {
    if (!(std::abs(edges[t] - mol.cell[t]) <= 1.0e-3 * mol.cell[t])) return false;
    if (!(std::abs(angles[t] - mol.angles[t]) <= 0.05)) return false;
  }
  return true;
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
  const KindTerms* terms = terms_of(kind);
  if (!model_read() || terms == nullptr || terms->kind == "UNI" || terms->kind == "NUC") return std::nullopt;
  const auto& mol = params::mol;
  const auto& chem = atomtypemodule::state.chemicallist;
  CellElectrons unit;
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.atom.size()); ++i) {
    if (i < static_cast<int>(mol.maskatom.size()) && mol.maskatom[static_cast<std::size_t>(i)] == 0) continue;
    const auto& atom = mol.atom[static_cast<std::size_t>(i)];
    // Before a calculation has read the atomic tables the species hold no populations.
    const double total = atomchemtype::get_pop_tot_1(atom.nchem, filemodule::Stream::check, chem);
    if (!(total > 0.0)) return std::nullopt;
    const double core = atomchemtype::get_pop_cor_1(atom.nchem, filemodule::Stream::check, chem);
    const double nval = atomchemtype::get_pop_nval_1(atom.nchem, filemodule::Stream::check, chem);
    const double pval = atom.pop[0];
    const double p00 = atom.level >= 1 ? atom.pop[1] : 0.0;  // the level limits the multipole terms
    const double weight = atom.occ / (atom.amu == 0.0 ? 1.0 : atom.amu);
    unit.of_kind +=
        weight * (terms->core * core + terms->pval * pval + terms->nval * nval + terms->p00 * p00);
    unit.all += weight * (core + pval + p00);
  }
  const double operations = std::max(mol.nsym, 1);
  return CellElectrons{operations * unit.of_kind, operations * unit.all};
}

void judge_cell_f000(double f000, std::string_view kind, std::string_view map_words) {
  if (terms_of(kind) == nullptr || !model_read()) return;
  const std::optional<CellElectrons> cell = cell_electrons(kind);
  if (!cell) {
    if (lib::trim(kind) == "UNI" || lib::trim(kind) == "NUC") return;
    const std::string line = " F(000) of " + std::string(map_words) +
                             " is not judged against the electrons of the cell: no calculation on the model"
                             " has read its atomic data yet (a STAT before GRID does)";
    filemodule::write_line(filemodule::Stream::console, line);
    filemodule::write_line(filemodule::Stream::report, line);
    return;
  }
  const double difference = f000 - cell->of_kind;
  const double scale = std::abs(cell->all);
  if (std::abs(difference) <= f000_tolerance * scale) return;
  const std::string signed_difference = (difference >= 0.0 ? "+" : "") + number(difference, 4);
  const std::string share = scale > 0.0 ? " (" + (difference >= 0.0 ? std::string("+") : std::string()) +
                                              number(100.0 * difference / scale, 2) + " % of the cell's " +
                                              number(cell->all, 4) + " electrons)"
                                        : std::string();
  shell::warn_qubx(0,
                   "F(000) of " + std::string(map_words) + " is " + number(f000, 4) + " e where the " +
                       std::string(lib::trim(kind)) + " density of the model puts " +
                       number(cell->of_kind, 4) + " e in the cell: " + signed_difference + " e" + share,
                   " every structure factor of the map carries this error: its nodes near the nuclei sample"
                   " the cusps of their densities (a map written without the symmetry answer AUTO also lacks"
                   " images)",
                   " use a VAL or DEF map, the model's own structure factors (its refinement program's FCAL"
                   " or FDEF list), or finer nodes none of which lies near a nucleus");
}

}  // namespace grids
