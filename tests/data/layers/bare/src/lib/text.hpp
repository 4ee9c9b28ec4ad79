// A text routine.
#include "../shell/errors.hpp"  // upward, through the folder above
