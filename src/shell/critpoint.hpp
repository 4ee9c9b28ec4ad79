// The critical points of the last search: their labels and signatures, in the order of their
// positions in atom_contrib's critical-point list. Written by the critical-point search, read by
// the atom listings of plane maps, which show each point by its label.
#pragma once

#include <string>
#include <vector>

namespace critpoint {

struct State {
  std::vector<std::string> LABCRIT;  // label of point k (5 characters), blank until recorded
  std::vector<int> CRIT_SIGN;        // signature of point k: -3, -1, +1 or +3 (0 until recorded)
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace critpoint
