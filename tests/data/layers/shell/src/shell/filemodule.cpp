// Fine: its own header and a record below it.
#include "shell/filemodule.hpp"
#include "shell/errors.hpp"  // upward: closes a loop
#include "shell/streams.hpp"
