#include "internal/platform/yaml/document.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {
namespace {

TEST(DocumentTest, DefaultNodeIsZero) {
  Node n;
  EXPECT_EQ(n.kind(), NodeKind::kScalar);
  EXPECT_EQ(n.flags(), 0u);
  EXPECT_EQ(n.text_offset(), 0u);
  EXPECT_EQ(n.text_length(), 0u);
}

// The append interface builds "k: [a, *x]" with "a" anchored as x, a
// pooled text and a tag; the accessors read every part back.
TEST(DocumentTest, AppendedNodesReadBack) {
  const std::string source = "k: [a, *x]";
  Document d;
  d.SetSource(source);
  const std::uint32_t root = d.Append(NodeKind::kMapping, 1);
  ASSERT_TRUE(d.TryAppendSlice(0, 1, 1, true));
  const std::uint32_t seq = d.Append(NodeKind::kSequence, 1);
  const std::uint32_t a = d.Append(NodeKind::kScalar, 1);
  d.SetPooled(a, "escaped\n");
  d.SetTag(a, d.AddTag("tag:yaml.org,2002:str"));
  const std::uint32_t alias = d.Append(NodeKind::kAlias, 2);
  d.SetAlias(alias, a, d.AddName("x"));
  d.Close(seq, 2);
  d.Close(root, 2);

  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d.node(root).children(), 2u);
  EXPECT_EQ(d.node(root).end(), 5u);
  EXPECT_EQ(d.Value(1), "k");
  EXPECT_TRUE(d.node(1).is(Node::kPlain));
  EXPECT_EQ(d.node(1).text_offset(), 0u);
  EXPECT_EQ(d.node(1).text_length(), 1u);
  EXPECT_EQ(d.Next(1), seq);
  EXPECT_EQ(d.Next(seq), 5u);
  EXPECT_EQ(d.Value(a), "escaped\n");
  EXPECT_TRUE(d.node(a).is(Node::kPooled));
  EXPECT_FALSE(d.node(a).is(Node::kPlain));
  EXPECT_EQ(d.Tag(a), "tag:yaml.org,2002:str");
  EXPECT_EQ(d.Tag(seq), "");
  EXPECT_EQ(d.node(alias).alias_target(), a);
  EXPECT_EQ(d.AliasName(alias), "x");
  EXPECT_EQ(d.Line(alias), 2u);
}

// The first chunk is sized from a short source and must grow, then give way
// to full chunks, without losing any node's contents; the fast append
// declines a line too far for the node, which Append() keeps aside.
TEST(DocumentTest, ChunksGrowPastTheFirstGuess) {
  const std::string source = "x";
  Document d;
  d.SetSource(source);
  const std::uint32_t root = d.Append(NodeKind::kSequence, 1);
  constexpr std::uint32_t kNodes = 10000;
  for (std::uint32_t i = 1; i < kNodes; ++i) {
    if (!d.TryAppendSlice(0, 1, i, i % 2 == 0)) d.SetSlice(d.Append(NodeKind::kScalar, i), 0, 1);
  }
  EXPECT_FALSE(d.TryAppendSlice(0, 1, std::size_t(Node::kLineMask) + 1, false));
  const std::uint32_t far = d.Append(NodeKind::kScalar, std::size_t(Node::kLineMask) + 7);
  d.Close(root, kNodes);
  ASSERT_EQ(d.size(), kNodes + 1);
  for (std::uint32_t i = 1; i < kNodes; ++i) {
    ASSERT_EQ(d.Line(i), i);
    ASSERT_EQ(d.Value(i), "x");
  }
  EXPECT_TRUE(d.node(far).is(Node::kFarLine));
  EXPECT_EQ(d.Line(far), std::size_t(Node::kLineMask) + 7);
  EXPECT_EQ(d.node(root).end(), kNodes + 1);
}

// The ranges walk a collection's own children, skipping their subtrees,
// and a mapping's pairs; an empty collection gives none.
TEST(DocumentTest, ChildrenAndPairs) {
  const std::string text = "a: [1, {b: 2, c: [3]}, []]\nd: e\nf: {}\n";
  ReadResult r = Read(text);
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  const Document& d = r.doc;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> values;
  for (auto [key, value] : d.Pairs(0)) {
    keys.push_back(std::string(d.Value(key)));
    values.push_back(value);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "d", "f"}));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(d.Pairs(0).size(), 3u);
  std::vector<NodeKind> kinds;
  for (std::uint32_t c : d.Children(values[0])) kinds.push_back(d.node(c).kind());
  EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::kScalar, NodeKind::kMapping, NodeKind::kSequence}));
  EXPECT_EQ(d.Value(values[1]), "e");
  for (std::uint32_t c : d.Children(values[2])) ADD_FAILURE() << "an empty mapping has child " << c;
  EXPECT_EQ(d.Children(values[2]).size(), 0u);
}

// A reader that frees what it has passed may do so at each child: the range
// has found the next child before it hands out the current one.
TEST(DocumentTest, ChildrenSurviveFreeingBehindThem) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "- v" + std::to_string(i) + "\n";
  ReadResult r = Read(text);
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  int k = 0;
  for (std::uint32_t c : r.doc.Children(0)) {
    r.doc.ReleaseBefore(c);
    ASSERT_EQ(r.doc.Value(c), "v" + std::to_string(k)) << k;
    ++k;
  }
  EXPECT_EQ(k, 40000);
}

// A reading for spans gives each scalar's bytes [Begin, End) in the source,
// in every form a scalar is written, and where keys and collections begin.
TEST(DocumentTest, SpansOfScalarsInEveryForm) {
  const std::string text =
      "plain: some text  # comment\n"
      "folded plain: first\n  second\n"
      "'quoted key': 'it''s'\n"
      "double: \"a\\\"b\"\n"
      "literal: |\n  one\n  two\n\n# after\n"
      "tagged: !!binary aGk=\n"
      "list:\n- x\n- k: v\n"
      "flow: [ ]\n"
      "last: end";
  const ReadResult r = Read(text, ReadOptions{.positions = true, .spans = true});
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  const Document& doc = r.doc;
  ASSERT_TRUE(doc.keeps_spans());
  auto span = [&](std::uint32_t i) { return text.substr(doc.Begin(i), doc.End(i) - doc.Begin(i)); };
  std::vector<std::string> scalars;
  std::vector<std::string> starts;  // collections: their first bytes
  for (std::uint32_t i = 0; i < doc.size(); ++i) {
    if (doc.node(i).kind() == NodeKind::kScalar)
      scalars.push_back(span(i));
    else
      starts.push_back(text.substr(doc.Begin(i), 3));
  }
  EXPECT_EQ(scalars, (std::vector<std::string>{
                         "plain", "some text", "folded plain", "first\n  second", "'quoted key'", "'it''s'",
                         "double", "\"a\\\"b\"", "literal", "|\n  one\n  two\n\n", "tagged", "!!binary aGk=",
                         "list", "x", "k", "v", "flow", "last", "end"}));
  EXPECT_EQ(starts, (std::vector<std::string>{"pla", "- x", "k: ", "[ ]"}));
  // Replacing a span gives the text with that value alone changed.
  std::string edited = text;
  const std::uint32_t value = 2;  // "some text"
  edited.replace(doc.Begin(value), doc.End(value) - doc.Begin(value), "other");
  EXPECT_EQ(edited.substr(0, 28), "plain: other  # comment\nfold");
}

// Positions keep each node's begin and the line index; without them the
// document keeps neither, and without spans the ends are the begins.
TEST(DocumentTest, PositionsOnlyWhenAskedFor) {
  const std::string text = "a: b\nc:\n  - 'd'\n";
  const ReadResult plain = Read(text);
  ASSERT_TRUE(plain.err.ok());
  EXPECT_FALSE(plain.doc.keeps_positions());
  EXPECT_EQ(plain.doc.lines(), nullptr);
  EXPECT_EQ(plain.doc.Column(2), 0u);
  const ReadResult placed = Read(text, ReadOptions{.positions = true});
  ASSERT_TRUE(placed.err.ok());
  ASSERT_NE(placed.doc.lines(), nullptr);
  EXPECT_FALSE(placed.doc.keeps_spans());
  const std::uint32_t d = 5;
  EXPECT_EQ(placed.doc.Begin(d), text.find('\''));
  EXPECT_EQ(placed.doc.End(d), placed.doc.Begin(d));
  EXPECT_EQ(placed.doc.Column(d), 5u);
  EXPECT_EQ(placed.doc.Line(d), 3u);
}

}  // namespace
}  // namespace platform::yaml
