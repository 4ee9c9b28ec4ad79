// Its own header, then the error block named without its folder.
#include "filemodule.hpp"
#include "errors.hpp"  // upward: closes a loop
#include "./streams.hpp"
