// Reading the operator lines of a SYMM record and completing them into the numbered operation list.
#include "symmetry/symmetry_operations.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "lib/text_routines.hpp"  // for lc2uc, len_trim
#include "shell/errors.hpp"       // for errorw

namespace symmetry {
namespace {

constexpr std::string_view kAllowed = "123456789/+- XYZ,";
// A component of at most 8 characters is read in a field of 10, behind two blanks that give a term
// at its start the positions p - 1 and p - 2 of the rules below.
constexpr std::size_t kComponentField = 10;
constexpr std::size_t kInterpreted = 8;

// The third line of a message: why, then where the operator stands when the caller knows it.
std::string placed(std::string_view why, std::string_view place) {
  if (place.empty()) return std::string(why);
  const std::string_view said = lib::trim_right(why);
  return (said.empty() ? std::string(" ") : std::string(said) + "; ") + std::string(place);
}

// Why an operator line does not describe an operation: a fault of one component (shown as the
// field it is read in) or of the whole line.
struct OperatorFault {
  bool in_component = false;
  std::string field;  // the component's field, for a fault of a component
  std::string why;
};

[[noreturn]] void refuse_operator(int k, const std::string& line, const OperatorFault& fault,
                                  std::string_view place) {
  if (fault.in_component)
    shell::errorw(k, "Error in symmetry operator: ", fault.field, placed(fault.why, place));
  shell::errorw(k, "ERROR IN SYMMETRY OPERATOR No :", line, placed(fault.why, place));
}

OperatorFault component_fault(std::string field, std::string why) {
  return {true, std::move(field), std::move(why)};
}
OperatorFault line_fault(std::string why) { return {false, {}, std::move(why)}; }

// One digit 1..9 of a fraction; a blank reads as 0; anything else cannot be read.
bool read_digit(char c, int& value) {
  if (c == ' ') {
    value = 0;
    return true;
  }
  if (c >= '1' && c <= '9') {
    value = c - '0';
    return true;
  }
  return false;
}

// Translation and rotation row of one component (without blanks, at most 8 characters).
std::optional<OperatorFault> read_component(const std::string& component, Vec3& row, double& t) {
  std::string field = ("  " + component).substr(0, kComponentField);
  field.resize(kComponentField, ' ');
  const std::string_view used(field);

  t = 0.0;
  const auto slash = used.find('/');
  if (slash != std::string_view::npos) {
    int numerator = 0, denominator = 0;
    const char den_char = slash + 1 < used.size() ? used[slash + 1] : ' ';
    if (!read_digit(used[slash - 1], numerator) || !read_digit(den_char, denominator))
      return component_fault(field, "");
    if (denominator == 0)
      return component_fault(field, " denominator of translation fraction cannot be zero");
    t = static_cast<double>(numerator) / denominator;
    if (used[slash - 2] == '-') t = -t;
  } else {
    auto sign = used.find('-');
    if (sign == std::string_view::npos) sign = used.find('+');
    if (sign != std::string_view::npos && used[sign - 1] == '1') t = 1.0;
  }

  constexpr std::string_view kAxes = "XYZ";
  for (std::size_t i = 0; i < 3; ++i) {
    const auto at = used.find(kAxes[i]);
    row[i] = at == std::string_view::npos ? 0.0 : (used[at - 1] == '-' ? -1.0 : 1.0);
  }
  return std::nullopt;
}

// What a component means read term by term as written (signed terms of X, Y, Z, fractions n/m and
// integers); false for a term of another form. The reading above takes only the first slash and a 1
// just before the first sign, and no coefficient: a component it would read otherwise ("2X", "X+1")
// is refused by comparing the two.
bool written_meaning(std::string_view c, Vec3& row, double& t) {
  row = {0.0, 0.0, 0.0};
  t = 0.0;
  std::size_t i = 0;
  const auto digits = [&](long long& value) {
    std::size_t n = 0;
    value = 0;
    while (i < c.size() && c[i] >= '0' && c[i] <= '9' && n < 9) {
      value = value * 10 + (c[i++] - '0');
      ++n;
    }
    return n;
  };
  while (i < c.size()) {
    double sign = 1.0;
    if (c[i] == '+' || c[i] == '-') {
      sign = c[i++] == '-' ? -1.0 : 1.0;
    } else if (i > 0) {
      return false;  // terms run together ("1/2X"): a coefficient, not a sum
    }
    if (i >= c.size()) return false;
    long long number = 0;
    const std::size_t n = digits(number);
    if (i < c.size() && c[i] == '/') {
      ++i;
      long long denominator = 0;
      if (n == 0 || digits(denominator) == 0 || denominator == 0) return false;
      t += sign * static_cast<double>(number) / static_cast<double>(denominator);
    } else if (i < c.size() && (c[i] == 'X' || c[i] == 'Y' || c[i] == 'Z')) {
      if (n > 0) return false;  // a coefficient
      row[static_cast<std::size_t>(c[i++] - 'X')] += sign;
    } else if (n > 0) {
      t += sign * static_cast<double>(number);
    } else {
      return false;
    }
  }
  return true;
}

double det3(const Mat3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

Mat3 negated(const Mat3& m) {
  Mat3 r;
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < 3; ++i) r[j][i] = 0.0 - m[j][i];
  return r;
}

int lattice_multiplicity(char letter) {
  switch (letter) {
    case 'P':
      return 1;
    case 'A':
    case 'B':
    case 'C':
    case 'I':
      return 2;
    case 'R':
      return 3;
    case 'F':
      return 4;
    default:
      return 0;
  }
}

std::vector<Vec3> centring_vectors(char letter) {
  const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
  switch (letter) {
    case 'A':
      return {{0, h, h}};
    case 'B':
      return {{h, 0, h}};
    case 'C':
      return {{h, h, 0}};
    case 'I':
      return {{h, h, h}};
    case 'R':
      return {{t1, t2, t2}, {t2, t1, t1}};
    case 'F':
      return {{0, h, h}, {h, 0, h}, {h, h, 0}};
    default:
      return {};
  }
}

double get_lattice_nsym_tot(int n, int centro, char letter, std::string_view place) {
  if (n == 0) shell::errorw(0, "INCORRECT NUMBER OF SYMMETRY OPERATORS", "", placed("", place));
  if (letter == ' ' || letter == '\0')
    shell::errorw(0, " NO LATTICE MODE SPECIFIED IN \"SYMM\" line ", " expecting  SYMM   P A B C I F or R ",
                  placed(" check your molecular parameters file ", place));
  const int multiplicity = lattice_multiplicity(letter);
  if (multiplicity == 0)
    shell::errorw(0, " UNKNOWN LATTICE MODE AFTER SYMM : " + std::string(1, letter),
                  " expecting   SYMM    P A B C I F or R ",
                  placed(" please correct your molecular parameters file", place));
  return static_cast<double>(n) * (centro != 0 ? 2 : 1) * multiplicity;
}

namespace {

// The reading of one operator line (upper-cased in place) into a rotation and a translation, and
// the first reason it does not describe an operation: a foreign character, a missing or extra
// component, a term that cannot be read as written, a singular rotation.
std::optional<OperatorFault> parse_operator_line(std::string& line, Mat3& rot, Vec3& tran) {
  line.resize(199, ' ');
  lib::lc2uc(line);
  const int last = lib::len_trim(line);
  for (int i = 0; i < last; ++i)
    if (const char c = line[static_cast<std::size_t>(i)]; kAllowed.find(c) == std::string_view::npos)
      return line_fault(" the character \"" + std::string(1, c) +
                        "\" is none of X Y Z, the digits 1 to 9, / + - and the comma");

  std::vector<std::string> components(1);
  for (int i = 0; i < last; ++i) {
    const char c = line[static_cast<std::size_t>(i)];
    if (c == ' ') continue;
    if (c == ',')
      components.emplace_back();
    else
      components.back().push_back(c);
  }
  // Every operation has exactly three components, each an expression of at most 8 characters:
  // a shorter line would leave a row of zeros, a longer one terms that are never read.
  if (components.size() != 3) return line_fault(" expecting three components separated by commas");
  for (std::size_t j = 0; j < 3; ++j) {
    const std::string& component = components[j];
    if (component.empty()) return line_fault(" a component is empty");
    if (component.size() > kInterpreted)
      return component_fault("  " + component, " component longer than 8 characters");
    if (auto fault = read_component(component, rot[j], tran[j])) return fault;
    Vec3 row{};
    double t = 0.0;
    if (!written_meaning(component, row, t) || row != rot[j] || std::abs(t - tran[j]) > 1e-12)
      return line_fault(" component \"" + component +
                        "\" cannot be read as written: coefficients other than 1 and integer translations "
                        "other than the 1 of 1-X are not read");
  }
  if (std::abs(std::abs(det3(rot)) - 1.0) > 1e-9)
    return line_fault(" the operation is not a symmetry (determinant not 1)");
  return std::nullopt;
}

}  // namespace

void read_operator_line(std::string& line, int k, Mat3& rot, Vec3& tran, std::string_view place) {
  if (const auto fault = parse_operator_line(line, rot, tran)) refuse_operator(k, line, *fault, place);
}

bool reads_as_operator(std::string_view text) {
  std::string line(text);
  Mat3 rot{};
  Vec3 tran{};
  return !parse_operator_line(line, rot, tran);
}

void build_operation_list(std::span<std::string> lines, int n, int centro, char letter, int nsym,
                          std::vector<Mat3>& rot, std::vector<Vec3>& tran,
                          std::span<const std::string> places) {
  const Mat3 zero_m{};
  const Vec3 zero_v{};
  rot.assign(static_cast<std::size_t>(nsym), zero_m);
  tran.assign(static_cast<std::size_t>(nsym), zero_v);
  const int f = centro != 0 ? 2 : 1;
  const int m = f * n;
  const auto centring = centring_vectors(letter);

  for (int k = 0; k < n && k < nsym; ++k)
    read_operator_line(lines[static_cast<std::size_t>(k)], k + 1, rot[static_cast<std::size_t>(k)],
                       tran[static_cast<std::size_t>(k)],
                       static_cast<std::size_t>(k) < places.size()
                           ? std::string_view(places[static_cast<std::size_t>(k)])
                           : std::string_view());
  if (centro != 0)
    for (int k = 0; k < n && n + k < nsym; ++k) {
      auto& r = rot[static_cast<std::size_t>(n + k)];
      r = negated(rot[static_cast<std::size_t>(k)]);
      tran[static_cast<std::size_t>(n + k)] = tran[static_cast<std::size_t>(k)];
    }
  for (int k = m; k < nsym; ++k) {
    rot[static_cast<std::size_t>(k)] = rot[static_cast<std::size_t>(k - m)];
    tran[static_cast<std::size_t>(k)] = tran[static_cast<std::size_t>(k - m)];
  }
  for (std::size_t c = 0; c < centring.size(); ++c)
    for (int k = static_cast<int>(c + 1) * m; k < static_cast<int>(c + 2) * m && k < nsym; ++k)
      for (int j = 0; j < 3; ++j)
        tran[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] +=
            centring[c][static_cast<std::size_t>(j)];
}

bool same_operation(const Mat3& r1, const Vec3& t1, const Mat3& r2, const Vec3& t2) {
  if (r1 != r2) return false;
  // Translations are sums of fractions of at most 1/6 and whole cells: a difference within 1e-9 of
  // a whole number is a lattice translation.
  for (std::size_t j = 0; j < 3; ++j) {
    const double d = t1[j] - t2[j];
    if (std::abs(d - std::round(d)) > 1e-9) return false;
  }
  return true;
}

std::vector<RepeatedOperation> repeated_operations(std::span<const Mat3> rot, std::span<const Vec3> tran) {
  std::vector<RepeatedOperation> repeated;
  const std::size_t n = std::min(rot.size(), tran.size());
  for (std::size_t k = 1; k < n; ++k)
    for (std::size_t j = 0; j < k; ++j)
      if (same_operation(rot[k], tran[k], rot[j], tran[j])) {
        repeated.push_back({static_cast<int>(k) + 1, static_cast<int>(j) + 1});
        break;
      }
  return repeated;
}

}  // namespace symmetry
