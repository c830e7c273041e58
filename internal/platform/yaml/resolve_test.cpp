#include "internal/platform/yaml/resolve.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/yaml/testing/plain_forms.hpp"

namespace platform::yaml {
namespace {

// Every row of the resolution table: its tag, the two shortcuts' answers and
// the value that goes with the tag.
TEST(ResolveTest, EveryPlainFormResolvesAsTheTableSays) {
  for (const testdata::PlainForm& form : testdata::kPlainForms) {
    SCOPED_TRACE(form.text);
    const Resolved r = ResolvePlain(form.text);
    EXPECT_EQ(TagName(r.tag), TagName(form.tag));
    EXPECT_EQ(PlainIsNull(form.text), form.tag == Tag::kNull);
    EXPECT_EQ(PlainReadsAsNonText(form.text), form.tag != Tag::kStr);
    std::optional<std::int64_t> value;
    if (r.tag == Tag::kBool) {
      value = r.bool_value ? 1 : 0;
    } else if (r.int_valid) {
      value = r.int_value;
    }
    EXPECT_EQ(value, form.value);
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

// The writer's question, asked without forming the resolution for most
// texts, answers as the resolution does: every first byte before texts that
// make words, numbers and timestamps.
TEST(ResolveTest, ReadsAsNonTextAgreesWithTheResolutionForEveryFirstByte) {
  const std::string_view rests[] = {"", "o", "ull", "rue", "alse", "ff", "es", "<", "5", "0", ".5", "inf",
                                    "nan", "2001-12-14", "1:30", "x10", "abcdef"};
  for (int c = 0; c < 256; ++c) {
    for (const std::string_view rest : rests) {
      const std::string text = std::string(1, static_cast<char>(c)) + std::string(rest);
      ASSERT_EQ(PlainReadsAsNonText(text), ResolvePlain(text).tag != Tag::kStr) << "text \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace platform::yaml
