/*
 * Checks how plain scalar texts are typed and what value they carry, by running tables of literal
 * texts through ResolvePlain. The first table fixes the tag alone; the later ones add the value or
 * whole part, its range and the base 60 and boolean flags. PlainIsNull and PlainReadsAsNonText are
 * held to the same rows as the full resolution, so a change that makes them disagree with it fails
 * here. The tests share no state.
 */
#include "internal/platform/yaml/resolve.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::yaml {
namespace {

// Near misses sit beside accepted forms because a form that fails falls through to the next. "018"
// fails as octal and is not retried as decimal, so it ends as text. "0:30" is refused as a base 60
// integer for its leading zero, while "0:30.5" passes as a float.
TEST(ResolveTest, TagsOfPlainTexts) {
  struct {
    std::string in;
    Tag tag;
  } cases[] = {
      {"", Tag::kNull},        {"~", Tag::kNull},         {"null", Tag::kNull},
      {"Null", Tag::kNull},    {"NULL", Tag::kNull},      {"nULL", Tag::kStr},
      {"y", Tag::kBool},       {"Y", Tag::kBool},         {"yes", Tag::kBool},
      {"Yes", Tag::kBool},     {"YES", Tag::kBool},       {"yEs", Tag::kStr},
      {"n", Tag::kBool},       {"NO", Tag::kBool},        {"on", Tag::kBool},
      {"OFF", Tag::kBool},     {"True", Tag::kBool},      {"FALSE", Tag::kBool},
      {"tRUE", Tag::kStr},     {"<<", Tag::kMerge},       {"<", Tag::kStr},
      {"0", Tag::kInt},        {"-0", Tag::kInt},         {"+7", Tag::kInt},
      {"0x_1f", Tag::kInt},    {"0xG", Tag::kStr},        {"0o17", Tag::kInt},
      {"0o8", Tag::kStr},      {"017", Tag::kInt},        {"018", Tag::kStr},
      {"0b1_0", Tag::kInt},    {"0b2", Tag::kStr},        {"1_000", Tag::kInt},
      {"1:30", Tag::kInt},     {"1:60", Tag::kStr},       {"0:30", Tag::kStr},
      {"1:30.5", Tag::kFloat}, {"0:30.5", Tag::kFloat},   {"1.5", Tag::kFloat},
      {"1.", Tag::kFloat},     {".5", Tag::kFloat},       {".", Tag::kStr},
      {"-.", Tag::kStr},       {"1e3", Tag::kFloat},      {"1.5E-3", Tag::kFloat},
      {"e3", Tag::kStr},       {"1e", Tag::kStr},         {".inf", Tag::kFloat},
      {"-.Inf", Tag::kFloat},  {"+.INF", Tag::kFloat},    {".iNf", Tag::kStr},
      {".nan", Tag::kFloat},   {".NaN", Tag::kFloat},     {"-.nan", Tag::kStr},
      {"10.0.0.1", Tag::kStr}, {"1.2.3", Tag::kStr},      {"-", Tag::kStr},
      {"+", Tag::kStr},        {"2001-12-14", Tag::kTimestamp},
      {"2001-1-14", Tag::kTimestamp},
      {"2001-12-14t21:59:43.10-05:00", Tag::kTimestamp},
      {"2001-12-14 21:59:43.10 -5", Tag::kTimestamp},
      {"2001-12-15T02:59:43.1Z", Tag::kTimestamp},
      {"2001-12-15T02:59", Tag::kStr},
      {"/var/lib/kestrova", Tag::kStr},
      {"rw,sync", Tag::kStr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TagName(ResolvePlain(c.in).tag), TagName(c.tag));
    EXPECT_EQ(PlainIsNull(c.in), c.tag == Tag::kNull);
  }
  // The rest of the bool words, each first byte among them.
  for (std::string_view word :
       {"true", "TRUE", "false", "False", "On", "off", "Off", "ON", "N", "no", "No"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(TagName(ResolvePlain(word).tag), "bool");
  }
  // Texts that only begin like a word, or are longer than every word.
  for (std::string_view text : {"~~", "nulls", "Nulls", "falsey", "<<<", "y_"}) {
    SCOPED_TRACE(text);
    // Only an exact word counts: "falsey" is six bytes and fails the five-byte gate, while "nulls"
    // passes the gate and then matches no word.
    EXPECT_EQ(TagName(ResolvePlain(text).tag), "str");
    EXPECT_FALSE(PlainIsNull(text));
  }
}

// Texts of a date's or a number's shape: a date must exist in the calendar
// and a time must be a time of day; "_" is ignored, but what is left must be
// a whole form. `value` is the integer, or a float's whole part.
TEST(ResolveTest, DatesMustExistAndUnderscoresLeaveWholeForms) {
  // What is left once "_" is dropped decides the value: "0_17" becomes 017, octal for 15, and
  // "1e1_0" becomes 1e10. "1900-02-29" is text since 1900 divides by 100 but not by 400, unlike
  // 2000.
  struct {
    std::string in;
    Tag tag;
    // Empty where int_valid must stay false: text, timestamps and base 60 forms.
    std::optional<std::int64_t> value;
  } cases[] = {
      {"2001-1-1", Tag::kTimestamp, {}},
      {"2001-12-14T1:2:3Z", Tag::kTimestamp, {}},
      {"2000-02-29", Tag::kTimestamp, {}},
      {"2004-2-29 23:59:59", Tag::kTimestamp, {}},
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
      {"0b_", Tag::kStr, {}},
      {"0x_", Tag::kStr, {}},
      {"0o_", Tag::kStr, {}},
      {"-0x", Tag::kStr, {}},
      {"._5", Tag::kStr, {}},
      {"._5e2", Tag::kStr, {}},
      {".5_", Tag::kStr, {}},
      {"+_", Tag::kStr, {}},
      {"_1", Tag::kStr, {}},
      {"0_", Tag::kInt, 0},
      {"+_1", Tag::kInt, 1},
      {"1_000", Tag::kInt, 1000},
      {"0x_1", Tag::kInt, 1},
      {"-0b_1", Tag::kInt, -1},
      {"0_17", Tag::kInt, 15},
      {"1e1_0", Tag::kFloat, 10000000000},
      {"1_e_3", Tag::kFloat, 1000},
      {"6.0e_1", Tag::kFloat, 60},
      {"1_0.5", Tag::kFloat, 10},
      {".5", Tag::kFloat, 0},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Resolved r = ResolvePlain(c.in);
    EXPECT_EQ(TagName(r.tag), TagName(c.tag));
    // Folding both fields into one optional checks flag and value together, and leaves int_value
    // out when the flag is false.
    EXPECT_EQ(r.int_valid ? std::optional<std::int64_t>(r.int_value) : std::nullopt, c.value);
    EXPECT_EQ(PlainReadsAsNonText(c.in), c.tag != Tag::kStr);
  }
}

// The limits are lopsided: the magnitude 9223372036854775808 fits only with a minus sign, where it
// gives INT64_MIN. The last row overflows even the unsigned 64-bit magnitude, so it fails a step
// earlier than the two before it.
TEST(ResolveTest, IntegerValuesAndRange) {
  struct {
    std::string in;
    bool valid;
    std::int64_t value;
  } cases[] = {
      {"60", true, 60},
      {"-12", true, -12},
      {"0x10", true, 16},
      {"-0x10", true, -16},
      {"010", true, 8},
      {"0o10", true, 8},
      {"0b101", true, 5},
      {"1_000_000", true, 1000000},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Resolved r = ResolvePlain(c.in);
    // A number too large keeps the tag kInt and only loses int_valid; it does not turn into a
    // float or text.
    ASSERT_EQ(r.tag, Tag::kInt);
    EXPECT_EQ(r.int_valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(r.int_value, c.value);
    }
  }
}

// The whole part is cut toward zero, so "-60.9" gives -60 and not -61. "1e19" is finite but above
// the 64-bit range, and the special floats return before the conversion, so these rows stay
// invalid.
TEST(ResolveTest, FloatWholeParts) {
  struct {
    std::string in;
    bool valid;
    std::int64_t whole;
  } cases[] = {
      {"60.9", true, 60}, {"-60.9", true, -60}, {"1e3", true, 1000}, {"1_0.5", true, 10},
      {".5", true, 0},    {"1e19", false, 0},   {".inf", false, 0},  {".nan", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Resolved r = ResolvePlain(c.in);
    ASSERT_EQ(r.tag, Tag::kFloat);
    EXPECT_EQ(r.int_valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(r.int_value, c.whole);
    }
  }
}

TEST(ResolveTest, BooleanValuesAndBase60Flag) {
  EXPECT_TRUE(ResolvePlain("on").bool_value);
  // False is also the field's default, so this line alone does not show that "off" was read as a
  // boolean; the tag checks above do.
  EXPECT_FALSE(ResolvePlain("off").bool_value);
  EXPECT_TRUE(ResolvePlain("1:30").sexagesimal);
  EXPECT_FALSE(ResolvePlain("130").sexagesimal);
}

}  // namespace
}  // namespace platform::yaml
