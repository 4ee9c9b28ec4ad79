// The INTE command: integrates the electron density or the electrostatic potential of a fragment over
// a grid box (types O1, Z5) or over atomic basins (ZC, ZV), all chosen basins at once or one basin
// after the other by replaying the recorded dialogue once per atom through INCL.
//
// Usual usage: the command interpreter calls pro_integr() for INTE once a parameters file is loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace integration {

void pro_integr();
// Asks what is integrated (DEN or POT) into calcul_option's integrand code.
void menu_integr();
// The driver: density kind and potential kind, one of them "UNI".
void prepar_integration_topo(std::string_view denstype, std::string_view potyp);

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

}  // namespace integration
