// Low file that reaches up.
#include "shell/errors.hpp"  // upward
