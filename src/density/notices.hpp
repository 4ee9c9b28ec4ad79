// What an evaluation noticed on its way, for the command to report: the negative total densities
// and the short distances to a nucleus that a run lists in its check file.
//
// Evaluators compute and print nothing, so any of them may run on many threads at once. Their
// signature is one point to one value (lib::Evaluator), so what they notice goes to the record the
// caller has opened on its own thread; with none open it is dropped (a value wanted for itself).
// The caller writes the record's lines where a serial run has them: at once for one point, or after
// a parallel loop, node by node in the loop's serial order.
//
// Usual usage:
//   notices::Record record;                        // the caller's: per call, per node or per cell
//   { notices::Recording on(record); v = f(r); }   // evaluations on this thread append to it
//   notices::write(record);                        // the check-file lines, in the order noticed
//   // or, for one point evaluated for a command: v = notices::reported(f, r);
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

using Record = std::vector<Notice>;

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
// Appends n to the record open on this thread; nothing without one. Called by the evaluators.
void note(const Notice& n);

// The check-file lines of the notices, in their order: a negative density counts in the run's
// negative-density counter and is listed while the counter is below 100 (the 100th closes the list);
// a short distance is the line "short Distance for POT calc" and the distance.
void write(std::span<const Notice> record);
// The line of one short distance (the lines of the potential's own callers).
void write_short_distance(double distance);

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
