// The running command's count of what evaluations noticed (the negative total densities and the
// short distances to a nucleus), its check-file lines and its closing lines. Evaluations gather
// their notices in records (density/notices.hpp), which the command writes through these lines.
//
// A notice may repeat at every point of a command, so a command lists only the first ones with
// their own lines and closes with one line that counts them all: the check file does not grow with
// the number of points. The counts are run state, so that a run ended by a fatal error still
// closes the commands it was running before its error block.
//
// Usual usage (the command loop): notices::start_command(); ...handler...; notices::end_command();
#pragma once

#include <array>
#include <vector>

namespace notices {

// The short distances a command lists with their own lines; the rest are counted in its closing line.
inline constexpr long long listed_short_distances = 10;
// The negative densities a record keeps: the run's negative-density counter lists them up to its
// 99th and closes its list at the 100th, so no later one is ever listed.
inline constexpr long long kept_negative_densities = 100;

// The number of notices of one kind and the extreme of their values (the shortest distance, the
// most negative density: the smallest value).
struct Tally {
  long long count = 0;
  double least = 0.0;  // meaningful when count > 0
  void add(double value);
  void add(const Tally& other);
};

// One short distance: the line "short Distance for POT calc" and the distance, for the first ones
// of a command; every one is counted for its closing line.
void write_short_distance(double distance);
// One negative total density at r: counted in the run's negative-density counter and listed while
// the counter is below 100 (the 100th closes the list with " etc... + more negative points ...");
// counted for the command's closing line too.
void write_negative_density(const std::array<double, 3>& r, double value);

// The command loop's frame around each command: start_command() before its handler, end_command()
// after it, which writes the closing lines of what the command did not list (the number of short
// distances and the shortest; the number of negative densities and the most negative). A command
// run by another (INCL, the replay of a per-atom integration) has its own count; the one that ran
// it goes on with its own after.
void start_command();
void end_command();
// The end of every command running, the innermost first: a fatal error ends them all.
void end_all_commands();

// The running command's counts: short distances and negative densities noted, and the negative
// densities it did not list.
struct State {
  Tally short_distances;
  Tally negative_densities;
  long long unlisted_negative_densities = 0;
  struct Counts {
    Tally short_distances, negative_densities;
    long long unlisted_negative_densities = 0;
  };
  std::vector<Counts> enclosing;  // the counts of the commands that run the current one
};
extern State state;
void reset();

}  // namespace notices
