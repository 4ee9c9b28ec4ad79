// The 50 angular polynomials (real spherical harmonics without normalisation) of a direction.
//
// Slot layout (1-based slot j stored at index j-1): l = 0: 1; l = 1: 2-4; l = 2: 5-9; l = 3: 10-16;
// l = 4: 17-26 (slot 26 the cubic term); l = 5: 27-37; l = 6: 38-50.
#pragma once

#include <array>

namespace density {

constexpr int n_slots = 50;
// First and last slot (1-based) of each multipole level L = 1..7 (index L-1).
constexpr std::array<int, 7> level_first_slot = {1, 2, 5, 10, 17, 27, 38};
constexpr std::array<int, 7> level_last_slot = {1, 4, 9, 16, 26, 37, 50};

// Fills y[0..49] with the polynomials of u (used as given: a unit vector or the zero vector); with
// last_slot, only the levels up to the one holding that slot (1-based) are filled, the rest is left.
void ylm_function(const std::array<double, 3>& u, std::array<double, n_slots>& y, int last_slot = n_slots);

// Polynomial of slot n (1..50) of u, evaluated alone; 0 for a slot outside 1..50.
double topo_ylm(const std::array<double, 3>& u, int n);

}  // namespace density
