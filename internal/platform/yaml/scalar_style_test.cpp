#include "internal/platform/yaml/scalar_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  struct {
    const char* label;
    ScalarRole role;
    std::string text;
    std::string want;
  } cases[] = {
      {"quiet word", ScalarRole::kText, "plain", "plain whole"},
      {"quiet path", ScalarRole::kText, "/etc/resolv.conf", "plain whole"},
      {"quiet text read as a bool", ScalarRole::kText, "yes", "double whole"},
      {"quiet text read as an int", ScalarRole::kText, "0x1F", "double whole"},
      {"base-60 number", ScalarRole::kText, "1:30", "double"},
      {"empty text", ScalarRole::kText, "", "double"},
      {"two words", ScalarRole::kText, "two words", "plain"},
      {"non-ASCII", ScalarRole::kText, "caf\xc3\xa9", "plain"},
      {"single quote inside", ScalarRole::kText, "it's", "plain"},
      {"leading blank", ScalarRole::kText, " lead", "single"},
      {"trailing blank", ScalarRole::kText, "trail ", "single"},
      {"document start", ScalarRole::kText, "---x", "single"},
      {"document end", ScalarRole::kText, "...x", "single"},
      {"dash then text", ScalarRole::kText, "-x", "plain"},
      {"dash then blank", ScalarRole::kText, "- x", "single"},
      {"dash alone", ScalarRole::kText, "-", "single"},
      {"question mark then blank", ScalarRole::kText, "? x", "single"},
      {"colon then blank", ScalarRole::kText, "a: b", "single"},
      {"colon at the end", ScalarRole::kText, "a:", "single"},
      {"colon inside", ScalarRole::kText, "a:b", "plain"},
      {"hash after a blank", ScalarRole::kText, "a #b", "single"},
      {"hash inside", ScalarRole::kText, "a#b", "plain"},
      {"hash first", ScalarRole::kText, "#x", "single"},
      {"ampersand first", ScalarRole::kText, "&x", "single"},
      {"bracket first", ScalarRole::kText, "[x", "single"},
      {"brace first", ScalarRole::kText, "{x", "single"},
      {"bar first", ScalarRole::kText, "|x", "single"},
      {"percent first", ScalarRole::kText, "%x", "single"},
      {"backquote first", ScalarRole::kText, "`x", "single"},
      {"single quote first", ScalarRole::kText, "'x", "single"},
      {"double quote first", ScalarRole::kText, "\"x", "single"},
      {"tab", ScalarRole::kText, "a\tb", "double"},
      {"byte-order mark", ScalarRole::kText, "\xef\xbb\xbfx", "double"},
      {"next line without a line feed", ScalarRole::kText,
       "a\xc2\x85"
       "b",
       "double"},
      {"line feed", ScalarRole::kText, "line\nbreak", "literal"},
      {"line feed alone", ScalarRole::kText, "\n", "literal"},
      {"blank after a line feed", ScalarRole::kText, "a\n b", "literal"},
      {"line feed and a trailing blank", ScalarRole::kText, "a\nb ", "double"},
      {"blank before a line feed", ScalarRole::kText, "a \nb", "double"},
      {"line feed and a tab", ScalarRole::kText, "a\n\tb", "double"},
      {"not UTF-8", ScalarRole::kText, "\xff", "binary"},
      {"quiet key", ScalarRole::kKey, "Dest", "plain whole"},
      {"key of words", ScalarRole::kKey, "Mount Points", "plain whole"},
      {"key that reads as a bool", ScalarRole::kKey, "yes", "plain whole"},
      {"key with a double blank", ScalarRole::kKey, "update  interval", "plain"},
      {"key with a trailing blank", ScalarRole::kKey, "key ", "single"},
      {"empty key", ScalarRole::kKey, "", "single"},
      {"key with a line feed", ScalarRole::kKey, "a\nb", "double"},
      {"number", ScalarRole::kWord, "123", "plain whole"},
      {"negative number", ScalarRole::kWord, "-5", "plain"},
      {"null", ScalarRole::kWord, "null", "plain whole"},
      {"Base64 form", ScalarRole::kWord, "+/8=", "plain"},
  };
  for (const auto& c : cases) {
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

}  // namespace
}  // namespace platform::yaml::detail
