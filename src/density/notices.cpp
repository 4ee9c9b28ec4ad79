// The records of what evaluations noticed, and their check-file lines.
#include "density/notices.hpp"

#include <algorithm>
#include <string>

#include "lib/fortran_format.hpp"   // for fmt_f, free_int, free_real
#include "shell/calcul_option.hpp"  // for the run's negative-density counter
#include "shell/filemodule.hpp"     // for the check-file lines

namespace notices {

State state;

void reset() { state = State{}; }

namespace {

// The record open on this thread: a Recording sets it for its scope and restores it after, so it
// never outlives the record it points to.
thread_local Record* open_record = nullptr;

int index(Notice::Kind kind) { return static_cast<int>(kind); }

// The first notices of a kind that a record keeps whole: no command lists more of them.
long long kept_of(Notice::Kind kind) {
  return kind == Notice::Kind::short_distance ? listed_short_distances : kept_negative_densities;
}

void write_one(const Notice& n) {
  switch (n.kind) {
    case Notice::Kind::negative_density:
      write_negative_density(n.r, n.value);
      break;
    case Notice::Kind::short_distance:
      write_short_distance(n.value);
      break;
  }
}

// The notices of a record past those it kept: after the first of their kind, so past every list;
// they are only counted.
void count_unkept(const Record& record) {
  const Tally& shorts = record.tally(Notice::Kind::short_distance);
  if (const long long more = shorts.count - record.kept_count(Notice::Kind::short_distance); more > 0) {
    state.short_distances.add({more, shorts.least});
  }
  const Tally& negatives = record.tally(Notice::Kind::negative_density);
  if (const long long more = negatives.count - record.kept_count(Notice::Kind::negative_density); more > 0) {
    state.negative_densities.add({more, negatives.least});
    state.unlisted_negative_densities += more;
    calcul_option::state.neg_density_count += static_cast<int>(more);
  }
}

}  // namespace

void Tally::add(double value) {
  least = count == 0 ? value : std::min(least, value);
  ++count;
}

void Tally::add(const Tally& other) {
  if (other.count == 0) return;
  least = count == 0 ? other.least : std::min(least, other.least);
  count += other.count;
}

void Record::add(const Notice& n) {
  const int k = index(n.kind);
  tally_[k].add(n.value);
  if (kept_count_[k] < kept_of(n.kind)) {
    kept_.push_back({n, key_});
    ++kept_count_[k];
  }
}

void Record::clear() {
  kept_.clear();
  tally_[0] = tally_[1] = Tally{};
  kept_count_[0] = kept_count_[1] = 0;
  key_ = 0;
}

Recording::Recording(Record& record) : previous_(open_record) { open_record = &record; }

Recording::~Recording() { open_record = previous_; }

bool recording() { return open_record != nullptr; }

void note(const Notice& n) {
  if (open_record != nullptr) open_record->add(n);
}

void write_short_distance(double distance) {
  state.short_distances.add(distance);
  if (state.short_distances.count <= listed_short_distances)
    filemodule::write_free(filemodule::Stream::check,
                           "short Distance for POT calc " + fortran::free_real(distance));
}

void write_negative_density(const std::array<double, 3>& r, double value) {
  state.negative_densities.add(value);
  int& count = calcul_option::state.neg_density_count;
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

void write(const Record& record) {
  for (const Record::Kept& k : record.kept()) write_one(k.notice);
  count_unkept(record);
}

void write_merged(std::span<const Record> records) {
  // The kept notices of all records by key, a record's own in their order: a notice that a record
  // did not keep follows every kept one of its kind in that record, so it follows the first ones
  // of the merged order too, where every listed notice lies.
  std::vector<const Record::Kept*> merged;
  for (const Record& r : records)
    for (const Record::Kept& k : r.kept()) merged.push_back(&k);
  std::stable_sort(merged.begin(), merged.end(),
                   [](const Record::Kept* a, const Record::Kept* b) { return a->key < b->key; });
  for (const Record::Kept* k : merged) write_one(k->notice);
  for (const Record& r : records) count_unkept(r);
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
  if (state.enclosing.empty()) {
    state.short_distances = state.negative_densities = Tally{};
    state.unlisted_negative_densities = 0;
    return;
  }
  const State::Counts& outer = state.enclosing.back();
  state.short_distances = outer.short_distances;
  state.negative_densities = outer.negative_densities;
  state.unlisted_negative_densities = outer.unlisted_negative_densities;
  state.enclosing.pop_back();
}

}  // namespace notices
