// Fine: a record below it, named without its folder.
#include "streams.hpp"
