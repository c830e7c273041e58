#include "internal/platform/yaml/line_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/platform/yaml/libyaml_reader.hpp"

namespace platform::yaml {
namespace {

// Every line break the index knows, one a row, in the text "ab{break}cd",
// and a text without a final break: the lines, the position of each byte
// of "cd" and the text's end, and libyaml's own lines for the same text.
TEST(LineIndexTest, OneRuleOfLineBreaks) {
  struct {
    const char* name;
    std::string brk;
    std::size_t width;  // bytes of the break (0: not a break)
  } cases[] = {
      {"LF", "\n", 1},
      {"CR LF, one break", "\r\n", 2},
      {"lone CR", "\r", 1},
      {"NEL", "\xc2\x85", 2},
      {"LS", "\xe2\x80\xa8", 3},
      {"PS", "\xe2\x80\xa9", 3},
      {"LF CR, two breaks", "\n\r", 1},
      {"another character of three bytes", "\xe2\x80\xa7", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "ab" + c.brk + "cd";
    const LineIndex lines(text);
    EXPECT_EQ(LineBreakAt(text, 2), c.width);
    if (c.width == 0) {
      EXPECT_EQ(lines.line_count(), 1u);
      EXPECT_EQ(lines.PositionOf(text.size()), (Position{1, 6}));
      continue;
    }
    const std::size_t breaks = c.brk.size() == c.width ? 1 : 2;
    EXPECT_EQ(lines.line_count(), 1 + breaks);
    EXPECT_EQ(lines.Line(1), "ab");
    EXPECT_EQ(lines.Line(1 + breaks), "cd");
    EXPECT_EQ(lines.Line(2 + breaks), "");
    const std::size_t c_at = text.find('c');
    EXPECT_EQ(lines.PositionOf(c_at), (Position{1 + breaks, 1}));
    EXPECT_EQ(lines.PositionOf(c_at + 1), (Position{1 + breaks, 2}));
    EXPECT_EQ(lines.End(), (Position{1 + breaks, 3}));
    // An offset inside a break is on the line the break ends.
    EXPECT_EQ(lines.PositionOf(2).line, 1u);
    EXPECT_EQ(lines.PositionOf(2 + c.width - 1).line, 1u);
    EXPECT_EQ(lines.OffsetOf({1 + breaks, 2}), c_at + 1);
    EXPECT_EQ(lines.OffsetOf({1, 9}), 2u);  // held to the line's end, before its break
    // libyaml's marks count the same lines: the value "d" of "c: d" begins
    // on the last line, at byte 3 of it.
    const std::string yaml = "a: 1" + c.brk + "c: d";
    const ReadResult r = detail::ReadWithLibyaml(yaml, ReadOptions{.positions = true});
    ASSERT_TRUE(r.err.ok()) << r.err.message();
    ASSERT_EQ(r.doc.size(), 5u);
    EXPECT_EQ(r.doc.Line(4), 1 + breaks);
    EXPECT_EQ(r.doc.Begin(4), yaml.size() - 1);
    EXPECT_EQ(r.doc.Column(4), 4u);
    EXPECT_EQ(r.doc.lines()->PositionOf(r.doc.Begin(4)).line, r.doc.Line(4));
  }
}

// Columns count characters, not bytes; a byte-order mark takes none, as
// libyaml's marks skip it; a text ending with a break has an empty last
// line; an empty text has one empty line.
TEST(LineIndexTest, ColumnsAndTheTextsEnds) {
  const std::string text = "\xc3\xa9t\xc3\xa9: x\n";
  const LineIndex lines(text);
  EXPECT_EQ(lines.PositionOf(text.find(':')), (Position{1, 4}));
  EXPECT_EQ(lines.OffsetOf({1, 4}), text.find(':'));
  EXPECT_EQ(lines.OffsetOf({1, 2}), 2u);  // past the first character's two bytes
  EXPECT_EQ(lines.End(), (Position{2, 1}));
  EXPECT_EQ(lines.line_count(), 2u);
  EXPECT_EQ(lines.OffsetOf({3, 1}), text.size());  // a line the text does not have

  const std::string marked = "\xef\xbb\xbf" "a: b\n";
  const LineIndex with_mark(marked);
  EXPECT_EQ(with_mark.PositionOf(3), (Position{1, 1}));
  EXPECT_EQ(with_mark.OffsetOf({1, 1}), 3u);
  const ReadResult r = detail::ReadWithLibyaml(marked, ReadOptions{.positions = true});
  ASSERT_TRUE(r.err.ok());
  EXPECT_EQ(r.doc.Begin(2), marked.find('b'));
  EXPECT_EQ(r.doc.Column(2), 4u);

  const LineIndex empty("");
  EXPECT_EQ(empty.line_count(), 1u);
  EXPECT_EQ(empty.End(), (Position{1, 1}));
  EXPECT_EQ(empty.Line(1), "");
  EXPECT_EQ(empty.Line(0), "");
}

// An offset inside a line break of more than one byte (as a UTF-16 text's
// reader error gives one, counted in the file's bytes) stands just past its
// line's last character, never on a column the line does not have.
TEST(LineIndexTest, AnOffsetInsideALineBreakStandsAtItsLinesEnd) {
  struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"CR LF", "ab\r\ncd"},
      {"NEL",
       "ab\xc2\x85"
       "cd"},
      {"LS",
       "ab\xe2\x80\xa8"
       "cd"},
      {"PS after bytes beyond ASCII",
       "\xff\xfe\xe2\x80\xa9"
       "cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t end = c.text.find_first_of("\r\xc2\xe2");
    const std::size_t next = c.text.find('c');
    for (std::size_t offset = end; offset < next; ++offset) {
      const LineIndex lines(c.text);
      EXPECT_EQ(lines.PositionOf(offset), (Position{1, 3})) << offset;
    }
    EXPECT_EQ(LineIndex(c.text).PositionOf(next), (Position{2, 1}));
  }
}

// Questions in any order give the same answers as in text order.
TEST(LineIndexTest, LookupsInAnyOrder) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "key" + std::to_string(i) + ": value\n";
  const LineIndex forward(text);
  std::vector<Position> in_order;
  for (std::size_t offset = 0; offset <= text.size(); ++offset) in_order.push_back(forward.PositionOf(offset));
  const LineIndex backward(text);
  for (std::size_t offset = text.size() + 1; offset-- > 0;) EXPECT_EQ(backward.PositionOf(offset), in_order[offset]);
  EXPECT_EQ(LineIndex(text).Line(50), "key49: value");
  EXPECT_EQ(in_order[text.find("key7:")], (Position{8, 1}));
}

// Line starts given by a reader as it walks the lines (every line, every
// second or third, the gaps found by the index itself) answer as the
// index's own search does, in texts of each kind of break; a start given
// again, or after the index has searched past it, changes nothing.
TEST(LineIndexTest, NotedLinesAnswerAsFoundOnes) {
  const std::string texts[] = {
      "a: 1\nbb: 2\n\n  c: 3\nd",
      "a: \xc3\xa9\xe2\x80\xa8" "b: 2\n\xe2\x80\xa9" "c\n",
      "a\r\nb\rc\n\nd\n",
  };
  for (const std::string& text : texts) {
    const LineIndex found(text);
    const std::size_t count = found.line_count();
    for (const std::size_t stride : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << text << " every " << stride);
      const LineIndex noted(text);
      for (std::size_t k = 0; k < count; k += stride) noted.NoteLine(k, found.OffsetOf({k + 1, 1}));
      for (std::size_t offset = 0; offset <= text.size(); ++offset)
        EXPECT_EQ(noted.PositionOf(offset), found.PositionOf(offset)) << offset;
      EXPECT_EQ(noted.line_count(), count);
      for (std::size_t line = 1; line <= count; ++line) EXPECT_EQ(noted.Line(line), found.Line(line));
    }
    const LineIndex searched(text);
    EXPECT_EQ(searched.End(), found.End());
    searched.NoteLine(1, found.OffsetOf({2, 1}));
    searched.NoteLine(1, 0);
    EXPECT_EQ(searched.line_count(), count);
    EXPECT_EQ(searched.PositionOf(text.size()), found.End());
  }
}

}  // namespace
}  // namespace platform::yaml
