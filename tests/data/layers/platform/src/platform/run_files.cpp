// Its own header and the files below it are fine; a file above it and one without a place are not.
#include "platform/run_files.hpp"
#include "platform/unfinished_outputs.hpp"
#include <string>
#include "platform/interrupts.hpp"  // upward
#include "platform/notes.hpp"  // no place
