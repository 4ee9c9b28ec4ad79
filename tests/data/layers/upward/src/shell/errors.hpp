// Fine.
#include "lib/a.hpp"
