// Fine.
#include "platform/run_files.hpp"
