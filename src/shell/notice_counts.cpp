// The running command's count of what evaluations noticed, and its check-file lines.
#include "shell/notice_counts.hpp"

#include <algorithm>
#include <string>

#include "lib/fortran_format.hpp"   // for fmt_f, free_int, free_real
#include "shell/calcul_option.hpp"  // for the run's negative-density counter
#include "shell/writers.hpp"        // for write_free, write_line

namespace notices {

// Tallies two kinds of notice for the running command, lists the early ones in the check file and
// sums up the rest when the command ends. Each notice goes into the current tallies, which
// start_command saves on a stack and clears, and which end_command reports and then replaces with
// the saved ones. An inner command's counts are therefore dropped after its closing lines, not
// added to the outer command's.
State state;

void reset() { state = State{}; }

void Tally::add(double value) {
  // The first value replaces the initial 0.0, which would otherwise stay the minimum of positive
  // distances.
  least = count == 0 ? value : std::min(least, value);
  ++count;
}

void Tally::add(const Tally& other) {
  // An empty tally's least is a mere 0.0 and must not enter the minimum.
  if (other.count == 0) return;
  least = count == 0 ? other.least : std::min(least, other.least);
  count += other.count;
}

void write_short_distance(double distance) {
  state.short_distances.add(distance);
  if (state.short_distances.count <= listed_short_distances)
    filemodule::write_free(filemodule::Stream::check,
                           "short Distance for POT calc " + fortran::free_real(distance));
}

void write_negative_density(const std::array<double, 3>& r, double value) {
  state.negative_densities.add(value);
  // This counter is not saved or cleared per command here: if it stands at 95, a command noting 10
  // points lists 4 and leaves 6 unlisted, and its closing line gives 10.
  long long& count = calcul_option::state.neg_density_count;
  ++count;
  if (count < 100) {
    filemodule::write_line(filemodule::Stream::check,
                           "At point r=" + fortran::fmt_f(r[0], 8, 3) + fortran::fmt_f(r[1], 8, 3) +
                               fortran::fmt_f(r[2], 8, 3) + " total electron density is negative!" +
                               fortran::fmt_f(value, 11, 6));
    return;
  }
  if (count == 100) filemodule::write_line(filemodule::Stream::check, " etc... + more negative points ...");
  ++state.unlisted_negative_densities;
}

void start_command() {
  state.enclosing.push_back(
      {state.short_distances, state.negative_densities, state.unlisted_negative_densities});
  state.short_distances = state.negative_densities = Tally{};
  state.unlisted_negative_densities = 0;
}

void end_command() {
  using filemodule::Stream;
  if (state.short_distances.count > listed_short_distances) {
    filemodule::write_free(Stream::check,
                           "short Distance for POT calc: " + fortran::free_int(state.short_distances.count) +
                               " in all, the first " + fortran::free_int(listed_short_distances) +
                               " listed; the shortest " + fortran::free_real(state.short_distances.least));
  }
  if (state.unlisted_negative_densities > 0) {
    filemodule::write_line(
        Stream::check,
        " total electron density is negative at " + fortran::free_int(state.negative_densities.count) +
            " points in all; the most negative:" + fortran::fmt_f(state.negative_densities.least, 11, 6));
  }
  // Without a matching start_command there is nothing to restore, and back() on an empty vector is
  // undefined.
  if (state.enclosing.empty()) {
    state.short_distances = state.negative_densities = Tally{};
    state.unlisted_negative_densities = 0;
    return;
  }
  // A reference into the stack, so the copies must precede pop_back.
  const State::Counts& outer = state.enclosing.back();
  state.short_distances = outer.short_distances;
  state.negative_densities = outer.negative_densities;
  state.unlisted_negative_densities = outer.unlisted_negative_densities;
  state.enclosing.pop_back();
}

// Ends because each end_command pops one entry.
void end_all_commands() {
  while (!state.enclosing.empty()) end_command();
}

}  // namespace notices
