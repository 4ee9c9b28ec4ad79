// Stand-ins for the command handlers of subsystems not built yet.
#include "commands/unavailable.hpp"

#include <string>

#include "shell/errors.hpp"  // for warn_qubx

namespace shell::unavailable {
namespace {

void not_available(std::string_view keyword) {
  warn_qubx(0, std::string(" command not available in this build: ").append(keyword),
            " this calculation is not part of the program yet", "");
}

}  // namespace

void prostatdens() { not_available("STAT"); }
void pro_basin() { not_available("BASI"); }
void prolaplac(std::string_view keyword) { not_available(keyword); }
void profourier() { not_available("FOUR"); }
void pro_vdw_surf() { not_available("MASK"); }
void pro_plan_mask(std::string_view keyword) { not_available(keyword); }
void writexyzfile() { not_available("AXYZ"); }
void sel_cont() { not_available("CONT"); }
void gridmanip() { not_available("GRID"); }
void get_dimap2d(filemodule::Stream stream, std::string_view) { filemodule::close_unit(stream); }
void display() { not_available("PLOT"); }

}  // namespace shell::unavailable
