// A file the order does not place.
#include "shell/streams.hpp"
