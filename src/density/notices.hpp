// What an evaluation noticed on its way, for the command to report: the negative total densities
// and the short distances to a nucleus that a run lists in its check file.
//
// Evaluators compute and print nothing, so any of them may run on many threads at once. Their
// signature is one point to one value (lib::Evaluator), so what they notice goes to the record the
// caller has opened on its own thread; with none open it is dropped (a value wanted for itself).
// The caller writes the record's lines where a serial run has them: at once for one point, or after
// a parallel loop, node by node in the loop's serial order.
//
// A notice may repeat at every point of a command (a gradient path that rests on a nucleus notes
// the short distance at every step), so a command lists only the first ones with their own lines
// and closes with one line that counts them all: the check file does not grow with the number of
// points. A record keeps the notices that may still be listed and counts the others, so that it
// stays small too.
//
// Usual usage:
//   notices::Record record;                        // the caller's: per call, per node or per cell
//   { notices::Recording on(record); v = f(r); }   // evaluations on this thread add to it
//   notices::write(record);                        // the check-file lines, in the order noticed
//   // or, for one point evaluated for a command: v = notices::reported(f, r);
//   // the command loop: notices::start_command(); ...handler...; notices::end_command();
#pragma once

#include <array>
#include <span>
#include <vector>

namespace notices {

struct Notice {
  enum class Kind : unsigned char {
    negative_density,  // a total density below zero at r (value: the density)
    short_distance,    // a nucleus within 0.05 A of a potential point (value: the distance)
  };
  Kind kind = Kind::negative_density;
  std::array<double, 3> r{};  // the point evaluated (Angstrom, map frame)
  double value = 0.0;
};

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

// The notices of a call, a node, a row or a cell, in the order noticed: the first ones of each kind
// (those a command may list) kept whole, every one counted.
class Record {
 public:
  // Adds n, kept when it is among the first of its kind, under the key given last.
  void add(const Notice& n);
  // The key of the notices added from now on (a column, to merge rows: write_merged).
  void set_key(long long key) { key_ = key; }
  void clear();
  bool empty() const { return tally_[0].count == 0 && tally_[1].count == 0; }
  const Tally& tally(Notice::Kind kind) const { return tally_[static_cast<int>(kind)]; }

  struct Kept {
    Notice notice;
    long long key = 0;
  };
  const std::vector<Kept>& kept() const { return kept_; }
  long long kept_count(Notice::Kind kind) const { return kept_count_[static_cast<int>(kind)]; }

 private:
  std::vector<Kept> kept_;
  Tally tally_[2];
  long long kept_count_[2] = {0, 0};
  long long key_ = 0;
};

// Opens record for the evaluations of this thread until the end of the scope; the record open
// before (if any) is open again after it.
class Recording {
 public:
  explicit Recording(Record& record);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  Record* previous_;
};

// True when a record is open on this thread (an evaluator may skip gathering what nobody reads).
bool recording();
// Adds n to the record open on this thread; nothing without one. Called by the evaluators.
void note(const Notice& n);

// The check-file lines of the notices of a record, in their order, as if each were written by the
// line writers below.
void write(const Record& record);
// The same for records whose notices a serial loop meets in the order of their keys (rows of a plane
// by column): one record merged from them, equal keys in the order of the records.
void write_merged(std::span<const Record> records);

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

// f at r with its notices written at once: one point evaluated for a command, on its thread.
template <class Evaluator>
double reported(Evaluator&& f, const std::array<double, 3>& r) {
  Record record;
  double value = 0.0;
  {
    Recording on(record);
    value = f(r);
  }
  write(record);
  return value;
}

}  // namespace notices
