// The protein criteria of the selection language: main-chain atoms (MACH) and peptide units O=C-N-H
// (PEPT) of a range of residues, recognised by their atom names.
#pragma once

#include <vector>

namespace selection {

void sele_mainchain(std::vector<int>& flags, int sign);
void sele_pept(std::vector<int>& flags, int sign);

}  // namespace selection
