#include "internal/platform/format/format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace platform::format {
namespace {

TEST(FormatTest, DirectivesWithMatchingArguments) {
  const platform::Error plain("disk full");
  const platform::Error detailed("disk full", "disk full\n  at Persist (persist.cpp:40)");
  const std::string owned = "owned";
  struct {
    const char* label;
    std::string got;
    std::string want;
  } cases[] = {
      {"no directives", Sprintf("plain text"), "plain text"},
      {"empty format", Sprintf(""), ""},
      {"percent literal", Sprintf("100%% sure"), "100% sure"},
      {"text", Sprintf("[%s]", "abc"), "[abc]"},
      {"std::string and string_view", Sprintf("%s/%s", owned, std::string_view("view")), "owned/view"},
      {"empty text", Sprintf("[%s]", ""), "[]"},
      {"signed", Sprintf("%d", -42), "-42"},
      {"int64 extremes",
       Sprintf("%d %d", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
       "-9223372036854775808 9223372036854775807"},
      {"uint64 max", Sprintf("%d", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {"short and size_t", Sprintf("%d %d", short(7), std::size_t(8)), "7 8"},
      {"%v of text and int", Sprintf("%v=%v", "k", 3), "k=3"},
      {"%v of bool", Sprintf("%v %v", true, false), "true false"},
      {"%v of double", Sprintf("%v %v", 1.5, 0.1), "1.5 0.1"},
      {"char is text", Sprintf("%s%v", 'a', 'b'), "ab"},
      {"%v of error", Sprintf("%v", plain), "disk full"},
      {"%s of error", Sprintf("%s", plain), "disk full"},
      {"%+v of plain error is its message", Sprintf("%+v", plain), "disk full"},
      {"%+v of detailed error", Sprintf("%+v", detailed), "disk full\n  at Persist (persist.cpp:40)"},
      {"%v of detailed error", Sprintf("%v", detailed), "disk full"},
      {"%+v of text ignores plus", Sprintf("%+v", "t"), "t"},
      {"adjacent directives", Sprintf("%s%d%s", "a", 1, "b"), "a1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(FormatTest, WidthsPadByCharacters) {
  // The padding is the width minus the characters already there. "-12" has three, so %5d puts two
  // spaces before it; "ÄÖÜ" takes six bytes but counts as three, so %-7s adds four. A marker is
  // padded like a value: "%!d(text=ab)" has 12 characters, so width 14 adds two.
  struct {
    const char* label;
    std::string got;
    std::string want;
  } cases[] = {
      {"left-justified", Sprintf("%-7s|", "WARN"), "WARN   |"},
      {"exactly the width", Sprintf("%-7s|", "SECWARN"), "SECWARN|"},
      {"longer is never cut", Sprintf("%-7s|", "CRITICAL"), "CRITICAL|"},
      {"right-justified", Sprintf("%7s|", "WARN"), "   WARN|"},
      {"number right", Sprintf("%5d|", -12), "  -12|"},
      {"number left", Sprintf("%-5d|", 12), "12   |"},
      {"%v width", Sprintf("%-6v|", true), "true  |"},
      {"two-byte characters count once", Sprintf("%-7s|", "ÄÖÜ"), "ÄÖÜ    |"},
      {"four-byte character", Sprintf("%-3s|", "\xF0\x9F\x90\xA6"), "\xF0\x9F\x90\xA6  |"},
      {"width zero", Sprintf("%0s|", "x"), "x|"},
      {"width of a mismatch marker", Sprintf("%-14d|", "ab"), "%!d(text=ab)  |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(FormatTest, MismatchesAreVisible) {
  const platform::Error err("boom");
  // Held in a typed variable so that Sprintf deduces a const char* and the Arg built from it gets
  // the kind kNil. %v then prints <nil>, while %s reports a mismatch with that kind.
  const char* null_text = nullptr;
  // A width above 4096 must still use up its argument: in the row with 5000, "a" is dropped and
  // the following %s prints "b". The missing marker has 12 characters, more than its width of 7,
  // so no padding shows there.
  struct {
    const char* label;
    std::string got;
    std::string want;
  } cases[] = {
      {"missing text", Sprintf("a %s b"), "a %!s(MISSING) b"},
      {"missing second", Sprintf("%s %d", "x"), "x %!d(MISSING)"},
      {"missing with width", Sprintf("%-7s|"), "%!s(MISSING)|"},
      {"surplus one", Sprintf("hello", 5), "hello%!(EXTRA int=5)"},
      {"surplus several", Sprintf("%s", "a", "b", -1, 2u), "a%!(EXTRA text=b, int=-1, uint=2)"},
      {"text for %d", Sprintf("%d", "abc"), "%!d(text=abc)"},
      {"int for %s", Sprintf("%s", 7), "%!s(int=7)"},
      {"bool for %d", Sprintf("%d", true), "%!d(bool=true)"},
      {"double for %s", Sprintf("%s", 2.5), "%!s(double=2.5)"},
      {"error for %d", Sprintf("%d", err), "%!d(error=boom)"},
      {"unknown verb", Sprintf("%x", 255), "%!x(int=255)"},
      {"unknown verb missing", Sprintf("%q"), "%!q(MISSING)"},
      {"lone percent at end", Sprintf("50%"), "50%!(NOVERB)"},
      {"flags at end", Sprintf("x%-12"), "x%!(NOVERB)"},
      {"null const char*", Sprintf("%v %s", null_text, null_text), "<nil> %!s(nil=<nil>)"},
      {"huge width", Sprintf("%99999999999999999999s|", "a"), "%!(BADWIDTH)|"},
      {"huge width consumes its argument", Sprintf("%5000s%s", "a", "b"), "%!(BADWIDTH)b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(FormatTest, EveryTruncationOfADirective) {
  // A format cut anywhere inside a directive still gives a text, and the
  // argument it did not use is reported as surplus.
  const std::string format = "%-3d|";
  // Indexed by how many characters of the format are kept. Lengths 1 to 3 leave "%", "%-" and
  // "%-3", which end before a verb and so leave the 7 unused; length 4 completes the directive and
  // pads 7 to three characters.
  const char* want[] = {
      "%!(EXTRA int=7)",
      "%!(NOVERB)%!(EXTRA int=7)",
      "%!(NOVERB)%!(EXTRA int=7)",
      "%!(NOVERB)%!(EXTRA int=7)",
      "7  ",
      "7  |",
  };
  // The bound includes the full length, so `want` needs one entry more than the format has
  // characters. A longer format without new entries would read past the array.
  for (std::size_t n = 0; n <= format.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Sprintf(format.substr(0, n), 7), want[n]);
  }
}

TEST(FormatTest, FormatTakesErasedArguments) {
  // A formatter that is not a template receives the arguments as a span.
  const std::string owned = "x";
  // The first Arg points into `owned`, which must therefore outlive the vector. The number and the
  // bool are copied into their Args, so temporaries will do.
  const std::vector<Arg> args = {Arg(owned), Arg(12), Arg(true)};
  EXPECT_EQ(Format("%s-%d-%v", args), "x-12-true");
  EXPECT_EQ(args[0].kind(), Arg::Kind::kText);
  EXPECT_EQ(args[1].kind(), Arg::Kind::kInt);
  EXPECT_EQ(args[2].kind(), Arg::Kind::kBool);
  // The printed text would not reveal a wrong kind here, since an unsigned 3 reads like a signed
  // one and a float is widened to double.
  EXPECT_EQ(Arg(std::uint8_t(3)).kind(), Arg::Kind::kUint);
  EXPECT_EQ(Arg(2.0f).kind(), Arg::Kind::kDouble);

  std::string out = "prefix:";
  // The subspan holds only the 12, so the other two arguments are not reported as surplus. The
  // existing prefix shows that the output is appended to, not replaced.
  AppendFormat(out, "%d", std::span<const Arg>(args).subspan(1, 1));
  EXPECT_EQ(out, "prefix:12");
}

TEST(FormatTest, CountCharsCountsCodePoints) {
  // The literal with three-byte character is split before "b" because a hex escape takes in every
  // hex digit that follows it. Two of its five bytes are continuation bytes, which leaves 3.
  struct {
    std::string_view text;
    std::size_t want;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"ÄÖÜ", 3},
      {"a\xE2\x82\xAC"
       "b",
       3},
      {"\xF0\x9F\x90\xA6", 1},
      {"\x80\x80", 0},  // stray continuation bytes add nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountChars(c.text), c.want);
  }
}

// %v of a double is the shortest text that reads back as the value, in the
// form std::to_chars gives: compared on every kind of double.
TEST(FormatTest, DoublesReadLikeToChars) {
  // Includes both zeros, the smallest subnormal and normal values, the largest finite one,
  // infinities and NaNs. 9007199254740993 is 2^53 + 1, which no double can hold, so the literal
  // itself is rounded.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, 100.0, 1e15, 1e16, 1e21, 1e22, 1e23,
                                123456789012345680000.0, 0.001, 0.0001, 1e-5, 5e-324, 2.2250738585072014e-308,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan(""),
                                9007199254740993.0, 0.3, 2.0 / 3.0, 1e100, 1.5e-100};
  // Powers of two and ten and their neighbours: where the gaps change size.
  for (int e = -1074; e <= 1023; e += 1) {
    // -1074 is the exponent of the smallest subnormal and 1023 that of the largest power of two,
    // so no value here underflows to zero or overflows.
    const double p = std::ldexp(1.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)});
  }
  for (int e = -323; e <= 308; ++e) {
    // 10^-323 is still a subnormal, whereas 10^-324 would round to zero.
    const double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)});
  }
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 rng(42);
  // Every 64-bit pattern is some double, so random bits reach all magnitudes and both signs, and
  // may give a NaN.
  for (int i = 0; i < 60000; ++i) values.push_back(std::bit_cast<double>(rng()));
  std::uniform_int_distribution<std::int64_t> whole(-1000000000, 1000000000);
  std::uniform_int_distribution<int> scale(0, 12);
  // Produces decimals with few digits, which random bits hardly ever hit: 12345 with scale 2 gives
  // 123.45.
  for (int i = 0; i < 30000; ++i) values.push_back(double(whole(rng)) / std::pow(10.0, scale(rng)));
  for (const double v : values) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(ec, std::errc());
    // Comparing texts lets NaN take part, although it never equals itself. ASSERT stops at the
    // first difference instead of reporting up to some 98,000, and the bit pattern identifies the
    // value exactly.
    ASSERT_EQ(Sprintf("%v", v), std::string(buf, end)) << std::bit_cast<std::uint64_t>(v);
  }
}

}  // namespace
}  // namespace platform::format
