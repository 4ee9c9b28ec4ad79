// The hemisphere rule, the mapping into the hemisphere, the Friedel merge and the compaction.
#include "reflections/reflection_merging.hpp"

#include <cstdlib>
#include <map>
#include <tuple>

#include "lib/fortran_format.hpp"  // for fmt_i, free_int
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for the report and check lines

namespace reflections {
namespace {

using filemodule::Stream;

Stream message_unit() { return filemodule::state.inpexist != 1 ? Stream::console : Stream::report; }
void check(std::string_view line) { filemodule::write_line(Stream::check, line); }

}  // namespace

void hklhemisph(const std::array<int, 3>& in, std::array<int, 3>& out, int& sign) {
  sign = 1;
  out = in;
  if (in[2] < 0 || (in[2] == 0 && in[1] < 0) || (in[2] == 0 && in[1] == 0 && in[0] < 0)) {
    out = {-in[0], -in[1], -in[2]};
    sign = -1;
  }
}

void hkllabsolu() {
  auto& dm = datamodule::state;
  check("start  hkllabsolu  l -> +|l|");
  if (dm.friedel_merged != 0) {
    // Every entry is looked at, not the first few: one mate anywhere in the list would be
    // counted twice by the doubled coefficients of a merged list.
    std::map<std::tuple<int, int, int>, int> first_seen;
    for (int i = 0; i < dm.Nhkl; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      if (r.h == 0 && r.k == 0 && r.l == 0) continue;
      const auto mate = first_seen.find({-r.h, -r.k, -r.l});
      if (mate != first_seen.end()) {
        const auto& p = dm.OBSERV[static_cast<std::size_t>(mate->second)];
        std::string example = "ref #" + fortran::fmt_i(mate->second + 1, 6) + "     " +
                              fortran::fmt_i(p.h, 4) + fortran::fmt_i(p.k, 4) + fortran::fmt_i(p.l, 4) +
                              "       ref #" + fortran::fmt_i(i + 1, 6) + "      " + fortran::fmt_i(r.h, 4) +
                              fortran::fmt_i(r.k, 4) + fortran::fmt_i(r.l, 4);
        example.resize(70, ' ');
        shell::errorw(mate->second + 1, "Friedel pairs were declared merged",
                      "However Friedel pairs were found in reflection file", "example:  " + example);
      }
      first_seen.emplace(std::make_tuple(r.h, r.k, r.l), i);
    }
  }
  int changed = 0;
  const bool four = dm.file_type == "FOUR", fcal = dm.file_type == "FCAL";
  if (four || fcal) {
    for (int i = 0; i < dm.Nhkl; ++i) {
      auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      std::array<int, 3> out{};
      int sign = 1;
      hklhemisph({r.h, r.k, r.l}, out, sign);
      if (sign > 0) continue;
      r.h = out[0];
      r.k = out[1];
      r.l = out[2];
      if (four)
        r.phi = -r.phi;
      else
        r.Fc = -r.Fc;
      if (fcal) r.phi = -r.phi;
      ++changed;
    }
  }
  filemodule::write_free(
      Stream::report, fortran::free_int(changed) + " reflection with negative l indices were set positive");
  filemodule::write_free(Stream::check, "end hkllabsolu " + fortran::free_int(changed) +
                                            " negative l indices were set positive");
}

void hkl_merge_friedel() {
  auto& dm = datamodule::state;
  check("Starting subroutine hkl_merge_Friedel");
  filemodule::write_free(message_unit(), "number reflections initially : " + fortran::free_int(dm.Nhkl));
  constexpr double eps = static_cast<double>(1.0e-5f);
  // Entries by their indices: each entry meets its mates in list order without an all-pairs scan.
  std::map<std::tuple<int, int, int>, std::vector<int>> by_index;
  for (int i = 0; i < dm.Nhkl; ++i) {
    const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
    by_index[{r.h, r.k, r.l}].push_back(i);
  }
  std::vector<char> marked(static_cast<std::size_t>(dm.Nhkl), 0);
  int pairs = 0;
  for (int p = 0; p < dm.Nhkl; ++p) {
    auto& rp = dm.OBSERV[static_cast<std::size_t>(p)];
    if (marked[static_cast<std::size_t>(p)] || (rp.h == 0 && rp.k == 0 && rp.l == 0)) continue;
    const auto mates = by_index.find({-rp.h, -rp.k, -rp.l});
    if (mates == by_index.end()) continue;
    for (int q : mates->second) {
      if (q <= p || marked[static_cast<std::size_t>(q)]) continue;
      auto& rq = dm.OBSERV[static_cast<std::size_t>(q)];
      const double sp = rp.sigFo, sq = rq.sigFo;
      const double sigma = sp * sq / (sp + sq + eps);
      rp.Fo = (rp.Fo / (sp + eps) + rq.Fo / (sq + eps)) * sigma;
      rp.sigFo = sigma;
      rq = datamodule::reflection_record{};
      marked[static_cast<std::size_t>(q)] = 1;
      ++pairs;
    }
  }
  filemodule::write_free(Stream::check, "number of Friedel pairs merged " + fortran::free_int(pairs));
  filemodule::write_free(Stream::report, "number of Friedel pairs merged " + fortran::free_int(pairs));
  filemodule::write_free(Stream::console, "number of Friedel pairs merged " + fortran::free_int(pairs));
  hklreduce(dm.OBSERV, dm.Nhkl);
  filemodule::write_free(message_unit(),
                         "number reflections after Friedel merge : " + fortran::free_int(dm.Nhkl));
  check("End of subroutine hkl_merge_Friedel");
}

void hklreduce(std::vector<datamodule::reflection_record>& list, int& count) {
  check("start hklreduce");
  const int before = count;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (list[static_cast<std::size_t>(i)].sigFo != 0.0)
      list[static_cast<std::size_t>(kept++)] = list[static_cast<std::size_t>(i)];
  for (std::size_t i = static_cast<std::size_t>(kept); i < static_cast<std::size_t>(count); ++i)
    list[i] = datamodule::reflection_record{};
  list.resize(static_cast<std::size_t>(kept));
  count = kept;
  filemodule::write_free(Stream::check,
                         "done hklreduce " + fortran::free_int(before) + " -> " + fortran::free_int(count));
}

}  // namespace reflections
