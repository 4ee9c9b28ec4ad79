// The single entry into the grid integration engines: run kinds and unit factors, what an engine
// receives, the call of the basin engine, and the energy of the nuclei of an energy run.
//
// Usual usage (a caller that has made the integration grid current and set up its evaluators,
// with calcul_option integration_type, property_code, DENSTYPE and potyp set):
//   double result = 0, electrons = 0;
//   integration::integration("TOT", "UNI", result, electrons, flags, count, list);
//
// The basin engine lives in a layer above this one: a caller that offers the basin types ZC and ZV
// passes it in (INTE receives it from the command layer).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "integration/cell_rules.hpp"  // for GridFrame, Vec3, Mat3
#include "shell/streams.hpp"           // for Stream
#include "symmetry/atom_contrib.hpp"   // for contrib_list

namespace integration {

// Unit factors: the density in electrons, the potential (e/A) in V A^3, the energy density (e^2/A)
// in kJ/mol; and kJ/mol back to e^2/A per molecule.
inline constexpr double density_unit_factor = 1.0;
inline constexpr double potential_unit_factor = 14.3994;
inline constexpr double energy_unit_factor = 1389.33;
inline constexpr double kj_to_e2_per_angstrom = 0.0007197714006031685;

enum class RunKind { density, potential, energy, volume };

// What a pair of kind codes integrates ("UNI" is the unit function, compared on 3 characters).
struct RunSetting {
  RunKind kind = RunKind::volume;
  std::string integrand_kind = "STAT";  // "ENER": the engines negate density times potential
  double unit_factor = 1.0;
};
RunSetting run_setting(std::string_view denstype, std::string_view potyp);

// What every box engine receives from the dispatcher.
struct EngineInput {
  std::string integrand_kind = "STAT";  // "STAT" or "ENER"
  int inpexist = 0;                     // non-zero in commands-file mode
  filemodule::Stream report = filemodule::Stream::report;
  filemodule::Stream check = filemodule::Stream::check;
  int plane_flag = 0;  // always 0: nothing is kept
  GridFrame grid;      // counts, start (x0, y0, z0), steps and grid axes matrix
  double dV = 0.0;     // volume of one grid cell (A^3)
  double unit_factor = 1.0;
  char keep_flag = 'N';   // 'N': no engine stores integrand values
  bool long_run = false;  // many nodes: the engines show their planes in commands-file mode too
};

// Nodes from which an integration shows its progress in both modes.
inline constexpr long long long_run_nodes = 20000000;

// A property evaluator of one Cartesian point.
using Evaluator = double (*)(const Vec3& r);

// The call of the basin engine (types ZC and ZV).
struct BasinCall {
  Evaluator fzoom = nullptr;   // integrand of the zoomed cells
  Evaluator fgrid = nullptr;   // integrand of the grid pass and the cell rules
  Evaluator fbasin = nullptr;  // function whose gradient paths define the basins
  const EngineInput* input = nullptr;
  std::span<const int> basin_flags;  // one per list entry, non-zero: integrate this basin
  int atom_count = 0;
  const atom_contrib::contrib_list* list = nullptr;
  // What the caller integrates, from the kinds it passed: a density integrated inside the basins of
  // the potential (ZV) has the potential's kind installed beside it only to trace those basins.
  RunKind run_kind = RunKind::volume;
};
// Returns the integral over the chosen basins, multiplied by dV and the unit factor.
using BasinEngine = std::function<double(const BasinCall&)>;

// The dispatcher. result receives the integral in the unit of the run (an energy run adds the nuclei
// term); electron_count is set by the O1 engine only. A type without an engine leaves result as given.
// basin_engine: the engine of the basin types, required when the integration type is ZC or ZV.
void integration(std::string_view denstype, std::string_view potyp, double& result, double& electron_count,
                 std::span<const int> basin_flags, int atom_count, const atom_contrib::contrib_list& list,
                 const BasinEngine& basin_engine = {});

// The energy (in the unit of unit_factor) of the nuclei of the current density list that lie in the
// grid box, in the current potential; 0 unless denstype includes the nuclear charges.
double energy_nucleus(std::string_view denstype, const EngineInput& input);

}  // namespace integration
