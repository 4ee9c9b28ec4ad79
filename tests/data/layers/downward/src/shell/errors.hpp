// Fine.
#include "lib/a.hpp"  // for a
