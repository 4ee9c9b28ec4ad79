// The ENER handler: the energy-kind menu and the order of the energy computations of each kind.
#include <string>
#include <vector>

#include "atomtypes/set_library.hpp"              // for set_library
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec
#include "energies/energies.hpp"
#include "energies/vdw_energy.hpp"  // for vdw_energy
#include "model/params.hpp"         // for the molecule
#include "selection/fragments.hpp"  // for sele_energy
#include "shell/calcul_option.hpp"  // for the energy kind and property code
#include "shell/dialogue.hpp"       // for askanswer_char
#include "shell/errors.hpp"         // for warn_qubx
#include "shell/kind_menus.hpp"     // for menudens
#include "shell/run_mode.hpp"       // for interactive
#include "shell/writers.hpp"        // for check, console, write_free
#include "symmetry/symmmodule.hpp"  // for fragment B's kept set and line

namespace energies {

// Turns a three-letter energy kind into density and potential codes and starts the matching
// computations. proenergy loads the species library, lets menu_energy leave the kind in the shared
// calcul_option state, then branches on it. The electrostatic kinds call sele_energy before
// computing, since fragment B stays in symmmodule's state from that dialogue on. Kinds made of two
// halves save that fragment and put it back in between. The two codes kept here outlive the
// command and open the next ENE dialogue.
State state;
void reset() { state = State{}; }

namespace {

using filemodule::Stream;

using filemodule::check;
using filemodule::console;
using filemodule::interactive;

// The codes are recorded before the computation, so after PEN, whose second half is DEF with NEU,
// ENE starts from DEF and NEU.
void run(const std::string& d, const std::string& p) {
  calcul_option::state.map_kind = "XP";
  state.density_code = d;
  state.potential_code = p;
  prepar_integration_energy(d, p);
}

// Fragment B as the dialogue left it: the second computation of PEN and PNS starts from it again, so
// both halves run over the same images even when the first went shell by shell.
struct FragmentB {
  // Held by value: a reference to the shared set would follow the changes that the first half
  // makes to it.
  symmmodule::FragmentSet set;
  std::string line;
};
FragmentB save_b() { return {symmmodule::state.pot, symmmodule::state.keep_line}; }
void restore_b(const FragmentB& b) {
  symmmodule::state.pot = b.set;
  symmmodule::state.keep_line = b.line;
}

// The restore has to precede the run, which works on whatever set and line symmmodule holds at
// that moment.
void both(const std::string& d, const std::string& p, const FragmentB& b) {
  restore_b(b);
  run(d, p);
}

}  // namespace

void menu_energy() {
  check(" Start menu_energy ");
  if (interactive()) {
    static const char* const lines[] = {
        "",
        "  The different energy calculations are : ",
        "",
        "  [TOT] The total electrostatic energy, ",
        "        Etot,elec = integral ( RHOtot * Vtot )",
        "  [NEU] The neutral spherical electrostatic energy, ",
        "        Eneu,elec = integral ( RHOneu * Vneu )",
        "  [PEN] The penetration energy,",
        "        Epen = integral ( ( RHOdef * Vneu + RHOneu * Vdef ) )",
        "  [DEF] The deformation electrostatic energy, ",
        "        Edef,elec = integral ( RHOdef * Vdef )",
        "  [PNT] electrostatic energy computed from point charges ",
        "        Epnt = sum Q1 * Q2 / R12 ",
        "  [VDW] The Van Der Waals energy, ",
        "        Erep = Bexp(-C*R); Edisp = -A/R**6 ",
        "  [NDS] Spherical Penetration Energy ,",
        "        Ends = integral ( RHOneu * Vdfs )",
        "  [DSN] Spherical Penetration Energy ,",
        "        Edsn = integral ( RHOdfs * Vneu )",
        "  [PNS] Spherical Penetration Energy ,",
        "        Edns & Edsn are computed successively ",
        "  [DFS] Spherical Deformation",
        "        Edfs,elec = integral ( RHOdfs * Vdfs )",
        "",
        "  [ENE] Another electrostatic energy term",
        "        ( density * potential of your choice )",
    };
    for (const char* l : lines) console(l);
  }
  // Each code here has a branch in proenergy; one added only to this list would be accepted, match
  // no branch and compute nothing.
  static const std::vector<std::string> allowed{"TOT", "NEU", "PEN", "DEF", "VDW", "ENE",
                                                "PNT", "DFS", "PNS", "NDS", "DSN"};
  std::string answer(3, ' ');
  shell::askanswer_char(answer, "TOT", 1,
                        "Which property do you want to integrate  [TOT] : ", " Your choice is : ", 3,
                        &allowed);
  // The answer is handed over through this shared field, and proenergy reads its first three
  // characters.
  calcul_option::state.energy_code = answer;
  check(" Done menu_energy ");
}

void proenergy() {
  check(" start proenergy");
  auto& opt = calcul_option::state;
  opt.calc_class = "I";
  species::set_library();
  menu_energy();
  const std::string kind = opt.energy_code.substr(0, 3);
  // ENE sets its own property code further down, once both of its kinds are known.
  if (kind != "ENE") opt.property_code = "E   ";
  const auto both_ways = [](const char* first) {
    filemodule::write_free(Stream::report, first);
    filemodule::write_free(Stream::console, first);
  };
  // For these kinds one code names both sides, so DEF integrates the DEF density in the DEF
  // potential.
  if (kind == "TOT" || kind == "DEF" || kind == "NEU" || kind == "DFS") {
    selection::sele_energy("ENE");
    run(kind, kind);
  } else if (kind == "PEN") {
    both_ways("computing Epen1 = rho_neu * V_def ");
    selection::sele_energy("ENE");
    // Must stand after the selection, which settles fragment B, and before the first run, which
    // may alter it.
    const FragmentB b = save_b();
    run("NEU", "DEF");
    filemodule::write_free(Stream::report, "computing Epen2 = rho_def * V_neu ");
    console("");
    console(" now computing Epen2 = rho_def * V_neu");
    both("DEF", "NEU", b);
  } else if (kind == "PNS") {
    filemodule::write_free(Stream::console, "Ends & Edsn are computed successively ");
    both_ways("computing Ends = rho_neu * V_dfs ");
    selection::sele_energy("ENE");
    const FragmentB b = save_b();
    run("NEU", "DFS");
    filemodule::write_free(Stream::report, "computing Edsn = rho_dfs * V_neu ");
    console("");
    console("computing Edsn = rho_dfs * V_neu");
    // PNS thus does the work of NDS and then DSN with a single fragment dialogue.
    both("DFS", "NEU", b);
  } else if (kind == "NDS") {
    both_ways("computing Ends = rho_neu * V_dfs ");
    selection::sele_energy("ENE");
    run("NEU", "DFS");
  } else if (kind == "DSN") {
    both_ways("computing Edsn = rho_dfs * V_neu ");
    selection::sele_energy("ENE");
    run("DFS", "NEU");
  } else if (kind == "VDW") {
    // No fragment dialogue is opened here, and the stored density and potential codes stay as they
    // were.
    vdw_energy(params::mol);
  } else if (kind == "PNT") {
    selection::sele_energy("ENE");
    point_energy();
  } else if (kind == "ENE") {
    // The density code goes to its menu four characters wide, "TOT" as "TOT ", and is cut back to
    // three afterwards.
    std::string d = state.density_code + " ", p = state.potential_code;
    shell::menudens(d);
    d = d.substr(0, 3);
    electrostatics::menuelec(p, 0);
    p = p.substr(0, 3);
    // A unit function on one side leaves only the other side in the product, hence the potential's
    // or the density's own code. The density is tested first, so UNI on both sides gives "V   ".
    if (d == "UNI")
      opt.property_code = "V   ";
    else if (p == "UNI")
      opt.property_code = "D   ";
    else
      opt.property_code = "E   ";
    selection::sele_energy("ENE");
    // Stored already cut to three characters, so the blank appended above does not pile up from
    // one ENE to the next.
    state.density_code = d;
    state.potential_code = p;
    prepar_integration_energy(d, p);
  }
  check(" done proenergy");
}

}  // namespace energies
