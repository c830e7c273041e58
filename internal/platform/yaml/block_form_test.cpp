// The fast front end against the full parser: whatever ReadBlockForm accepts
// must come out as the same tree as libyaml's, and what it declines must be
// left for the full parser without touching the document.
#include "internal/platform/yaml/block_form.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/reader.hpp"
#include "internal/platform/yaml/testing/tree_diff.hpp"

namespace platform::yaml {
namespace {

// Checks one accepted text against the full parser; returns false (with a
// test failure) when they differ.
bool SameAsFullParser(const std::string& text) {
  Document fast;
  // A declined text counts as a match, since there is no tree to compare. Callers that need the
  // text to be accepted must assert that themselves.
  if (!detail::ReadBlockForm(text, fast)) return true;
  ReadResult full = detail::ReadWithLibyaml(text);
  EXPECT_TRUE(full.err.ok()) << "accepted a text the full parser refuses (" << full.err.message() << "):\n"
                             << text;
  // An empty string stands for equal trees. The EXPECT macros record a failure and go on, so the
  // outcome is kept for the return value as well.
  const std::string difference = TreeDifference(fast, full.doc);
  EXPECT_EQ(difference, "") << "for the text:\n" << text;
  // Read for positions, each node must begin at the byte, and so on the
  // column, where libyaml's marks place it.
  Document fast_columns;
  // The first reading accepted this text, so asking for positions must not turn it into a declined
  // one; a false here is a failure, unlike on the first reading.
  EXPECT_TRUE(detail::ReadBlockForm(text, fast_columns, ReadOptions{.positions = true})) << text;
  ReadResult full_columns = detail::ReadWithLibyaml(text, ReadOptions{.positions = true});
  // The sizes are compared first because the loop uses one index for both documents; with unequal
  // sizes it would run past the end of the shorter one.
  bool same_columns = fast_columns.size() == full_columns.doc.size();
  EXPECT_TRUE(same_columns) << "for the text:\n" << text;
  // The loop stops at the first node that differs, so one shifted position does not repeat as a
  // failure for every node after it.
  for (std::uint32_t i = 0; same_columns && i < fast_columns.size(); ++i) {
    same_columns = fast_columns.Begin(i) == full_columns.doc.Begin(i) &&
                   fast_columns.Column(i) == full_columns.doc.Column(i);
    EXPECT_TRUE(same_columns) << "node " << i << " at byte " << fast_columns.Begin(i) << ", column "
                              << fast_columns.Column(i) << ", not " << full_columns.doc.Begin(i) << ", "
                              << full_columns.doc.Column(i) << ", in the text:\n"
                              << text;
  }
  // The checks above already made the test fail; this value repeats their outcome so that the
  // random test can count the differing texts and stop early.
  return full.err.ok() && difference.empty() && same_columns;
}

// The comparer the tests here rest on must see a difference in every
// property of a node, and none between two readings of the same text.
TEST(BlockFormTest, TreeDifferenceSeesEveryProperty) {
  struct {
    const char* property;
    std::string a, b;
  } cases[] = {
      {"value", "k: v\n", "k: w\n"},
      {"plain flag", "k: v\n", "k: 'v'\n"},
      {"line", "k: v\n", "\nk: v\n"},
      {"tag", "k: v\n", "k: !!str v\n"},
      {"kind", "k: v\n", "k: []\n"},
      {"children and end", "k: [a, b]\n", "k: [[a], b]\n"},
      {"node count", "k: [a]\n", "k: [a]\nl: b\n"},
      {"alias target", "a: &x 1\nb: &y 2\nc: *x\n", "a: &x 1\nb: &y 2\nc: *y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    ReadResult a = detail::ReadWithLibyaml(c.a);
    ReadResult b = detail::ReadWithLibyaml(c.b);
    // A mistyped case that libyaml refuses must stop the test here, or the comparisons below would
    // say something about failed readings instead of the property.
    ASSERT_TRUE(a.err.ok() && b.err.ok());
    EXPECT_NE(TreeDifference(a.doc, b.doc), "");
    // Both directions are needed: a comparer that walked just the nodes of its first argument
    // would find "k: [a]" equal to the longer "k: [a]\nl: b" one way round, and miss the extra
    // nodes.
    EXPECT_NE(TreeDifference(b.doc, a.doc), "");
    EXPECT_EQ(TreeDifference(a.doc, detail::ReadWithLibyaml(c.a).doc), "");
  }
}

// The last three texts hold no node, yet they must be accepted, not declined. An empty document
// therefore does not tell the two outcomes apart; the return value of ReadBlockForm does.
TEST(BlockFormTest, CommonConfigurationsAreReadAsTheFullParserReadsThem) {
  const std::string cases[] = {
      "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n",
      "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0",  // no final line break
      "# controller settings\n\nkestrova:\n  datastore: /var/lib/kestrova\n  port: 8080\n\n"
      "network:\n  ipaddr6: fe80::1\n  prefix: -1\n",
      "a:\n    b:\n        c: deep\n    d: x\nz: last\n",
      "a:   spaced value   # and a comment\nb: text with  two spaces\n",
      "k: ~\nl: .5\nm: +1\nn: 1:30\no: a-b/c.d_e\np: ...\n",
      "a: 1\na: 2\n",                                             // a key given twice stays twice
      "dhcp:\n  range start: 10.0.1.1\n  update  interval: 5\n",  // keys of several words
      "a:  # comment before\n  b: 1\n",                           // a comment between a key and its mapping
      "# only a comment\n",
      "",
      "\n\n   \n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Document fast;
    // SameAsFullParser passes a declined text, so acceptance is asserted first. Without this line
    // a front end that declined everything would pass the test.
    ASSERT_TRUE(detail::ReadBlockForm(text, fast));
    // The result can be dropped here, because a difference has already been recorded as a failure
    // inside the call.
    SameAsFullParser(text);
  }
}

TEST(BlockFormTest, ValuesAreSlicesWithLinesCountedFromOne) {
  const std::string text = "\n# c\nouter:\n  inner: some value  \n";
  Document d;
  ASSERT_TRUE(detail::ReadBlockForm(text, d));
  ASSERT_EQ(d.size(), 5u);  // mapping, "outer", mapping, "inner", value
  EXPECT_EQ(d.Line(0), 3u);
  EXPECT_EQ(d.Line(2), 4u);
  // ReadPlain marks a possible end at the first blank of each run and moves it on when more text
  // follows. The blank after "some" is passed because "value" comes next; the two after "value"
  // run to the end of the line, so the slice stops before them.
  EXPECT_EQ(d.Value(4), "some value");
  // Equal addresses show that nothing was copied: a plain value on one line is a substr of the
  // source, and the scratch buffer is used just when lines are folded. The source text must
  // therefore outlive the Document.
  EXPECT_EQ(d.Value(4).data(), text.data() + text.find("some"));
  EXPECT_FALSE(d.node(4).is(Node::kPooled));
}

// The writer's forms beyond plain "key: value" lines, and the forms around
// them that libyaml reads the same way.
TEST(BlockFormTest, WriterFormsAreReadAsTheFullParserReadsThem) {
  // Some results, traced: ' it''s  ' gives " it's  ", because blanks before a closing quote are
  // kept. A quoted x, two empty lines and y fold to x, two line feeds, y. With "|2-" at column 0
  // the width is 2, so a line with three spaces before x keeps one of them. With "|+", x followed
  // by two empty lines ends in three line feeds: its own and two kept ones. An empty line of four
  // spaces before the content sets the width to 4, so x must then stand at column 4.
  struct {
    const char* form;
    std::string text;
  } cases[] = {
      {"single quotes with a doubled quote and blanks", "a: ' it''s  '\n"},
      {"single quotes folded over lines", "a: 'one\n    two'\nb: 'x\n\n\n  y'\n"},
      {"single quotes continued at column 0, as a key and a comment", "a: 'x\nb: y\n# z\n'\n"},
      {"single quotes with separators", "a: 'x\xe2\x80\xa8  y\xe2\x80\xa9\n  z'\nb: 1\n"},
      {"double quotes", "a: \"x\"\nb: \"\"\n"},
      {"double quotes with every escape",
       "a: \"\\0\\a\\b\\t\\n\\v\\f\\r\\e\\\"\\\\\\N\\_\\L\\P\\x01\\x7F\\u2030\\uFEFF\\U0001F600\\ \\/\"\n"},
      {"double quotes folded, with an escaped blank", "a: \"one two\n  \\ three\n\n  four \"\n"},
      {"plain folded over lines", "a: one two\n  three\n   four # c\nb: x\n  - y\n  &z\n"},
      {"plain folded with an empty line", "a: one\n\n  two\n"},
      {"plain text of characters beyond ASCII",
       "a: caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\nb: \xc2\xa0x\n"},
      {"plain text opening with indicators before a non-blank", "a: :b\nb: -c\nc: ?d\nd: b#c\ne: <<\n"},
      {"plain text with flow indicators inside", "a: x[y]{z},w\nb: it's \"q\"\n"},
      {"literal block", "a: |\n  x\n  y\nb: 1\n"},
      {"literal block, strip", "a: |-\n  x\n\n  y\n"},
      {"literal block, keep", "a: |+\n  x\n\n\nb: 1\n"},
      {"literal block, indentation given", "a: |2-\n   x\n  y\nb: |2+\n\n  x\n\n"},
      {"literal block, indicators the other way round", "a: |-2\n    x\n"},
      {"literal block with separators",
       "a: |-\n  x\xe2\x80\xa8  y\n\xe2\x80\xa9  z\nb: |\n  x\xe2\x80\xa8"
       "c: 1\n"},
      {"literal block without a final break", "a: |\n  x"},
      {"literal block whose lines look like other forms", "a: |\n  - x\n  b: 'y\n  # z\n    \"w\nb: 1\n"},
      {"literal block with deeper empty lines first", "a: |\n    \n  \n    x\n"},
      {"literal block in a sequence entry", "a:\n- |\n  x\n- k: |-\n    y\n"},
      {"binary", "a: !!binary aGVsbG8=\nb: !!binary   'aGk='\n"},
      {"empty flow collections", "a: []\nb: {}\nc: [] # c\n"},
      {"empty flow mapping as the root", "{}\n# c\n"},
      {"empty flow sequence as the root", "[]\n"},
      {"sequence of mappings at the key's column",
       "nfs:\n  export paths:\n  - path: /home\n    mount: true\n  - null\n  - {}\n  - path: /srv\n  systemd "
       "name: "
       "nfsd\n"},
      {"sequence of scalars at column 0", "a:\n- 1\n- 'x'\n- \"y\"\n-   z\n  folded\nb: 2\n"},
      {"sequence in a sequence entry", "a:\n- b:\n  - c: 1\n    d: 2\n  e: 3\n"},
      {"mapping in a sequence entry", "a:\n- b:\n    c: 1\n  d: 2\n"},
      {"sequence entry further in", "a:\n-    k: v\n     l: w\n"},
      {"null sections", "kestrova: null\ndhcp: ~\n"},
      {"a line feed as the whole text of a quoted value", "a: \"\\n\"\n"},
  };
  for (const auto& c : cases) {
    // The trace also attaches to failures raised inside SameAsFullParser, which knows the text but
    // not the name of the form.
    SCOPED_TRACE(c.form);
    Document fast;
    // ASSERT leaves the whole test at the first declined form, so the forms after it in the table
    // are not tried in that run.
    ASSERT_TRUE(detail::ReadBlockForm(c.text, fast)) << c.text;
    EXPECT_TRUE(SameAsFullParser(c.text));
  }
}

// The forms administrators write by hand around the writer's own.
TEST(BlockFormTest, HandWrittenFormsAreReadAsTheFullParserReadsThem) {
  // Column arithmetic decides several of these. In "a:\n  - x\n   y\n    - z\n" the sequence
  // stands at column 2, so lines from column 3 on continue the text and the value is "x y - z",
  // its dash being plain text. In a literal block of width 2, "# kept" at column 2 is content,
  // while "# after" at column 1 ends the block and is a comment.
  struct {
    const char* form;
    std::string text;
  } cases[] = {
      {"document start", "---\na: 1\n"},
      {"document start with a comment, after comments", "# top\n\n--- # doc\na: 1\n"},
      {"document end", "a: 1\n...\n"},
      {"document end with comments after it", "a:\n  b: 'x'\n... # end\n# more\n\n"},
      {"both markers around a root flow collection", "---\n{}\n...\n"},
      {"document end after a literal block", "a: |\n  x\n...\n"},
      {"sequence indented under its key", "a:\n  - x\n  - y\nb: 1\n"},
      {"sequence of mappings indented under its key",
       "exports:\n    -   path: /srv   # first\n        options: rw\n\n    # second\n    - path: /home\nnext: 1\n"},
      {"indented sequence in an entry's mapping", "a:\n  - b:\n      - 1\n    c: 2\n  - d\n"},
      {"indented sequence closed by a shallower key", "a:\n  b:\n     - 1\n  c: 2\nd: 3\n"},
      {"plain text continued under an indented entry", "a:\n  - x\n   y\n    - z\n"},
      {"literal block in an indented entry", "a:\n   - |\n    x\n   - 1\n"},
      {"indentation of 3, 4 and 8 columns", "a:\n   b:\n       c: 1\n   d:\n           e: 2\nf:\n        g: 3\n"},
      {"several blanks after the colon and the dash", "a:     1\nb:\n-     c:    2\n      d:   'x'\n"},
      {"blanks at the end of lines", "a:   \n  b: 1   \n  c: 'x'  \n  d: |  \n    y  \n"},
      {"lines of only blanks between and after", "a: 1\n      \n\n  \nb:\n\n   \n  c: 2\n    \n"},
      {"comments after keys, values and entries",
       "a: # k\n  b: 1 # v\n  c: # k\n  - x # e\n  - 'y' # q\n  - k: v  # m\n"},
      {"comments at every indentation", "a:\n      # deep\n  b:\n# shallow\n    c: 1\n # odd\n  d: 2\n"},
      {"comments inside and after literal blocks", "a: |\n  # kept\n  x\n # after\nb: |+\n  y\n\n# after\n"},
      {"quoted keys", "'a': 1\n\"b c\": 2\nd:\n  'e': [] # c\n"},
      {"quoted keys in entries", "a:\n- \"b\": 1\n  'c':\n    d: 2\n"},
      {"quoted key before nothing", "'a':\n  b: 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    Document fast;
    ASSERT_TRUE(detail::ReadBlockForm(c.text, fast)) << c.text;
    EXPECT_TRUE(SameAsFullParser(c.text));
  }
}

// Forms outside the fast front end's reach, each for the reason given; the
// full parser must still read (or refuse) them through Read().
TEST(BlockFormTest, DeclinesEverythingOutsideTheForm) {
  // The table mixes valid YAML with texts libyaml refuses, as both must be declined. In "\x4" the
  // closing quote is taken for the second hex digit and fails. In the block with a deeper empty
  // line first, that line sets the width to 4, so x at column 2 lies outside the block. The NUL
  // case gives its length because a string built from a bare literal would stop at the NUL; some
  // literals are split because a hex escape would swallow a following letter such as "a".
  struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty value at the end", "a:\n"},
      {"empty value before a sibling", "a:\nb: 1\n"},
      {"flow sequence", "a: [1, 2]\n"},
      {"flow mapping", "a: {b: 1}\n"},
      {"list entry as a value", "a: - 1\n"},
      {"anchor", "a: &x 1\n"},
      {"alias", "a: *x\n"},
      {"tag", "a: !!str 1\n"},
      {"merge key", "<<: x\n"},
      {"folded block", "a: >\n  x\n"},
      {"directive", "%YAML 1.1\n---\na: 1\n"},
      {"tab", "a:\t1\n"},
      {"carriage return", "a: 1\r\n"},
      {"byte-order mark",
       "\xef\xbb\xbf"
       "a: 1\n"},
      {"NUL byte", std::string("a: 1\0", 5)},
      {"colon at the end of a value", "a: b:\n"},
      {"colon and space in a value", "a: b: c\n"},
      {"key without a value indicator", "a\n"},
      {"key and value without space", "a:b\n"},
      {"space before the colon", "a : 1\n"},
      {"space at the end of a key", "a b : 1\n"},
      {"indented top mapping", "  a: 1\n"},
      {"deeper line after a value", "a: 1\n  b: 2\n"},
      {"indentation between levels", "a:\n    b: 1\n  c: 2\n"},
      {"question mark key", "? a\n: 1\n"},
      {"lone dash value", "a: -\n"},
      {"dash and space value", "a: - b\n"},
      {"key too long", std::string(200, 'k') + ": 1\n"},
      {"scalar document", "just text\n"},
      {"sequence as the root", "- a\n"},
      {"anchor on a mapping", "a: &x\n  b: 1\n"},
      {"other tag", "a: !x 1\n"},
      {"verbatim tag", "a: !<tag:yaml.org,2002:str> 1\n"},
      {"binary tag on its own line", "a: !!binary\n  aGk=\n"},
      {"binary tag on a literal block", "a: !!binary |\n  aGk=\n"},
      {"binary tag without a blank", "a: !!binary'aGk='\n"},
      {"flow sequence with a blank inside", "a: [ ]\n"},
      {"flow collection before more text", "a: [] x\n"},
      {"root flow collection before more text", "{}\na: 1\n"},
      {"several documents", "a: 1\n---\nb: 2\n"},
      {"document start alone", "---\n"},
      {"document start after the first node", "a: 1\n---\n"},
      {"document start twice", "---\n---\na: 1\n"},
      {"document start before content on its line", "--- a: 1\n"},
      {"document start before a text", "--- |\n  x\n"},
      {"document start without a blank", "---a: 1\n"},
      {"document end before any node", "...\na: 1\n"},
      {"document end alone", "...\n"},
      {"document end after an empty value", "a:\n...\n"},
      {"document end before content on its line", "a: 1\n... x\n"},
      {"content after the document end", "a: 1\n...\nb: 2\n"},
      {"document end twice", "a: 1\n...\n...\n"},
      {"document start after the document end", "a: 1\n...\n---\nb: 2\n"},
      {"document end indented", "a:\n  b: 1\n  ...\n"},
      {"key at an indented sequence's column", "a:\n  - x\n  b: 1\n"},
      {"entry between an indented sequence and its key", "a:\n    - x\n  - y\n"},
      {"entry shallower than its key", "a:\n  b:\n - x\n"},
      {"quoted key with a doubled quote", "'a''b': 1\n"},
      {"quoted key with an escape", "\"a\\tb\": 1\n"},
      {"quoted key with a blank before the colon", "'a' : 1\n"},
      {"empty quoted key", "'': 1\n"},
      {"quoted key of an indicator", "'-a': 1\n"},
      {"quoted key with blanks at its ends", "' a': 1\n"},
      {"quoted key over two lines", "'a\n b': 1\n"},
      {"quoted key without a blank after the colon", "'a':b\n"},
      {"quoted key with the other quote", "'a\": 1\n"},
      {"quoted key too long", "'" + std::string(200, 'k') + "': 1\n"},
      {"tab in the indentation", "a:\n\tb: 1\n"},
      {"tab in a quoted value", "a: 'x\ty'\n"},
      {"lone carriage return", "a: 'x\ry'\n"},
      {"byte-order mark inside a quoted value", "a: 'x\xef\xbb\xbfy'\n"},
      {"next line character", "a: 'x\xc2\x85y'\n"},
      {"control character beyond ASCII", "a: x\xc2\x80\n"},
      {"DEL", "a: x\x7f\n"},
      {"U+FFFE", "a: x\xef\xbf\xbe\n"},
      {"overlong form", "a: x\xc0\xaf\n"},
      {"surrogate", "a: x\xed\xa0\x80\n"},
      {"truncated character at the end", "a: x\xe6\x97"},
      {"separator in a plain text", "a: x\xe2\x80\xa8y\n"},
      {"separator after a key", "a:\xe2\x80\xa8  b: 1\n"},
      {"separator after a quoted value",
       "a: 'x'\xe2\x80\xa8"
       "b: 1\n"},
      {"indentation between a mapping and its sequence", "a:\n  b: 1\n c: 2\n"},
      {"key deeper than the entry's first key", "a:\n- b: 1\n   c: 2\n"},
      {"key between a sequence and its entries", "a:\n- b: 1\n c: 2\n"},
      {"entry where a key belongs", "a: 1\n- x\n"},
      {"empty entry", "a:\n-\n"},
      {"entry of a comment", "a:\n- # c\n"},
      {"nested sequence", "a:\n- - x\n"},
      {"empty value in an entry", "a:\n- b:\n"},
      {"quoted value as a key", "a: 'b': 1\n"},
      {"text after a closing quote", "a: 'x' y\n"},
      {"comment without a blank after a quote", "a: 'x'#c\n"},
      {"unclosed quote", "a: 'x\n"},
      {"unclosed quote before empty lines", "a: \"x\n\n  \n"},
      {"document marker inside a quoted value", "a: 'x\n--- y'\n"},
      {"document end inside a quoted value", "a: \"x\n... y\"\n"},
      {"escaped line break", "a: \"x\\\n  y\"\n"},
      {"unknown escape", "a: \"\\q\"\n"},
      {"escape with too few digits", "a: \"\\x4\"\n"},
      {"escape with a non-hexadecimal digit", "a: \"\\u00G0\"\n"},
      {"escape of a surrogate", "a: \"\\uD800\"\n"},
      {"escape past the last code point", "a: \"\\U00110000\"\n"},
      {"plain text with a colon before a blank on the next line", "a: b\n  c: d\n"},
      {"plain text with a separator on an empty line", "a: b\n\xe2\x80\xa8  c\n"},
      {"literal indentation of zero", "a: |0\n  x\n"},
      {"literal header with text", "a: | x\n  y\n"},
      {"literal header with two digits", "a: |12\n  y\n"},
      {"literal header at the end of the text", "a: |"},
      {"literal block followed by a deeper line", "a: |\n    \n  x\n"},
      {"literal block with a tab", "a: |\n  x\n\ty\n"},
      {"folded block with indicators", "a: >-\n  x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Document d;
    EXPECT_FALSE(detail::ReadBlockForm(c.text, d));
    // Many texts are declined late: in "a: 1\n---\nb: 2\n" the first line is fine on its own.
    // Nodes read before the decision must not show in the document, since the caller goes on to
    // another parser.
    EXPECT_TRUE(d.empty());
    // Read() still answers through the full parser, exactly as it alone would.
    ReadResult through_read = Read(c.text);
    ReadResult full = detail::ReadWithLibyaml(c.text);
    // Comparing messages covers both outcomes: the two calls must succeed alike or refuse with the
    // same words. The table therefore need not say which of its texts are valid YAML.
    EXPECT_EQ(through_read.err.message(), full.err.message());
    EXPECT_EQ(TreeDifference(through_read.doc, full.doc), "");
  }
}

// Random texts built from the pieces of the form and the characters around
// its edges. Every text the fast front end accepts must match the full parser.
TEST(BlockFormTest, RandomTextsNearTheFormMatchTheFullParser) {
  // Pieces inside the form, and pieces at or past its edge.
  const std::vector<std::string> keys = {"a",  "ipaddr", "net_mask", "a-b",         "a.b", "x/y",
                                         "K9", "_k",     "true",     "range start", "a  b",
                                         "'a'", "\"b c\""};
  // Some of these are good keys to libyaml, such as 'a''b', but lie past what the fast front end
  // takes for a key; others are not keys at all.
  const std::vector<std::string> odd_keys = {"a ",    "a :",  "a b ", "a:",  "-a", "k#",   "~",
                                             "'q ' ", "'-q'", "<<",   "? a", "a\t", "'a''b'", "\"a\\n\""};
  // Colons are well represented because their meaning depends on the next character. "a:b" is one
  // plain text; in "a::" the first colon is passed, but the second, when it ends the line or has a
  // blank after it, makes ReadPlain decline.
  std::vector<std::string> values = {"1",   "10.0.0.5", "fe80::1", "-1",  "+2",    ".5",   "~",    "yes",
                                     "a b", "a  b",     "a:b",     "a::", "/p/q",  "1:30", "0x1F", "...",
                                     "~x",  "a ~",      "..x",     "-.5", "x:y:z", "a-",   "Off",  "2e3"};
  // The writer's other forms, some of them left open for lines to continue.
  values.insert(values.end(), {"'q'", "\"q\"", "'it''s'", "' x '", "\"a\\tb\"", "\"\\u00e9\"", "[]", "{}",
                               "null", "|", "|-", "|+", "|2-", "|2+", "'open", "\"open", "!!binary aGk="});
  // The first piece opens a quote and then breaks the line with a separator instead of a line
  // feed. Followed directly by a line feed, and with the quote closed later, it folds to the
  // separator plus that line feed, where a line feed as first break would have been dropped.
  values.insert(values.end(), {"'\xe2\x80\xa8", "\xc3\xa9", "\xf0\x9f\x98\x80"});
  // The edge runs through this list, so not every piece is declined: "x #c" reads as "x" with a
  // comment, while in "x#c" the mark follows no blank and stays in the text.
  const std::vector<std::string> odd_values = {
      "a: b",    "x #c", "x#c",      "---", "-",    "- x",   ":x",       "'q'",      "\"q\"",
      "[1]",     "{}",   "&a x",     "*a",  "!t x", "|",     ">",        "@x",       "%x",
      "a,b",     "?",    "+.",       "a: ", "b:c ", "a:",    "\xc3\xa9", "`x",       "'a' b",
      "\"\\q\"", "|0",   "!!binary", "[ ]", ">-",   "\"x\\", "'a'#",     "\xc2\x85", "\xef\xbb\xbf"};
  // Lines that are not keys: continuations of plain, quoted or literal
  // texts, or lines that would end them.
  const std::vector<std::string> content = {
      "b",     "c d",   "x'",  "y\"", "'",    "\"",   "''", "#c",
      "--- x", "... y", "- z", ": q", "k: v", "\\ w", "\\", "\xe2\x80\xa8 v",
      "", "---", "...", "... #c", "--- #c"};
  // The empty string is repeated to weight the draw: four picks in seven leave the line as it is.
  const std::vector<std::string> tails = {"", "", "", "", " ", "  ", " # note"};
  const std::vector<std::string> odd_tails = {"#x", "\t", "\r", ":", " :"};
  // The fixed seed makes a failure repeat from run to run. The generator's numbers are set by the
  // C++ standard, but the way a distribution uses them is not, so another standard library may
  // produce other texts.
  std::mt19937 rng(20261220);
  // The list must not be empty, as size() - 1 would wrap around to a huge bound. The element is
  // returned as a copy.
  auto pick = [&rng](const auto& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
  };
  // True for `percent` of the 100 numbers 0 to 99. Every call takes from the shared generator, so
  // adding, removing or moving a call changes the texts that come after it.
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  int accepted = 0;
  int declined = 0;
  int differing = 0;
  // Five differing texts are enough to see what is wrong; stopping there keeps a broken reader
  // from printing thousands of them.
  for (int round = 0; round < 50000 && differing < 5; ++round) {
    std::string text;
    int lines = std::uniform_int_distribution<int>(1, 7)(rng);
    int indent = 0;
    for (int l = 0; l < lines; ++l) {
      if (chance(10)) {
        // Blank and comment lines take their own 0 to 3 spaces and leave `indent` alone, so the
        // structure can go on after them.
        text += std::string(std::uniform_int_distribution<int>(0, 3)(rng), ' ') + (chance(50) ? "# c" : "");
      } else {
        // Mostly keep the indentation, sometimes step in or out (or off the grid).
        int step = std::uniform_int_distribution<int>(0, 9)(rng);
        // Steps 5 to 9 change nothing, so half of the draws keep the column. Step 2 moves by one
        // column, which leads to siblings that do not line up.
        if (step == 0) indent += 2;
        // Clamped at 0, because a negative count would turn into a huge size in the std::string
        // constructor below.
        if (step == 1) indent = std::max(0, indent - 2);
        if (step == 2) indent += 1;
        if (step == 4) indent += 4;
        if (step == 3) indent = 0;
        text += std::string(indent, ' ');
        // The extra blanks let these lines fall on either side of the column that decides whether
        // an open text goes on or ends.
        if (chance(12)) {
          // A line of a text continued from above, at any indentation.
          text += std::string(std::uniform_int_distribution<int>(0, 4)(rng), ' ') + pick(content);
        } else {
          // A dash without a blank joins the piece after it: with the key "a" it makes the key
          // "-a", and with the value "1" the plain text "-1".
          if (chance(15)) text += chance(90) ? "- " : "-";  // a sequence entry, mostly a mapping
          if (chance(15)) {
            text += pick(values);
          } else {
            // Odd pieces are kept rare because a single one can make the whole text be declined;
            // more of them would leave few accepted texts to compare.
            text += (chance(5) ? pick(odd_keys) : pick(keys)) + ":";
            // One key in four gets no value, which leaves room for a nested mapping, a sequence or
            // an empty value.
            if (chance(75)) text += (chance(85) ? " " : "  ") + (chance(8) ? pick(odd_values) : pick(values));
          }
          // Steps in so that the next line can become a child of this key. It does not look at
          // whether the key already has a value, so it also makes texts like "a: 1\n  b: 2\n",
          // which must be declined.
          if (chance(30)) indent += 2;
        }
      }
      text += chance(3) ? pick(odd_tails) : pick(tails);
      // Lines inside the text always get their break; the last one lacks it in about one text of
      // five, which exercises the endings without a final line feed.
      if (l + 1 < lines || chance(80)) text += "\n";
    }
    Document d;
    // Declining is always allowed here, so a declined text is counted and not compared. A front
    // end that became too cautious would show up just in the lower bound on `accepted`.
    if (detail::ReadBlockForm(text, d)) {
      ++accepted;
      if (!SameAsFullParser(text)) ++differing;
    } else {
      ++declined;
    }
  }
  EXPECT_EQ(differing, 0);
  // The generator must reach both sides of the form's edge to be worth anything.
  EXPECT_GT(accepted, 1000);
  // Both bounds are 2% of the 50000 rounds. If the loop stopped early at five differences, they
  // may fail too, as a consequence and not as a separate problem.
  EXPECT_GT(declined, 1000);
}

}  // namespace
}  // namespace platform::yaml
