// The error block writes through the file table: fine.
#include "shell/filemodule.hpp"
#include "shell/streams.hpp"
