#include "internal/platform/yaml/resolve.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::yaml {
namespace {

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
      {"2001-1-14", Tag::kStr},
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
  }
}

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
      {"0x_", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Resolved r = ResolvePlain(c.in);
    ASSERT_EQ(r.tag, Tag::kInt);
    EXPECT_EQ(r.int_valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(r.int_value, c.value);
    }
  }
}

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
  EXPECT_FALSE(ResolvePlain("off").bool_value);
  EXPECT_TRUE(ResolvePlain("1:30").sexagesimal);
  EXPECT_FALSE(ResolvePlain("130").sexagesimal);
}

}  // namespace
}  // namespace platform::yaml
