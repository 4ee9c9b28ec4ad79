// ORTEP symmetry codes and operation texts: decoding, writing and applying codes.
#include "symmetry/ortep_codes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "lib/fortran_format.hpp"  // for fmt_i, read_words
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3
#include "lib/text_routines.hpp"   // for len_trim, fit
#include "model/params.hpp"        // for the model's atoms and operations
#include "shell/dialogue.hpp"      // for askanswer_char
#include "shell/errors.hpp"        // for errorw
#include "shell/run_mode.hpp"      // for interactive, person_at_console
#include "shell/writers.hpp"       // for write_free, write_line

namespace symmetry {
namespace {

using filemodule::Stream;

using lib::fit;

std::string trimmed(std::string_view text) { return std::string(lib::trim_right(text)); }

// A decimal integer field with its blanks ignored (an empty field reads 0); false when unreadable.
bool read_integer_field(std::string_view field, int& value) {
  // Blanks are dropped wherever they stand, so " 3" and "3 " both read 3, and "1 2" reads 12.
  // Callers that must refuse inner blanks go through read_free_integer.
  std::string digits;
  for (char c : field)
    if (c != ' ') digits.push_back(c);
  if (digits.empty()) {
    value = 0;
    return true;
  }
  std::size_t start = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (start == digits.size()) return false;  // a lone sign
  // The digits are checked here because from_chars would stop quietly at the first foreign
  // character. A sign is accepted in the first place only.
  for (std::size_t i = start; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(digits.data() + start, digits.data() + digits.size(), v);
  // The limit of 1000000000 keeps the later cast to int in range. A value too long even for long
  // long is caught through ec.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || v > 1000000000LL) return false;
  value = static_cast<int>(digits[0] == '-' ? -v : v);
  return true;
}

// A free-format integer: one item, no blanks inside.
bool read_free_integer(std::string_view text, int& value) {
  const auto first = text.find_first_not_of(' ');
  // Blank text is refused here, whereas read_integer_field reads it as 0. A missing number in a
  // long-form code therefore counts as unreadable.
  if (first == std::string_view::npos) return false;
  const auto last = text.find_last_not_of(' ');
  const std::string_view item = text.substr(first, last - first + 1);
  if (item.find(' ') != std::string_view::npos) return false;
  return read_integer_field(item, value);
}

// One translation character of the short form.
bool read_translation_char(char c, int& value) {
  // The cast to unsigned char keeps characters above 127 from becoming negative; they match none
  // of the ranges below and are refused.
  const int code = static_cast<unsigned char>(c);
  // "A" (65) gives 10, a lattice translation of +5, and "Z" (90) gives 35, a translation of +30.
  if (code >= 65 && code <= 93) {
    value = code - 55;
    return true;
  }
  // "z" (122) gives -1, a lattice translation of -6, and "a" (97) gives -26, a translation of -31.
  if (code >= 94 && code <= 122) {
    value = code - 123;
    return true;
  }
  // A blank counts as digit 0, which is a translation of -5 cells; "no translation" has to be
  // written as 5.
  if (c == ' ') {
    value = 0;
    return true;
  }
  if (c >= '0' && c <= '9') {
    value = c - '0';
    return true;
  }
  return false;
}

// Ends the run after naming the unreadable parts in the report. Callers have no return after it
// and rely on it not coming back: sym_xyz would otherwise go on with an empty code.
[[noreturn]] void unreadable_short(std::string_view code, bool translation, bool number) {
  filemodule::write_free(Stream::report, "ERROR READING ORTEP SYMMETRY CODE " + std::string(code));
  if (translation) filemodule::write_free(Stream::report, "cannot read translation  ");
  if (number) filemodule::write_free(Stream::report, "cannot read symmetry number ");
  shell::errorw(0, code, " ERROR IN READING ORTEP SYMMETRY CODE ",
                "example of expected codes:  55501  64502   45601+C ");
}

// Appends the fraction or whole number |t| of a translation (sign written by the caller).
void append_translation(std::string& text, double t) {
  const double a = std::abs(t);
  const double whole = std::trunc(a);
  if (a == whole) {
    text += std::to_string(static_cast<long long>(whole));
    return;
  }
  const double r = a - whole;
  const long long w = static_cast<long long>(whole);
  struct Fraction {
    double value;
    int num, den;
  };
  static constexpr Fraction kFractions[] = {{1.0 / 2, 1, 2}, {1.0 / 4, 1, 4}, {3.0 / 4, 3, 4},
                                            {1.0 / 3, 1, 3}, {2.0 / 3, 2, 3}, {1.0 / 6, 1, 6},
                                            {5.0 / 6, 5, 6}};
  // The tolerance accepts rounded thirds such as 0.33333. The whole part is folded into the
  // numerator: 1.5 has w = 1 and r = 0.5, so 2 * 1 + 1 gives "3/2".
  for (const Fraction& f : kFractions)
    if (std::abs(r - f.value) < 0.001) {
      text += std::to_string(f.den * w + f.num) + "/" + std::to_string(f.den);
      return;
    }
  // Not one of the fractions of the operator lines: the decimal value rather than nothing.
  std::string decimal = fortran::fmt_f(a, 12, 4);
  // The fixed-width field has leading blanks to remove, then the trailing zeros go: 0.125 is
  // formatted as 0.1250 and written "0.125".
  decimal.erase(0, decimal.find_first_not_of(' '));
  while (decimal.back() == '0') decimal.pop_back();
  text += decimal;
}

}  // namespace

// Tags are matched exactly, in upper case and with their sign. The thirds are rounded decimals, so
// comparisons with exact fractions need a tolerance, as near has with its 1e-3.
Vec3 centring_translation(std::string_view tag) {
  const std::string t = fit(tag, 2);
  if (t == "+A") return {0, 0.5, 0.5};
  if (t == "+B") return {0.5, 0, 0.5};
  if (t == "+C") return {0.5, 0.5, 0};
  if (t == "+I") return {0.5, 0.5, 0.5};
  if (t == "-A") return {0, -0.5, -0.5};
  if (t == "-B") return {-0.5, 0, -0.5};
  if (t == "-C") return {-0.5, -0.5, 0};
  if (t == "-I") return {-0.5, -0.5, -0.5};
  if (t == "+R") return {0.66667, 0.33333, 0.33333};
  if (t == "-R") return {-0.66667, -0.33333, -0.33333};
  if (t == "+Q") return {0.33333, 0.666667, 0.66667};
  if (t == "-Q") return {-0.33333, -0.666667, -0.66667};
  return {0, 0, 0};
}

std::string printsymop(const Vec3& trans, const Mat3& rot, std::string_view tag) {
  Vec3 t = trans;
  const std::string key = trimmed(tag);
  if (key.size() == 2 && (key[0] == '+' || key[0] == '-') &&
      std::string_view("ABCI").find(key[1]) != std::string_view::npos) {
    const Vec3 shift = centring_translation("+" + std::string(1, key[1]));
    const double sign = key[0] == '+' ? 1.0 : -1.0;
    for (std::size_t j = 0; j < 3; ++j) t[j] += sign * shift[j];
  }
  std::string text;
  constexpr char kAxes[] = {'X', 'Y', 'Z'};
  // Each row of the rotation gives one component, variables first and translation last. The row
  // (-1, 0, 0) with translation 0.5 becomes "-X+1/2".
  for (std::size_t j = 0; j < 3; ++j) {
    bool variable_written = false;
    for (std::size_t i = 0; i < 3; ++i) {
      // Truncation means that an entry just below 1 in size is dropped, so the rotation must hold
      // exact whole numbers.
      const double c = std::trunc(rot[j][i]);
      if (c >= 1) {
        // A plus sign is needed only between variables: the row (1, 1, 0) gives "X+Y" and (-1, 1,
        // 0) gives "-X+Y".
        if (variable_written) text += '+';
        text += kAxes[i];
        variable_written = true;
      } else if (c <= -1) {
        text += '-';
        text += kAxes[i];
        variable_written = true;
      }
    }
    if (t[j] != 0.0) {
      text += t[j] > 0 ? '+' : '-';
      append_translation(text, t[j]);
    }
    if (j < 2) text += ';';
  }
  if (text.size() < 24) text.resize(24, ' ');
  return text;
}

std::string centring_tag_of(std::string_view code) {
  const std::string field = fit(code, 16);
  const auto underscore = field.find('_');
  // The field has been brought to 16 characters, so columns 6-7 exist even for a short code and
  // are then blank.
  if (underscore == std::string::npos) return field.substr(5, 2);
  std::string work = field;
  // Three underscores separate the four items of the long form. "11_12_13_02+I" splits into 11,
  // 12, 13 and "02+I", whose last two characters are the tag.
  for (int n = 0; n < 3; ++n) {
    const auto at = work.find('_');
    if (at == std::string::npos) break;
    work[at] = ' ';
  }
  const auto words = fortran::read_words(work);
  if (words.size() < 4) return "  ";
  return fit(fit(words[3], 4).substr(2, 2), 2);
}

namespace {

// A code read without ending the run: its 16-character field (the long form's underscores
// blanked), what it decodes to, and which parts could not be read.
struct ReadCode {
  // Filled by read_code alone, which never stops the run. decodesymortep turns the two fault flags
  // into a fatal error, while code_fault and compact_code turn them into text for their caller.
  std::string field;
  bool long_form = false;
  bool bad_translation = false;
  bool bad_number = false;
  // Both forms are stored as lattice translation + 5: the long-form item -11 is held as -6, and
  // the short-form character "5" as 5.
  std::array<int, 3> itra{};
  int isym = 0;
  std::string tag = "  ";
};

ReadCode read_code(std::string_view code) {
  ReadCode r;
  r.field = fit(code, 16);
  if (r.field.find('_') != std::string::npos) {
    r.long_form = true;
    for (int n = 0; n < 3; ++n) {
      const auto at = r.field.find('_');
      if (at == std::string::npos) break;
      r.field[at] = ' ';
    }
    const auto words = fortran::read_words(r.field);
    // A missing word sets the same flag as an unreadable one, so a long form with fewer than three
    // translations is a fault and does not default to zero.
    for (std::size_t a = 0; a < 3; ++a) {
      int value = 0;
      if (a < words.size() && read_free_integer(words[a], value))
        r.itra[a] = value + 5;
      else
        r.bad_translation = true;
    }
    // The number takes the first two characters of the word and the tag the next two. A one-digit
    // number before a tag needs its zero: "2+I" would give "2+" as the number, which is
    // unreadable.
    const std::string word = words.size() >= 4 ? fit(words[3], 4) : std::string(4, ' ');
    if (!read_free_integer(word.substr(0, 2), r.isym)) r.bad_number = true;
    r.tag = word.substr(2, 2);
  } else {
    for (std::size_t a = 0; a < 3; ++a)
      if (!read_translation_char(r.field[a], r.itra[a])) r.bad_translation = true;
    // A blank number field is readable here and gives 0. Such a code is refused later, by
    // code_fault or named_operation, because no operation has that number.
    r.bad_number = !read_integer_field(r.field.substr(3, 2), r.isym);
    r.tag = r.field.substr(5, 2);
  }
  return r;
}

}  // namespace

void decodesymortep(std::array<int, 3>& itra, int& isym, std::string_view code, Vec3& tranlat,
                    int print_flag) {
  const ReadCode r = read_code(code);
  itra = r.itra;
  isym = r.isym;
  // The long form gets its own report and example. Its message also shows the field with the
  // underscores blanked, which is the text that was actually split into words.
  if (r.long_form && (r.bad_translation || r.bad_number)) {
    filemodule::write_free(Stream::report, "ERROR READING ORTEP SYMMETRY CODE " + std::string(code));
    filemodule::write_free(Stream::report, "sym without '_' :  " + r.field);
    if (r.bad_translation) filemodule::write_free(Stream::report, "cannot read translation  ");
    if (r.bad_number) filemodule::write_free(Stream::report, "cannot read symmetry number ");
    shell::errorw(0, code, " ERROR IN READING ORTEP SYMMETRY CODE ",
                  "example of expected code:  11_12_13_01  -11_12_13_02+I ");
  }
  if (r.bad_translation || r.bad_number) unreadable_short(code, r.bad_translation, r.bad_number);
  if (print_flag == 1) filemodule::write_line(Stream::check, "->-> Selected Symmetry code= " + r.field);
  // A tag that centring_translation does not know adds no shift and raises no error.
  tranlat = centring_translation(r.tag);
}

std::string code_fault(std::string_view code, int nsym) {
  const ReadCode r = read_code(code);
  const std::string shown = std::string(lib::trim(code));
  if (r.bad_translation || r.bad_number) {
    std::string why = "\"" + shown + "\" cannot be read as an ORTEP symmetry code (";
    if (r.bad_translation) why += r.long_form ? "its translations" : "its three translation characters";
    if (r.bad_translation && r.bad_number) why += " and ";
    if (r.bad_number) why += r.long_form ? "its operation number" : "its operation number in columns 4-5";
    return why + "); codes are written as 55501  64502  45601+C  11_12_13_01";
  }
  const std::string count =
      std::to_string(nsym) + (nsym == 1 ? " symmetry operation" : " symmetry operations");
  if (r.isym <= 0) return "\"" + shown + "\" names no symmetry operation (its number is 0)";
  if (nsym > 50 && r.isym > 50)
    return "\"" + shown + "\" is ambiguous: numbers above 50 mean an inverted operation, and the model has " +
           count;
  const int number = r.isym > 50 ? r.isym - 50 : r.isym;
  if (number > nsym)
    return "\"" + shown + "\" names operation " + std::to_string(number) + (r.isym > 50 ? " inverted" : "") +
           ", but the model has " + count;
  // An inverted operation is accepted only within the first half of the list. With nsym = 4,
  // number 52 means operation 2 and passes (2 * 2 = 4), while 53 means operation 3 and is refused
  // (2 * 3 = 6).
  if (r.isym > 50 && 2 * number > nsym)
    return "\"" + shown + "\" names the inverted operation " + std::to_string(number) +
           ", which does not exist among the model's " + count;
  return std::string();
}

std::string image_code_fault(std::string_view code, int nsym) {
  const std::string shown = std::string(lib::trim(code));
  const std::string field = fit(code, 16);
  const int length = lib::len_trim(field);
  if (length == 0) return std::string();  // the atom itself
  // These completions must stay the same as those in sym_xyz, or a code accepted here could name
  // another image there. "3" becomes 55503 and "12" becomes 55512.
  if (length == 1) return code_fault("5550" + field.substr(0, 1), nsym);
  if (length == 2) return code_fault("555" + field.substr(0, 2), nsym);
  if (length <= 4 && field.find('_') == std::string::npos)
    return "\"" + shown + "\" names no image: a code has one, two, or five characters and more";
  return code_fault(code, nsym);
}

std::string compact_code(std::string_view code) {
  const std::string shown = std::string(lib::trim(code));
  if (shown.size() <= 2) return shown;
  const ReadCode r = read_code(code);
  // A code that cannot be read, or whose number does not fit the two-digit field, is handed back
  // as typed, without its outer blanks.
  if (r.bad_translation || r.bad_number || r.isym < 1 || r.isym > 99) return shown;
  const std::string tag = std::string(lib::trim(r.tag));
  if (!tag.empty() && tag.size() != 2) return shown;
  // The bare number is possible only with no translation and no tag, because the completion in
  // sym_xyz puts 555 in front and adds no tag.
  if (tag.empty() && r.itra == std::array<int, 3>{5, 5, 5}) return std::to_string(r.isym);
  const std::string translations = translation_part(r.itra);
  // More than three characters means that translation_part fell back to the long form, so there is
  // no short form to offer.
  if (translations.size() != 3) return shown;
  const std::string number = (r.isym < 10 ? "0" : "") + std::to_string(r.isym);
  const std::string compact = translations + number + (tag.empty() ? "" : r.tag);
  // "11_12_13_01" has digits 16, 17 and 18, written G, H and I, so it becomes "GHI01". At equal
  // length the text as typed is kept.
  return compact.size() < shown.size() ? compact : shown;
}

std::string print_ortep(const Vec3& trans, int number, int inversion, std::string_view tag) {
  std::string code;
  for (std::size_t j = 0; j < 3; ++j) {
    // Truncation goes towards zero, so a translation of -0.5 gives digit 5 and 1.5 gives 6.
    // Translations outside -5..4 cells have no digit and are marked "*", which the decoder
    // refuses.
    const double digit = std::trunc(trans[j]) + 5;
    code += (digit >= 0 && digit <= 9) ? static_cast<char>('0' + static_cast<int>(digit)) : '*';
  }
  if (inversion != 0) number += 50;
  if (number > 9)
    code += fortran::fmt_i(number, 2);
  else if (number >= 0)
    code += "0" + std::to_string(number);
  else
    code += "**";
  // A full two-character tag is copied with its own sign. A single lattice letter gets a plus,
  // except P, which has no centring to name.
  const std::string t = fit(tag, 2);
  if (t[0] != ' ' && t[1] != ' ')
    code += t;
  else if (t[0] != ' ' && t[0] != 'P')
    code += std::string("+") + t[0];
  return fit(code, 16);
}

std::string translation_part(const std::array<int, 3>& t) {
  // The limits are those of the letters written below, 35 for "Z" and -26 for "a". One digit
  // outside them puts all three axes in the long form.
  const bool short_form = std::all_of(t.begin(), t.end(), [](int v) { return v >= -26 && v <= 35; });
  std::string text;
  if (short_form) {
    // Inverse of read_translation_char: 10 gives 65, "A", and -1 gives 122, "z". The two must be
    // changed together.
    for (int v : t) text += static_cast<char>(v >= 10 ? 55 + v : (v >= 0 ? '0' + v : 123 + v));
    return text;
  }
  // The 5 is taken off again because the long form carries the translations themselves: digits 40,
  // 5, 5 give "35_0_0_". The padding blanks of fmt_i are removed afterwards.
  for (int v : t) text += fortran::fmt_i(v - 5, 3) + "_";
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

namespace {

// The rotations of the operations are whole numbers, their translations fractions of at most 1/6
// and whole cells: a thousandth tells equal from different.
bool near(double a, double b) { return std::abs(a - b) < 1e-3; }

bool same_rotation(const Mat3& a, const Mat3& b) {
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < 3; ++i)
      if (!near(a[j][i], b[j][i])) return false;
  return true;
}

// The whole-cell translation trans - listed, when every component is a whole number.
bool whole_cells(const Vec3& trans, const Vec3& listed, std::array<int, 3>& cells) {
  for (std::size_t j = 0; j < 3; ++j) {
    const double d = trans[j] - listed[j];
    // Rounding to the nearest whole number lets 0.9999 count as one cell; truncation would give 0
    // and fail the test below. When the function returns false, cells may be partly filled and
    // must not be used.
    cells[j] = static_cast<int>(std::lround(d));
    if (!near(d, cells[j])) return false;
  }
  return true;
}

std::string number_text(int number) {
  if (number > 99) return "#" + std::to_string(number);
  return (number < 10 ? "0" : "") + std::to_string(number);
}

}  // namespace

std::string operation_code(const Mat3& rot, const Vec3& trans, std::span<const Mat3> rot_sym,
                           std::span<const Vec3> tran_sym) {
  const std::size_t n = std::min(rot_sym.size(), tran_sym.size());
  std::array<int, 3> cells{};
  // The listed operation itself first; then an inverted one, which codes name by number + 50.
  for (const double sign : {1.0, -1.0}) {
    for (std::size_t k = 0; k < n; ++k) {
      // Only the rotation is negated; the listed translation is compared as it stands. sym_xyz
      // applies an inverted code in the same way, so both must keep this convention.
      const Mat3 listed = sign > 0 ? rot_sym[k] : negated(rot_sym[k]);
      if (!same_rotation(rot, listed) || !whole_cells(trans, tran_sym[k], cells)) continue;
      const int number = static_cast<int>(k) + 1 + (sign > 0 ? 0 : 50);
      // An inverted match is skipped when its number would be ambiguous (more than 50 operations)
      // or would need three digits, as operation 50 would with 100.
      if (sign < 0 && (n > 50 || number > 99)) continue;
      // If operation 2 has translation (0.5, 0, 0.5) and trans is (1.5, 0, 0.5), the cells are (1,
      // 0, 0), the digits 6, 5, 5 and the code "65502".
      for (int& c : cells) c += 5;
      return translation_part(cells) + number_text(number);
    }
  }
  return std::string();
}

std::string relative_code(const Mat3& rot1, const Vec3& trans1, const Mat3& rot2, const Vec3& trans2,
                          std::span<const Mat3> rot_sym, std::span<const Vec3> tran_sym) {
  // op1^-1 op2: x -> R1^-1 R2 x + R1^-1 (t2 - t1).
  // A rotation of the lattice has whole entries and determinant +1 or -1: its adjugate inverse is exact.
  Mat3 inverse{};
  lib::inverse_matrice3_3(rot1, inverse);
  Mat3 rot{};
  Vec3 trans{};
  // For example, with rot1 an inversion, trans1 zero, rot2 the identity and trans2 (1, 0, 0), the
  // result is an inversion with translation (-1, 0, 0). If that inversion is operation 2 of the
  // list, the code is "45502".
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t k = 0; k < 3; ++k) rot[j][i] += inverse[j][k] * rot2[k][i];
    for (std::size_t k = 0; k < 3; ++k) trans[j] += inverse[j][k] * (trans2[k] - trans1[k]);
  }
  return operation_code(rot, trans, rot_sym, tran_sym);
}

NamedOperation named_operation(int isym, std::string_view code, int nsym) {
  // Numbers 51..99 mean inversion followed by operation n - 50; when the model itself has more than
  // 50 operations such a number could as well be the operation of that number, so it is refused
  // rather than silently read as the other one.
  if (nsym > 50 && isym > 50)
    shell::errorw(0, " ORTEP code cannot be decoded unambiguously: " + trimmed(code),
                  " numbers above 50 mean an inverted operation, but the model has " + std::to_string(nsym) +
                      " operations",
                  " name operations 1 to 50 only, or choose AUTO, CELL or XTAL");
  NamedOperation named;
  // 50 still names operation 50 itself and 51 is the first inverted one: 52 gives operation 2 with
  // sign -1.
  named.number = isym > 50 ? isym - 50 : isym;
  named.sign = isym > 50 ? -1.0 : 1.0;
  // Both bounds are tested after the 50 is taken off, so the number returned can serve as a list
  // index once 1 is subtracted.
  if (named.number > nsym) shell::errorw(0, "symmetry number too large, does not exist!", fit(code, 16), " ");
  if (named.number < 1) shell::errorw(0, "symmetry number does not exist (0 or less)", fit(code, 16), " ");
  return named;
}

void sym_xyz(const Vec3& xyz, std::string_view code, Vec3& xyz_out) {
  const std::string field = fit(code, 16);
  const int length = lib::len_trim(field);
  // A blank code returns before the model is looked at, so it works with no operation loaded.
  if (length == 0) {
    xyz_out = xyz;
    return;
  }
  std::string full;
  if (length == 1)
    full = "5550" + field.substr(0, 1);
  else if (length == 2)
    full = "555" + field.substr(0, 2);
  else if (length >= 5 || field.find('_') != std::string::npos)
    full = field;
  else
    unreadable_short(trimmed(field), false, true);  // three or four characters name no image
  std::array<int, 3> itra{};
  int isym = 0;
  Vec3 centring{};
  decodesymortep(itra, isym, full, centring, 0);
  const auto& mol = params::mol;
  const NamedOperation op = named_operation(isym, full, mol.nsym);
  const Mat3& r = mol.rot_sym[static_cast<std::size_t>(op.number - 1)];
  const Vec3& t = mol.tran_sym[static_cast<std::size_t>(op.number - 1)];
  // The result is built in a local vector because each component needs all three input
  // coordinates; the caller may then pass the same variable for input and output.
  Vec3 out;
  // The sign acts on the rotated point only, not on the translations. With x = 0.2, an X row, sign
  // -1, translation 0.5, no centring and digit 6, the result is -0.2 + 0.5 + 1 = 1.3.
  for (std::size_t j = 0; j < 3; ++j)
    out[j] = op.sign * (r[j][0] * xyz[0] + r[j][1] * xyz[1] + r[j][2] * xyz[2]) + t[j] + centring[j] +
             (itra[j] - 5);
  xyz_out = out;
}

void symatom(int k, std::string_view code, Vec3& xyz_out) {
  const auto& mol = params::mol;
  if (k <= 0 || k > mol.natom) {
    filemodule::write_free(Stream::report, "WARNING  Improper atom for application of SYM");
    return;
  }
  sym_xyz(mol.atom[static_cast<std::size_t>(k - 1)].xyz, code, xyz_out);
}

void sym_cut(std::string& label, std::string& code) {
  // A label without the marker stays unchanged and comes with a blank code, which sym_xyz takes as
  // the atom itself. The marker is found in all lower or all upper case, not mixed.
  code = std::string(16, ' ');
  auto at = label.find("_sym");
  if (at == std::string::npos) at = label.find("_SYM");
  if (at == std::string::npos) return;
  // The code has to be copied out before the next statement overwrites the label that holds it.
  // The 4 skips the marker's own length.
  code = fit(std::string_view(label).substr(at + 4), 16);
  label = fit(std::string_view(label).substr(0, at), label.size());
}

void symortep(std::array<int, 3>& itra, int& isym, std::string& tag) {
  const bool interactive = filemodule::interactive();
  // A person at a terminal is asked again; stored answers (a commands file, answers piped on the
  // standard input) end the run at an unreadable code.
  const bool person = shell::person_at_console();
  for (;;) {
    tag = "  ";
    std::string answer(16, ' ');
    shell::askanswer_char(answer, "55501", 0,
                          " Associated ORTEP symmetry code [55501]: ", "-----> Symmetry code = ");
    answer = fit(answer, 16);
    bool ok = true;
    // This question takes only digits and blanks as translations; the letters that
    // read_translation_char accepts are refused here.
    for (std::size_t a = 0; a < 3; ++a) {
      const char c = answer[a];
      if (c == ' ')
        itra[a] = 0;
      else if (c >= '0' && c <= '9')
        itra[a] = c - '0';
      else
        ok = false;
    }
    // A blank number passes as 0, and nothing here compares the number with the model's
    // operations; that check is left to the caller.
    if (!read_integer_field(answer.substr(3, 2), isym)) ok = false;
    if (answer[5] == '+') {
      char letter = answer[6];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
      tag = std::string("+") + letter;
      if (std::string_view("ABCI").find(letter) == std::string_view::npos) tag = "  ";
    }
    if (ok) {
      if (interactive) filemodule::write_line(Stream::console, "");
      return;
    }
    if (interactive) filemodule::write_line(Stream::console, "  ERROR READING SYMMETRY CODE " + answer);
    if (person) shell::journal_take_back_last_answer();  // a replay would end at it
    filemodule::write_free(Stream::report, "ERROR READING SYMMETRY CODE ");
    filemodule::write_free(Stream::report, answer);
    if (!person) shell::errorw(0, "ERROR READING SYMMETRY CODE ", answer, shell::answer_place_suffix());
  }
}

}  // namespace symmetry
