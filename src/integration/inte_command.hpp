// The INTE command: integrates the electron density or the electrostatic potential of a fragment over
// a grid box (types O1, Z5) or over atomic basins (ZC, ZV), all chosen basins at once or one basin
// after the other by replaying the recorded dialogue once per atom through INCL.
//
// Usual usage: the command interpreter calls pro_integr(basins) for INTE once a parameters file is
// loaded, handing it the basin steps of the layer above this one (basins::inte_basin_steps()).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/dispatcher.hpp"  // for BasinEngine
#include "symmetry/atom_contrib.hpp"   // for contrib_list

namespace integration {

// The dialogue choosing the basins to integrate (flags, one per entry of the list), and the placing
// of the list's images in the grid frame.
using BasinSelection = std::function<void(std::vector<int>& flags, int n, atom_contrib::contrib_list& list)>;
using BasinGeometry = std::function<void(int n, atom_contrib::contrib_list& list)>;

// The steps of the basin types ZC and ZV, which the basin layer provides and the command layer hands
// to the handler. The basin path needs all three.
struct BasinSteps {
  BasinSelection selection;
  BasinGeometry geometry;
  BasinEngine engine;
};

void pro_integr(const BasinSteps& basins);
// Asks what is integrated (DEN or POT) into calcul_option's integrand code.
void menu_integr();
// The driver: density kind and potential kind, one of them "UNI".
void prepar_integration_topo(std::string_view denstype, std::string_view potyp, const BasinSteps& basins);

// The replay commands of one atom: transcript lines 1..k (k the first line reading ZC), "+ATOM", the
// atom's name, "END", the three lines after the basin selection's END, "N " and "INCL END". When the
// transcript is too short, lines is empty and number and the texts hold the error of the run.
struct ReplayCommands {
  std::vector<std::string> lines;
  int number = 0;
  std::string text1, text2, text3;
  bool ok() const { return text1.empty(); }
};
ReplayCommands replay_commands(const std::vector<std::string>& transcript, std::string_view atom_name);

// The full paths of the transcript and of the replay file in the working directory.
std::string transcript_path();
std::string replay_path();

// Working values of the driver that outlive one call: the nested runs of the per-atom replay run in
// the same storage, and the outer atom loop reads the copy of the basin flags.
struct State {
  std::vector<int> mask_basin_indiv;
  int density_nsym = 0;  // the density fragment's images, for the closing electron counts
  double result = 0.0;
  double electron_count = 0.0;
  double cpu_start = 0.0;
  bool per_atom_done = false;
  int atoms_replayed = 0;
  std::string integr_cmdfile_name;  // the per-atom replay file made, read by INCL
  std::string integr_file_name;     // the transcript integr.tmp, as made
};
extern State state;
void reset();

}  // namespace integration
