// The program: start-up, mode decision, command loop and end of run.
#pragma once

namespace shell {

// Runs one whole session on the current platform and returns the process exit status:
// 0 after an orderly end or a stop word, non-zero after a fatal error.
int qubrex_main();

}  // namespace shell
