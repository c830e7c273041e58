// YAML 1.1 resolution of plain (unquoted) scalars: the one place that decides
// which plain texts read back as null, a boolean, an integer, a float, a
// timestamp or the merge key. The reader uses it to type plain values; the
// writer uses it to decide which texts must be quoted so that they read back
// as text.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::yaml {

enum class Tag { kNull, kBool, kInt, kFloat, kTimestamp, kMerge, kStr };

// The short name of a tag as mismatch messages show it after "!!":
// "null", "bool", "int", "float", "timestamp", "merge", "str".
std::string_view TagName(Tag tag);

struct Resolved {
  Tag tag = Tag::kStr;
  bool bool_value = false;  // kBool
  // kInt: the value, valid when int_valid (the form fits in 64 signed bits).
  // kFloat: the whole part, valid when int_valid (finite and in range).
  std::int64_t int_value = 0;
  bool int_valid = false;
  // kInt written in base 60 (1:30); such values are not accepted as integers.
  bool sexagesimal = false;
};

// Resolves a plain scalar's text by the YAML 1.1 rules (integers also take
// "0o" octal, floats also take an exponent without a fraction, as 1e3).
// Numbers ignore every "_" and must then be a whole form ("0x_" is text,
// "0_" is 0), except that a text beginning with "." takes no "_" at all and
// base 60 takes it only in its first group after the first digit and in a
// float's fraction ("1:30_" is text).
// Dates, with or without a time, must exist in the calendar and name a real
// time of day ("2001-02-30" and "2001-1-1T25:00:00" are text, "2001-1-1" is
// a timestamp). Never fails: anything that is none of the other kinds is kStr.
Resolved ResolvePlain(std::string_view text);

// True when ResolvePlain(text) would give kNull: "", "~", "null", "Null" or
// "NULL". Cheaper for callers that need to know nothing else.
bool PlainIsNull(std::string_view text);

// True when `text`, written plain, would read back as something other than
// this same text (the empty text included).
bool PlainReadsAsNonText(std::string_view text);

}  // namespace platform::yaml
