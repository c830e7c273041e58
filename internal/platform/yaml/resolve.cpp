#include "internal/platform/yaml/resolve.hpp"

#include <cstdlib>
#include <string>

namespace platform::yaml {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool OneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s == w) return true;
  return false;
}

// True when every character of s satisfies pred (s may be empty).
template <class Pred>
bool All(std::string_view s, Pred pred) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

// Accumulates digits of the given base into an unsigned magnitude; false
// when the magnitude overflows 64 bits.
bool Magnitude(std::string_view digits, unsigned base, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (char c : digits) {
    unsigned d = IsDigit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    if (v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

bool Signed(bool negative, std::uint64_t mag, std::int64_t& out) {
  if (negative) {
    if (mag > std::uint64_t(INT64_MAX) + 1) return false;
    out = mag == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(mag);
  } else {
    if (mag > std::uint64_t(INT64_MAX)) return false;
    out = std::int64_t(mag);
  }
  return true;
}

// Base 60 (after the sign): [1-9][0-9]*(:[0-5]?[0-9])+ for integers; floats
// also allow a leading 0 and are checked up to their ".".
bool IsSexagesimal(std::string_view s, bool leading_zero_ok) {
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsDigit(s[0])) return false;
  if (s[0] == '0' && !leading_zero_ok) return false;
  if (!All(s.substr(0, colon), IsDigit)) return false;
  std::string_view rest = s.substr(colon);
  while (!rest.empty()) {
    if (rest[0] != ':') return false;
    std::size_t n = 1;
    while (n < rest.size() && IsDigit(rest[n])) ++n;
    std::string_view group = rest.substr(1, n - 1);
    if (group.empty() || group.size() > 2 || (group.size() == 2 && group[0] > '5')) return false;
    rest = rest.substr(n);
  }
  return true;
}

// Integer forms of a text without "_": [sign] then 0b binary, 0x hexadecimal,
// 0o or 0 octal, decimal, or base 60. A prefix needs a digit after it.
bool ResolveInt(std::string_view text, Resolved& r) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  auto digits_of = [](std::string_view d, auto pred) { return !d.empty() && All(d, pred); };
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  unsigned base = 0;
  std::string_view digits;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'x' || s[1] == 'o')) {
    digits = s.substr(2);
    if (s[1] == 'b' && digits_of(digits, [](char c) { return c == '0' || c == '1'; })) base = 2;
    if (s[1] == 'x' && digits_of(digits, IsHex)) base = 16;
    if (s[1] == 'o' && digits_of(digits, octal)) base = 8;
  } else if (s[0] == '0' && s.size() > 1) {
    digits = s.substr(1);
    if (digits_of(digits, octal)) base = 8;
  } else if (All(s, IsDigit)) {
    digits = s;
    base = 10;
  }
  if (base != 0) {
    r.tag = Tag::kInt;
    std::uint64_t mag = 0;
    r.int_valid = Magnitude(digits, base, mag) && Signed(negative, mag, r.int_value);
    return true;
  }
  if (IsSexagesimal(s, false)) {
    r.tag = Tag::kInt;
    r.sexagesimal = true;
    return true;
  }
  return false;
}

// Float forms of a text without "_": [sign] then digits "." [digits] [exp],
// "." digits [exp], digits exp, or base 60 with a fraction.
bool ResolveFloat(std::string_view text, Resolved& r) {
  std::string_view s = text;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  std::size_t dot = s.find('.');
  if (s.find(':') != std::string_view::npos) {
    if (dot == std::string_view::npos || !IsSexagesimal(s.substr(0, dot), true) ||
        !All(s.substr(dot + 1), IsDigit))
      return false;
    r.tag = Tag::kFloat;
    return true;
  }
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++int_digits;
  bool has_dot = i < s.size() && s[i] == '.';
  if (has_dot)
    for (++i; i < s.size() && IsDigit(s[i]); ++i) ++frac_digits;
  bool has_exp = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    std::size_t start = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j == start) return false;
    has_exp = true;
    i = j;
  }
  if (i != s.size() || int_digits + frac_digits == 0) return false;
  if (!has_dot && !(has_exp && int_digits > 0)) return false;
  r.tag = Tag::kFloat;
  // The conversion truncates toward zero; the range test also fails for NaN.
  std::string nul_terminated(text);
  double v = std::strtod(nul_terminated.c_str(), nullptr);
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
    r.int_value = std::int64_t(v);
    r.int_valid = true;
  }
  return true;
}

// The infinities and not-a-number: [sign] .inf, .nan, in three spellings.
bool ResolveSpecialFloat(std::string_view text, Resolved& r) {
  bool special = OneOf(text, {".nan", ".NaN", ".NAN"});
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  special = special || OneOf(text, {".inf", ".Inf", ".INF"});
  if (special) r.tag = Tag::kFloat;
  return special;
}

// True when every "_" of a text with a ":" stands where a base 60 form takes
// one: in its first group after the first digit, or in a float's fraction
// ("1_0:30", "1:30.5_"; not "1:30_", "1:3_0" nor "_1:30").
bool Base60Underscores(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || s[0] == '_') return false;
  const std::size_t colon = s.find(':');
  const std::size_t dot = s.find('.', colon);
  for (std::size_t p = s.find('_'); p != std::string_view::npos; p = s.find('_', p + 1))
    if (p > colon && (dot == std::string_view::npos || p < dot)) return false;
  return true;
}

// True when a text that begins with "." has its "_" only singly between
// two digits of the fraction (".1_000", ".12_34_5", ".1_0e1"; not "._5",
// ".5_", ".1__0" nor ".1e1_0").
bool PointUnderscores(std::string_view s) {
  std::size_t end = 1;
  while (end < s.size() && (IsDigit(s[end]) || s[end] == '_')) ++end;
  if (s.find('_', end) != std::string_view::npos) return false;
  for (std::size_t p = s.find('_'); p != std::string_view::npos && p < end; p = s.find('_', p + 1))
    if (!IsDigit(s[p - 1]) || p + 1 >= end || !IsDigit(s[p + 1])) return false;
  return true;
}

// Numbers: every "_" is ignored and what is left must be a whole integer or
// float form, except that base 60 takes "_" only where YAML 1.1 has it, and
// a text that begins with "." takes it only singly between the fraction's
// digits; the infinities and not-a-number take no "_" either.
bool ResolveNumber(std::string_view text, Resolved& r) {
  if (text.find('_') == std::string_view::npos)
    return ResolveInt(text, r) || ResolveSpecialFloat(text, r) || ResolveFloat(text, r);
  if (text[0] == '.' && !PointUnderscores(text)) return false;
  if (text.find(':') != std::string_view::npos && !Base60Underscores(text)) return false;
  std::string bare;
  bare.reserve(text.size());
  for (char c : text)
    if (c != '_') bare += c;
  return ResolveInt(bare, r) || ResolveFloat(bare, r);
}

bool IsLeapYear(unsigned y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Reads from `min` to `max` digits at `i` as a number; false when fewer
// digits stand there.
bool Number(std::string_view s, std::size_t min, std::size_t max, std::size_t& i, unsigned& value) {
  std::size_t start = i;
  value = 0;
  while (i < s.size() && i - start < max && IsDigit(s[i])) value = value * 10 + unsigned(s[i++] - '0');
  return i - start >= min;
}

// `count` numbers of one or two digits from s[i] on, each but the last
// followed by `sep`; i is left after the last. False when the text does
// not have them.
bool Numbers(std::string_view s, std::size_t& i, char sep, unsigned* out, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (!Number(s, 1, 2, i, out[k])) return false;
    if (k + 1 < count && (i >= s.size() || s[i++] != sep)) return false;
  }
  return true;
}

// A calendar date at s[i]: four digits of year, "-", month and "-", day of
// one or two digits each, that exists in the calendar.
bool ReadDate(std::string_view s, std::size_t& i) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned year = 0;
  unsigned month_day[2];
  if (!Number(s, 4, 4, i, year) || i >= s.size() || s[i++] != '-' || !Numbers(s, i, '-', month_day, 2))
    return false;
  const unsigned month = month_day[0], day = month_day[1];
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// A time of day at s[i]: H:M:S of one or two digits each, at most 23:59:59,
// and an optional fraction.
bool ReadTimeOfDay(std::string_view s, std::size_t& i) {
  unsigned hms[3];
  if (!Numbers(s, i, ':', hms, 3)) return false;
  if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  return true;
}

// The rest of a timestamp after its time of day, from s[i]: optional
// blanks, then nothing, "Z", or a zone "+H", "-HH", "+H:MM".
bool IsZoneToTheEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return true;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '-' && s[i] != '+') return false;
  ++i;
  unsigned zone;
  if (!Number(s, 1, 2, i, zone)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!Number(s, 2, 2, i, zone)) return false;
  }
  return i == s.size();
}

// YAML 1.1 timestamps: a date (ReadDate) alone, or followed by "T", "t" or
// blanks, a time of day (ReadTimeOfDay) and an optional zone.
bool IsTimestamp(std::string_view s) {
  std::size_t i = 0;
  if (!ReadDate(s, i)) return false;
  if (i == s.size()) return true;
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (s[i] == ' ' || s[i] == '\t') {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  } else {
    return false;
  }
  return ReadTimeOfDay(s, i) && IsZoneToTheEnd(s, i);
}

bool IsNullWord(std::string_view s) { return OneOf(s, {"~", "null", "Null", "NULL"}); }

// The null, bool and merge words are at most five bytes long and begin with
// one of these bytes, so most texts skip comparing against all of them.
bool MayBeWord(std::string_view s) {
  if (s.size() > 5) return false;
  switch (s[0]) {
    case '~':
    case 'n':
    case 'N':
    case 'y':
    case 'Y':
    case 't':
    case 'T':
    case 'o':
    case 'O':
    case 'f':
    case 'F':
    case '<':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view TagName(Tag tag) {
  switch (tag) {
    case Tag::kNull: return "null";
    case Tag::kBool: return "bool";
    case Tag::kInt: return "int";
    case Tag::kFloat: return "float";
    case Tag::kTimestamp: return "timestamp";
    case Tag::kMerge: return "merge";
    case Tag::kStr: break;
  }
  return "str";
}

bool PlainIsNull(std::string_view text) { return text.empty() || (MayBeWord(text) && IsNullWord(text)); }

Resolved ResolvePlain(std::string_view text) {
  Resolved r;
  if (text.empty()) {
    r.tag = Tag::kNull;
    return r;
  }
  char c = text[0];
  if (MayBeWord(text)) {
    if (IsNullWord(text)) {
      r.tag = Tag::kNull;
      return r;
    }
    if (OneOf(text, {"y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"})) {
      r.tag = Tag::kBool;
      r.bool_value = true;
      return r;
    }
    if (OneOf(text, {"n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"})) {
      r.tag = Tag::kBool;
      return r;
    }
    if (text == "<<") {
      r.tag = Tag::kMerge;
      return r;
    }
  }
  if (!(IsDigit(c) || c == '-' || c == '+' || c == '.')) return r;
  if (ResolveNumber(text, r)) return r;
  if (IsTimestamp(text)) r.tag = Tag::kTimestamp;
  return r;
}

bool PlainReadsAsNonText(std::string_view text) {
  // ResolvePlain's first test, without forming its result: a text that is
  // no word and begins like no number or timestamp is a text. The writer
  // asks this of nearly every value it writes.
  if (!text.empty() && !MayBeWord(text)) {
    const char c = text[0];
    if (!(IsDigit(c) || c == '-' || c == '+' || c == '.')) return false;
  }
  return ResolvePlain(text).tag != Tag::kStr;
}

}  // namespace platform::yaml
