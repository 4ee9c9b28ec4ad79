// One atom image listed with a 3D grid file (cube, Tessaloid): the record the output driver fills.
#pragma once

#include <string>

#include "lib/vectors.hpp"  // for Vec3

namespace grids {

struct grid_atom {
  int Z = 0;                                 // atomic number of the species
  lib::Vec3 xyz{10000.0, 10000.0, 10000.0};  // fractional position (Cartesian bohr for "MAN" grids)
  int duplicate = 0;                         // 1 when the image repeats an earlier one
  std::string label = std::string(8, ' ');   // atom name, blank, kept operation number (I2)
  int nres = 0;                              // residue number
  double amu = 0.0;                          // multiplicity value
  std::string chem = std::string(4, ' ');    // species name
};

}  // namespace grids
