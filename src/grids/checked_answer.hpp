// Questions whose answers can be well formed and still define nothing (a plane without a normal, a
// box whose far corner is not beyond its origin): the answer is checked after the dialogue routine
// has read it, and refused with its reason.
//
// Usual usage:
//   std::array<double, 4> hklu{};
//   grids::ask_checked(hklu, "(4F10.4)", preset, question, label, [](std::span<const double> v) {
//     return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 ? std::string("the normal is zero") : std::string();
//   });
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace grids {

// Empty when the values are taken, else why they are refused (a phrase: "the normal ... is zero").
using RealsCheck = std::function<std::string(std::span<const double>)>;
using IntsCheck = std::function<std::string(std::span<const int>)>;

// Values as an answer gives them, for the reasons of refusals: "1 0 0 0", "7.25702 7.0858 6.5".
std::string answer_values(std::span<const double> values);

// askanswer_real (askanswer_int), then the check. A refused answer is named with its reason on the
// message stream and in the report. At a terminal the question is asked again, and the refused
// answer is taken back out of the journal, which then replays the run. From a commands file, and
// from answers piped on the standard input, the defaults are taken in its place when they pass the
// check (counted among the refused answers of a commands-file run); when they do not, no answer
// defines the grid and the run ends naming the answer (and its commands-file line).
void ask_checked(std::span<double> values, std::string_view layout, std::span<const double> defaults,
                 std::string_view question, std::string_view label, const RealsCheck& check,
                 std::span<const double> limits = {}, std::string_view range_mode = {});
void ask_checked(std::span<int> values, std::string_view layout, std::span<const int> defaults,
                 std::string_view question, std::string_view label, const IntsCheck& check,
                 std::span<const int> limits = {}, std::string_view range_mode = {});

// As ask_checked for a person at a terminal; from a commands file, or answers piped on the standard
// input, the answer is taken as given, and the reason and `outcome` (what the grid then is) go on the
// console and into the report as a warning line with the answer's place (shell::warn_answer): for
// answers the dialogue accepts whose grid is unusual (a far corner short of its origin, a
// gradient-line square of side 0).
void ask_checked_or_warned(std::span<double> values, std::string_view layout,
                           std::span<const double> defaults, std::string_view question,
                           std::string_view label, const RealsCheck& check, std::string_view outcome,
                           std::span<const double> limits = {}, std::string_view range_mode = {});

}  // namespace grids
