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
void prolaplac(std::string_view keyword) { not_available(keyword); }
void pro_vdw_surf() { not_available("MASK"); }
void pro_plan_mask(std::string_view keyword) { not_available(keyword); }
void writexyzfile() { not_available("AXYZ"); }

}  // namespace shell::unavailable
