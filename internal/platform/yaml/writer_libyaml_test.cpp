// The writer against libyaml's emitter: the same records, texts drawn from the
// characters where layouts differ (indicators, blanks, breaks, escapes,
// characters beyond ASCII, long lines), compared byte for byte. The one
// stated difference: characters beyond the basic plane stand as they are in
// the writer's text, where the emitter escapes them; the reference writer
// gives them to the emitter as a printable stand-in and puts them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/yaml/testing/libyaml_writer_reference.hpp"
#include "internal/platform/yaml/testing/random_text.hpp"
#include "internal/platform/yaml/testing/records.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {
namespace {

using testdata::Item;
using testdata::Keys;
using testdata::Outer;
using testdata::Rec;

template <class T>
void ExpectSameAsLibyaml(const T& record) {
  const MarshalResult ours = Marshal(record);
  const MarshalResult theirs = MarshalWithLibyaml(T::YamlSchema(), &record);
  ASSERT_TRUE(theirs.err.ok()) << theirs.err.message();
  EXPECT_TRUE(ours.err.ok()) << ours.err.message();
  EXPECT_EQ(ours.text, theirs.text);
}

// A record holding `text` at every depth and position the layout knows: the
// root, a nested record, list items and list items' nested records.
Outer Everywhere(const std::string& text) {
  auto leaf = [&] { return std::make_shared<Item>(Item{text, 0, false}); };
  auto branch = std::make_shared<Rec>();
  branch->S = text;
  branch->Sub = leaf();
  branch->Always = {leaf(), nullptr, std::make_shared<Item>(Item{text, 5, true})};
  branch->Items = std::vector<std::shared_ptr<Item>>{leaf()};
  Outer root;
  root.Top = text;
  root.Inner = branch;
  root.Many = {branch, nullptr};
  return root;
}

// Texts from the shared generator (testing/random_text.hpp): pieces at the
// edges of the forms, and long texts that break at width 80.
TEST(WriterLibyamlTest, RandomTextsInEveryPosition) {
  test_support::RandomText random(20240611);
  for (int n = 0; n < 4000; ++n) {
    const std::string text = random.Pieces(12);
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectSameAsLibyaml(Everywhere(text));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(WriterLibyamlTest, LongTextsBreakAlike) {
  test_support::RandomText random(7);
  for (int n = 0; n < 1500; ++n) {
    // Mostly words between single blanks, so that lines fill up.
    const std::string text = random.Long(n % 2 == 0);
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectSameAsLibyaml(Everywhere(text));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(WriterLibyamlTest, KeysWithBlanks) {
  ExpectSameAsLibyaml(Keys{});
  Keys k{"x",
         "y y",
         "",
         "true",
         "- a",
         "z",
         "#",
         "1",
         "\n",
         "a: b",
         "long value that is long enough to "
         "reach past the eightieth column of the line so that it breaks"};
  ExpectSameAsLibyaml(k);
}

TEST(WriterLibyamlTest, RecordsWithNothingToWrite) {
  Outer root;
  root.Inner = std::make_shared<Rec>();
  root.Inner->Sub = std::make_shared<Item>();
  root.Inner->Always = {std::make_shared<Item>(), nullptr};
  root.Inner->Items = std::vector<std::shared_ptr<Item>>{std::make_shared<Item>()};
  root.Many = {root.Inner};
  ExpectSameAsLibyaml(root);
  ExpectSameAsLibyaml(Item{});
  ExpectSameAsLibyaml(Outer{});
}

}  // namespace
}  // namespace platform::yaml
