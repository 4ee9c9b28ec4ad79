// The dialogue of the WRIT command.
#include "selection/write_property.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "loader/neut.hpp"             // for neut
#include "model/params.hpp"           // for the selection flags
#include "selection/dialogue_io.hpp"  // for the run mode
#include "selection/helix_axis.hpp"   // for write_helixaxis
#include "selection/moments.hpp"      // for write_dipo, write_quad
#include "selection/selection.hpp"    // for the selection dialogue
#include "shell/dialogue.hpp"         // for askanswer_char

namespace selection {

using filemodule::Stream;

namespace {

void console(std::string_view s) { filemodule::write_line(Stream::console, s); }

std::string ask(std::string_view question, std::string_view label, std::string_view default_answer,
                const std::vector<std::string>& allowed, std::size_t width) {
  std::string answer(width, ' ');
  shell::askanswer_char(answer, default_answer, 1, question, label, static_cast<int>(width), &allowed);
  return answer;
}

// The keep question; on N the selection dialogue from nothing, whose result replaces maskatom.
void choose_atoms() {
  auto& mol = params::mol;
  const bool all = std::all_of(mol.maskatom.begin(), mol.maskatom.end(), [](int f) { return f == 1; });
  const std::string question =
      all ? " Calculation using all atoms ? [Y]/ N :"
          : " Calculation with the same atoms selection as for property calculation ?      [Y] / N :";
  if (ask(question, "  Your choice : ", "Y", {"Y", "N"}, 1) != "N") return;
  std::vector<int> maskshow(static_cast<std::size_t>(mol.natom), 0);
  std::vector<int> maskdumshow(static_cast<std::size_t>(mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  selection(nsel, ndsel, maskshow, maskdumshow);
  store_flags(mol.maskatom, maskshow);
}

}  // namespace

void write_property() {
  filemodule::write_free(Stream::report, "Write Property");
  filemodule::write_free(filemodule::state.msg_unit, "Write Property");
  const std::string dash = " " + std::string(39, '-');
  console("");
  for (const std::string& s :
       {dash, std::string(" Compute properties of atom selection"), dash,
        std::string(" NONE  : back to main menu"),
        std::string(" AXIS  : helix axis (based on Calpha carbon coordinates)"),
        std::string(" DIPO  : dipole moment"), std::string(" QUAD  : quadrupole moment")})
    console(s);
  const std::string property =
      ask(" Compute Property         NONE, AXIS, DIPO, [QUAD] :", " Your choice :", "QUAD",
          {"NONE", "DIPO", "QUAD", "AXIS", "DIAX"}, 4);
  if (property == "QUAD" || property == "DIPO") {
    if (io::interactive()) {
      console("");
      console("  Selection of Atoms for calculation of electric moments : ");
    }
    choose_atoms();
    if (ask(" Neutralize selection?      Y, [N] :", " Your choice :", "N", {"Y", "N"}, 1) == "Y")
      model::neut(params::mol);
    if (property == "QUAD") {
      write_quad();
    } else {
      lib::Vec3 dipole{}, origin{};
      write_dipo(dipole, origin);
    }
  } else if (property == "AXIS") {
    if (io::interactive()) {
      console("");
      console(
          "  Selection of fragment for calculation of helixaxis :   The selection must contain Calpha "
          "carbons,   as "
          "the calculation is based on the CA coordinates ");
    }
    choose_atoms();
    lib::Vec3 first{}, second{};
    write_helixaxis(first, second);
  } else if (property == "DIAX") {
    console("not implemented yet");
  }
}

}  // namespace selection
