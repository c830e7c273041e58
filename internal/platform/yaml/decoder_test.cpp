#include "internal/platform/yaml/decoder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/yaml/testing/records.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {
namespace {

using testdata::Item;
using testdata::Rec;

// A bomb that the decoder must expand: each level merges ten copies of the
// level below into a record, 10^levels mappings in all.
std::string MergeBomb(int levels) {
  std::string t = "l0: &l0 {n: 1}\n";
  for (int i = 1; i <= levels; ++i) {
    std::string prev = "*l" + std::to_string(i - 1);
    t += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " {<<: [";
    for (int k = 0; k < 10; ++k) t += (k ? ", " : "") + prev;
    t += "]}\n";
  }
  t += "sub: *l" + std::to_string(levels) + "\n";
  return t;
}

TEST(DecoderTest, MergeBombIsRefusedBeforeAnythingApplies) {
  // Refused by counting the document's nodes before decoding, so none of
  // the 10^9 mappings is ever made.
  Rec r;
  Error err = Unmarshal("n: 7\n" + MergeBomb(9), r);
  EXPECT_EQ(err.message(), "yaml: document contains excessive aliasing");
  EXPECT_EQ(r.N, 0) << "nothing is applied";
  // The same shape small enough to be real passes.
  Rec small;
  EXPECT_TRUE(Unmarshal(MergeBomb(3), small).ok());
  EXPECT_EQ(small.Sub->N, 1);
}

TEST(DecoderTest, ClassicBombIsRefusedBeforeAnythingApplies) {
  // Sequences of aliases to sequences, 9^9 nodes when expanded. It is refused
  // whole, even under keys that no field reads, before anything is expanded.
  std::string t = "la: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev = std::string("*") + char(c - 1);
    t += std::string("l") + c + ": &" + c + " [" + prev;
    for (int k = 1; k < 9; ++k) t += ", " + prev;
    t += "]\n";
  }
  struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"under unknown keys", "n: 7\n" + t},
      {"given to a list and a text", "n: 7\n" + t + "items: *i\ns: *i\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rec r;
    EXPECT_EQ(Unmarshal(c.text, r).message(), "yaml: document contains excessive aliasing");
    EXPECT_EQ(r.N, 0) << "nothing is applied";
  }
  // Three levels of the same shape are an ordinary document.
  std::string small = "la: &a [x, x, x]\nlb: &b [*a, *a, *a]\nlc: &c [*b, *b, *b]\ns: x\n";
  Rec r;
  EXPECT_TRUE(Unmarshal(small, r).ok());
  EXPECT_EQ(r.S, "x");
}

TEST(DecoderTest, AliasesMayAddUpToTheFloorInNodes) {
  // Each alias to a sequence of 1,000 items adds 1,000 nodes, so 100 of them
  // add exactly the floor and one more goes past it; the document itself is
  // far too small for its own count to raise the limit.
  std::string items;
  for (int i = 0; i < 1000; ++i) items += i ? ", x" : "x";
  auto aliases = [&](int count) {
    std::string t = "n: 7\nla: &a [" + items + "]\nlb: [";
    for (int i = 0; i < count; ++i) t += i ? ", *a" : "*a";
    return t + "]\n";
  };
  static_assert(kAliasStepFloor == 100 * 1000);
  Rec at_floor;
  EXPECT_TRUE(Unmarshal(aliases(100), at_floor).ok());
  EXPECT_EQ(at_floor.N, 7);
  Rec past;
  EXPECT_EQ(Unmarshal(aliases(101), past).message(), "yaml: document contains excessive aliasing");
  EXPECT_EQ(past.N, 0) << "nothing is applied";
}

TEST(DecoderTest, RealisticAliasingPasses) {
  // Every one of many entries merges the same defaults: far more alias
  // expansions than the floor, but in proportion to the document.
  std::string t = "d: &d {n: 5, name: dflt}\nitems:\n";
  for (int i = 0; i < 60000; ++i) t += "- {<<: *d, name: e" + std::to_string(i) + "}\n";
  Rec r;
  Error err = Unmarshal(t, r);
  ASSERT_TRUE(err.ok()) << err.message();
  ASSERT_EQ(r.Items->size(), 60000u);
  EXPECT_EQ((*r.Items)[59999]->Name, "e59999");
  EXPECT_EQ((*r.Items)[59999]->N, 5);
}

TEST(DecoderTest, AliasNestingIsBounded) {
  // A chain of anchors, each merging the one before: as deep as the chain.
  auto chain = [](int n) {
    std::string t = "a0: &a0 {n: 1}\n";
    for (int i = 1; i < n; ++i)
      t += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " {<<: *a" + std::to_string(i - 1) + "}\n";
    return t + "sub: *a" + std::to_string(n - 1) + "\n";
  };
  Rec ok;
  EXPECT_TRUE(Unmarshal(chain(200), ok).ok());
  EXPECT_EQ(ok.Sub->N, 1);
  Rec deep;
  EXPECT_EQ(Unmarshal(chain(1200), deep).message(), "yaml: document contains excessive aliasing");

  // Inline merges as deep as the reader allows decode without aliases.
  std::string inline_merges;
  for (std::uint32_t i = 0; i + 2 < kMaxDepth; ++i) inline_merges += "{<<: ";
  inline_merges += "{n: 3}" + std::string(kMaxDepth - 2, '}');
  Rec in;
  Error err = Unmarshal("sub: " + inline_merges + "\n", in);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(in.Sub->N, 3);
}

TEST(DecoderTest, SelfContainingAnchors) {
  struct {
    const char* name;
    std::string text;
    std::int64_t n;
  } cases[] = {
      {"a record merging itself", "n: 1\nsub: &s\n  n: 2\n  <<: *s\nn: 9\n", 1},
      {"a list whose entry merges the list", "n: 4\nitems: &l\n- <<: *l\n", 4},
      {"through a second anchor", "sub: &a\n  <<: &b {<<: *a}\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    Error err = Unmarshal(c.text, r);
    EXPECT_EQ(err.message().substr(0, 14), "yaml: anchor '");
    EXPECT_NE(err.message().find("' value contains itself"), std::string::npos) << err.message();
    EXPECT_EQ(r.N, c.n);
  }
}

TEST(DecoderTest, MergeValuesThatAreNotMappings) {
  for (const char* text : {"sub: {<<: 1}\n", "sub: {<<: [a]}\n", "x: &x [1]\nsub: {<<: *x}\n",
                           "sub: {<<: [{n: 1}, [2]]}\n", "<<: ~\n"}) {
    SCOPED_TRACE(text);
    Rec r;
    EXPECT_EQ(Unmarshal(text, r).message(), "yaml: map merge requires map or sequence of maps as the value");
  }
  // A quoted "<<" is an ordinary key, and a tagged one is a merge.
  Rec r;
  EXPECT_TRUE(Unmarshal("'<<': 5\nn: 2\n", r).ok());
  EXPECT_EQ(r.N, 2);
  EXPECT_TRUE(Unmarshal("!!merge x: {n: 3}\n", r).ok());
  EXPECT_EQ(r.N, 3);
}

TEST(DecoderTest, ExplicitTags) {
  struct {
    const char* name;
    std::string text;
    std::string err;
  } cases[] = {
      {"null tag on a section", "sub: !!null ~\n", ""},
      {"float tag on an integer", "n: !!float 5\n", ""},
      {"bool tag", "b: !!bool yes\n", ""},
      {"int tag on a text field", "s: !!int 5\n", ""},
      {"the value of an unknown key is not looked at", "zz: !!int x\n", ""},
      {"local tag", "n: !custom 5\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !custom `5` into int"},
      {"non-specific tag", "n: ! 5\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal ! `5` into int"},
      {"non-specific tag on a sequence", "sub: ! [1]\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal ! into t.Item"},
      {"tag on a collection", "n: !!set {a: 1}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!set into int"},
      {"binary into an integer", "n: !!binary aGk=\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!binary `aGk=` into int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    r.Sub = std::make_shared<Item>();
    EXPECT_EQ(Unmarshal(c.text, r).message(), c.err);
  }
  Rec r;
  r.Sub = std::make_shared<Item>();
  ASSERT_TRUE(Unmarshal("sub: !!null ~\nn: !!float 5\nb: !!bool yes\ns: !!int 5\n", r).ok());
  EXPECT_EQ(r.Sub, nullptr);
  EXPECT_EQ(r.N, 5);
  EXPECT_TRUE(r.B);
  EXPECT_EQ(r.S, "5");
  ASSERT_TRUE(Unmarshal("s: ! 5\n", r).ok());
  EXPECT_EQ(r.S, "5");
  // A key is decoded like a value: a binary one names its bytes ("n").
  ASSERT_TRUE(Unmarshal("!!binary bg==: 7\n!!str s: !!binary aGk=\n", r).ok());
  EXPECT_EQ(r.N, 7);
  EXPECT_EQ(r.S, "hi");
}

// A core tag that its text does not fit, and "!!binary" that is not Base64,
// stop decoding where they stand: what came before stays, nothing after is
// applied, and no mismatch list is returned.
TEST(DecoderTest, TagsTheTextDoesNotFitStopDecoding) {
  struct {
    const char* name;
    std::string bad;  // stands between "n: 1" and "n: 2"
    std::string err;
  } cases[] = {
      {"int tag on a word", "s: !!int x\n", "yaml: cannot decode !!str `x` as a !!int"},
      {"bool tag on a word", "b: !!bool maybe\n", "yaml: cannot decode !!str `maybe` as a !!bool"},
      {"float tag on a word", "s: !!float abc\n", "yaml: cannot decode !!str `abc` as a !!float"},
      {"null tag on a word", "s: !!null foo\n", "yaml: cannot decode !!str `foo` as a !!null"},
      {"bool tag on a number", "b: !!bool 5\n", "yaml: cannot decode !!int `5` as a !!bool"},
      {"int tag on a float", "n: !!int 1.5\n", "yaml: cannot decode !!float `1.5` as a !!int"},
      {"int tag on a null word", "n: !!int ~\n", "yaml: cannot decode !!null `~` as a !!int"},
      {"float tag on base 60", "n: !!float 1:30\n", "yaml: cannot decode !!int `1:30` as a !!float"},
      {"timestamp tag on a date not in the calendar", "s: !!timestamp 2001-02-30\n",
       "yaml: cannot decode !!str `2001-02-30` as a !!timestamp"},
      {"quoted text, shown whole", "s: !!int \"a longer text\"\n",
       "yaml: cannot decode !!str `a longer text` as a !!int"},
      {"on a section", "sub: !!int x\n", "yaml: cannot decode !!str `x` as a !!int"},
      {"on a list", "items: !!bool x\n", "yaml: cannot decode !!str `x` as a !!bool"},
      {"on a list item", "items:\n- {n: 3}\n- !!int x\n", "yaml: cannot decode !!str `x` as a !!int"},
      {"on a key", "!!int x: 5\n", "yaml: cannot decode !!str `x` as a !!int"},
      {"binary without padding", "s: !!binary aGVsbG8\n",
       "yaml: !!binary value contains invalid base64 data"},
      {"binary into an integer", "n: !!binary a$b\n", "yaml: !!binary value contains invalid base64 data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    EXPECT_EQ(Unmarshal("n: 1\ns: before\nb: true\n" + c.bad + "n: 2\n", r).message(), c.err);
    EXPECT_EQ(r.N, 1);
    EXPECT_TRUE(r.B);
    EXPECT_EQ(r.S, "before");
  }
  // Mismatches met before the refusal are not reported; a tagged root scalar
  // is decoded too.
  Rec r;
  EXPECT_EQ(Unmarshal("n: x\nb: !!int z\n", r).message(), "yaml: cannot decode !!str `z` as a !!int");
  EXPECT_EQ(Unmarshal("!!int z\n", r).message(), "yaml: cannot decode !!str `z` as a !!int");
}

TEST(DecoderTest, ManyMismatchesAreAllReported) {
  std::string t;
  for (int i = 0; i < 20000; ++i) t += "n: x\n";
  Rec r;
  Error err = Unmarshal(t, r);
  std::string tail = "\n  line 20000: cannot unmarshal !!str `x` into int";
  ASSERT_GE(err.message().size(), tail.size());
  EXPECT_EQ(err.message().substr(err.message().size() - tail.size()), tail);
}

// Unmarshal frees the tree's nodes behind a long list as it decodes it;
// Decode over a tree read beforehand frees nothing. Both must give the same
// record and the same error, also where a merge goes back over nodes that a
// long list after them would free, and where items are null or refused.
TEST(DecoderTest, LongListsDecodeAlikeWhileTheirNodesAreFreed) {
  std::string block_items, flow_items;
  for (int i = 0; i < 3000; ++i) {
    block_items += "  - name: item" + std::to_string(i) + "\n    n: " + std::to_string(i) + "\n";
    flow_items += (i ? ", " : "") + std::string("{name: f") + std::to_string(i) + "}";
    if (i % 1000 == 500) block_items += "  - null\n  - text\n  - NULL\n";
  }
  struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"block list", "n: 1\nitems:\n" + block_items + "s: after\n"},
      {"merge with the long list last",
       "<<: [{n: 2, s: first}, {s: second, items: [" + flow_items + "]}]\nb: true\n"},
      {"merges inside the entries", "items: [" + flow_items + ", {<<: [{n: 3}, {name: merged}]}]\n"},
      {"stops inside the list", "items:\n" + block_items + "  - name: !!int x\n" + block_items},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rec freed, kept;
    Error freed_err = Unmarshal(c.text, freed);
    ReadResult read = Read(c.text);
    ASSERT_TRUE(read.err.ok()) << read.err.message();
    Error kept_err = Decode(read.doc, Rec::YamlSchema(), &kept);
    EXPECT_EQ(freed_err.message(), kept_err.message());
    ASSERT_TRUE(freed.Items.has_value());
    EXPECT_GT(freed.Items->size(), 2999u);
    EXPECT_EQ(Marshal(freed).text, Marshal(kept).text);
  }
}

// Entries decoded from one list share one allocation; each must stay valid
// for as long as anything refers to it.
TEST(DecoderTest, AnEntryOutlivesItsList) {
  Rec r;
  ASSERT_TRUE(Unmarshal("items:\n- name: a\n- null\n- name: b\n  n: 2\n- {}\n", r).ok());
  ASSERT_EQ(r.Items->size(), 4u);
  EXPECT_EQ((*r.Items)[1], nullptr);
  std::shared_ptr<Item> kept = (*r.Items)[2];
  r = Rec{};
  EXPECT_EQ(kept->Name, "b");
  EXPECT_EQ(kept->N, 2);
}

}  // namespace
}  // namespace platform::yaml
