// Test data: plain texts and what they resolve to, the one table of the
// resolution rules. The resolver's tests check every row against
// ResolvePlain; the layers above (the writer's quoting, the configuration's
// typed fields) go over the same rows instead of listing forms of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml::testdata {

struct PlainForm {
  std::string_view text;
  Tag tag;
  // kInt: the integer; kFloat: its whole part; kBool: 1 for true, 0 for
  // false. Empty for the other tags, for numbers written in base 60 (which
  // are not taken as numbers), and for numbers that do not fit in 64 signed
  // bits or are not finite.
  std::optional<std::int64_t> value;
};

inline constexpr std::int64_t kInt64Max = INT64_MAX;
inline constexpr std::int64_t kInt64Min = INT64_MIN;

inline constexpr PlainForm kPlainForms[] = {
    // Null: the empty text and four words, case as listed.
    {"", Tag::kNull, {}},
    {"~", Tag::kNull, {}},
    {"null", Tag::kNull, {}},
    {"Null", Tag::kNull, {}},
    {"NULL", Tag::kNull, {}},
    {"nULL", Tag::kStr, {}},
    {"~~", Tag::kStr, {}},
    {"nulls", Tag::kStr, {}},
    {"Nulls", Tag::kStr, {}},
    // Booleans: every word in its three casings, each first byte among them.
    {"y", Tag::kBool, 1},
    {"Y", Tag::kBool, 1},
    {"yes", Tag::kBool, 1},
    {"Yes", Tag::kBool, 1},
    {"YES", Tag::kBool, 1},
    {"yEs", Tag::kStr, {}},
    {"y_", Tag::kStr, {}},
    {"n", Tag::kBool, 0},
    {"N", Tag::kBool, 0},
    {"no", Tag::kBool, 0},
    {"No", Tag::kBool, 0},
    {"NO", Tag::kBool, 0},
    {"true", Tag::kBool, 1},
    {"True", Tag::kBool, 1},
    {"TRUE", Tag::kBool, 1},
    {"tRUE", Tag::kStr, {}},
    {"false", Tag::kBool, 0},
    {"False", Tag::kBool, 0},
    {"FALSE", Tag::kBool, 0},
    {"falsey", Tag::kStr, {}},
    {"on", Tag::kBool, 1},
    {"On", Tag::kBool, 1},
    {"ON", Tag::kBool, 1},
    {"off", Tag::kBool, 0},
    {"Off", Tag::kBool, 0},
    {"OFF", Tag::kBool, 0},
    // The merge key.
    {"<<", Tag::kMerge, {}},
    {"<", Tag::kStr, {}},
    {"<<<", Tag::kStr, {}},
    // Integers: decimal, signed, 0x, 0o, leading-zero octal, 0b, base 60.
    {"0", Tag::kInt, 0},
    {"-0", Tag::kInt, 0},
    {"+7", Tag::kInt, 7},
    {"60", Tag::kInt, 60},
    {"-12", Tag::kInt, -12},
    {"0x10", Tag::kInt, 16},
    {"-0x10", Tag::kInt, -16},
    {"0x_1f", Tag::kInt, 31},
    {"0xG", Tag::kStr, {}},
    {"0o10", Tag::kInt, 8},
    {"0o17", Tag::kInt, 15},
    {"0o8", Tag::kStr, {}},
    {"010", Tag::kInt, 8},
    {"017", Tag::kInt, 15},
    {"018", Tag::kStr, {}},
    {"09", Tag::kStr, {}},
    {"0b101", Tag::kInt, 5},
    {"0b1_0", Tag::kInt, 2},
    {"0b2", Tag::kStr, {}},
    {"1_000", Tag::kInt, 1000},
    {"1_000_000", Tag::kInt, 1000000},
    {"1:30", Tag::kInt, {}},
    {"1:60", Tag::kStr, {}},
    {"0:30", Tag::kStr, {}},
    {"9223372036854775807", Tag::kInt, kInt64Max},
    {"-9223372036854775808", Tag::kInt, kInt64Min},
    {"9223372036854775808", Tag::kInt, {}},
    {"-9223372036854775809", Tag::kInt, {}},
    {"99999999999999999999999", Tag::kInt, {}},
    // Floats, with their whole parts.
    {"1:30.5", Tag::kFloat, {}},
    {"0:30.5", Tag::kFloat, {}},
    {"1.5", Tag::kFloat, 1},
    {"60.9", Tag::kFloat, 60},
    {"-60.9", Tag::kFloat, -60},
    {"1.", Tag::kFloat, 1},
    {".5", Tag::kFloat, 0},
    {".", Tag::kStr, {}},
    {"-.", Tag::kStr, {}},
    {"1e3", Tag::kFloat, 1000},
    {"6.02e+23", Tag::kFloat, {}},
    {"1.5E-3", Tag::kFloat, 0},
    {"1e19", Tag::kFloat, {}},
    {"e3", Tag::kStr, {}},
    {"1e", Tag::kStr, {}},
    {".inf", Tag::kFloat, {}},
    {"-.Inf", Tag::kFloat, {}},
    {"+.INF", Tag::kFloat, {}},
    {".iNf", Tag::kStr, {}},
    {".nan", Tag::kFloat, {}},
    {".NaN", Tag::kFloat, {}},
    {"-.nan", Tag::kStr, {}},
    // "_" is ignored in numbers, but what is left must be a whole form, and
    // a text beginning with "." takes it only singly between the digits of
    // its fraction.
    {"0_", Tag::kInt, 0},
    {"+_1", Tag::kInt, 1},
    {"-0b_1", Tag::kInt, -1},
    {"0_17", Tag::kInt, 15},
    {"0x_1", Tag::kInt, 1},
    {"1e1_0", Tag::kFloat, 10000000000},
    {"1_e_3", Tag::kFloat, 1000},
    {"6.0e_1", Tag::kFloat, 60},
    {"1_0.5", Tag::kFloat, 10},
    {"-_.5", Tag::kFloat, 0},
    // Base 60 takes "_" in its first group after the first digit, and in
    // a float's fraction.
    {"1_0:30", Tag::kInt, {}},
    {"-1_:30", Tag::kInt, {}},
    {"1:30_", Tag::kStr, {}},
    {"1:3_0", Tag::kStr, {}},
    {"1:_30", Tag::kStr, {}},
    {"_1:30", Tag::kStr, {}},
    {"+_1:30", Tag::kStr, {}},
    {"1_0:30.5_", Tag::kFloat, {}},
    {"1:30_.5", Tag::kStr, {}},
    {"0b_", Tag::kStr, {}},
    {"0x_", Tag::kStr, {}},
    {"0o_", Tag::kStr, {}},
    {"-0x", Tag::kStr, {}},
    {"._5", Tag::kStr, {}},
    {"._5e2", Tag::kStr, {}},
    {".5_", Tag::kStr, {}},
    {".1_000", Tag::kFloat, 0},
    {".51_000", Tag::kFloat, 0},
    {".0_0", Tag::kFloat, 0},
    {".12_34_5", Tag::kFloat, 0},
    {".1_0e1", Tag::kFloat, 1},
    {"-.1_0", Tag::kFloat, 0},
    {"+.1_0", Tag::kFloat, 0},
    {".1__0", Tag::kStr, {}},
    {".1_0_", Tag::kStr, {}},
    {"._1_0", Tag::kStr, {}},
    {".1_e1", Tag::kStr, {}},
    {"+_", Tag::kStr, {}},
    {"_1", Tag::kStr, {}},
    // Timestamps: dates that exist in the calendar, times of the day.
    {"2001-12-14", Tag::kTimestamp, {}},
    {"2001-1-14", Tag::kTimestamp, {}},
    {"2001-1-1", Tag::kTimestamp, {}},
    {"2000-02-29", Tag::kTimestamp, {}},
    {"2004-2-29 23:59:59", Tag::kTimestamp, {}},
    {"2001-12-14t21:59:43.10-05:00", Tag::kTimestamp, {}},
    {"2001-12-14 21:59:43.10 -5", Tag::kTimestamp, {}},
    {"2001-12-15T02:59:43.1Z", Tag::kTimestamp, {}},
    {"2001-12-14T1:2:3Z", Tag::kTimestamp, {}},
    {"2001-12-15T02:59", Tag::kStr, {}},
    {"2001-13-45", Tag::kStr, {}},
    {"2001-02-30", Tag::kStr, {}},
    {"1900-02-29", Tag::kStr, {}},
    {"2001-4-31", Tag::kStr, {}},
    {"2001-0-1", Tag::kStr, {}},
    {"2001-1-0", Tag::kStr, {}},
    {"2001-12-14T25:00:00Z", Tag::kStr, {}},
    {"2001-12-14 24:0:0", Tag::kStr, {}},
    {"2001-12-14t12:60:00", Tag::kStr, {}},
    {"2001-12-14T12:00:60", Tag::kStr, {}},
    {"2001-12-14T123:00:00", Tag::kStr, {}},
    // Texts of no other kind.
    {"10.0.0.1", Tag::kStr, {}},
    {"1.2.3", Tag::kStr, {}},
    {"-", Tag::kStr, {}},
    {"+", Tag::kStr, {}},
    {"/var/lib/kestrova", Tag::kStr, {}},
    {"rw,sync", Tag::kStr, {}},
};

}  // namespace platform::yaml::testdata
