// The current calculation: its property, density and potential kinds, map kind, class, plane type,
// integration type and the cumulated interaction energy. Written by the command handlers and menus,
// read by the dialogues, evaluators and writers of every subsystem.
#pragma once

#include <string>

namespace calcul_option {

struct State {
  int cumul_flag = 0;                  // 1 after CUMU: interaction energies are added to cumul_energy
  double cumul_energy = 0.0;           // cumulated interaction energy (kJ/mol)
  int cumul_count = 0;                 // number of energies added (not reset by CUMU)
  double cumul_vdw = 0.0;              // cumulated van der Waals energy (kJ/mol)
  std::string property_code = "    ";  // "D   ", "G   ", "L   ", "V   ", "E   ", "F   ", ...
  int integr_per_atom = 0;             // 1 while an integration run is replayed atom by atom
  long long neg_density_count = 0;     // negative total densities met by the run (grids of any size)
  std::string map_kind = "  ";         // "PL", "XP", "XD", "CU", "GR", "IN", "PT"
  std::string energy_code = "   ";
  std::string integration_type = "  ";  // O1 ZC ZV Z5 O7 N7
  std::string plane_type = "   ";       // "XY ", "YZ ", "ZX ", "bXY", "bYZ", "bZX"
  std::string calc_class = " ";         // "M" map, "B" basin, "I" integration, "C" critical points
  std::string DENSTYPE = "    ";
  std::string potyp = "   ";
  char fourier_transform_choice = 'S';  // 'F' fast Fourier transform over the cell, 'S' simple
  // What a mask grid holds, for its files' titles: "PLAN" a plane mask, "CYLI" a cylinder mask,
  // "ENVE" the molecular envelope, "HSHA" and "OSHA" a hydrogen or oxygen shape, "ZATO" the closest
  // atom's atomic number, "ZSHA" that number shaped around H and O; empty for MASK's distances to a
  // surface and its 0/1 shells.
  std::string mask_shape;
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace calcul_option
