/*
 * Tests the Base64 pair and the UTF-8 helpers in two ways: tables of chosen cases pin exact
 * results and refusals, and exhaustive loops check that writing and reading are inverse. The table
 * loops name the current case with SCOPED_TRACE, so a failure shows which row it came from.
 */
#include "internal/platform/yaml/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform::yaml {
namespace {

// Lengths 0 to 4 reach each possible remainder of a three-byte group. The last input is built with
// an explicit length because its second byte is zero, where construction from a plain literal
// would stop.
TEST(Base64Test, Padding) {
  struct {
    std::string in, out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x80", 3), "/wCA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EncodeBase64(c.in), c.out);
  }
}

// The refused texts differ in their fault: a digit after padding, a total that is not a multiple
// of four, three padding signs, or a character outside the alphabet. A line break inside a group
// is skipped, so "aG\nk=" still gives "hi".
TEST(Base64DecodeTest, Forms) {
  struct {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},      {"aGk=", true, "hi"},       {"aGkh", true, "hi!"},
      {"aA==", true, "h"}, {"aGk=\naGk=", false, ""},  {"aG\nk=", true, "hi"},
      {"aGk", false, ""},  {"a===", false, ""},        {"aGk==", false, ""},
      {"a$k=", false, ""}, {"//8=", true, "\xff\xff"}, {"aA=a", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    EXPECT_EQ(DecodeBase64(c.in, out), c.ok);
    // A refused text may leave bytes behind, as "aGk=\naGk=" leaves "hi", so `out` is compared on
    // success alone.
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

// Every byte in every position of the three in a group, and every length of
// the last group, reads back as it was written.
TEST(Base64Test, EncodedBytesDecodeToThemselves) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  for (std::size_t shift = 0; shift < 3; ++shift) {
    for (std::size_t cut = 0; cut < 3; ++cut) {
      // Dropping `shift` leading bytes moves the others to a new position in their group, and
      // `cut` varies the tail: with shift 0, the lengths 256, 255 and 254 leave 1, 0 and 2 bytes
      // for the last group.
      const std::string bytes = all.substr(shift, all.size() - shift - cut);
      SCOPED_TRACE("shift " + std::to_string(shift) + ", cut " + std::to_string(cut));
      std::string back;
      ASSERT_TRUE(DecodeBase64(EncodeBase64(bytes), back));
      EXPECT_EQ(back, bytes);
    }
  }
}

// The ill-formed rows reach different checks of DecodeUtf8At. "\xc1\xbf" has a proper lead and
// continuation but decodes to 0x7F, below the least two-byte value 0x80; "\xf4\x90\x80\x80"
// decodes to 0x110000, just past the limit.
TEST(Utf8Test, Validity) {
  struct {
    const char* label;
    std::string in;
    bool valid;
  } cases[] = {
      {"ascii", "abc", true},
      {"two bytes", "\xc3\xa9", true},
      {"three bytes", "\xe2\x82\xac", true},
      {"four bytes", "\xf0\x9f\x98\x80", true},
      {"highest code point", "\xf4\x8f\xbf\xbf", true},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"overlong two", "\xc1\xbf", false},
      {"overlong three", "\xe0\x80\xaf", false},
      {"lone continuation", "\x80", false},
      {"truncated", "\xe2\x82", false},
      {"bad continuation", "\xc3\x28", false},
      {"invalid lead", "\xf8\x88\x80\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsValidUtf8(c.in), c.valid);
  }
}

// Every code point but the surrogates, written and read back: the same
// value, from as many bytes as were written, and as many as the lead byte says.
TEST(Utf8Test, EveryCodePointIsWrittenAndReadBack) {
  for (std::uint32_t v = 0; v <= 0x10FFFF; ++v) {
    // AppendUtf8 would write a surrogate as three bytes without complaint, but DecodeUtf8At
    // refuses them, so the round trip cannot hold there.
    if (v >= 0xD800 && v <= 0xDFFF) continue;
    std::string s;
    detail::AppendUtf8(s, v);
    std::size_t length = 0;
    const std::uint32_t back = detail::DecodeUtf8At(s, 0, length);
    ASSERT_EQ(back, v);
    ASSERT_EQ(length, s.size()) << v;
    ASSERT_EQ(detail::CharLength(static_cast<unsigned char>(s[0])), s.size()) << v;
    ASSERT_EQ(s.size(), v < 0x80 ? 1u : v < 0x800 ? 2u : v < 0x10000 ? 3u : 4u) << v;
  }
}

// A character read at an offset inside a text, and one cut off by its end.
TEST(Utf8Test, CharactersAreReadWhereTheyStand) {
  // The two-byte character stands at offsets 1 and 2, and offset 3 holds a three-byte lead with
  // just one byte after it.
  const std::string s = "a\xc3\xa9\xe2\x82";
  std::size_t length = 0;
  EXPECT_EQ(detail::DecodeUtf8At(s, 1, length), 0xE9u);
  EXPECT_EQ(length, 2u);
  (void)detail::DecodeUtf8At(s, 3, length);
  EXPECT_EQ(length, 0u);
  (void)detail::DecodeUtf8At(s, 2, length);  // a continuation byte
  EXPECT_EQ(length, 0u);
}

// The character classes at the edges of their ranges, each character alone
// and so followed by the end of the text.
TEST(Utf8Test, CharacterClasses) {
  // Break and printable are separate columns because they overlap: U+2028 and U+2029 are both,
  // while a carriage return and U+0085 are breaks that are not printable. `length` is what the
  // lead byte announces, hence 0 for the continuation byte.
  struct {
    const char* label;
    std::string in;
    std::size_t length;
    bool is_break;
    bool printable;
  } cases[] = {
      {"line feed", "\n", 1, true, true},
      {"carriage return", "\r", 1, true, false},
      {"tab", "\t", 1, false, false},
      {"blank", " ", 1, false, true},
      {"tilde", "~", 1, false, true},
      {"delete", "\x7f", 1, false, false},
      {"next line U+0085", "\xc2\x85", 2, true, false},
      {"U+009F", "\xc2\x9f", 2, false, false},
      {"no-break space U+00A0", "\xc2\xa0", 2, false, true},
      {"line separator U+2028", "\xe2\x80\xa8", 3, true, true},
      {"paragraph separator U+2029", "\xe2\x80\xa9", 3, true, true},
      {"U+D7FF", "\xed\x9f\xbf", 3, false, true},
      {"private use U+E000", "\xee\x80\x80", 3, false, true},
      {"byte-order mark U+FEFF", "\xef\xbb\xbf", 3, false, false},
      {"replacement character U+FFFD", "\xef\xbf\xbd", 3, false, true},
      {"U+FFFE", "\xef\xbf\xbe", 3, false, false},
      {"U+FFFF", "\xef\xbf\xbf", 3, false, false},
      {"beyond the basic plane U+1F600", "\xf0\x9f\x98\x80", 4, false, true},
      {"continuation byte", "\x80", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(detail::CharLength(detail::ByteAt(c.in, 0)), c.length);
    EXPECT_EQ(detail::IsBreakAt(c.in, 0), c.is_break);
    EXPECT_EQ(detail::IsPrintableAt(c.in, 0), c.printable);
    EXPECT_EQ(detail::IsBomAt(c.in, 0), c.in == "\xef\xbb\xbf");
  }
  EXPECT_EQ(detail::ByteAt("a", 1), 0) << "past the end reads as NUL";
}

}  // namespace
}  // namespace platform::yaml
