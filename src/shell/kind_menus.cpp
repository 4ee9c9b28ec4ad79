// The density-kind, map-kind and output-format questions of the map commands.
#include "shell/kind_menus.hpp"

#include <vector>

#include "shell/calcul_option.hpp"  // for the property code, class, map kind
#include "shell/contourmodule.hpp"  // for the line mode of the contour plotter
#include "shell/dialogue.hpp"       // for askanswer_char
#include "shell/run_mode.hpp"       // for interactive, dialogue_stream
#include "shell/writers.hpp"        // for check, write_line

namespace shell {
namespace {

using filemodule::Stream;

using filemodule::check;
using filemodule::interactive;

// Asks the questions that settle what a map shows and how it is written, each with a default that
// depends on the calculation's settings or is fixed. Menu text is written first, then
// askanswer_char gets the default and the list of accepted codes. The density kind goes back
// through the caller's string, while the two format questions both write calcul_option's map_kind,
// so the one asked last decides. The title table pairs each density code with the line reported
// once that code is chosen.
struct KindTitle {
  const char* code;
  const char* title;
};

constexpr KindTitle kind_titles[] = {
    {"P00", " P00 MONOPOLES ONLY DEFORMATION MAP"},
    {"DIP", " DIPOLES ONLY DEFORMATION MAP"},
    {"QUA", " QUADRUPOLES ONLY DEFORMATION MAP"},
    {"OCT", " OCTAPOLES ONLY DEFORMATION MAP"},
    {"HEX", " HEXADECAPOLE ONLY DEFORMATION MAP"},
    {"32P", " 32POLE ONLY DEFORMATION MAP"},
    {"64P", " 64POLE ONLY DEFORMATION MAP"},
    {"L>4", " 32 & 64 POLE ONLY DEFORMATION MAP"},
    {"MUL", " MULTIPOLAR DEFORMATION DENSITY ,  NO MONOPOLES"},
    {"SPH", " SPHERICAL DENSITY ( COR + VAL )"},
    {"NEU", " spherical neutral part of density ( cor + Nval )"},
    {"DEF", " ALL DEFORMATION DENSITY"},
    {"TOT", " COMPLETE PSEUDOATOM ELECTRON DENSITY"},
    {"COR", " H-F CORE DENSITY ONLY"},
    {"VAL", " VALENCE DENSITY, CORES EXCLUDED"},
    {"UNI", " density = 1 in all grid points "},
    {"NUC", " Nucleus part of atoms "},
    {"C+N", " Core + nucleus part of density "},
    {"NVA", " spherical neutral valence part of density ( Nval )"},
    {"DFS", " deformation spherical electron density (Pval,K)-Nval & P00"},
    {"DPS", " deformation spherical + dipoles  "},
    {"DFV", " deformation spherical Pval electron density (Pval,K)-Nval "},
    {"NCV", " Core + NVal charge density only (no nucleus) "},
};

// Display text only: the codes accepted are those of the list in menudens, so a new kind has to be
// entered there, here and in kind_titles.
constexpr const char* deformation_kinds[] = {
    "DEF : deformation all ",
    "DFS : deformation spherical Pval & P00",
    "SPH : spherical electron density",
    "DPS : deformation spherical + dipoles ",
    "MUL : deformation multipolar excluding monopoles Pval & P00",
    "DIP : deformation with only dipoles",
    "QUA : deformation with only quadripoles",
    "OCT : deformation with only octupoles",
    "HEX : deformation with only hexadecapoles",
    "32P : deformation with only l=5 poles",
    "64P : deformation with only l=6 poles",
    "L>4 : deformation with only l=5,6poles",
    "VAL : valence electron density ( Pval & P00 & Plm )",
    "COR : core electron density only",
    "NVA : neutral spherical valence electron density Nval",
    "NEU :  neutral spherical ",
    "other options:  NUC , C+N , P00 ",
};

}  // namespace

char contour_line_mode() { return contourmodule::state.line_mode; }

// Three settings steer the dialogue: the plotter's line mode, the property code and the first
// letter of the class. The property code is compared with its padding, so it must hold four
// characters, as in "G   ".
void menudens(std::string& denstype) {
  const auto& opt = calcul_option::state;
  check("start menudens  ");
  const Stream menu = filemodule::dialogue_stream();
  auto line = [menu](std::string_view text) { filemodule::write_line(menu, text); };
  const char mode = contour_line_mode();
  const std::string& code = opt.property_code;
  const char cls = opt.calc_class.empty() ? ' ' : opt.calc_class[0];

  std::string preset = "DEF";
  // Deformation stays the default only for isocontours outside these codes and classes. With mode
  // 'I' and code "E   ", a blank class keeps DEF, while class 'B' gives TOT.
  if (mode != 'I' || code == "G   " || cls == 'C' || cls == 'I' || cls == 'B') preset = "TOT";
  if (code == "L   ") {
    line("");
    line("  Laplacian of electron density ");
    line("  Which type of  electron density ? ");
    line("");
    preset = "TOT";
  } else if (code == "E   ") {
    line("");
    line("  Which type of static charge density ? ");
    line("");
  } else {
    line("");
    line("  Which type of static electron density? ");
    line("");
  }
  // The condition differs from the one for the default: classes 'I' and 'B' still see this list
  // although their default is TOT.
  if (mode == 'I' && code != "G   " && code != "L   " && cls != 'C') {
    for (const char* kind : deformation_kinds) line(std::string("  ") + kind);
  }
  line("");
  if (code == "D   ") {
    line("  SPH : spherical electron density ( Cor & Pval & P00 )");
    line("  NEU : neutral spherical electron density ( Cor & Nval )");
    line("  TOT : total electron density (Cor & Pval & P00 & Plm )");
  } else if (code == "E   ") {
    line("  NUC : nuclei only   ");
    line("  C+N : core & nuclei charge density ");
    line("  SPH : spherical charge density ( Nuc & Cor & Pval & P00 )");
    line("  NEU : neutral spherical charge density ( Nuc & Cor & Nval )");
    line("  ");
  }
  // One list serves every property, whichever menu was shown. UNI, DFV and NCV are accepted
  // although no menu line offers them.
  static const std::vector<std::string> allowed = {"P00", "DIP", "QUA", "OCT", "HEX", "MUL", "TOT", "C+N",
                                                   "DEF", "NEU", "VAL", "COR", "SPH", "UNI", "NUC", "NVA",
                                                   "DFV", "DFS", "NCV", "DPS", "32P", "64P", "L>4"};
  std::string answer(3, ' ');
  shell::askanswer_char(answer, preset, 1, "  Your choice [" + preset + "] : ", "  Static Map Type :", 3,
                        &allowed);
  // The result is four characters wide, the code and a blank: "DIP" is returned as "DIP ".
  denstype = answer.substr(0, 3) + " ";
  check("");
  // Only the first three characters are compared, because denstype carries the trailing blank and
  // the table codes do not.
  for (const auto& kt : kind_titles) {
    if (denstype.compare(0, 3, kt.code) == 0) check(kt.title);
  }
  check("done menudens   DENSTYPE=" + denstype);
}

// The menu text appears only in an interactive run, but the question is put in either case, so the
// accepted codes and the default must hold without it.
void menu_dimap(std::string_view command) {
  auto& opt = calcul_option::state;
  check(" start menu_dimap   ");
  // Taking the smaller of four and the command's length lets a shorter command pass; it then
  // simply matches neither word below.
  const std::string word(command.substr(0, std::min<std::size_t>(4, command.size())));
  const bool tessaloid = word == "STAT" || word == "ELEC";
  if (interactive()) {
    auto line = [](std::string_view text) { filemodule::write_line(Stream::console, text); };
    line("");
    line("  Write  3D MAP in  XPLOR  FORMAT  (XP) ");
    line("                    in  XD FORMAT  (XD) ");
    line("         in  Gaussian cube FORMAT  (CU) ");
    line("         as a point                (PT) ");
    if (word == "STAT") line("         3D MAP binary for pgme Tessaloid (IN) ");
    line("            or in    PLANE  ?              [PL] ");
  }
  // Built anew at each call because it depends on the command. Without STAT or ELEC, the slot of
  // IN repeats PL, which keeps IN out of the list and adds no other choice. GR is accepted without
  // a menu line.
  const std::vector<std::string> allowed = {"PL", "XP", "CU", "GR", "XD", tessaloid ? "IN" : "PL", "PT"};
  const bool basin = opt.calc_class == "B";
  const std::string preset = basin ? "XP" : "PL";
  std::string answer(2, ' ');
  shell::askanswer_char(answer, preset, 1, "  Your choice [" + preset + "] : ", "  Compute Map in :", 2,
                        &allowed);
  opt.map_kind = answer.substr(0, 2);
}

// Uses the same field as menu_dimap but a narrower choice, with PL as the fixed default whatever
// the class.
void menu_output_format() {
  check(" start MENU_OUTPUT_FORMAT   ");
  if (interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, " output format for 3D map ?");
    filemodule::write_line(Stream::console, "  Gaussian cube  (CU) ");
    filemodule::write_line(Stream::console, "  Grid Planes    [PL] ");
  }
  static const std::vector<std::string> allowed = {"CU", "PL"};
  std::string answer(2, ' ');
  shell::askanswer_char(answer, "PL", 1, "  Your choice [PL] : ", "  output format :", 2, &allowed);
  // Replaces any map kind stored before: an earlier "XP" becomes "CU" or "PL" here.
  calcul_option::state.map_kind = answer.substr(0, 2);
  check(" stop MENU_OUTPUT_FORMAT   ");
}

}  // namespace shell
