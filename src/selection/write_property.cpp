// The dialogue of the WRIT command.
#include "selection/write_property.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "loader/neut.hpp"            // for neut
#include "model/params.hpp"           // for the selection flags
#include "selection/dialogue_io.hpp"  // for the run mode
#include "selection/helix_axis.hpp"   // for write_helixaxis
#include "selection/moments.hpp"      // for write_dipo, write_quad
#include "selection/selection.hpp"    // for the selection dialogue
#include "shell/dialogue.hpp"         // for askanswer_char
#include "shell/run_mode.hpp"         // for the run mode
#include "shell/writers.hpp"          // for console, write_free

namespace selection {

using filemodule::Stream;

namespace {

using filemodule::console;

// The answer buffer starts as `width` blanks, and callers compare the result with plain ==, so
// each keyword they test has exactly `width` letters: four for the property, one for Y or N.
std::string ask(std::string_view question, std::string_view label, std::string_view default_answer,
                const std::vector<std::string>& allowed, std::size_t width) {
  std::string answer(width, ' ');
  shell::askanswer_char(answer, default_answer, 1, question, label, static_cast<int>(width), &allowed);
  return answer;
}

}  // namespace

// The order is fixed: the property is chosen first, then the selection is settled in maskatom and
// checked, and only then does a worker run. The workers are not handed the selection as an
// argument.
void write_property() {
  filemodule::write_free(Stream::report, "Write Property");
  filemodule::write_free(run_mode::state.msg_unit, "Write Property");
  const std::string dash = " " + std::string(39, '-');
  console("");
  for (const std::string& s :
       {dash, std::string(" Compute properties of atom selection"), dash,
        std::string(" NONE  : back to main menu"),
        std::string(" AXIS  : helix axis (based on Calpha carbon coordinates)"),
        std::string(" DIPO  : dipole moment"), std::string(" QUAD  : quadrupole moment")})
    console(s);
  // DIAX is accepted although the prompt does not list it. NONE matches no branch below, so the
  // command returns with maskatom untouched.
  const std::string property =
      ask(" Compute Property         NONE, AXIS, DIPO, [QUAD] :", " Your choice :", "QUAD",
          {"NONE", "DIPO", "QUAD", "AXIS", "DIAX"}, 4);
  if (property == "QUAD" || property == "DIPO") {
    // Only the heading depends on the mode; the keep question below is asked in either one.
    if (io::interactive()) {
      console("");
      console("  Selection of Atoms for calculation of electric moments : ");
    }
    keep_or_select(" Calculation with the same atoms selection as for property calculation ?      [Y] / N :");
    // This must follow keep_or_select, which may have just replaced maskatom. An empty selection
    // ends the run here, before the neutralisation question is asked.
    require_atoms(params::mol.maskatom, property == "QUAD" ? "the quadrupole moment" : "the dipole moment");
    // Neutralisation acts on the model itself, so it has to come before the moment is computed.
    if (ask(" Neutralize selection?      Y, [N] :", " Your choice :", "N", {"Y", "N"}, 1) == "Y")
      model::neut(params::mol);
    if (property == "QUAD") {
      write_quad();
    } else {
      // Nothing reads these two after the call; they exist to satisfy the worker's parameters.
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
    keep_or_select(" Calculation with the same atoms selection as for property calculation ?      [Y] / N :");
    // Unlike the moments, the axis goes straight from this check to its worker, with no
    // neutralisation offered.
    require_atoms(params::mol.maskatom, "the helix axis");
    lib::Vec3 first{}, second{};
    write_helixaxis(first, second);
  } else if (property == "DIAX") {
    console("not implemented yet");
  }
}

}  // namespace selection
