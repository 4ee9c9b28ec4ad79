// The error block writes through the file table: fine.
#include "filemodule.hpp"
