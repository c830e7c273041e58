#include "internal/platform/yaml/decoder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Aliases to one text add its bytes once for every alias: the floor's worth
// passes, a byte more is refused before anything is applied.
TEST(DecoderTest, AliasesMayAddUpToTheFloorInBytes) {
  static_assert(kAliasByteFloor == 4096 * 1024);
  auto aliases = [](int count) {
    std::string t = "n: 7\ns: &a " + std::string(1024, 'x') + "\nitems:\n";
    for (int i = 0; i < count; ++i) t += "- {name: *a}\n";
    return t;
  };
  ASSERT_LT(kAliasBytesPerTextByte * aliases(4097).size(), kAliasByteFloor) << "the floor decides";
  Rec at_floor;
  Error err = Unmarshal(aliases(4096), at_floor);
  ASSERT_TRUE(err.ok()) << err.message();
  ASSERT_EQ(at_floor.Items->size(), 4096u);
  EXPECT_EQ((*at_floor.Items)[4095]->Name.size(), 1024u);
  Rec past;
  std::string one_more = aliases(4096);
  one_more.replace(one_more.find("&a x"), 4, "&a xx");  // a byte more in each of the 4096 copies
  EXPECT_EQ(Unmarshal(one_more, past).message(), "yaml: document contains excessive aliasing");
  EXPECT_EQ(past.N, 0) << "nothing is applied";
}

// One 100 kB anchored text and 20,000 aliases to it in a 360 kB file would
// make 2 GB of copies; the bytes budget refuses the file within a 256 MiB
// address space (in a child, so that the bound is the child's alone).
TEST(DecoderTest, AnAliasedLongTextIsRefusedWithinAMemoryBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space bound";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space bound";
#endif
#endif
  std::string text = "n: 7\ns: &a " + std::string(100 * 1000, 'x') + "\nitems:\n";
  for (int i = 0; i < 20000; ++i) text += "- {name: *a}\n";
  ASSERT_GT(text.size(), 350u * 1000);
  ASSERT_LT(text.size(), 370u * 1000);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlimit bound{256u << 20, 256u << 20};
    if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
    int status = 1;
    try {
      Rec r;
      Error err = Unmarshal(text, r);
      if (err.message() == "yaml: document contains excessive aliasing" && r.N == 0) status = 0;
    } catch (const std::bad_alloc&) {
      status = 2;
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: decoded or another error, 2: out of memory, 3: no bound";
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
  // Enough items for the tree's nodes to fill several chunks, which the
  // decoding frees behind it.
  for (int i = 0; i < 10000; ++i) {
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
    EXPECT_GT(freed.Items->size(), 9999u);
    EXPECT_EQ(Marshal(freed).text, Marshal(kept).text);
  }
}

// A refusal inside a list entry leaves the list as a reader that sizes it
// first does: its length kept, the entries before the failing one decoded,
// the failing one and those after it absent; nothing after the list applies.
TEST(DecoderTest, ARefusalInAListKeepsItsLength) {
  std::string many;
  for (int i = 0; i < 600; ++i) many += "- name: e" + std::to_string(i) + "\n";
  std::string failing_at_400 = many;
  failing_at_400.insert(failing_at_400.find("- name: e400\n") + 12, "\n  n: !!int x");
  struct {
    const char* name;
    std::string list;
    std::vector<std::string> names;  // by entry: its name, "-" absent, "" empty
    std::string err;
  } cases[] = {
      {"a tag in an entry's field", "- name: a\n- {name: b}\n- name: c\n  n: !!int x\n- name: d\n- null\n",
       {"a", "b", "-", "-", "-"}, "yaml: cannot decode !!str `x` as a !!int"},
      {"a tagged entry", "- name: a\n- !!int x\n- name: c\n", {"a", "-", "-"},
       "yaml: cannot decode !!str `x` as a !!int"},
      {"invalid base64, after absent and empty entries", "- ~\n- Null\n- name: b\n- name: !!binary a$b\n- name: e\n",
       {"-", "", "b", "-", "-"}, "yaml: !!binary value contains invalid base64 data"},
      {"entries through aliases", "- *e\n- name: b\n- *e\n- {<<: *e, n: !!bool 2}\n- *e\n",
       {"aliased", "b", "aliased", "-", "-"}, "yaml: cannot decode !!int `2` as a !!bool"},
      {"the first entry", "- name: !!float x\n- name: b\n", {"-", "-"},
       "yaml: cannot decode !!str `x` as a !!float"},
      {"past the first block of entries", failing_at_400, {}, "yaml: cannot decode !!str `x` as a !!int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    Error err = Unmarshal("e: &e {name: aliased}\nn: 1\nitems:\n" + c.list + "n: 2\n", r);
    EXPECT_EQ(err.message(), c.err);
    EXPECT_EQ(r.N, 1);
    ASSERT_TRUE(r.Items.has_value());
    std::vector<std::string> names;
    for (const auto& e : *r.Items) names.push_back(e ? e->Name : "-");
    if (c.names.empty()) {
      ASSERT_EQ(names.size(), 600u);
      for (int i = 0; i < 600; ++i) EXPECT_EQ(names[i], i < 400 ? "e" + std::to_string(i) : "-") << i;
    } else {
      EXPECT_EQ(names, c.names);
    }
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

// An entry's texts live in its list's arena, which the entries' blocks own:
// texts stay readable through any entry kept, and a record nested in an
// entry, an allocation of its own, keeps its texts elsewhere.
TEST(DecoderTest, EntriesTextsLiveAsLongAsWhatHoldsThem) {
  std::string text = "many:\n";
  for (int i = 0; i < 600; ++i)
    text += "- items: [{name: entry" + std::to_string(i) + "}]\n  sub: {name: nested" + std::to_string(i) + "}\n";
  testdata::Outer o;
  ASSERT_TRUE(Unmarshal(text, o).ok());
  ASSERT_EQ(o.Many.size(), 600u);
  std::shared_ptr<Item> last_entry = (*o.Many[599]->Items)[0];
  std::shared_ptr<Item> first_sub = o.Many[0]->Sub;
  const Item copied = *(*o.Many[300]->Items)[0];
  o = testdata::Outer{};
  EXPECT_EQ(last_entry->Name, "entry599");
  EXPECT_EQ(first_sub->Name, "nested0");
  EXPECT_EQ(copied.Name, "entry300");
}

// Keys of every length the comparison treats apart (up to 3, 4 to 7, 8 to
// 16, longer) match only their own field, in any order and given again; a
// key that differs in its first, middle or last byte matches none.
TEST(DecoderTest, KeysMatchExactlyTheirFieldInAnyOrder) {
  struct Keys {
    std::string A, B, C, D, E;
    static const Schema& YamlSchema() {
      static constexpr Field kFields[] = {
          TextField<&Keys::A>("ab", kKeep), TextField<&Keys::B>("abcdef", kKeep),
          TextField<&Keys::C>("abcdefghijkl", kKeep), TextField<&Keys::D>("abcdefghijklmnop", kKeep),
          TextField<&Keys::E>("abcdefghijklmnopqrstu", kKeep)};
      static constexpr Schema kSchema{"t.Keys", kFields};
      return kSchema;
    }
  };
  struct {
    const char* text;
    std::vector<std::string> want;  // A to E
  } cases[] = {
      {"ab: 1\nabcdef: 2\nabcdefghijkl: 3\nabcdefghijklmnop: 4\nabcdefghijklmnopqrstu: 5\n", {"1", "2", "3", "4", "5"}},
      {"abcdefghijklmnopqrstu: 5\nabcdefghijklmnop: 4\nab: 1\nabcdef: 2\nab: 6\nabcdefghijkl: 3\n",
       {"6", "2", "3", "4", "5"}},
      {"xb: 1\naXcdef: 2\nabcdefXhijkl: 3\nabcdefghijklmnoX: 4\nabcdefghijXlmnopqrstu: 5\nabcdefghijklmnopqrstX: 6\n",
       {"", "", "", "", ""}},
      {"a: 1\nabcde: 2\nabcdefghijklm: 3\nabcdefghijklmnopq: 4\nabcdefghijklmnopqrst: 5\nabX: 6\nX: 7\n",
       {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Keys k;
    ASSERT_TRUE(Unmarshal(c.text, k).ok());
    EXPECT_EQ((std::vector<std::string>{k.A, k.B, k.C, k.D, k.E}), c.want);
  }
}

// A text handed over whole: the entries' texts that it holds as they read
// are views of it, the others copies; the entries hold the text, so they
// stay readable once the caller has let it go, and decode as a text that is
// only looked at does.
TEST(DecoderTest, EntriesViewTheTextHandedOverAndHoldIt) {
  const std::string text =
      "s: top\nitems:\n- name: plain/value\n- name: 'single quoted'\n- name: \"tab\\there\"\n"
      "- name: folded\n    over lines\n- name: !!binary aGk=\n- name: \"\"\n- name: ~\n- null\n"
      "sub: {name: nested}\n";
  auto shared = std::make_shared<const std::string>(text);
  const std::string_view held = *shared;
  auto lies_in_text = [&](std::string_view s) {
    return !s.empty() && std::less_equal<>()(held.data(), s.data()) &&
           std::less_equal<>()(s.data() + s.size(), held.data() + held.size());
  };
  Rec taken, looked_at;
  ASSERT_TRUE(Unmarshal(std::move(shared), Rec::YamlSchema(), &taken).ok());
  ASSERT_TRUE(Unmarshal(text, looked_at).ok());
  ASSERT_TRUE(taken.Items.has_value());
  ASSERT_EQ(taken.Items->size(), 8u);
  struct {
    std::string name;
    bool viewed;
  } want[] = {{"plain/value", true}, {"single quoted", true}, {"tab\there", false}, {"folded over lines", false},
              {"hi", false},         {"", false},             {"", false}};
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const Text& name = (*taken.Items)[i]->Name;
    EXPECT_EQ(name, want[i].name);
    EXPECT_EQ(lies_in_text(name), want[i].viewed);
  }
  EXPECT_EQ((*taken.Items)[7], nullptr);
  // A nested record is an allocation of its own: its text is its own too.
  ASSERT_NE(taken.Sub, nullptr);
  EXPECT_EQ(taken.Sub->Name, "nested");
  EXPECT_FALSE(lies_in_text(taken.Sub->Name));
  EXPECT_EQ(Marshal(taken).text, Marshal(looked_at).text);

  // The caller's last reference went with the move: the entries hold the
  // text, through a copy of the list too.
  const std::vector<std::shared_ptr<Item>> kept = *taken.Items;
  taken = Rec{};
  EXPECT_EQ(kept[0]->Name, "plain/value");
  EXPECT_EQ(kept[1]->Name, "single quoted");
}

// A text handed over that is not YAML, or holds no list, leaves the record
// as the text only looked at does.
TEST(DecoderTest, ATextHandedOverWithoutAListDecodesAsOneLookedAt) {
  for (const char* text : {"n: [\n", "n: 3\ns: plain\n", "", "items: []\n"}) {
    SCOPED_TRACE(text);
    Rec taken, looked_at;
    const Error taken_err = Unmarshal(std::make_shared<const std::string>(text), Rec::YamlSchema(), &taken);
    const Error looked_err = Unmarshal(text, looked_at);
    EXPECT_EQ(taken_err.message(), looked_err.message());
    EXPECT_EQ(Marshal(taken).text, Marshal(looked_at).text);
  }
}

}  // namespace
}  // namespace platform::yaml
