// Fortran-style field formatting and list-directed reading.
#include "lib/fortran_format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "lib/short_reals.hpp"  // for scan_short_real

namespace fortran {
namespace {

std::string stars(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '*'); }

// The text right-justified in the field; asterisks when it is too long. Width 0 keeps the text.
std::string in_field(const std::string& text, int width) {
  if (width <= 0) return text;
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) return stars(width);
  return std::string(w - text.size(), ' ') + text;
}

// Infinity and NaN as gfortran writes them in any numeric field.
std::string non_finite(double value, int width) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (value > 0) {
    text = width >= 8 ? "Infinity" : "Inf";
  } else {
    text = width >= 9 ? "-Infinity" : "-Inf";
  }
  return in_field(text, width);
}

std::string printf_text(const char* layout, int precision, double value) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, layout, precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) {
    std::string big(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(big.data(), big.size(), layout, precision, value);
    big.resize(static_cast<std::size_t>(std::max(n, 0)));
    return big;
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

// Significant digits and decimal exponent of |value| written as 0.ddd x 10^exponent (d digits).
struct Mantissa {
  std::string digits;
  int exponent = 0;
};
Mantissa scaled_digits(double magnitude, int digit_count, int digits_before_point) {
  Mantissa m;
  if (magnitude == 0.0) {
    m.digits.assign(static_cast<std::size_t>(digit_count), '0');
    m.exponent = digits_before_point == 0 ? 0 : 1;
    return m;
  }
  // "%.*e" rounds to nearest from the exact binary value: d.ddde+xx.
  const std::string e = printf_text("%.*e", digit_count - 1, magnitude);
  const auto epos = e.find('e');
  for (std::size_t i = 0; i < epos; ++i)
    if (std::isdigit(static_cast<unsigned char>(e[i]))) m.digits.push_back(e[i]);
  m.exponent = std::atoi(e.c_str() + epos + 1) + 1;
  return m;
}

// The exponent part: E+xx up to 99, then +xxx without the letter; empty when even that fails.
// With three_digits, always E+xxx.
std::string exponent_text(int exponent, bool three_digits) {
  const char sign = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  char buf[16];
  if (three_digits) {
    if (magnitude > 999) return {};
    std::snprintf(buf, sizeof buf, "E%c%03d", sign, magnitude);
  } else if (magnitude <= 99) {
    std::snprintf(buf, sizeof buf, "E%c%02d", sign, magnitude);
  } else if (magnitude <= 999) {
    std::snprintf(buf, sizeof buf, "%c%03d", sign, magnitude);
  } else {
    return {};
  }
  return buf;
}

std::string e_field(double value, int width, int decimals, bool three_digits) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals <= 0) return stars(width);
  const Mantissa m = scaled_digits(std::fabs(value), decimals, 0);
  const std::string exponent = exponent_text(m.exponent, three_digits);
  if (exponent.empty()) return stars(width);
  const std::string sign = std::signbit(value) ? "-" : "";
  const std::string full = sign + "0." + m.digits + exponent;
  if (width <= 0 || static_cast<int>(full.size()) <= width) return in_field(full, width);
  return in_field(sign + "." + m.digits + exponent, width);
}

std::string es_field(double value, int width, int decimals, bool three_digits) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals < 0) return stars(width);
  const Mantissa m = scaled_digits(std::fabs(value), decimals + 1, 1);
  const std::string exponent = exponent_text(m.exponent - 1, three_digits);
  if (exponent.empty()) return stars(width);
  const std::string sign = std::signbit(value) ? "-" : "";
  return in_field(sign + m.digits.substr(0, 1) + "." + m.digits.substr(1) + exponent, width);
}

// A number written whole: right-justified when it is narrower than its field, else after one blank,
// so that it never runs into the text before it.
std::string whole_in_field(const std::string& text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) return in_field(text, width);
  return " " + text;
}

// Whether an E or ES field shows its number as readers take it: no asterisks, and the letter E
// before the exponent.
bool readable_exponent(const std::string& field) {
  return field.find('*') == std::string::npos && field.find('E') != std::string::npos;
}

// An E or ES field (`two`: fmt_e or fmt_es) of a figure that must stay readable: the field itself,
// or the number whole in the shortest field of the form, with three exponent digits (`three`) when
// two are not enough.
using FieldWriter = std::string (*)(double, int, int);
std::string exponent_whole(double value, int width, int decimals, FieldWriter two, FieldWriter three) {
  const std::string field = two(value, width, decimals);
  if (!std::isfinite(value) || readable_exponent(field)) return field;
  std::string text = two(value, 0, decimals);
  if (!readable_exponent(text)) text = three(value, 0, decimals);
  return readable_exponent(text) ? whole_in_field(text, width) : field;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One value of a list-directed line.
struct Item {
  std::string text;
  bool quoted = false;
  bool null = false;
};

// Reads one value starting at i (not at a separator): a quoted text or a run of characters up to a
// blank, a comma or a slash.
Item read_value(std::string_view line, std::size_t& i) {
  Item item;
  const char quote = line[i];
  if (quote == '\'' || quote == '"') {
    item.quoted = true;
    ++i;
    while (i < line.size()) {
      if (line[i] == quote) {
        if (i + 1 < line.size() && line[i + 1] == quote) {
          item.text.push_back(quote);
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      item.text.push_back(line[i++]);
    }
    return item;
  }
  while (i < line.size() && !is_blank(line[i]) && line[i] != ',' && line[i] != '/') {
    item.text.push_back(line[i++]);
    // A repeat count in front of a quoted text: r*'text'.
    const bool repeat_count =
        item.text.back() == '*' && all_digits(std::string_view(item.text).substr(0, item.text.size() - 1));
    if (repeat_count && i < line.size() && (line[i] == '\'' || line[i] == '"')) break;
  }
  return item;
}

// Hands the values of a line up to its end or to a slash, with repeat counts expanded, one by one
// to `take`, which returns false to stop there (a reader that needs the first n values leaves the
// rest of a long line unread). A comma at the start of the line or right after another comma
// closes an empty value.
template <class Take>
void visit_items(std::string_view line, Take&& take) {
  std::size_t i = 0;
  bool after_comma = true;  // the start of the line counts as just after a comma
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size() || line[i] == '/') break;
    if (line[i] == ',') {
      if (after_comma && !take(Item{{}, false, true})) return;
      after_comma = true;
      ++i;
      continue;
    }
    after_comma = false;
    Item item = read_value(line, i);
    // r*v: r copies of v; r* alone: r empty values.
    const auto star = item.quoted ? std::string::npos : item.text.find('*');
    if (star == std::string::npos || star == 0 || !all_digits(std::string_view(item.text).substr(0, star))) {
      if (!take(std::move(item))) return;
      continue;
    }
    const long repeat = std::strtol(item.text.c_str(), nullptr, 10);
    Item repeated;
    if (star + 1 < item.text.size()) {
      repeated.text = item.text.substr(star + 1);
    } else if (i < line.size() && (line[i] == '\'' || line[i] == '"')) {
      repeated = read_value(line, i);
    } else {
      repeated.null = true;
    }
    constexpr long kMostRepeats = 100000;  // a line cannot hold more values than that
    for (long k = 0; k < repeat && k < kMostRepeats; ++k)
      if (!take(Item(repeated))) return;
  }
}

// The first `most` values of a line (all of them by default).
std::vector<Item> list_items(std::string_view line, std::size_t most = static_cast<std::size_t>(-1)) {
  std::vector<Item> items;
  if (most == 0) return items;
  visit_items(line, [&](Item&& item) {
    items.push_back(std::move(item));
    return items.size() < most;
  });
  return items;
}

}  // namespace

std::string fmt_i(long long value, int width) { return in_field(std::to_string(value), width); }

std::string fmt_i_whole(long long value, int width) {
  const std::string digits = std::to_string(value);
  if (width > 0 && digits.size() > static_cast<std::size_t>(width)) return " " + digits;
  return in_field(digits, width);
}

std::string fmt_f(double value, int width, int decimals) {
  if (!std::isfinite(value)) return non_finite(value, width);
  if (decimals < 0) return stars(width);
  // "%#.*f" rounds to nearest from the exact binary value and always writes the point.
  const std::string body = printf_text("%#.*f", decimals, std::fabs(value));
  const std::string sign = std::signbit(value) ? "-" : "";
  const bool droppable_zero = decimals > 0 && body[0] == '0';
  if (width <= 0) return sign + (droppable_zero ? body.substr(1) : body);
  const std::string full = sign + body;
  if (static_cast<int>(full.size()) <= width) return in_field(full, width);
  if (droppable_zero) return in_field(sign + body.substr(1), width);
  return stars(width);
}

std::string fmt_e(double value, int width, int decimals) { return e_field(value, width, decimals, false); }

std::string fmt_e3(double value, int width, int decimals) { return e_field(value, width, decimals, true); }

std::string fmt_es(double value, int width, int decimals) { return es_field(value, width, decimals, false); }

std::string fmt_es3(double value, int width, int decimals) { return es_field(value, width, decimals, true); }

std::string fmt_f_whole(double value, int width, int decimals) {
  return format_values_whole(Layout{1, 'F', width, decimals}, std::span<const double>(&value, 1));
}

std::string fmt_e_whole(double value, int width, int decimals) {
  return exponent_whole(value, width, decimals, fmt_e, fmt_e3);
}

std::string fmt_es_whole(double value, int width, int decimals) {
  return exponent_whole(value, width, decimals, fmt_es, fmt_es3);
}

std::string fmt_a(std::string_view text, int width) {
  if (width <= 0) return std::string(text);
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string free_int(long long value) { return std::to_string(value); }

std::string free_real(double value) {
  if (!std::isfinite(value)) return non_finite(value, 0);
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::optional<Layout> parse_layout(std::string_view text) {
  auto strip = [](std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
  };
  std::string_view s = strip(text);
  if (!s.empty() && s.front() == '(') {
    if (s.back() != ')') return std::nullopt;
    s = strip(s.substr(1, s.size() - 2));
  }
  auto read_number = [&s](int& out) {
    std::size_t k = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k == 0 || k > 6) return false;
    out = std::atoi(std::string(s.substr(0, k)).c_str());
    s.remove_prefix(k);
    return true;
  };
  Layout layout;
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
    if (!read_number(layout.repeat) || layout.repeat < 1) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  layout.kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
  s.remove_prefix(1);
  switch (layout.kind) {
    case 'I':
      if (!read_number(layout.width)) return std::nullopt;
      break;
    case 'F':
    case 'E':
      if (!read_number(layout.width) || s.empty() || s.front() != '.') return std::nullopt;
      s.remove_prefix(1);
      if (!read_number(layout.decimals)) return std::nullopt;
      break;
    case 'A':
      if (!s.empty() && !read_number(layout.width)) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  if (!s.empty()) return std::nullopt;
  return layout;
}

std::string format_values(const Layout& layout, std::span<const double> values) {
  std::string out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0 && k % static_cast<std::size_t>(std::max(layout.repeat, 1)) == 0) out += '\n';
    const double v = values[k];
    switch (layout.kind) {
      case 'I':
        out += std::isfinite(v) && std::fabs(v) < 9.2e18 ? fmt_i(std::llround(v), layout.width)
                                                         : stars(layout.width);
        break;
      case 'F':
        out += fmt_f(v, layout.width, layout.decimals);
        break;
      case 'E':
        out += fmt_e(v, layout.width, layout.decimals);
        break;
      default:
        out += stars(layout.width);
    }
  }
  return out;
}

std::string format_values(const Layout& layout, std::span<const int> values) {
  if (layout.kind == 'I') {
    std::string out;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0 && k % static_cast<std::size_t>(std::max(layout.repeat, 1)) == 0) out += '\n';
      out += fmt_i(values[k], layout.width);
    }
    return out;
  }
  std::vector<double> reals(values.begin(), values.end());
  return format_values(layout, std::span<const double>(reals));
}

namespace {

template <class T>
std::string format_whole(const Layout& layout, std::span<const T> values) {
  std::string out;
  Layout one = layout;
  one.repeat = 1;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0 && k % static_cast<std::size_t>(std::max(layout.repeat, 1)) == 0) out += '\n';
    if constexpr (std::is_integral_v<T>) {
      if (layout.kind == 'I') {
        out += fmt_i_whole(values[k], one.width);
        continue;
      }
    }
    const std::span<const T> value(&values[k], 1);
    std::string field = format_values(one, value);
    const bool number = layout.kind == 'I' || layout.kind == 'F' || layout.kind == 'E';
    if (number && std::isfinite(static_cast<double>(values[k]))) {
      // The narrowest wider field that holds the number, and one blank before it.
      for (Layout wider = one; field.find('*') != std::string::npos && wider.width < one.width + 40;) {
        ++wider.width;
        const std::string widened = format_values(wider, value);
        if (widened.find('*') == std::string::npos) field = " " + widened;
      }
      // Too wide by far for a fixed point (1e299 in F8.3): its exponent form, with the letter E.
      if (field.find('*') != std::string::npos && layout.kind == 'F')
        field =
            whole_in_field(fmt_es3(static_cast<double>(values[k]), 0, std::max(one.decimals, 0)), one.width);
    }
    out += field;
  }
  return out;
}

}  // namespace

std::string format_values_whole(const Layout& layout, std::span<const double> values) {
  return format_whole(layout, values);
}

std::string format_values_whole(const Layout& layout, std::span<const int> values) {
  return format_whole(layout, values);
}

std::optional<long long> parse_int(std::string_view token) {
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (!all_digits(digits)) return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return value;
}

std::optional<double> parse_real(std::string_view token) {
  {
    double value = 0.0;
    bool point = false;
    const char* const end = token.data() + token.size();
    const char* const stop = scan_short_real(token.data(), end, value, point);
    if (stop != nullptr && stop == end) return value;
  }
  // The common forms ("-0.12345E-03", "1.5", "7") read straight, as strtod would read them; the
  // Fortran forms (D or Q exponents, a sign without a letter, a leading +) and anything out of range
  // take the general path below.
  if (!token.empty()) {
    const char first = token.front();
    const char second = token.size() > 1 ? token[1] : '\0';
    const bool plain_start =
        std::isdigit(static_cast<unsigned char>(first)) || first == '.' ||
        (first == '-' && (std::isdigit(static_cast<unsigned char>(second)) || second == '.'));
    if (plain_start) {
      double value = 0.0;
      const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
      if (error == std::errc() && end == token.data() + token.size()) return value;
    }
  }
  std::string_view s = token;
  std::string normal;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    normal.push_back(s.front());
    s.remove_prefix(1);
  }
  if (iequals(s, "inf") || iequals(s, "infinity")) return normal == "-" ? -HUGE_VAL : HUGE_VAL;
  if (iequals(s, "nan")) return std::nan("");
  // Mantissa: digits with an optional point, at least one digit.
  std::size_t k = 0, mantissa_digits = 0;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++mantissa_digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  normal.append(s.substr(0, k));
  s.remove_prefix(k);
  // Exponent: a letter E, D or Q with an optional sign, or a sign alone, then digits.
  if (!s.empty()) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
    if (letter == 'E' || letter == 'D' || letter == 'Q') {
      s.remove_prefix(1);
    } else if (s.front() != '+' && s.front() != '-') {
      return std::nullopt;
    }
    std::string_view exponent = s;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (!all_digits(exponent)) return std::nullopt;
    normal.push_back('e');
    normal.append(s);
  }
  return std::strtod(normal.c_str(), nullptr);
}

std::optional<std::vector<long long>> read_ints(std::string_view line, std::size_t n) {
  const std::vector<Item> items = list_items(line, n);
  if (items.size() < n) return std::nullopt;
  std::vector<long long> values;
  values.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (items[k].null || items[k].quoted) return std::nullopt;
    const auto v = parse_int(items[k].text);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

std::optional<std::vector<double>> read_reals(std::string_view line, std::size_t n) {
  const std::vector<Item> items = list_items(line, n);
  if (items.size() < n) return std::nullopt;
  std::vector<double> values;
  values.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (items[k].null || items[k].quoted) return std::nullopt;
    const auto v = parse_real(items[k].text);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

std::vector<std::string> read_words(std::string_view line, std::size_t most) {
  std::vector<std::string> words;
  for (Item& item : list_items(line, most)) words.push_back(std::move(item.text));
  return words;
}

std::size_t count_values(std::string_view line, std::size_t first) {
  std::size_t index = 0;
  std::size_t count = 0;
  visit_items(line, [&](Item&& item) {
    if (index++ >= first && !item.text.empty()) ++count;
    return true;
  });
  return count;
}

bool comma_between_digits(std::string_view line) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t p = 1; p + 1 < line.size(); ++p)
    if (line[p] == ',' && digit(line[p - 1]) && digit(line[p + 1])) return true;
  return false;
}

}  // namespace fortran
