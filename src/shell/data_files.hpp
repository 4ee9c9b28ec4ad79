// The data files of the run: the model's parameters file and the reflection file of the Fourier
// syntheses, each by the name the run reads it under and the name its question was answered with,
// and whether it is loaded. The grid files' titles name both.
#pragma once

#include <string>

namespace data_files {

struct State {
  std::string parfile_name;   // as read ("%" in front: named already, read without the question)
  std::string parfile_short;  // the name as the question was answered
  int parfile_loaded = 0;     // 1 once the model is read
  std::string hklfile_name;   // the reflection file, as opened
  std::string hklfile_short;  // the name as the question was answered
  int hkl_loaded = 0;         // 1 once the command in progress read it
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace data_files
