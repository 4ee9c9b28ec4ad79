// The one instance of the reflection data of a run.
#include "reflections/datamodule.hpp"

#include <cstdlib>

namespace datamodule {

State state;

void reset() { state = State{}; }

int reflection_key(int h, int k, int l) { return std::abs(h) * 1000000 + std::abs(k) * 1000 + std::abs(l); }

}  // namespace datamodule
