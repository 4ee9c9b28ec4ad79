// Fine.
#include "shell/streams.hpp"
