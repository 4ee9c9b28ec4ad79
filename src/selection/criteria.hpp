// The criteria of the selection language that pick atoms by their own data: ATOM, CHEM, RESI, ZONE,
// ATNU and DISO.
//
// Each takes the working atom flags and the sign value (1 adds, 0 removes) and writes the sign value
// into the flags of the atoms it matches; line is the step's line (sign and leading blanks removed),
// whose text after the keyword is the first answer when it holds one.
#pragma once

#include <string>
#include <vector>

namespace selection {

void seleatom(std::vector<int>& flags, int sign, std::string& line, std::vector<int>& dummy_flags);
void selechem(std::vector<int>& flags, int sign, std::string& line);
void seleresi(std::vector<int>& flags, int sign, std::string& line);
void selezone(std::vector<int>& flags, int sign, std::string& line);
void sele_atnu(std::vector<int>& flags, int sign, std::string& line);
void seledisor(std::vector<int>& flags, int sign);

}  // namespace selection
