// Fine.
#include <vector>
#include "lib/b.hpp"
