// The kept symmetry operations of a calculation: menu, dialogue, text-line variant, fixed lists.
#include "symmetry/kept_symmetry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, free_int, read_ints, read_words
#include "lib/text_routines.hpp"   // for len_trim, charemoveleft, nbwords, lc2uc, trim, fit
#include "model/params.hpp"        // for the model's operations
#include "shell/dialogue.hpp"      // for askanswer_char, stop_answer, answer_refused, refused_at_console,
#include "shell/run_mode.hpp"      // for interactive, person_at_console
#include "shell/writers.hpp"       // for write_line, write_free, write
                                   // answer_read_past
#include "shell/errors.hpp"        // for errorw
#include "symmetry/calculation_context.hpp"  // for the run options
#include "symmetry/equiv_places.hpp"         // for refused_equiv_codes
#include "symmetry/ortep_codes.hpp"          // for decodesymortep, print_ortep, printsymop
#include "symmetry/symmmodule.hpp"           // for the kept state

namespace symmetry {
namespace {

using filemodule::Stream;

using lib::fit;

std::string trimmed(std::string_view text) { return std::string(lib::trim_right(text)); }

std::string left_trimmed(std::string_view text) { return std::string(lib::trim(text)); }

std::string upper(std::string text) {
  lib::lc2uc(text);
  return text;
}

using filemodule::interactive;

// Items of a free-format line: each preceded by one blank.
std::string free_items(std::initializer_list<std::string> items) {
  std::string line;
  for (const auto& item : items) line += " " + item;
  return line;
}

std::string free_int(long long v) { return fortran::free_int(v); }

std::string vector_text(const std::array<int, 3>& e) {
  return std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]);
}

// One code to keep, decoded.
struct Decoded {
  std::string code;  // 16 characters
  std::array<int, 3> itra{};
  int isym = 0;
  Vec3 tranlat{};
};

void write_decoded_line(const Decoded& d) {
  std::string line = "(SYM Nsy Tr Latr)" + d.code + fortran::fmt_i(d.isym, 3) + "   ";
  for (int t : d.itra) line += fortran::fmt_i(t, 3);
  for (double c : d.tranlat) line += fortran::fmt_f(c, 6, 1);
  filemodule::write_line(Stream::check, line);
}

Decoded decode(std::string_view code) {
  Decoded d;
  d.code = fit(code, 16);
  decodesymortep(d.itra, d.isym, d.code, d.tranlat, 1);
  write_decoded_line(d);
  return d;
}

// The lattice cell of the model's molecule: the cell, counted from the unit cell, that holds the
// mean of its atoms' fractional coordinates. A mean less than 0.001 below a face counts as on it,
// so a molecule centred on the origin, whose mean rounds to either side of 0, lies in the unit cell.
std::array<int, 3> molecule_cell(const molecule_module::molecule& mol, Vec3& mean) {
  mean = Vec3{};
  std::array<int, 3> cell{};
  if (mol.atom.empty()) return cell;
  for (const auto& a : mol.atom)
    for (std::size_t j = 0; j < 3; ++j) mean[j] += a.xyz[j] / static_cast<double>(mol.atom.size());
  for (std::size_t j = 0; j < 3; ++j) cell[j] = static_cast<int>(std::floor(mean[j] + 1.0e-3));
  return cell;
}

// The block of a keyword: every operation under the translations -2..+2 about a centre of its own,
// the lattice translation that puts the operation's image of the molecule (of the mean of its
// atoms) where the block is centred. Around the cell (AUTO, CELL) that is the image moved into the
// unit cell: each operation's images then reach two cells beyond every face, wherever the file
// writes the molecule, so a map of the cell is the same. Around the molecule (XTAL, and AUTO for a
// critical-point search, which starts from the file's molecule) it is the image nearest the
// molecule, within half a cell along each axis: the block is the crystal around the molecule and
// moves with it. The codes name translations of -31..+30 by their digits and letters (the short
// form of a code): a centre beyond what they reach is cut to it, and the operations cut are noted.
constexpr long kLowestCentre = -31 + 2, kHighestCentre = 30 - 2;

struct KeywordBlock {
  std::vector<std::array<int, 3>> centre;  // of each operation of the model's list
  std::array<int, 3> cell{};               // the molecule's cell
  Vec3 mean{};                             // the mean of the atoms' fractional coordinates
  bool around_molecule = false;
  std::vector<int> cut;        // the operations (1-based) whose centre was cut
  bool cured_in_cell = false;  // the molecule moved into the unit cell has no centre cut
};

// The centres each operation wants for a molecule whose mean is `mean`. The image less the target,
// (R - 1) x + t around the molecule, is computed with the integer coefficients of R - 1, so that an
// operation that moves the molecule by half a cell along an axis it keeps (a centring, a screw or
// glide translation) gives exactly 1/2 there, whatever the coordinates, and picks the same side.
std::vector<std::array<long, 3>> wanted_centres(const molecule_module::molecule& mol, const Vec3& mean,
                                                bool around_molecule) {
  std::vector<std::array<long, 3>> wanted;
  for (int p = 0; p < mol.nsym; ++p) {
    const Mat3& r = mol.rot_sym[static_cast<std::size_t>(p)];
    const Vec3& t = mol.tran_sym[static_cast<std::size_t>(p)];
    std::array<long, 3> centre{};
    for (std::size_t j = 0; j < 3; ++j) {
      double offset = t[j];
      for (std::size_t i = 0; i < 3; ++i) {
        const long coefficient = std::lround(r[j][i]) - (around_molecule && i == j ? 1 : 0);
        if (coefficient != 0) offset += static_cast<double>(coefficient) * mean[i];
      }
      // Around the cell the image less 0.001 below a face counts as on it, as the molecule's cell.
      centre[j] = around_molecule ? -static_cast<long>(std::floor(offset + 0.5))
                                  : -static_cast<long>(std::floor(offset + 1.0e-3));
    }
    wanted.push_back(centre);
  }
  return wanted;
}

KeywordBlock keyword_block(const molecule_module::molecule& mol, bool around_molecule) {
  KeywordBlock block;
  block.cell = molecule_cell(mol, block.mean);
  block.around_molecule = around_molecule;
  const auto wanted = wanted_centres(mol, block.mean, around_molecule);
  const auto beyond = [](const std::array<long, 3>& c) {
    return std::any_of(c.begin(), c.end(), [](long v) { return v < kLowestCentre || v > kHighestCentre; });
  };
  for (std::size_t p = 0; p < wanted.size(); ++p) {
    std::array<int, 3> centre{};
    for (std::size_t j = 0; j < 3; ++j)
      centre[j] = static_cast<int>(std::clamp<long>(wanted[p][j], kLowestCentre, kHighestCentre));
    if (beyond(wanted[p])) block.cut.push_back(static_cast<int>(p) + 1);
    block.centre.push_back(centre);
  }
  if (!block.cut.empty() && block.cell != std::array<int, 3>{}) {
    Vec3 in_cell = block.mean;
    for (std::size_t j = 0; j < 3; ++j) in_cell[j] -= block.cell[j];
    const auto there = wanted_centres(mol, in_cell, around_molecule);
    block.cured_in_cell = std::none_of(there.begin(), there.end(), beyond);
  }
  return block;
}

// The codes of a keyword's block: 55501 first, then for the translations t1, t2, t3 of -2..+2 (t1
// outermost) every operation p (innermost) under its centre plus t, the translations written as
// the digits and letters of a short code. Operations above 50 cannot be named by a code; they are
// kept directly, with a code text that no decoder reads ("555#123").
std::vector<Decoded> keyword_codes(int nsym, const KeywordBlock& block) {
  std::vector<Decoded> codes;
  codes.reserve(static_cast<std::size_t>(125 * nsym));
  codes.push_back(decode("55501"));
  for (int t1 = -2; t1 <= 2; ++t1)
    for (int t2 = -2; t2 <= 2; ++t2)
      for (int t3 = -2; t3 <= 2; ++t3)
        for (int p = 1; p <= nsym; ++p) {
          const auto& c = block.centre[static_cast<std::size_t>(p - 1)];
          const std::array<int, 3> itra{5 + c[0] + t1, 5 + c[1] + t2, 5 + c[2] + t3};
          if (itra == std::array<int, 3>{5, 5, 5} && p == 1) continue;
          const std::string translations = translation_part(itra);
          if (p <= 50) {
            codes.push_back(decode(translations + (p < 10 ? "0" : "") + std::to_string(p)));
          } else {
            Decoded d;
            d.code = fit(translations + "#" + std::to_string(p), 16);
            d.itra = itra;
            d.isym = p;
            filemodule::write_line(Stream::check, "->-> Selected Symmetry code= " + d.code);
            write_decoded_line(d);
            codes.push_back(d);
          }
        }
  return codes;
}

// A block cut to the translations the codes name misses images of the crystal it stands for: the
// maps and points are not those of the crystal. Said on the page of the answer: for a molecule a
// few cells from the unit cell, with the way to the whole crystal; otherwise naming the operations
// whose images lie beyond the codes' reach.
void warn_block_cut(const KeywordBlock& block, std::string_view keyword) {
  if (block.cut.empty()) return;
  const std::string around = block.around_molecule ? "molecule" : "cell";
  const std::string reach =
      " reach (translations -31 to +30, the digits and letters of a code): part of the crystal around the " +
      around + " is missing";
  if (block.cured_in_cell) {
    std::string mean, cells;
    for (std::size_t j = 0; j < 3; ++j) {
      mean += fortran::fmt_f(block.mean[j], 9, 3);
      cells += " " + std::to_string(block.cell[j]);
    }
    shell::tell_everywhere(" ### warning: the molecule of the parameters file (the mean of its coordinates" +
                           mean + ") lies" + cells + " cells from the unit cell, farther than the codes of " +
                           std::string(keyword) + reach + "; the molecule moved into the unit cell (its " +
                           "coordinates less" + cells + ") gives it whole");
    return;
  }
  std::string operations;
  for (int p : block.cut) operations += " " + std::to_string(p);
  shell::tell_everywhere(
      " ### warning: the images of the molecule of the parameters file under the operation" +
      std::string(block.cut.size() > 1 ? "s" : "") + operations + " lie farther from the " + around +
      " than the codes of " + std::string(keyword) + reach);
}

// Drops repeated codes (same 16 characters, first kept) and codes naming no operation (0 or less).
std::vector<Decoded> drop_repeated(std::vector<Decoded> codes, std::string_view report_text) {
  std::vector<Decoded> kept;
  kept.reserve(codes.size());
  std::unordered_set<std::string> seen;
  seen.reserve(codes.size());
  for (auto& d : codes) {
    if (!seen.insert(d.code).second) {
      filemodule::write_line(Stream::report, std::string(report_text) + d.code);
      filemodule::write_line(Stream::report, " nb sym -> nb sym - 1 ");
      if (interactive()) {
        filemodule::write_line(Stream::console, " This symmetry is already kept: " + d.code);
        filemodule::write_line(Stream::console, " nb sym -> nb sym - 1 ");
      }
      continue;
    }
    if (d.isym <= 0) continue;
    kept.push_back(std::move(d));
  }
  return kept;
}

// A code of an answer that names no operation (number 0, as "abc" or "55500" give) would be dropped
// and leave the calculation without the images asked for: the answer is refused, naming it.
void refuse_codes_naming_nothing(const std::vector<Decoded>& codes, std::string_view answer) {
  for (const Decoded& d : codes)
    if (d.isym <= 0)
      shell::errorw(0, "ORTEP symmetry code names no symmetry operation: " + trimmed(d.code),
                    "in the answer: " + left_trimmed(fit(answer, std::min<std::size_t>(answer.size(), 150))),
                    "expecting codes such as 55501  64502   45601+C, or AUTO, CELL, XTAL");
}

// Where the codes to store come from: the range checks of the dialogue and of the text line, none
// for the generated keyword lists (every entry exists), the model's list for a fixed list.
enum class Source { dialogue, keyword_list, fixed_list };

// One operation as a key: its rotation (entries -1, 0, 1) and its translation in millionths of the
// cell edges (fractions of at most 1/6 and whole cells, never near a rounding boundary).
std::string operation_key(const Mat3& rot, const Vec3& trans) {
  std::string key;
  for (const auto& row : rot)
    for (double v : row) key += static_cast<char>('1' + static_cast<int>(std::lround(v)));
  for (double t : trans) key += " " + std::to_string(std::llround(t * 1.0e6));
  return key;
}

// Fills the kept state from decoded codes. Operation numbers above 50 mean the inverted operation
// n - 50, whatever the number of operator lines (no renumbering). A code that gives an operation
// already kept under another code (a model whose SYMM record gives an operation twice, or 55502
// beside 55551 of its inverted twin) is dropped: an image is never summed twice.
void store(const std::vector<Decoded>& kept, Source source) {
  const bool keyword_list = source == Source::keyword_list;
  const auto& mol = params::mol;
  const int nsym = mol.nsym;
  auto& st = symmmodule::state;
  symmmodule::release_kept();
  st.rot_keep.reserve(kept.size());
  st.trans_keep.reserve(kept.size());
  st.itrans_keep.reserve(kept.size());
  st.itrans_ABCI_keep.reserve(kept.size());
  st.ortep_keep.reserve(kept.size());
  filemodule::write_free(Stream::check, "symmetries tranlations & rotations allocated");
  std::size_t dropped = 0;
  std::unordered_map<std::string, std::size_t> seen;  // operation kept -> its place
  seen.reserve(kept.size());
  for (const Decoded& d : kept) {
    int p = d.isym;
    double sign = 1.0;
    if (!keyword_list) {
      if (nsym > 50 && p > 50) named_operation(p, d.code, nsym);  // refuses an ambiguous number
      if (p > 50) {
        p -= 50;
        sign = -1.0;
        if (source == Source::dialogue && 2 * p > nsym)
          shell::errorw(0, "symmetry does not exist !!", d.code, "");
      }
    }
    if (p > nsym) shell::errorw(0, "symmetry number too large, does not exist!", d.code, " ");
    const Mat3& r = mol.rot_sym[static_cast<std::size_t>(p - 1)];
    const Mat3 rot = sign < 0 ? negated(r) : r;
    Vec3 trans{};
    for (std::size_t j = 0; j < 3; ++j)
      trans[j] = mol.tran_sym[static_cast<std::size_t>(p - 1)][j] + (d.itra[j] - 5) + d.tranlat[j];
    const auto [same, added] = seen.try_emplace(operation_key(rot, trans), st.rot_keep.size());
    if (!added) {
      ++dropped;
      if (!keyword_list) {
        const std::string text = " This symmetry is already kept: " + trimmed(d.code) +
                                 " (the operation of " + trimmed(st.ortep_keep[same->second]) + ")";
        filemodule::write_line(Stream::report, text);
        if (interactive()) filemodule::write_line(Stream::console, text);
      }
      continue;
    }
    st.rot_keep.push_back(rot);
    st.trans_keep.push_back(trans);
    st.itrans_keep.push_back(
        symmmodule::lattice_translation_number(d.itra[0] - 5, d.itra[1] - 5, d.itra[2] - 5));
    st.ortep_keep.push_back(d.code);
    st.itrans_ABCI_keep.push_back(keyword_list ? "  " : centring_tag_of(d.code));
  }
  st.nkeep = static_cast<int>(st.rot_keep.size());
  if (dropped > 0)
    filemodule::write_free(Stream::check, "kept operations given again by another code, dropped: " +
                                              free_int(static_cast<long long>(dropped)));
}

// The kept operations, three to a line ("    code  X;Y;Z"); the last line is left open.
void list_kept(Stream s, std::size_t from, std::size_t to) {
  const auto& st = symmmodule::state;
  for (std::size_t m = from; m < to; ++m) {
    const std::string text = printsymop(st.trans_keep[m], st.rot_keep[m], "  ");
    filemodule::write(s, "    " + trimmed(st.ortep_keep[m]) + "  " + trimmed(text));
    if ((m + 1) % 3 == 0) filemodule::write_line(s, "");
  }
}

void close_open_line(Stream s) {
  if (filemodule::line_open(s)) filemodule::write_line(s, "");
}

// ---- layer and shell requests ----

struct LayerRequest {
  std::string mode;                     // LASQ, LASH, LAYS, HMSH, SHEL, SHLS ...
  std::vector<std::string> references;  // reference codes
  std::array<int, 3> e1{1, 0, 0}, e2{0, 1, 0}, e3{0, 0, 0};
  int w = 0, w1 = 0, w2 = 0;
};

// Operation text of a reference code: after the third "_" of a long form, else columns 4 to 7.
std::string reference_operation(const std::string& code) {
  if (code.find('_') != std::string::npos) {
    std::size_t at = 0;
    for (int n = 0; n < 3 && at != std::string::npos; ++n) at = code.find('_', n == 0 ? 0 : at + 1);
    return at == std::string::npos ? std::string() : left_trimmed(code.substr(at + 1));
  }
  return left_trimmed(fit(code, 16).substr(3, 4));
}

// keep_line of a request: mode, references, vectors and widths as a word list.
std::string compose_keep_line(const LayerRequest& r, std::string_view reference_text, bool third_vector,
                              const std::vector<int>& widths) {
  auto cut = [](std::string s) { return s.substr(0, std::min<std::size_t>(s.size(), 199)); };
  std::string line = cut(r.mode + " " + trimmed(reference_text).substr(0, 194));
  line = cut(trimmed(line) + "  " + vector_text(r.e1));
  line = cut(trimmed(line) + "  " + vector_text(r.e2));
  if (third_vector) line = cut(trimmed(line) + "  " + vector_text(r.e3));
  for (int w : widths) line = cut(trimmed(line) + fortran::fmt_i(w, 4));
  return fit(line, 199);
}

template <typename Used>
std::vector<std::string> generate_codes(const LayerRequest& r, int kneg, int kpos, Used used, int limit,
                                        const std::function<void(long long)>& too_many) {
  std::vector<std::string> operations;
  std::vector<std::array<int, 3>> digits;
  for (const auto& ref : r.references) {
    operations.push_back(reference_operation(ref));
    std::array<int, 3> itra{};
    int isym = 0;
    Vec3 centring{};
    decodesymortep(itra, isym, ref, centring, 1);
    digits.push_back(itra);
  }
  const long long estimate = static_cast<long long>(2 * r.w + 1) * (2 * r.w + 1) * (kneg + kpos + 1) *
                             static_cast<long long>(r.references.size());
  std::vector<std::string> codes;
  for (int k3 = -kneg; k3 <= kpos; ++k3)
    for (int k2 = -r.w; k2 <= r.w; ++k2)
      for (int k1 = -r.w; k1 <= r.w; ++k1) {
        if (!used(k1, k2, k3)) continue;
        for (std::size_t ref = 0; ref < r.references.size(); ++ref) {
          if (static_cast<int>(codes.size()) + 1 > limit) too_many(estimate);
          std::array<int, 3> t;
          for (std::size_t j = 0; j < 3; ++j)
            t[j] = k1 * r.e1[j] + k2 * r.e2[j] + k3 * r.e3[j] + digits[ref][j];
          codes.push_back(translation_part(t) + operations[ref]);
        }
      }
  filemodule::write_line(Stream::check, [&] {
    std::string line = " number of reference_symmetries:";
    for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxReferences); ++i)
      line += " " + fit(i < operations.size() ? operations[i] : "", 5);
    return line;
  }());
  return codes;
}

std::array<int, 3> ask_vector(std::string_view question, std::string_view default_answer) {
  std::string answer;  // the whole line: three integers however spaced
  shell::askanswer_char(answer, default_answer, 1, question, " Your choice:");
  const auto values = fortran::read_ints(answer, 3);
  if (!values) shell::errorw(0, " cannot read a lattice vector of three integers: ", trimmed(answer), "");
  return {static_cast<int>((*values)[0]), static_cast<int>((*values)[1]), static_cast<int>((*values)[2])};
}

// Steps of the dialogue for a layer or shell request; returns the generated code line.
std::string layer_request(const std::string& mode) {
  static const std::pair<const char*, const char*> kTitles[] = {
      {"LASQ", "layer: square"},     {"LASH", "layer: shell  "}, {"LAYS", "layer: by step "},
      {"HMSH", "shell hemisphere "}, {"SHEL", "shell  "},        {"SHLS", "shell by step"}};
  filemodule::write_free(Stream::report, "symmetry : LAYER/SHELL  ");
  for (const auto& [word, title] : kTitles)
    if (mode == word) filemodule::write_free(Stream::report, title);

  LayerRequest r;
  r.mode = mode;
  std::string references;
  for (;;) {
    references.clear();  // the whole line: up to 20 codes
    shell::askanswer_char(references, "55501", 0, "Reference symmetry(ies) ? [55501] ", " Your choice:");
    // Stored answers (a commands file, answers piped on the standard input) end the run at it.
    if (!shell::person_at_console()) break;
    std::string why;
    const auto words = fortran::read_words(references);
    if (static_cast<int>(words.size()) > kMaxReferences) why = "at most 20 reference symmetries";
    for (const std::string& word : words)
      if (why.empty()) why = code_fault(word, params::mol.nsym);
    if (why.empty()) break;
    shell::journal_take_back_last_answer();  // a replay would end at it
    shell::refused_at_console(references, why);
  }
  filemodule::write_free(Stream::report, "layer reference symmetry(ies): " + trimmed(references));
  r.references = fortran::read_words(references);
  if (static_cast<int>(r.references.size()) > kMaxReferences)
    shell::errorw(0, " too many reference symmetries (at most 20): ", std::to_string(r.references.size()),
                  "");
  if (r.references.empty()) r.references.push_back("55501");

  const bool sh_word = mode.substr(0, 2) == "SH";
  r.e1 = ask_vector("Vector 1? [1 0 0] ", "1 0 0");
  filemodule::write_free(Stream::report, "layer vector #1: " + vector_text(r.e1));
  r.e2 = ask_vector("Vector 2? [0 1 0] ", "0 1 0");
  filemodule::write_free(Stream::report, "layer vector #2: " + vector_text(r.e2));
  if (mode == "HMSH") {
    r.e3 = ask_vector("Vector 3 (+ direction only)? [0 0 1] ", "0 0 1");
    filemodule::write_free(Stream::report, "vector positive direction #3: " + vector_text(r.e3));
  } else if (sh_word) {
    r.e3 = ask_vector("Vector 3  [0 0 1] ", "0 0 1");
    filemodule::write_free(Stream::report, "vector  direction #3: " + vector_text(r.e3));
  }

  const std::string width_default = (mode == "LAYS") ? "1 3 " : (mode == "LASH" ? "3   " : "3 3 ");
  std::string width_answer;
  for (;;) {
    width_answer.clear();  // the whole line: one or two widths however spaced
    shell::askanswer_char(width_answer, width_default, 1, "Width=? [" + width_default + "] ",
                          " Your choice:");
    const auto first = fortran::read_ints(width_answer, 1);
    if (!first) shell::errorw(0, " cannot read the width: ", trimmed(width_answer), "");
    r.w = static_cast<int>((*first)[0]);
    filemodule::write_free(Stream::report, "layer width : " + free_int(r.w));
    if (r.w < 100) break;
    filemodule::write_line(Stream::console, "error: max l_width = 99 ");
    shell::answer_refused("Width=?", width_answer, "the width is at most 99: the question is asked again");
  }
  if (r.w < 0) shell::errorw(0, " the width cannot be negative: ", trimmed(width_answer), "");
  r.w1 = r.w2 = r.w;
  if (mode != "LASQ") {
    if (const auto both = fortran::read_ints(width_answer, 2)) r.w2 = static_cast<int>((*both)[1]);
    if (r.w2 < 0 || r.w2 >= 100)
      shell::errorw(0, " the last shell must lie in 0..99: ", trimmed(width_answer), "");
    filemodule::write_line(Stream::console,
                           free_items({mode, " shells", free_int(r.w1), " to", free_int(r.w2)}));
    r.w = r.w2;
  }

  const bool third = mode == "HMSH" || sh_word;
  const std::vector<int> widths = mode == "LASQ" ? std::vector<int>{r.w} : std::vector<int>{r.w1, r.w2};
  auto& st = symmmodule::state;
  st.keep_line = compose_keep_line(r, references, third, widths);
  filemodule::write_line(Stream::console,
                         " " + mode + "  ref_sym vec1   vec2 width:   " + trimmed(st.keep_line));
  filemodule::write_free(Stream::report, mode + "  ref_sym vec1 vec2 width:");
  filemodule::write_free(Stream::report, trimmed(st.keep_line));

  const int kneg = mode == "SHEL" ? r.w : 0;
  const int kpos = (mode == "HMSH" || mode == "SHEL") ? r.w : 0;
  const int w = r.w, w1 = r.w1;
  auto used = [&](int k1, int k2, int k3) {
    if (mode == "LASQ") return std::abs(k1) == w || std::abs(k2) == w;
    if (mode == "LASH") return std::abs(k1) >= w1 || std::abs(k2) >= w1;
    if (mode == "HMSH" || mode == "SHEL")
      return std::abs(k1) >= w1 || std::abs(k2) >= w1 || std::abs(k3) >= w1;
    if (mode == "SHLS") return k1 == 0 && k2 == 0 && k3 == 0;
    if (mode == "LAYS") return k1 == 0 && k2 == 0;
    return true;
  };
  const auto codes = generate_codes(r, kneg, kpos, used, kMaxGeneratedDialogue, [](long long estimate) {
    shell::errorw(0, "", "symtokeep #sym=" + free_int(estimate),
                  "Too many symmetry operations kept, limit=" + free_int(kMaxGeneratedDialogue));
  });
  if (codes.empty())
    shell::errorw(0, " the layer or shell request generates no symmetry code: ", trimmed(st.keep_line), "");

  const bool step_by_step = mode == "SHLS" || mode == "LAYS";
  if (!step_by_step)
    filemodule::write_free(Stream::console, "Number of symmetries kept:: " + free_int(codes.size()));
  std::string line;
  for (const auto& code : codes) line += " " + trimmed(code);
  if (line.size() >= kMaxAnswerLine)
    shell::errorw(0, "", "line of symmetry operations is too long",
                  "limit=" + free_int(kMaxAnswerLine) + " characters");
  if (!step_by_step) {
    filemodule::write_free(Stream::console, "Length of symmetries line: " + free_int(lib::len_trim(line)));
    if (codes.size() < 6) filemodule::write_free(Stream::console, "syms: " + line);
  }
  return line;
}

// The integration command keeps its transcript open on stream 35 while it records.
void append_integration_transcript(const std::string& answer) {
  const auto unit = filemodule::unit_stream(35);
  if (!filemodule::is_open(unit)) return;
  filemodule::write_line(unit, trimmed(answer));
  filemodule::flush(unit);
}

// Why an answer to the codes question names no set of images of the model (empty when it does):
// a code that cannot be read or names an operation the model lacks, a keyword in small letters, a
// "/" that ends the values of the line and so hides the codes after it. Keywords, layer and shell
// words and STOP pass: their own steps follow.
std::string answer_fault(const std::string& answer) {
  if (lib::len_trim(answer) == 0) return std::string();
  const std::string head = fit(answer, 4);
  const std::string mode = upper(head);
  if (head == "CELL" || head == "AUTO" || head == "XTAL" || head == "STOP") return std::string();
  if (mode == "CELL" || mode == "AUTO" || mode == "XTAL")
    return "the keywords AUTO, CELL and XTAL are written in capital letters";
  if (mode == "LASQ" || mode == "LASH" || mode == "LAYS" || mode == "HMSH" || mode.substr(0, 2) == "SH")
    return std::string();
  std::string cleaned = answer;
  lib::charemoveleft(cleaned);
  const auto words = fortran::read_words(cleaned);
  if (static_cast<int>(words.size()) < lib::nbwords(answer))
    return "a \"/\" ends the codes, which hides the words after it";
  for (const std::string& word : words)
    if (const std::string why = code_fault(word, params::mol.nsym); !why.empty()) return why;
  return std::string();
}

// Asks for the codes. A person at a terminal who names no image of the model is told why and asked
// again; from stored answers (a commands file, answers piped on the standard input) the run ends at
// it, as asking again would put every later answer before the wrong question.
std::string ask_codes(std::string_view question) {
  for (;;) {
    std::string answer;
    shell::askanswer_char(answer, "55501", 0, question, "");
    if (!shell::person_at_console()) return answer;
    const std::string why = answer_fault(answer);
    if (why.empty()) return answer;
    shell::journal_take_back_last_answer();  // a replay would end at it
    const std::string equiv = refused_equiv_codes(answer);
    shell::refused_at_console(answer, equiv.empty() ? why : why + "; " + equiv);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void symmenu(std::string& default_answer) {
  const auto& mol = params::mol;
  const auto con = Stream::console;
  filemodule::write_free(Stream::check, "start symmenu");
  default_answer = fit("55501 ", 999);
  const int q = mol.nequiv;
  filemodule::write_free(Stream::check, "# internal symmetries: " + free_int(q));
  if (q > 0) {
    std::string codes;
    for (int i = 0; i < q; ++i) codes += " " + fit(mol.equiv[static_cast<std::size_t>(i)], 10);
    filemodule::write_free(Stream::check, "internal symmetries:" + codes);
    default_answer = fit(" 55501" + codes, 999);
  }
  const std::string property = context::property_code();
  const char calc_class = context::calc_class();
  filemodule::write_free(Stream::check, "calctyp =  " + property + " & " + std::string(1, calc_class));
  filemodule::write_line(con, "");
  if (property == "F   ") {
    filemodule::write_line(con, " > SYMMETRY APPLICATION FOR ATOMS :");
    filemodule::write_line(con, " (used to define XYZ min & max of grid) ");
  } else {
    filemodule::write_line(con, " > SYMMETRY APPLICATION For CONTRIBUTING ATOMS: (ORTEP code)");
  }
  if (q == 1) {
    filemodule::write_line(
        con, " Notice: there is an equivalent symmetry internal to the molecule:  " + fit(mol.equiv[0], 10));
  } else if (q > 1) {
    std::string line = " Notice: there are equivalent symmetries internal to the molecule:";
    int on_line = 0;
    for (int i = 0; i < q; ++i) {
      if (on_line == 13) {
        filemodule::write_line(con, line);
        line.clear();
        on_line = 0;
      }
      line += " " + fit(mol.equiv[static_cast<std::size_t>(i)], 10);
      ++on_line;
    }
    filemodule::write_line(con, line);
  }
  double largest = 0.0;
  for (const auto& a : mol.atom) largest = std::max(largest, a.amu);
  if (static_cast<int>(std::trunc(largest)) > 1 && q == 0) {
    filemodule::write_line(con, " There are atoms with multiplicity > 1:  ");
    filemodule::write_line(con, "  internal molecular symmetries may need to be specified");
  }
  if (context::map_kind() != "PL" && calc_class != 'C' && property != "E   ")
    filemodule::write_line(con, " CELL : all (selected) atoms contributing to unit cell");
  if (calc_class == 'I' || calc_class == 'C') {
    filemodule::write_line(con, "");
    filemodule::write_line(con, " Notice: symmetry operators for surrounding molecules can be obtained: ");
    if (calc_class == 'I')
      filemodule::write_line(con, " from Kelpo  (WRIT CONT 4.)  ");
    else
      filemodule::write_line(con, " from Kelpo  (WRIT CONT 4.)  or from KelpoVieWer (3D-properties Crit)");
    filemodule::write_line(con, "");
  } else if (property == "V   ") {
    filemodule::write_line(con, " AUTO : all atoms & symmetric atoms inside the specified box");
  } else if (property != "E   ") {
    filemodule::write_line(con, " AUTO : all atoms & symmetric atoms contributing to specified box");
  }
  filemodule::write_line(con, property == "E   "
                                  ? "55502 : apply the specified symmetry operation"
                                  : "55501 55402 65403 : example of symmetry operations to apply");
  filemodule::write_line(con, "");
  filemodule::write_line(con, " In the Kelpo molecular file you have : ");

  // The operations in the order of the model's list: the operator lines, their inverted copies,
  // then each centring vector's copies of both.
  const int n = symmmodule::get_independant_nsym(mol);
  const int f = mol.centro ? 2 : 1;
  const auto vectors = centring_vectors(mol.lattice);
  int count = 0;
  for (std::size_t b = 0; b <= vectors.size(); ++b) {
    Vec3 centring{};
    std::string lattice_text, tag = "  ";
    if (b >= 1) {
      centring = vectors[b - 1];
      if (mol.lattice == 'F') {
        lattice_text = std::string(1, "ABC"[b - 1]) + " (F)";
        tag = std::string(1, "ABC"[b - 1]) + " ";
      } else if (mol.lattice == 'R') {
        lattice_text = b == 1 ? "R (1/3,2/3,2/3)" : "R (2/3,1/3,1/3)";
        tag = b == 1 ? "+Q" : "+R";
      } else {
        lattice_text = std::string(1, mol.lattice);
        tag = lattice_text + " ";
      }
    }
    for (int h = 1; h <= f; ++h) {
      const std::string indent(13, ' ');
      if (h == 2 && b == 0) filemodule::write_line(con, indent + "+ CENTRO ");
      if (h == 2 && b >= 1) filemodule::write_line(con, indent + "+ CENTRO + Lattice Mode " + lattice_text);
      if (h == 1 && b >= 1) filemodule::write_line(con, indent + "+ Lattice Mode " + lattice_text);
      for (int i = 1; i <= n; ++i) {
        ++count;
        const std::size_t k = static_cast<std::size_t>((h - 1) * n + i - 1);
        Vec3 t = mol.tran_sym[k];
        for (std::size_t j = 0; j < 3; ++j) t[j] += centring[j];
        const std::string text = printsymop(t, mol.rot_sym[k], lattice_text.substr(0, 1));
        const std::string code = print_ortep(mol.tran_sym[k], i, h - 1, tag);
        filemodule::write_line(
            con, " Sym. Op. no :" + fortran::fmt_i(count, 3) + "     " + code + "     " + fit(text, 24));
      }
    }
  }
  filemodule::write_line(con, " <default symmetry= " + trimmed(default_answer) + "> :   ");
  filemodule::write_free(Stream::check, "end symmenu");
}

std::string equiv_codes(const molecule_module::molecule& mol) {
  std::string codes;
  for (int i = 0; i < std::min<int>(mol.nequiv, static_cast<int>(mol.equiv.size())); ++i) {
    const std::string code = left_trimmed(trimmed(mol.equiv[static_cast<std::size_t>(i)]));
    if (!code.empty()) codes += (codes.empty() ? "" : " ") + code;
  }
  return codes;
}

namespace {

// The identity alone keeps each atom of the parameters file once, with its weight Q/MUL: an atom on
// a special position then gives a fraction of its density, and the molecule is not whole. The
// question's default stays 55501; the line says what it gives and which answer gives the molecule.
// The answer it proposes holds only the EQUIV codes that name an image: one that names none would
// be refused (the reader has told it).
void warn_molecule_not_whole() {
  const auto& mol = params::mol;
  const auto& st = symmmodule::state;
  const std::string equiv = equiv_codes(mol);
  if (equiv.empty() || st.nkeep != 1 || left_trimmed(trimmed(st.ortep_keep[0])) != "55501") return;
  std::string images;
  for (const std::string& code : fortran::read_words(equiv))
    if (code_fault(code, mol.nsym).empty()) images += " " + code;
  if (images.empty()) return;  // none names an image: 55501 is all the model's own
  shell::tell_everywhere(" ### warning: only 55501 is kept and the model declares EQUIV " + equiv +
                         ": atoms on special positions count with their weight Q/MUL; the answer 55501" +
                         images + " gives the whole molecule");
}

}  // namespace

void symtokeep() {
  auto& mol = params::mol;
  auto& st = symmmodule::state;
  filemodule::write_free(Stream::check, "Start symtokeep ");
  filemodule::write_free(Stream::check, "lattice mode: " + std::string(1, mol.lattice));
  symmmodule::get_independant_nsym(mol);
  st.keep_line = std::string(199, ' ');
  const std::string property = context::property_code();
  const bool crystal_potential = property == "V   " && context::potyp() == "CRY";
  std::string menu_default(999, ' ');
  if (interactive() && !crystal_potential) symmenu(menu_default);
  symmmodule::release_kept();

  const char calc_class = context::calc_class();
  if (calc_class == 'I' && property != "E   ") {
    filemodule::write_line(Stream::console,
                           " NOTICE : Atomic volumes are pertinent only if all symmetry cards are declared ");
    filemodule::write_line(Stream::console, "    to account for surrounding atoms.");
    filemodule::write_free(Stream::console,
                           "For Atomic Basin Integration, add the 55501 symmetry at the end of the list");
  }

  std::string answer;
  std::string mode;
  if (crystal_potential) {
    answer = "XTAL";
  } else {
    answer = ask_codes("enter ORTEP symmetry code(s) [55501] ");
    if (calc_class == 'I' && context::integr_per_atom() == 0) append_integration_transcript(answer);
    mode = upper(fit(answer, 4));
    st.keep_line = fit(answer, 199);
    if (mode == "LASQ" || mode == "LASH" || mode == "LAYS" || mode == "HMSH" || mode.substr(0, 2) == "SH")
      answer = layer_request(mode);
    // A plane map has no unit cell to fill: CELL is refused and the question asked again.
    while (context::map_kind() == "PL" && answer.substr(0, 4) == "CELL") {
      filemodule::write_line(Stream::console, " This choice does not exist in case of PLANE");
      shell::answer_read_past("ORTEP symmetry code(s)", answer, "a plane map has no unit cell to fill");
      symmenu(menu_default);
      answer = ask_codes("Ortep symmetry codes ? [55501] ");
    }
  }
  if (lib::len_trim(answer) == 0) answer = trimmed(menu_default);

  std::vector<Decoded> codes;
  KeywordBlock block;
  const std::string head = fit(answer, 4);
  const bool keyword = head == "CELL" || head == "AUTO" || head == "XTAL";
  if (keyword) {
    st.kwdsym = head;
    // A critical-point search starts from the file's molecule: its crystal is around it.
    const bool around_molecule = head == "XTAL" || (head == "AUTO" && calc_class == 'C');
    block = keyword_block(mol, around_molecule);
    codes = keyword_codes(mol.nsym, block);
  } else {
    st.kwdsym = "SELE";
    if (head == "STOP") shell::stop_answer("enter ORTEP symmetry code(s) [55501] ");
    const int nwords = lib::nbwords(answer);
    filemodule::write_free(Stream::check, "# contributing symmetries: " + free_int(nwords));
    std::string cleaned = answer;
    lib::charemoveleft(cleaned);
    const auto words = fortran::read_words(cleaned);
    if (static_cast<int>(words.size()) < nwords)
      shell::errorw(0, fit(answer, 14), mode,
                    "  : wrong ORTEP symmetry code, expecting for example 55501  64502   45601+C  66651  ");
    if (mode == "SHLS" || mode == "LAYS") {
      filemodule::write_free(Stream::console, "computing energy in successive shells ");
      filemodule::write_free(Stream::report, "computing energy in successive shells ");
    } else {
      const std::string first = left_trimmed(fit(answer, 90));
      filemodule::write_line(Stream::console,
                             " number of contributing symmetries:" + fortran::fmt_i(nwords, 5));
      filemodule::write_line(Stream::console, " " + first);
      filemodule::write_free(Stream::report,
                             "number of contributing symmetries:" + fortran::fmt_i(nwords, 5));
      filemodule::write_free(Stream::report, first);
      if (lib::len_trim(answer) >= 90) {
        const std::string more = left_trimmed(fit(answer, 180).substr(90));
        filemodule::write_line(Stream::console, " " + more);
        filemodule::write_free(Stream::report, more);
      }
    }
    filemodule::write_free(Stream::check, "line: " + trimmed(answer));
    // A code of the model's EQUIV record that names no image ends the run below: where it stands.
    if (const std::string equiv = refused_equiv_codes(answer); !equiv.empty())
      shell::tell_everywhere(
          " the answer names a code of the model's EQUIV record that names no image of it: " + equiv);
    codes.reserve(static_cast<std::size_t>(nwords));
    for (int i = 0; i < nwords; ++i) codes.push_back(decode(words[static_cast<std::size_t>(i)]));
    refuse_codes_naming_nothing(codes, answer);
  }
  const auto kept = drop_repeated(std::move(codes), " This symmetry is already kept: ");
  store(kept, keyword ? Source::keyword_list : Source::dialogue);

  if (st.kwdsym != "CELL") {
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, " The following symmetry operators are kept : ");
    const bool to_console = interactive() && st.kwdsym != "AUTO" && st.kwdsym != "XTAL";
    if (interactive()) {
      filemodule::write_line(Stream::console, "");
      filemodule::write_line(Stream::console, " Now, the following symmetry operators are kept : ");
      if (st.kwdsym == "AUTO")
        filemodule::write_line(Stream::console, "(in addition to abc translations -2 -1 0 +1 +2 )");
    }
    list_kept(Stream::report, 0, static_cast<std::size_t>(st.nkeep));
    if (to_console) {
      list_kept(Stream::console, 0, static_cast<std::size_t>(st.nkeep));
      close_open_line(Stream::console);
    }
  }
  if (!crystal_potential) warn_molecule_not_whole();
  warn_block_cut(block, st.kwdsym);
  filemodule::write_free(Stream::check, "done symtokeep " + st.kwdsym);
  filemodule::new_line(Stream::report);
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
}

void symtokeep_line(std::string_view text, int length) {
  auto& st = symmmodule::state;
  const std::string line =
      std::string(text.substr(0, std::min<std::size_t>(text.size(), std::max(length, 0))));
  filemodule::write_free(Stream::check, "Start symtokeep_line " + trimmed(line));
  filemodule::write_line(Stream::console, "*****symtokeep_line " + trimmed(line));
  symmmodule::release_kept();
  const std::string mode = upper(fit(line, 4));
  filemodule::write_free(Stream::report, "symmetry : LAYER ");
  if (mode == "HMSS") filemodule::write_free(Stream::report, "shell hemispheres ");
  if (mode == "SHLS") filemodule::write_free(Stream::report, "shells step by step");
  if (mode == "LASH") filemodule::write_free(Stream::report, "layer   shell ");

  // The layout: mode, references, e1, e2 (and e3 except LASH), then one width (LASH) or two.
  const auto words = fortran::read_words(line);
  const bool lash = mode == "LASH";
  const int fixed = lash ? 8 : 12;
  const int nrefs = static_cast<int>(words.size()) - fixed;
  if (nrefs < 1 || nrefs > kMaxReferences)
    shell::errorw(0, " symmetry line with a wrong number of words: ", trimmed(line),
                  lash ? " expecting: LASH codes e1(3) e2(3) width"
                       : " expecting: MODE codes e1(3) e2(3) e3(3) width1 width2");
  LayerRequest r;
  r.mode = mode;
  r.references.assign(words.begin() + 1, words.begin() + 1 + nrefs);
  std::vector<int> numbers;
  for (std::size_t i = static_cast<std::size_t>(1 + nrefs); i < words.size(); ++i) {
    const auto v = fortran::read_ints(words[i], 1);
    if (!v) shell::errorw(0, " symmetry line: cannot read an integer: ", words[i], trimmed(line));
    numbers.push_back(static_cast<int>((*v)[0]));
  }
  r.e1 = {numbers[0], numbers[1], numbers[2]};
  r.e2 = {numbers[3], numbers[4], numbers[5]};
  if (!lash) r.e3 = {numbers[6], numbers[7], numbers[8]};
  r.w = lash ? numbers[6] : numbers[9];
  if (r.w < 0) shell::errorw(0, " symmetry line: the width cannot be negative: ", trimmed(line), "");
  std::string reference_text;
  for (const auto& ref : r.references) reference_text += ref + " ";
  if (!lash) {
    std::string listed = "symtokeep_line";
    for (const auto& w : words) listed += " " + w;
    filemodule::write_free(Stream::check, listed);
  }
  filemodule::write_free(Stream::check, mode + " shell  " + free_int(r.w));
  st.keep_line = compose_keep_line(r, reference_text, !lash, {r.w, r.w});
  filemodule::write_line(Stream::console, "symtokeep_line ortep_entity#2 " + trimmed(st.keep_line));
  filemodule::write_free(Stream::report, mode + "  ref_sym vec1 vec2 width:");
  filemodule::write_free(Stream::report, trimmed(st.keep_line));

  const int kneg = mode == "SHEL" ? r.w : 0;
  const int kpos = lash ? 0 : r.w;
  const int w = r.w;
  auto used = [w](int k1, int k2, int k3) {
    return std::abs(k1) >= w || std::abs(k2) >= w || std::abs(k3) >= w;
  };
  const auto generated = generate_codes(r, kneg, kpos, used, kMaxGeneratedLine, [](long long) {
    shell::errorw(0, "", "", "too many symmetry operations kept, limit=" + free_int(kMaxGeneratedLine));
  });
  filemodule::write_free(Stream::report, "number of symmetries_line kept: " + free_int(generated.size()));
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  st.kwdsym = "SELE";
  filemodule::write_free(Stream::report, "no. contributing symmetries: " + free_int(generated.size()));
  filemodule::write_free(Stream::console, "Number of contributing Symmetries: " + free_int(generated.size()));

  std::vector<Decoded> codes;
  codes.reserve(generated.size());
  for (const auto& code : generated) codes.push_back(decode(code));
  refuse_codes_naming_nothing(codes, line);
  const auto kept = drop_repeated(std::move(codes), " This Symmetry is already kept: ");
  store(kept, Source::dialogue);

  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " The Following symmetry operators are kept : ");
  const auto nkept = static_cast<std::size_t>(st.nkeep);
  if (interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, nkept < 20 ? " Now, the following symmetry operators are kept : "
                                                       : fortran::fmt_i(static_cast<long long>(nkept), 6) +
                                                             "  symmetry operators are kept ");
  }
  list_kept(nkept < 20 ? Stream::report : Stream::check, 0, nkept);
  if (interactive()) {
    if (nkept < 20) {
      list_kept(Stream::console, 0, nkept);
    } else {
      list_kept(Stream::report, 0, nkept - 3);
      close_open_line(Stream::report);
      list_kept(Stream::console, nkept - 3, nkept);
    }
    close_open_line(Stream::console);
  }
  close_open_line(Stream::check);
  filemodule::write_free(Stream::check, "done symtokeep_line " + st.kwdsym);
  filemodule::new_line(Stream::report);
  filemodule::write_line(Stream::console, "");
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
}

void sym_to_keep_defined(std::string_view list) {
  const auto& mol = params::mol;
  auto& st = symmmodule::state;
  filemodule::write_free(Stream::check, "Start sym_to_keep_defined ");
  symmmodule::release_kept();
  std::string buffer = fit(list, 999);
  if (lib::len_trim(buffer) == 0) buffer = fit("55501", 999);
  const int n = lib::nbwords(buffer);
  filemodule::write_free(Stream::check, "no. contributing symmetries: " + free_int(n));
  lib::charemoveleft(buffer);
  const auto words = fortran::read_words(buffer);
  st.kwdsym = "SELE";
  std::vector<Decoded> codes;
  for (int i = 0; i < n && i < static_cast<int>(words.size()); ++i)
    codes.push_back(decode(words[static_cast<std::size_t>(i)]));
  // Every code must name an operation of the model: a kept operation taken from outside the list
  // would feed garbage to every later sum over images.
  for (const Decoded& d : codes) named_operation(d.isym, d.code, mol.nsym);
  store(codes, Source::fixed_list);
  filemodule::flush(Stream::journal);
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " The following symmetry operators are kept : ");
  filemodule::write_line(Stream::report, trimmed(buffer));
  if (interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console,
                           " the following symmetry operators are kept : " + trimmed(buffer));
  }
  filemodule::write_free(Stream::check, "done sym_to_keep_defined " + st.kwdsym);
}

void prepar_sym(std::string_view task) {
  const std::string word = fit(task, 4);
  filemodule::write_free(Stream::check, "start prepar_sym " + word);
  if (word == "FOUR" && context::transform_choice() == 'F') {
    context::set_map_kind("CU");
    return;
  }
  if (word == "INTE") {
    context::set_map_kind("XP");
    sym_to_keep_defined("55501  ");
    return;
  }
  if (word == "ENER" || word == "CRIT") {
    context::set_map_kind("XP");
  } else if (word != "ELEC") {
    context::ask_map_kind(word);
  }
  symtokeep();
  filemodule::write_line(Stream::check, " kwdsym = " + symmmodule::state.kwdsym);
  filemodule::write_line(Stream::check, " done prepar_sym ");
}

}  // namespace symmetry
