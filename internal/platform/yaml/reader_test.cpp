// The reader's table, run over both front ends: through Read(), which tries
// the fast one first, and through libyaml's parser alone, so that every case
// reaches libyaml's path too. Whatever the fast front end accepts on the
// way must read as libyaml reads it.
#include "internal/platform/yaml/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/tree_diff.hpp"

namespace platform::yaml {
namespace {

struct FrontEnd {
  const char* name;
  ReadResult (*read)(std::string_view);
};

class ReaderTest : public testing::TestWithParam<FrontEnd> {
 protected:
  // Reads `text` through the front end under test. Under libyaml's parser
  // alone, also checks the fast front end against it where it accepts.
  static ReadResult Read(std::string_view text) {
    ReadResult r = GetParam().read(text);
    if (GetParam().read == &detail::ReadWithLibyaml) {
      Document fast;
      if (detail::ReadBlockForm(text, fast)) {
        EXPECT_EQ(r.err.message(), "");
        EXPECT_EQ(TreeDifference(fast, r.doc), "");
      }
    }
    return r;
  }
};

INSTANTIATE_TEST_SUITE_P(FrontEnds, ReaderTest,
                         testing::Values(FrontEnd{"Read", &yaml::Read},
                                         FrontEnd{"Libyaml", &detail::ReadWithLibyaml}),
                         [](const testing::TestParamInfo<FrontEnd>& p) { return std::string(p.param.name); });

TEST_P(ReaderTest, TreeShapeLinesTagsAndAliases) {
  const std::string text =
      "a: &x [1, 'two']\n"
      "b:\n"
      "  c: !!str 3\n"
      "d: *x\n";
  ReadResult r = Read(text);
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  const Document& d = r.doc;
  ASSERT_EQ(d.node(0).kind(), NodeKind::kMapping);
  EXPECT_EQ(d.node(0).children(), 6u);  // three pairs
  EXPECT_EQ(d.node(0).end(), d.size());
  // Walk the root's children through Next().
  std::uint32_t c = Document::FirstChild(0);
  EXPECT_EQ(d.Value(c), "a");
  std::uint32_t seq = d.Next(c);
  ASSERT_EQ(d.node(seq).kind(), NodeKind::kSequence);
  EXPECT_EQ(d.node(seq).children(), 2u);
  EXPECT_EQ(d.Value(Document::FirstChild(seq)), "1");
  EXPECT_TRUE(d.node(Document::FirstChild(seq)).is(Node::kPlain));
  std::uint32_t two = d.Next(Document::FirstChild(seq));
  EXPECT_EQ(d.Value(two), "two");
  EXPECT_FALSE(d.node(two).is(Node::kPlain));
  std::uint32_t b = d.Next(seq);
  EXPECT_EQ(d.Value(b), "b");
  std::uint32_t inner = d.Next(b);
  EXPECT_EQ(d.Line(inner), 3u);
  std::uint32_t three = d.Next(Document::FirstChild(inner));
  EXPECT_EQ(d.Value(three), "3");
  EXPECT_EQ(d.Tag(three), "tag:yaml.org,2002:str");
  EXPECT_EQ(d.Tag(inner), "");
  std::uint32_t dkey = d.Next(inner);
  EXPECT_EQ(d.Value(dkey), "d");
  std::uint32_t alias = d.Next(dkey);
  ASSERT_EQ(d.node(alias).kind(), NodeKind::kAlias);
  EXPECT_EQ(d.node(alias).alias_target(), seq);
  EXPECT_EQ(d.AliasName(alias), "x");
  EXPECT_EQ(d.Line(alias), 4u);
  EXPECT_EQ(d.Next(alias), d.size());
}

// Values are slices of the source only where the bytes are the same; every
// other form must still come back as the parser gives it.
TEST_P(ReaderTest, ScalarValuesInEveryStyle) {
  struct {
    const char* name;
    std::string text;
    std::string value;
  } cases[] = {
      {"plain", "k: value here\n", "value here"},
      {"plain over lines", "k: one\n  two\n\n  three\n", "one two\nthree"},
      {"single quoted", "k: 'it''s'\n", "it's"},
      {"double quoted", "k: \"tab\\there\"\n", "tab\there"},
      {"double quoted plain bytes", "k: \"abc\"\n", "abc"},
      {"literal", "k: |\n  a\n  b\n", "a\nb\n"},
      {"folded", "k: >\n  a\n  b\n", "a b\n"},
      {"after multibyte characters", "\xc3\xa9\xc3\xa9\xc3\xa9: \xe2\x82\xac\xe2\x82\xac end\n",
       "\xe2\x82\xac\xe2\x82\xac end"},
      {"quoted after multibyte characters", "\xc3\xa9\xc3\xa9: 'abc'\n", "abc"},
      {"after a byte-order mark", "\xef\xbb\xbfk: v\n", "v"},
      {"empty", "k:\n", ""},
      {"utf-16 input", std::string("\xff\xfek\0:\0 \0v\0", 10), "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = Read(c.text);
    ASSERT_TRUE(r.err.ok()) << r.err.message();
    ASSERT_EQ(r.doc.node(0).kind(), NodeKind::kMapping);
    EXPECT_EQ(r.doc.Value(r.doc.Next(Document::FirstChild(0))), c.value);
  }
}

TEST_P(ReaderTest, NoDocument) {
  for (const char* text : {"", "\n\n", "# only a comment\n", "  \n# x\n"}) {
    SCOPED_TRACE(text);
    ReadResult r = Read(text);
    EXPECT_TRUE(r.err.ok());
    EXPECT_TRUE(r.doc.empty());
  }
}

TEST_P(ReaderTest, OnlyTheFirstDocumentIsRead) {
  ReadResult r = Read("a: 1\n---\nb: [unclosed\n");
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  EXPECT_EQ(r.doc.size(), 3u);
}

TEST_P(ReaderTest, MalformedTextsAreRefused) {
  struct {
    const char* name;
    std::string text;
    std::string err;
  } cases[] = {
      {"unclosed quote", "a: \"x\n", "yaml: line 2: found unexpected end of stream"},
      {"tab indentation", "a:\n\tb: 1\n", "yaml: line 2: found character that cannot start any token"},
      {"unclosed flow", "a: [1, 2\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"unknown anchor", "a: 1\nb: *none\n", "yaml: line 2: unknown anchor 'none' referenced"},
      {"alias before its anchor", "a: *x\nb: &x 1\n", "yaml: line 1: unknown anchor 'x' referenced"},
      {"NUL byte", std::string("a: b\nc: d\0e\n", 12), "yaml: line 2: control characters are not allowed"},
      {"invalid UTF-8", "a: b\nc: \xff\xfe\n", "yaml: line 2: invalid leading UTF-8 octet"},
      {"truncated UTF-8", "a: \xc3", "yaml: line 1: incomplete UTF-8 octet sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = Read(c.text);
    EXPECT_EQ(r.err.message(), c.err);
    EXPECT_TRUE(r.doc.empty());
  }
}

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_P(ReaderTest, NestingIsBounded) {
  ReadResult ok = Read(Nested(kMaxDepth));
  EXPECT_TRUE(ok.err.ok()) << ok.err.message();
  EXPECT_EQ(ok.doc.size(), kMaxDepth);
  ReadResult deep = Read(Nested(kMaxDepth + 1));
  EXPECT_EQ(deep.err.message(), "yaml: line 1: nesting exceeds 1000 levels");
  EXPECT_TRUE(deep.doc.empty());

  // Reading stops at the level past the bound: text that is never closed
  // gets the same refusal, so the rest of it is not read. At the bound the
  // whole text is read, and its missing end is reported.
  for (const std::string& huge : {Nested(100000), std::string(100000, '[')}) {
    SCOPED_TRACE(huge.size());
    EXPECT_EQ(Read(huge).err.message(), "yaml: line 1: nesting exceeds 1000 levels");
  }
  EXPECT_EQ(Read(std::string(kMaxDepth, '[')).err.message(),
            "yaml: line 2: did not find expected node content");
  std::string blocks;
  for (std::uint32_t i = 0; i <= kMaxDepth; ++i) blocks += std::string(i * 2, ' ') + "k:\n";
  EXPECT_EQ(Read(blocks).err.message(), "yaml: line 1001: nesting exceeds 1000 levels");
}

TEST_P(ReaderTest, LongScalarsAndManyNodes) {
  std::string big(20 << 20, 'x');
  std::string text = "k: " + big + "\n";
  ReadResult r = Read(text);
  ASSERT_TRUE(r.err.ok());
  EXPECT_EQ(r.doc.Value(2), big);

  // Escaped texts land in the pool, across several of its chunks.
  std::string list;
  for (int i = 0; i < 5000; ++i) list += "- \"v" + std::to_string(i) + std::string(40, 'q') + "\\n\"\n";
  ReadResult many = Read(list);
  ASSERT_TRUE(many.err.ok());
  ASSERT_EQ(many.doc.node(0).children(), 5000u);
  std::uint32_t c = Document::FirstChild(0);
  for (int i = 0; i < 5000; ++i, c = many.doc.Next(c)) {
    ASSERT_EQ(many.doc.Value(c), "v" + std::to_string(i) + std::string(40, 'q') + "\n");
    ASSERT_TRUE(many.doc.node(c).is(Node::kPooled));
  }
}

TEST_P(ReaderTest, LinesBeyondTheNodesOwnBits) {
  std::string text(std::size_t(Node::kLineMask) + 5, '\n');
  text += "k: v\n";
  ReadResult r = Read(text);
  ASSERT_TRUE(r.err.ok());
  EXPECT_EQ(r.doc.Line(0), std::size_t(Node::kLineMask) + 6);
  EXPECT_EQ(r.doc.Line(2), std::size_t(Node::kLineMask) + 6);
}

}  // namespace
}  // namespace platform::yaml
