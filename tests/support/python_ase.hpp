// The Python interpreter that has ASE, for the tests that read the program's cube files back with it
// (empty when none has: those tests skip).
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

inline std::string python_with_ase() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c \"import ase\" > /dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

}  // namespace testing_support
