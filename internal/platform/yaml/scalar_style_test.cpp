#include "internal/platform/yaml/scalar_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/yaml/testing/scalar_styles.hpp"

namespace platform::yaml::detail {
namespace {

// "plain", "single", "double" or "literal", then " whole" when the text is
// written as it is; "binary" for a text that is not UTF-8.
std::string Describe(const ScalarStyle& s) {
  if (s.binary) return "binary";
  static constexpr const char* kNames[] = {"plain", "single", "double", "literal"};
  return std::string(kNames[static_cast<int>(s.style)]) + (s.whole ? " whole" : "");
}

TEST(ScalarStyleTest, StyleByRoleAndText) {
  for (const testdata::StyleCase& c : testdata::kStyleCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Describe(ChooseStyle(c.text, c.role)), c.want);
    EXPECT_EQ(AnalyzedStyle(c.text, c.role).style, ChooseStyle(c.text, c.role).style);
  }
}

// The quiet-text shortcut decides exactly as the full analysis would: every
// text of up to four characters drawn from those that steer the analysis,
// in every role.
TEST(ScalarStyleTest, QuietShortcutAgreesWithTheAnalysis) {
  const std::vector<std::string> chars = {"a", "Z",  "0",  "/",  "_",  ".", "-", " ", ":",       "#",
                                          "'", "\"", "\\", "\n", "\t", "~", "!", "=", "\xc3\xa9"};
  const ScalarRole roles[] = {ScalarRole::kKey, ScalarRole::kText, ScalarRole::kWord};
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, length = 0; length < 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const std::string& c : chars) texts.push_back(texts[i] + c);
    from = to;
  }
  int whole = 0;
  for (const std::string& text : texts) {
    for (const ScalarRole role : roles) {
      const ScalarStyle quick = ChooseStyle(text, role);
      const ScalarStyle full = AnalyzedStyle(text, role);
      ASSERT_EQ(Describe(quick).substr(0, Describe(full).size()), Describe(full))
          << "text \"" << text << "\", role " << static_cast<int>(role);
      whole += quick.whole;
    }
  }
  // The sweep reaches the shortcut too, not only the analysis.
  EXPECT_GT(whole, 1000);
}

// Texts of sixteen bytes or more are judged sixteen bytes at a time: every
// byte value at every place of texts around one and two blocks long decides
// as the byte-by-byte rule does.
TEST(ScalarStyleTest, LongTextsAreQuietExactlyWhenEveryByteIs) {
  for (const std::size_t n : {15u, 16u, 17u, 31u, 32u, 33u, 40u}) {
    for (std::size_t at = 1; at < n; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text(n, 'a');
        text[at] = static_cast<char>(c);
        ASSERT_EQ(IsQuiet(text), kQuiet[static_cast<unsigned char>(c)]) << "length " << n << ", byte " << c << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace platform::yaml::detail
