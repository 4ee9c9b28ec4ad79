// Qubrex: electron density of multipolar models, driven by commands from the console or a file.
#include "commands/qubrex_main.hpp"  // for qubrex_main
#include "platform/platform.hpp"     // for keep_standard_streams, set_arguments

int main(int argc, char** argv) {
  platform::keep_standard_streams();
  platform::set_arguments(argc, argv);
  return shell::qubrex_main();
}
