// The global model of the run.
#include "model/params.hpp"

namespace params {

State state;

void reset() { state = State{}; }

}  // namespace params
