#include "internal/platform/yaml/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/testing/plain_forms.hpp"
#include "internal/platform/yaml/testing/records.hpp"
#include "internal/platform/yaml/testing/scalar_styles.hpp"

namespace platform::yaml {
namespace {

using testdata::Item;
using testdata::One;
using testdata::Outer;
using testdata::Rec;

// The value starts at offset 3 of the result, after "v: "; callers that cut the text with
// substr(3) depend on that. An error is recorded as a failure but the text is still returned.
std::string WriteText(const std::string& v) {
  One one{v};
  MarshalResult r = Marshal(one);
  EXPECT_TRUE(r.err.ok()) << r.err.message();
  return r.text;
}

// The bytes of each style: quotes, doubled quotes, escapes, the literal
// block's indicators and indentation, Base64. Which style a text takes is the
// quoting table's (WrittenInTheStyleOfTheQuotingTable below).
TEST(WriterTest, TextForms) {
  // Some inputs need care in C++: "a\x01" and "b" are separate literals because a hex escape would
  // take the b as another digit, and the NUL case passes its length, 3, because the string would
  // otherwise end at the NUL. In the expected texts, the 2 in "|2-" states the indentation, which
  // a reader could not tell from a first line that is empty or starts with a blank of its own.
  struct {
    const char* label;
    std::string in;
    std::string out;  // the whole text of {v: in}
  } cases[] = {
      {"plain word", "plain", "v: plain\n"},
      {"leading blank", " lead", "v: ' lead'\n"},
      {"single quote first", "'q", "v: '''q'\n"},
      {"single quote doubled", " it's", "v: ' it''s'\n"},
      {"tab", "a\tb", "v: \"a\\tb\"\n"},
      {"control character", std::string("a\x01") + "b", "v: \"a\\x01b\"\n"},
      {"NUL byte", std::string("a\0b", 3), "v: \"a\\0b\"\n"},
      {"carriage return", "a\rb", "v: \"a\\rb\"\n"},
      {"outside the basic plane", "\xf0\x9f\x98\x80", "v: \xf0\x9f\x98\x80\n"},
      {"invalid UTF-8", "\xff\xfe", "v: !!binary //4=\n"},
      {"truncated UTF-8", "ab\xc3", "v: !!binary YWLD\n"},
      {"overlong UTF-8", "\xc0\xaf", "v: !!binary wK8=\n"},
      {"literal strip", "a\nb", "v: |-\n  a\n  b\n"},
      {"literal clip", "a\nb\n", "v: |\n  a\n  b\n"},
      {"literal keep", "a\nb\n\n", "v: |+\n  a\n  b\n\n"},
      {"literal leading blank", " a\nb", "v: |2-\n   a\n  b\n"},
      {"literal leading break", "\na", "v: |2-\n\n  a\n"},
      {"literal empty line has no blanks", "a\n\nb", "v: |-\n  a\n\n  b\n"},
      {"only line breaks", "\n\n", "v: |2+\n\n\n"},
      {"break with trailing blank", "a\nb ", "v: \"a\\nb \"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WriteText(c.in), c.out);
  }
}

// Every text value of the quoting table is written in its row's style (the
// first character after "v: " tells it) and reads back as the same text.
TEST(WriterTest, WrittenInTheStyleOfTheQuotingTable) {
  for (const testdata::StyleCase& c : testdata::kStyleCases) {
    // Rows for other roles are skipped because One holds its value as a text and cannot produce
    // them.
    if (c.role != detail::ScalarRole::kText) continue;
    SCOPED_TRACE(c.label);
    const std::string text(c.text);
    const std::string written = WriteText(text);
    const std::string_view want(c.want);
    // The first word of `want` names the style and a second one may follow: "single whole" gives
    // "single". Without a blank, find gives npos and substr keeps the whole string.
    const std::string_view style = want.substr(0, want.find(' '));
    // A view into `written`, which must stay unchanged while `value` is in use. The closing line
    // feed is still part of it.
    const std::string_view value = std::string_view(written).substr(3);
    if (style == "binary") {
      EXPECT_TRUE(value.starts_with("!!binary ")) << written;
    } else if (style == "single") {
      EXPECT_TRUE(value.starts_with("'")) << written;
    } else if (style == "double") {
      EXPECT_TRUE(value.starts_with("\"")) << written;
    } else if (style == "literal") {
      EXPECT_TRUE(value.starts_with("|")) << written;
    } else {
      // Plain has no opening mark, so it is recognised by the absence of the other styles' first
      // characters. A style word not named above also ends up here.
      EXPECT_TRUE(!value.empty() && value[0] != '\'' && value[0] != '"' && value[0] != '|' && value[0] != '!')
          << written;
    }
    // "whole" asks that the text stand in the output in one piece, neither escaped nor broken
    // across lines.
    if (want.ends_with(" whole")) {
      EXPECT_NE(written.find(text), std::string::npos) << "written as it is: " << written;
    }
    One back;
    const Error err = Unmarshal(written, back);
    EXPECT_TRUE(err.ok()) << err.message();
    EXPECT_EQ(back.V, text);
  }
}

// The texts of the resolution table: those that plain would read back as
// something other than text are written in double quotes as they are, the
// others plain; each reads back as the same text.
TEST(WriterTest, TextsThatReadAsOtherKindsArePutInDoubleQuotes) {
  for (const testdata::PlainForm& form : testdata::kPlainForms) {
    SCOPED_TRACE(form.text);
    const std::string text(form.text);
    const std::string written = WriteText(text);
    // The tag is what the bare text would resolve to. A text such as true, which resolves to a
    // bool, must come out as v: "true", while an ordinary word stays bare.
    if (form.tag != Tag::kStr) {
      EXPECT_EQ(written, "v: \"" + text + "\"\n");
    } else if (text != "-") {  // a lone dash is an indicator (TextForms)
      EXPECT_EQ(written, "v: " + text + "\n");
    }
    One back;
    const Error err = Unmarshal(written, back);
    EXPECT_TRUE(err.ok()) << err.message();
    EXPECT_EQ(back.V, text);
  }
}

// Characters beyond the basic plane are printable: written as they are in
// every style, one column each, and read back as they were.
TEST(WriterTest, CharactersBeyondTheBasicPlaneStandAsTheyAre) {
  const std::string face = "\xf0\x9f\x98\x80";   // U+1F600
  const std::string last = "\xf4\x8f\xbf\xbf";   // U+10FFFF
  const std::string first = "\xf0\x90\x80\x80";  // U+10000
  std::string long_text;
  // Each round adds a face, "ab" and a blank, so the text has 40 blanks where a line could break
  // and ends in a face.
  for (int i = 0; i < 40; ++i) long_text += face + "ab ";
  long_text += face;
  struct {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "a" + face + last + first, "v: a" + face + last + first + "\n"},
      {"single-quoted", "#" + face, "v: '#" + face + "'\n"},
      {"double-quoted beside an escape", "\t" + face, "v: \"\\t" + face + "\"\n"},
      {"literal block", face + "\n" + last, "v: |-\n  " + face + "\n  " + last + "\n"},
      // Pieces of four columns: each line passes column 80 after twenty of
      // them and breaks at the next blank.
      {"counted as one column where lines break", long_text,
       [&] {
         // "v:" is 2 columns and each piece with its blank is 4, so 19 pieces reach column 78 and
         // 20 reach 82, past 80: the break comes before piece 20. The second line starts with 2 +
         // 3 columns and gains 19 * 4, which makes 81, so the last face goes on a third line.
         // Counted in bytes, a piece would be 7 wide and the first break would come after 12
         // pieces.
         std::string out = "v:";
         for (int i = 0; i < 40; ++i) out += (i == 20 ? "\n  " : " ") + face + "ab";
         return out + "\n  " + face + "\n";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = WriteText(c.in);
    EXPECT_EQ(text, c.out);
    One back;
    Error err = Unmarshal(text, back);
    EXPECT_TRUE(err.ok()) << err.message();
    EXPECT_EQ(back.V, c.in);
  }
}

// Splits into lines without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  // getline yields no extra entry after a closing line feed, so "a\nb\n" gives two lines. Empty
  // lines inside the text are kept.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Traced for the first line: "v: " and word0 to word9 take 62 columns, and each later word adds 7,
// giving 69, 76 and 83. The blank after word11 is at column 76 and stays; the one after word12 is
// at 83 and becomes the break.
TEST(WriterTest, LongPlainTextBreaksAtTheFirstBlankPastColumn80) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? " word" : "word") + std::to_string(i);
  std::string out = WriteText(text);
  std::vector<std::string> lines = Lines(out);
  // With a single line the loop below would check no break at all; a third line makes sure that a
  // continuation line is broken too.
  ASSERT_GT(lines.size(), 2u);
  std::string rejoined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::string body = i == 0 ? lines[i].substr(3) : lines[i];
    if (i > 0) {
      ASSERT_EQ(body.substr(0, 2), "  ") << "continuation lines are indented two columns";
      body = body.substr(2);
      // A reader folds a single line break in a plain text into one blank, so the blank that the
      // break replaced is put back here.
      rejoined += ' ';
    }
    rejoined += body;
    // The last line ends because the text does, so neither bound applies to it.
    if (i + 1 < lines.size()) {
      // The line went past 80 and was ended at the first blank after that.
      EXPECT_GT(lines[i].size(), 80u);
      // A blank at an index above 80 would itself have been the break point, so the last one left
      // on the line must be at 80 or before.
      EXPECT_LE(lines[i].rfind(' '), 80u);
    }
  }
  EXPECT_EQ(rejoined, text);
}

TEST(WriterTest, LongTextBreaksOnlyAtSingleBlanks) {
  // A run of two blanks is never a break point: both blanks stay on the line.
  std::string text = std::string(78, 'a') + " b  c" + std::string(20, ' ') + "d e";
  // "v: " and 78 letters end at column 81, so the blank before b becomes the break. The rest takes
  // 29 columns with its indentation and stays on one line, its runs of blanks intact.
  std::string out = WriteText(text);
  EXPECT_EQ(out, "v: " + std::string(78, 'a') + "\n  b  c" + std::string(20, ' ') + "d e\n");
}

// The leading "#" calls for single quotes and the leading tab for double quotes. The words add 110
// characters and no line breaks, so a second line in the output can only come from breaking at
// width 80.
TEST(WriterTest, LongSingleQuotedAndDoubleQuotedTextsBreak) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += " w" + std::to_string(i);
  std::string single = WriteText("#" + words);
  EXPECT_EQ(single.substr(0, 5), "v: '#");
  EXPECT_GT(Lines(single).size(), 1u);
  std::string dbl = WriteText("\t" + words);
  EXPECT_EQ(dbl.substr(0, 6), "v: \"\\t");
  EXPECT_GT(Lines(dbl).size(), 1u);
}

// The rows tell apart what is written when empty and what is left out: `items` appears as "[]"
// both when absent and when present but empty, while `note` and `always` vanish. Item leaves out
// its empty fields too, so the first one left shares the line with the dash, as in "- flag: true",
// and an Item with none left becomes "- {}".
TEST(WriterTest, RecordFieldsListsAndNesting) {
  using Items = std::vector<std::shared_ptr<Item>>;
  struct {
    const char* label;
    Rec rec;
    std::string out;
  } cases[] = {
      {"empty record: kept fields written, omitted ones left out", Rec{},
       "n: 0\nb: false\ns: \"\"\nsub: null\nitems: []\n"},
      {"scalars", Rec{-42, true, "x", "note", nullptr, std::nullopt, {}, {}},
       "n: -42\nb: true\ns: x\nnote: note\nsub: null\nitems: []\n"},
      {"present empty list", Rec{7, false, "x", "", nullptr, Items{}, {}, {}},
       "n: 7\nb: false\ns: x\nsub: null\nitems: []\n"},
      {"nested record indented two columns",
       Rec{0, false, "x", "", std::make_shared<Item>(Item{"s", 3, true}), std::nullopt, {}, {}},
       "n: 0\nb: false\ns: x\nsub:\n  name: s\n  n: 3\n  flag: true\nitems: []\n"},
      {"list items at the key's column, null entries",
       Rec{0,
           false,
           "x",
           "",
           nullptr,
           Items{std::make_shared<Item>(Item{"a", 1, false}), nullptr,
                 std::make_shared<Item>(Item{"", 0, true})},
           {},
           {}},
       "n: 0\nb: false\ns: x\nsub: null\nitems:\n- name: a\n  n: 1\n- null\n- flag: true\n"},
      {"omit-when-empty list with entries",
       Rec{0, false, "x", "", nullptr, std::nullopt, {std::make_shared<Item>(Item{"b", 0, false})}, {}},
       "n: 0\nb: false\ns: x\nsub: null\nitems: []\nalways:\n- name: b\n"},
      {"record with nothing to write in a list",
       Rec{0, false, "x", "", nullptr, Items{std::make_shared<Item>()}, {}, {}},
       "n: 0\nb: false\ns: x\nsub: null\nitems:\n- {}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MarshalResult r = Marshal(c.rec);
    EXPECT_TRUE(r.err.ok());
    EXPECT_EQ(r.text, c.out);
  }
}

// The outer record's empty fields are left out, so "inner:" comes first. Its fields stand at
// column 2, and the dashes stand there too, not two columns further in.
TEST(WriterTest, ListNestedInRecordStaysAtItsKeysColumn) {
  auto inner = std::make_shared<Rec>();
  inner->S = "v";
  inner->Items = std::vector<std::shared_ptr<Item>>{std::make_shared<Item>(Item{"a", 0, false}), nullptr};
  MarshalResult r = Marshal(Outer{"", inner, {}});
  EXPECT_EQ(r.text, "inner:\n  n: 0\n  b: false\n  s: v\n  sub: null\n  items:\n  - name: a\n  - null\n");
}

// "|+" keeps all closing line breaks: "last\n\n" ends its own line and leaves one empty line
// before "sub", and the three breaks after "tail" leave two empty lines at the end of the text.
// The content of the second block is indented by 4, two for the list entry and two for the block.
TEST(WriterTest, KeepChompedLiteralAtTheEndGetsNoDocumentMarker) {
  Rec rec;
  rec.S = "last\n\n";
  rec.Items = std::vector<std::shared_ptr<Item>>{std::make_shared<Item>(Item{"tail\n\n\n", 0, false})};
  MarshalResult r = Marshal(rec);
  EXPECT_EQ(r.text, "n: 0\nb: false\ns: |+\n  last\n\nsub: null\nitems:\n- name: |+\n    tail\n\n\n");
  EXPECT_EQ(r.text.find("..."), std::string::npos);
}

// Written in pieces, the text is Marshal's byte for byte, in more than one
// piece when long; the first error of the taker is returned and no piece is
// handed on after it.
TEST(WriterTest, InPiecesGivesTheSameTextAndStopsAtTheFirstError) {
  Rec rec;
  rec.Items.emplace();
  for (int i = 0; i < 5000; ++i) {
    std::string name = "/srv/entry" + std::to_string(i);
    if (i % 7 == 0) name += " it's";
    if (i % 11 == 0) name += "\nsecond line";
    rec.Items->push_back(std::make_shared<Item>(Item{name, i, i % 2 == 0}));
  }
  const std::string whole = Marshal(rec).text;
  std::string joined;
  int pieces = 0;
  const Error ok = MarshalInPieces(Rec::YamlSchema(), &rec, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
    return Error();
  });
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces, 1);

  int calls = 0;
  const Error failed = MarshalInPieces(Rec::YamlSchema(), &rec, [&](std::string_view) {
    return ++calls == 2 ? Error("no space left") : Error();
  });
  EXPECT_EQ(failed.message(), "no space left");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace platform::yaml
