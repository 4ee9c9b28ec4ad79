// The installed command interpreter.
#include "shell/interpreter.hpp"

#include <cassert>

namespace shell {

// Runs command lines through one function pointer kept in interpreter::state: an installation must
// precede the first select(), and a later one replaces it.
void install_interpreter(CommandInterpreter interpreter) { interpreter::state.installed = interpreter; }

void select(std::string_view line, int length) {
  const CommandInterpreter installed = interpreter::state.installed;
  assert(installed != nullptr && "the start-up installs the interpreter (shell::install_hooks)");
  installed(line, length);
}

}  // namespace shell
