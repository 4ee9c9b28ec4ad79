// The command interpreter as seen from every subsystem: a subsystem that runs a command line of its
// own (the contour options run "PLOT", the per-atom integration runs an INCL line) calls select().
// The command layer (commands) installs the interpreter; this keeps the subsystems free of a
// link to the layer above them.
#pragma once

#include <string_view>

namespace shell {

// Runs one command line of at least the given length (blank padded to it, never cut).
void select(std::string_view line, int length);

using CommandInterpreter = void (*)(std::string_view line, int length);
// Installs the interpreter that select() runs (the start-up does, in shell::install_hooks).
void install_interpreter(CommandInterpreter interpreter);

}  // namespace shell

namespace interpreter {

struct State {
  shell::CommandInterpreter installed = nullptr;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace interpreter
