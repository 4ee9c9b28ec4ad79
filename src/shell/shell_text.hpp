// Small text helpers shared by the shell's routines: trimming, fixed widths and joining.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "lib/text_routines.hpp"  // for trim, trim_right, fit, charemoveleft

namespace shell::text {

// The text without leading and trailing blanks.
inline std::string trim_both(std::string_view t) { return std::string(lib::trim(t)); }
inline std::string trimmed(std::string_view t) { return std::string(lib::trim_right(t)); }
inline bool is_blank(std::string_view t) { return lib::len_trim(t) == 0; }

// The text cut or blank-padded to exactly n characters.
inline std::string fixed(std::string_view t, std::size_t n) { return lib::fit(t, n); }
// The text blank-padded to at least n characters, never cut: a line of the commands keeps its
// meaning whatever its length.
inline std::string padded(std::string_view t, std::size_t n) {
  return lib::fit(t, n > t.size() ? n : t.size());
}

// The texts one after the other.
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// charemoveleft on a copy, trailing blanks removed.
inline std::string cleaned(std::string_view t) {
  std::string s(t);
  lib::charemoveleft(s);
  return trimmed(s);
}

// The first four characters, blank padded, upper-cased.
inline std::string key4(std::string_view t) {
  std::string k = fixed(t, 4);
  lib::lc2uc(k);
  return k;
}

}  // namespace shell::text
