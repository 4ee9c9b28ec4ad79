// Command handlers of subsystems not built yet: each answers with a warning that its command is not
// available in this build. The command table of select() names them; a subsystem that lands
// replaces its table entry by its own handler.
#pragma once

#include <string_view>
#include <vector>

#include "shell/filemodule.hpp"  // for Stream

namespace shell::unavailable {

void prostatdens();
void prolaplac(std::string_view keyword);
void pro_vdw_surf();
void pro_plan_mask(std::string_view keyword);
void writexyzfile();

}  // namespace shell::unavailable
