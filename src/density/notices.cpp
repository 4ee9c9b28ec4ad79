// The records of what evaluations noticed, and their check-file lines.
#include "density/notices.hpp"

#include "density/density_module.hpp"  // for report_negative_density
#include "lib/fortran_format.hpp"      // for free_real
#include "shell/filemodule.hpp"        // for the check-file lines

namespace notices {

namespace {
// The record open on this thread: a Recording sets it for its scope and restores it after, so it
// never outlives the record it points to.
thread_local Record* open_record = nullptr;
}  // namespace

Recording::Recording(Record& record) : previous_(open_record) { open_record = &record; }

Recording::~Recording() { open_record = previous_; }

bool recording() { return open_record != nullptr; }

void note(const Notice& n) {
  if (open_record != nullptr) open_record->push_back(n);
}

void write_short_distance(double distance) {
  filemodule::write_free(filemodule::Stream::check,
                         "short Distance for POT calc " + fortran::free_real(distance));
}

void write(std::span<const Notice> record) {
  for (const Notice& n : record) {
    switch (n.kind) {
      case Notice::Kind::negative_density:
        density_module::report_negative_density(n.r, n.value);
        break;
      case Notice::Kind::short_distance:
        write_short_distance(n.value);
        break;
    }
  }
}

}  // namespace notices
