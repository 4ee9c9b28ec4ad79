// The hemisphere rule, the mapping into the hemisphere, the Friedel merge and the compaction.
#include "reflections/reflection_merging.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, free_int
#include "lib/text_routines.hpp"   // for trim
#include "model/params.hpp"        // for the symmetry operations
#include "shell/data_files.hpp"    // for hklfile_name
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for open_unit, close_checked
#include "shell/run_mode.hpp"      // for notes_stream, interactive
#include "shell/writers.hpp"       // for check, write_free, write_line

namespace reflections {
namespace {

using filemodule::Stream;

using filemodule::check;

}  // namespace

// For a reflection other than 0 0 0, either hkl or its negative lies in the hemisphere, never
// both, so two Friedel mates come out as the same triple. For example 3 -2 0 has l = 0 and k < 0
// and becomes -3 2 0 with sign -1, while -3 2 0 passes unchanged with sign 1. 0 0 0 meets none of
// the conditions and keeps sign 1.
void hklhemisph(const std::array<int, 3>& in, std::array<int, 3>& out, int& sign) {
  sign = 1;
  out = in;
  if (in[2] < 0 || (in[2] == 0 && in[1] < 0) || (in[2] == 0 && in[1] == 0 && in[0] < 0)) {
    out = {-in[0], -in[1], -in[2]};
    sign = -1;
  }
}

// The Friedel check has to run before the mapping: once both mates are turned into the hemisphere
// they carry the same indices, and the search for -h -k -l would no longer find them.
void hkllabsolu() {
  auto& dm = datamodule::state;
  check("start  hkllabsolu  l -> +|l|");
  if (dm.friedel_merged != 0) {
    // Every entry is looked at, not the first few: one mate anywhere in the list would be
    // counted twice by the doubled coefficients of a merged list.
    std::map<std::tuple<int, int, int>, int> first_seen;
    for (int i = 0; i < dm.Nhkl; ++i) {
      const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      // 0 0 0 is its own mate, so a second such entry would otherwise be reported as a Friedel
      // pair.
      if (r.h == 0 && r.k == 0 && r.l == 0) continue;
      // The search comes before the entry itself is stored, so a mate found here is an earlier
      // entry of the list and the message names the two in list order.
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
      // emplace leaves an existing key alone, so with repeated indices the map keeps the first
      // position, which is the one the message gives.
      first_seen.emplace(std::make_tuple(r.h, r.k, r.l), i);
    }
  }
  int changed = 0;
  const bool four = dm.file_type == "FOUR", fcal = dm.file_type == "FCAL";
  // Lists of other file types keep their indices as read, and the count reported below is then 0.
  if (four || fcal) {
    for (int i = 0; i < dm.Nhkl; ++i) {
      auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
      std::array<int, 3> out{};
      int sign = 1;
      hklhemisph({r.h, r.k, r.l}, out, sign);
      // Sign 1 means the entry is already in the hemisphere, and its indices and phase must stay
      // together untouched.
      if (sign > 0) continue;
      r.h = out[0];
      r.k = out[1];
      r.l = out[2];
      // The mate of a reflection has the complex conjugate structure factor. In a FOUR list the
      // amplitudes stay and the phase changes sign, 30 degrees becoming -30 without being brought
      // back to 0..360. In an FCAL list Fc changes sign, and phi with it.
      if (four)
        r.phi = -r.phi;
      else
        r.Fc = -r.Fc;
      if (fcal) r.phi = -r.phi;
      // Entries with l = 0 that were turned because of k or h are counted as well.
      ++changed;
    }
  }
  filemodule::write_free(
      Stream::report, fortran::free_int(changed) + " reflection with negative l indices were set positive");
  filemodule::write_free(Stream::check, "end hkllabsolu " + fortran::free_int(changed) +
                                            " negative l indices were set positive");
}

// This works on the list after its extension by symmetry: entries 1..Nhkl are the reflections
// themselves, and those from there to nhkl_ext are images of them. Nothing is changed; the first
// repetition met goes to errorw.
void refuse_repeated_reflections() {
  const auto& dm = datamodule::state;
  const auto& mol = params::mol;
  auto fold = [](const datamodule::reflection_record& r) {
    std::array<int, 3> folded{};
    int sign = 1;
    hklhemisph({r.h, r.k, r.l}, folded, sign);
    return folded;
  };
  auto indices = [](const std::array<int, 3>& x) {
    return fortran::free_int(x[0]) + " " + fortran::free_int(x[1]) + " " + fortran::free_int(x[2]);
  };
  // The reflection of the list (entries 1..Nhkl) other than `other` that a rotation maps onto h.
  auto equivalent_in_list = [&](const std::array<int, 3>& h, int other) {
    // Only the first Nhkl entries are searched, so the answer is a reflection of the list and not
    // another image. Passing -1 as the entry to leave out excludes none, and a result of -1 means
    // that no rotation leads to h.
    for (int j = 0; j < dm.Nhkl; ++j) {
      if (j == other) continue;
      const auto& r = dm.OBSERV[static_cast<std::size_t>(j)];
      for (const auto& R : mol.rot_sym) {
        datamodule::reflection_record image;
        // The image is the transposed rotation applied to the indices, hence the first subscript
        // of R running over h, k, l. The matrix elements are not integers in type, so the sum is
        // rounded to the nearest integer before indices are compared.
        image.h = static_cast<int>(std::lround(R[0][0] * r.h + R[1][0] * r.k + R[2][0] * r.l));
        image.k = static_cast<int>(std::lround(R[0][1] * r.h + R[1][1] * r.k + R[2][1] * r.l));
        image.l = static_cast<int>(std::lround(R[0][2] * r.h + R[1][2] * r.k + R[2][2] * r.l));
        // The image is folded before the comparison because h is a folded triple; a rotation that
        // leads to the Friedel mate of h counts as well.
        if (fold(image) == h) return j;
      }
    }
    return -1;
  };
  // Each reflection by its hemisphere member: the list stands for every Friedel mate of what it holds.
  std::map<std::array<int, 3>, int> first_seen;
  for (int i = 0; i < dm.nhkl_ext; ++i) {
    const std::array<int, 3> folded = fold(dm.OBSERV[static_cast<std::size_t>(i)]);
    // When the key exists nothing is inserted, and at points to the earlier entry with the same
    // folded indices.
    const auto [at, inserted] = first_seen.emplace(folded, i);
    if (inserted) continue;
    std::string what;
    // The earlier entry has a smaller position, so if i is within the list proper both are, and it
    // is a plain repetition or a Friedel pair.
    if (i < dm.Nhkl) {
      what = "the list holds reflection " + indices(folded) + " twice";
    } else {
      // A symmetry image: name the two reflections of the list it comes from.
      const int a = at->second < dm.Nhkl ? at->second : equivalent_in_list(folded, -1);
      // The second parent is searched with the first left out, since otherwise the same reflection
      // could be named twice.
      const int b = equivalent_in_list(folded, a);
      what = "reflections " + indices(fold(dm.OBSERV[static_cast<std::size_t>(std::max(a, 0))])) + " and " +
             indices(fold(dm.OBSERV[static_cast<std::size_t>(std::max(b, 0))])) +
             " of the list are symmetry equivalents of " + indices(folded);
    }
    shell::errorw(0, what + ": it would be summed twice",
                  "a list declared merged (T, or F: merged but for Friedel pairs) holds each reflection once",
                  "merge the repeated or equivalent reflections of the file first");
  }
}

// The first entry of a pair takes the merged Fo and sigFo and keeps its own indices, phi and Fc;
// the later one is blanked, and hklreduce closes the gaps at the end. Repeated entries with the
// same indices are not joined here, which is the work of hklident.
void hkl_merge_friedel() {
  auto& dm = datamodule::state;
  check("Starting subroutine hkl_merge_Friedel");
  filemodule::write_free(filemodule::notes_stream(),
                         "number reflections initially : " + fortran::free_int(dm.Nhkl));
  // Added to the sigmas so that the divisions below stay finite when a sigma is 0.
  constexpr double eps = static_cast<double>(1.0e-5f);
  // Entries by their indices: each entry meets its mates in list order without an all-pairs scan.
  std::map<std::tuple<int, int, int>, std::vector<int>> by_index;
  for (int i = 0; i < dm.Nhkl; ++i) {
    const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
    by_index[{r.h, r.k, r.l}].push_back(i);
  }
  // The map keeps the positions under the original indices even after an entry is blanked, so this
  // separate flag tells which entries are already used up.
  std::vector<char> marked(static_cast<std::size_t>(dm.Nhkl), 0);
  int pairs = 0;
  for (int p = 0; p < dm.Nhkl; ++p) {
    auto& rp = dm.OBSERV[static_cast<std::size_t>(p)];
    if (marked[static_cast<std::size_t>(p)] || (rp.h == 0 && rp.k == 0 && rp.l == 0)) continue;
    const auto mates = by_index.find({-rp.h, -rp.k, -rp.l});
    if (mates == by_index.end()) continue;
    for (int q : mates->second) {
      // Positions up to p were handled when they were the first of the pair, so each pair is
      // merged once, from its earlier entry.
      if (q <= p || marked[static_cast<std::size_t>(q)]) continue;
      auto& rq = dm.OBSERV[static_cast<std::size_t>(q)];
      const double sp = rp.sigFo, sq = rq.sigFo;
      // Worked example: Fo 10 with sigma 1 and Fo 16 with sigma 2 give sigma 2/3 and Fo (10/1 +
      // 16/2) * 2/3 = 12, apart from the tiny eps, nearer to the more precise value. If further
      // mates follow, the merged values are the starting point for the next one.
      const double sigma = sp * sq / (sp + sq + eps);
      rp.Fo = (rp.Fo / (sp + eps) + rq.Fo / (sq + eps)) * sigma;
      rp.sigFo = sigma;
      // The blank record serves as the deletion mark, which relies on its default sigFo being 0,
      // the value that hklreduce removes.
      rq = datamodule::reflection_record{};
      marked[static_cast<std::size_t>(q)] = 1;
      ++pairs;
    }
  }
  filemodule::write_free(Stream::check, "number of Friedel pairs merged " + fortran::free_int(pairs));
  filemodule::write_free(Stream::report, "number of Friedel pairs merged " + fortran::free_int(pairs));
  filemodule::write_free(Stream::console, "number of Friedel pairs merged " + fortran::free_int(pairs));
  hklreduce(dm.OBSERV, dm.Nhkl);
  filemodule::write_free(filemodule::notes_stream(),
                         "number reflections after Friedel merge : " + fortran::free_int(dm.Nhkl));
  check("End of subroutine hkl_merge_Friedel");
}

void hklident() {
  auto& dm = datamodule::state;
  check("Starting subroutine identhkl");
  for (Stream unit : {Stream::report, filemodule::notes_stream()})
    filemodule::write_free(unit, "number reflections initially   : " + fortran::free_int(dm.Nhkl));
  int count = 0;
  for (int i = 0; i + 1 < dm.Nhkl; ++i) {
    auto& ri = dm.OBSERV[static_cast<std::size_t>(i)];
    // A sigma of 0 marks an entry already merged away; skipping it here and for rj also keeps the
    // divisions by sigma below defined, which is why no eps is needed.
    if (ri.sigFo == 0.0) continue;
    for (int j = i + 1; j < dm.Nhkl; ++j) {
      auto& rj = dm.OBSERV[static_cast<std::size_t>(j)];
      if (rj.sigFo == 0.0 || rj.h != ri.h || rj.k != ri.k || rj.l != ri.l) continue;
      // The reciprocal sigmas add up, so a third or fourth equal entry is joined with its proper
      // weight: three entries of sigma 1 give first 1/2 and then 1/3, and Fo becomes their plain
      // mean.
      const double sigma = ri.sigFo * rj.sigFo / (ri.sigFo + rj.sigFo);
      ri.Fo = (ri.Fo / ri.sigFo + rj.Fo / rj.sigFo) * sigma;
      ri.sigFo = sigma;
      rj = datamodule::reflection_record{};
      ++count;
    }
  }
  for (Stream unit : {Stream::report, filemodule::notes_stream()})
    filemodule::write_free(unit, " number of multiple reflections " + fortran::free_int(count));
  hklreduce(dm.OBSERV, dm.Nhkl);
  for (Stream unit : {Stream::report, filemodule::notes_stream()})
    filemodule::write_free(unit, "number reflections after merge : " + fortran::free_int(dm.Nhkl));
  check("End of subroutine identhkl");
}

// Unlike the other merges nothing is averaged: the first entry of a set of equivalents keeps its
// Fo and sigFo, and the later ones are dropped.
void hklidentsym() {
  auto& dm = datamodule::state;
  const auto& mol = params::mol;
  check("start  hklidentsym");
  const std::size_t nsym = mol.rot_sym.size();
  std::vector<int> removed(nsym, 0);
  for (int i = 0; i < dm.Nhkl; ++i) {
    const auto& ri = dm.OBSERV[static_cast<std::size_t>(i)];
    if (ri.sigFo == 0.0) continue;
    for (int j = i + 1; j < dm.Nhkl; ++j) {
      auto& rj = dm.OBSERV[static_cast<std::size_t>(j)];
      if (rj.sigFo == 0.0) continue;
      for (std::size_t s = 0; s < nsym; ++s) {
        // Rotation and translation of an operation share the subscript s, so tran_sym must be at
        // least as long as rot_sym.
        const auto& t = mol.tran_sym[s];
        const double x = ri.h * t[0] + ri.k * t[1] + ri.l * t[2];
        // Whole cycles do not alter a phase, so only the fractional part of the translation
        // product counts. With h = 1, a translation of 1/2 along the first axis and phi = 90, f is
        // 0.5, y is 0.75 and the shifted phase is 270.
        const double f = x - std::trunc(x);
        double shifted = ri.phi;
        if (f != 0.0) {
          const double y = ri.phi / 360.0 + f;
          shifted = 360.0 * (y - std::trunc(y));
        }
        if (shifted != rj.phi) continue;
        const auto& R = mol.rot_sym[s];
        int image[3];
        for (int a = 0; a < 3; ++a)
          image[a] = static_cast<int>(std::trunc(R[0][a] * ri.h + R[1][a] * ri.k + R[2][a] * ri.l));
        if (image[0] != rj.h || image[1] != rj.k || image[2] != rj.l) continue;
        filemodule::write_free(Stream::check, "hkl sym " + fortran::free_int(rj.h) + " " +
                                                  fortran::free_int(rj.k) + " " + fortran::free_int(rj.l));
        rj = datamodule::reflection_record{};
        ++removed[s];
        // One matching operation is enough; going on would compare against the record just
        // blanked.
        break;
      }
    }
  }
  int symmetric = 0;
  for (int n : removed) symmetric += n;
  // Taken now because hklreduce overwrites Nhkl.
  const int before = dm.Nhkl;
  hklreduce(dm.OBSERV, dm.Nhkl);
  filemodule::write_free(Stream::report, "number reflexions before merge : " + fortran::free_int(before));
  filemodule::write_free(Stream::report, "number of symmetric reflexions : " + fortran::free_int(symmetric));
  filemodule::write_free(Stream::report, "number of unique reflexions    : " + fortran::free_int(dm.Nhkl));
  filemodule::write_free(Stream::console, "number of reflections before & after symmetry merge " +
                                              fortran::free_int(before) + " " + fortran::free_int(dm.Nhkl));
  check("merge reflections: end of hklidentsym");
}

void hklwrit() {
  const auto& dm = datamodule::state;
  std::string name = std::string(lib::trim(data_files::state.hklfile_name)) + ".merge";
  if (name.size() > 300) name.resize(300);
  if (filemodule::interactive()) filemodule::write_free(Stream::console, " Writing merged file : " + name);
  // The reflection stream is free once a list is read: the merged list goes through it, staged, so
  // that an older list stays whole until the new one is complete.
  if (const filemodule::FileOutcome opened =
          filemodule::open_unit(Stream::hklfile, name, filemodule::OpenMode::fixed);
      !opened)
    shell::errorw(0, "cannot write the merged reflection list", name, " " + opened.words);
  filemodule::write_line(Stream::hklfile, "   H   K   L   S      Fo        Fc     phas   sigFo  ");
  for (int i = 0; i < dm.Nhkl; ++i) {
    const auto& r = dm.OBSERV[static_cast<std::size_t>(i)];
    filemodule::write_line(Stream::hklfile, fortran::fmt_i(r.h, 4) + fortran::fmt_i(r.k, 4) +
                                                fortran::fmt_i(r.l, 4) + fortran::fmt_f(r.s, 8, 3) +
                                                fortran::fmt_f(r.Fo, 12, 6) + fortran::fmt_f(r.Fc, 12, 6) +
                                                fortran::fmt_f(r.phi, 9, 2) + fortran::fmt_f(r.sigFo, 12, 6));
  }
  filemodule::close_checked(Stream::hklfile);
}

void hklreduce(std::vector<datamodule::reflection_record>& list, int& count) {
  check("start hklreduce");
  const int before = count;
  int kept = 0;
  // The kept entries move forward in their old order. kept never exceeds i, so copying within the
  // same vector overwrites no entry still to be looked at.
  for (int i = 0; i < count; ++i)
    if (list[static_cast<std::size_t>(i)].sigFo != 0.0)
      list[static_cast<std::size_t>(kept++)] = list[static_cast<std::size_t>(i)];
  for (std::size_t i = static_cast<std::size_t>(kept); i < static_cast<std::size_t>(count); ++i)
    list[i] = datamodule::reflection_record{};
  // The vector ends at the last kept entry, so whatever stood beyond the first count entries, such
  // as symmetry images, is lost as well.
  list.resize(static_cast<std::size_t>(kept));
  count = kept;
  filemodule::write_free(Stream::check,
                         "done hklreduce " + fortran::free_int(before) + " -> " + fortran::free_int(count));
}

}  // namespace reflections
