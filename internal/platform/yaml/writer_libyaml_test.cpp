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
#include <random>
#include <string>
#include <vector>

#include "internal/platform/yaml/testing/libyaml_writer_reference.hpp"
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

const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> pieces = {"a",
                                                  "b",
                                                  "word",
                                                  "longerword",
                                                  "0",
                                                  "1",
                                                  "1.5",
                                                  "yes",
                                                  "null",
                                                  "~",
                                                  "<<",
                                                  " ",
                                                  " ",
                                                  " ",
                                                  "  ",
                                                  "\n",
                                                  "\n",
                                                  "\t",
                                                  ":",
                                                  ": ",
                                                  "#",
                                                  " #",
                                                  "-",
                                                  "- ",
                                                  "?",
                                                  "'",
                                                  "\"",
                                                  "\\",
                                                  ",",
                                                  "[",
                                                  "]",
                                                  "{",
                                                  "}",
                                                  "!",
                                                  "&",
                                                  "*",
                                                  "|",
                                                  ">",
                                                  "%",
                                                  "@",
                                                  "`",
                                                  ".",
                                                  "---",
                                                  "...",
                                                  "\r",
                                                  "\r\n",
                                                  "\xc3\xa9",
                                                  "\xc2\xa0",
                                                  "\xc2\x85",
                                                  "\xe2\x80\xa8",
                                                  "\xe2\x80\xa9",
                                                  "\xef\xbb\xbf",
                                                  "\xef\xbf\xbe",
                                                  "\xef\xbf\xbd",
                                                  "\xed\x9f\xbf",
                                                  "\xee\x80\x80",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xf0\x90\x80\x80",
                                                  "\xf4\x8f\xbf\xbf",
                                                  "\xef\xbf\xbc",
                                                  "\x01",
                                                  "\x7f",
                                                  std::string("\0", 1),
                                                  "\x1b",
                                                  "\xe6\x97\xa5",
                                                  "\xff",
                                                  "\xc3"};
  return pieces;
}

TEST(WriterLibyamlTest, RandomTextsInEveryPosition) {
  std::mt19937 rng(20240611);
  const auto& pieces = Pieces();
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int n = 0; n < 4000; ++n) {
    std::string text;
    for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
    SCOPED_TRACE(testing::PrintToString(text));
    ExpectSameAsLibyaml(Everywhere(text));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(WriterLibyamlTest, LongTextsBreakAlike) {
  std::mt19937 rng(7);
  const std::vector<std::string> words = {"w", "word", "a-b", "x:y", "é", "日本", "\xf0\x9f\x98\x80",
                                          " ", "  ",   "\t",  "\n",  "'", "\""};
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> length(20, 160);
  for (int n = 0; n < 1500; ++n) {
    std::string text;
    for (int k = length(rng); k > 0; --k) {
      const std::string& w = words[pick(rng)];
      // Mostly words between single blanks, so that lines fill up.
      text += (n % 3 == 0 || w.size() > 1) ? w + " " : w;
    }
    if (n % 5 == 0) text = "#" + text;     // single quotes
    if (n % 7 == 0) text = "\x01" + text;  // double quotes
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
