// The installed command interpreter.
#include "shell/interpreter.hpp"

#include <string>

#include "shell/errors.hpp"  // for warn_qubx

namespace shell {

void install_interpreter(CommandInterpreter interpreter) { interpreter::state.installed = interpreter; }

void select(std::string_view line, int length) {
  const CommandInterpreter installed = interpreter::state.installed;
  if (installed == nullptr) {
    warn_qubx(0, std::string(" no command interpreter to run: ").append(line.substr(0, 4)), "", "");
    return;
  }
  installed(line, length);
}

}  // namespace shell
