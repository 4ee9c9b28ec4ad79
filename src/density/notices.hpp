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
// and closes with one line that counts them all (shell/notice_counts.hpp, the running command's
// count). A record keeps the notices that may still be listed and counts the others, so that it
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

#include "shell/notice_counts.hpp"  // for Tally and the running command's lines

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
// running command's line writers (write_negative_density, write_short_distance).
void write(const Record& record);
// The same for records whose notices a serial loop meets in the order of their keys (rows of a plane
// by column): one record merged from them, equal keys in the order of the records.
void write_merged(std::span<const Record> records);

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
