// The records of what evaluations noticed, and their check-file lines.
#include "density/notices.hpp"

#include <algorithm>

#include "shell/calcul_option.hpp"  // for the run's negative-density counter

namespace notices {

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
    calcul_option::state.neg_density_count += more;
  }
}

}  // namespace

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

}  // namespace notices
