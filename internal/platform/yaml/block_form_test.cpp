// The fast front end against the full parser: whatever ReadBlockForm accepts
// must come out as the same tree as libyaml's, and what it declines must be
// left for the full parser without touching the document.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {
namespace {

// Every property of every node, one node a line, for readable differences.
std::string Dump(const Document& d) {
  std::string out;
  for (std::uint32_t i = 0; i < d.size(); ++i) {
    const Node& n = d.node(i);
    out += std::to_string(i) + " kind=" + std::to_string(int(n.kind())) +
           " line=" + std::to_string(d.Line(i)) + " plain=" + std::to_string(n.is(Node::kPlain)) + " tag='" +
           std::string(d.Tag(i)) + "'";
    if (n.kind() == NodeKind::kScalar) {
      out += " value='" + std::string(d.Value(i)) + "'";
    } else {
      out += " end=" + std::to_string(n.a) + " children=" + std::to_string(n.b);
    }
    out += "\n";
  }
  return out;
}

// Checks one accepted text against the full parser; returns false (with a
// test failure) when they differ.
bool SameAsFullParser(const std::string& text) {
  Document fast;
  if (!detail::ReadBlockForm(text, fast)) return true;
  ReadResult full = detail::ReadWithLibyaml(text);
  EXPECT_TRUE(full.err.ok()) << "accepted a text the full parser refuses (" << full.err.message() << "):\n"
                             << text;
  EXPECT_EQ(Dump(fast), Dump(full.doc)) << "for the text:\n" << text;
  return full.err.ok() && Dump(fast) == Dump(full.doc);
}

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
    ASSERT_TRUE(detail::ReadBlockForm(text, fast));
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
  EXPECT_EQ(d.Value(4), "some value");
  EXPECT_EQ(d.Value(4).data(), text.data() + text.find("some"));
  EXPECT_FALSE(d.node(4).is(Node::kPooled));
}

// Forms outside the fast front end's reach, each for the reason given; the
// full parser must still read (or refuse) them through Read().
TEST(BlockFormTest, DeclinesEverythingOutsideTheForm) {
  struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty value at the end", "a:\n"},
      {"empty value before a sibling", "a:\nb: 1\n"},
      {"single quotes", "a: 'x'\n"},
      {"double quotes", "a: \"x\"\n"},
      {"flow sequence", "a: [1, 2]\n"},
      {"flow mapping", "a: {b: 1}\n"},
      {"block sequence", "a:\n- 1\n"},
      {"list entry as a value", "a: - 1\n"},
      {"anchor", "a: &x 1\n"},
      {"alias", "a: *x\n"},
      {"tag", "a: !!str 1\n"},
      {"merge key", "<<: x\n"},
      {"literal block", "a: |\n  x\n"},
      {"folded block", "a: >\n  x\n"},
      {"document start", "---\na: 1\n"},
      {"document end", "a: 1\n...\n"},
      {"directive", "%YAML 1.1\n---\na: 1\n"},
      {"tab", "a:\t1\n"},
      {"carriage return", "a: 1\r\n"},
      {"byte-order mark",
       "\xef\xbb\xbf"
       "a: 1\n"},
      {"non-ASCII", "a: \xc3\xa9\n"},
      {"NUL byte", std::string("a: 1\0", 5)},
      {"colon at the end of a value", "a: b:\n"},
      {"colon and space in a value", "a: b: c\n"},
      {"hash inside a value", "a: b#c\n"},
      {"key without a value indicator", "a\n"},
      {"key and value without space", "a:b\n"},
      {"space before the colon", "a : 1\n"},
      {"space at the end of a key", "a b : 1\n"},
      {"indented top mapping", "  a: 1\n"},
      {"continuation line", "a: 1\n  b\n"},
      {"deeper line after a value", "a: 1\n  b: 2\n"},
      {"indentation between levels", "a:\n    b: 1\n  c: 2\n"},
      {"question mark key", "? a\n: 1\n"},
      {"value opening with a colon", "a: :b\n"},
      {"lone dash value", "a: -\n"},
      {"dash and space value", "a: - b\n"},
      {"key too long", std::string(200, 'k') + ": 1\n"},
      {"scalar document", "just text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Document d;
    EXPECT_FALSE(detail::ReadBlockForm(c.text, d));
    EXPECT_TRUE(d.empty());
    // Read() still answers through the full parser, exactly as it alone would.
    ReadResult through_read = Read(c.text);
    ReadResult full = detail::ReadWithLibyaml(c.text);
    EXPECT_EQ(through_read.err.message(), full.err.message());
    EXPECT_EQ(Dump(through_read.doc), Dump(full.doc));
  }
}

// Random texts built from the pieces of the form and the characters around
// its edges. Every text the fast front end accepts must match the full parser.
TEST(BlockFormTest, RandomTextsNearTheFormMatchTheFullParser) {
  // Pieces inside the form, and pieces at or past its edge.
  const std::vector<std::string> keys = {"a",  "ipaddr", "net_mask", "a-b",         "a.b", "x/y",
                                         "K9", "_k",     "true",     "range start", "a  b"};
  const std::vector<std::string> odd_keys = {"a ", "a :", "a b ", "a:",  "-a", "k#",
                                             "~",  "'q'", "<<",   "? a", "a\t"};
  const std::vector<std::string> values = {
      "1",    "10.0.0.5", "fe80::1", "-1",  "+2", ".5",  "~",   "yes", "a b",   "a  b", "a:b", "a::",
      "/p/q", "1:30",     "0x1F",    "...", "~x", "a ~", "..x", "-.5", "x:y:z", "a-",   "Off", "2e3"};
  const std::vector<std::string> odd_values = {
      "a: b", "x #c", "x#c", "---", "-",  "- x", ":x", "'q'", "\"q\"", "[1]",  "{}", "&a x",     "*a",
      "!t x", "|",    ">",   "@x",  "%x", "a,b", "?",  "+.",  "a: ",   "b:c ", "a:", "\xc3\xa9", "`x"};
  const std::vector<std::string> tails = {"", "", "", "", " ", "  ", " # note"};
  const std::vector<std::string> odd_tails = {"#x", "\t", "\r", ":", " :"};
  std::mt19937 rng(20261220);
  auto pick = [&rng](const auto& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
  };
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  int accepted = 0;
  int declined = 0;
  int differing = 0;
  for (int round = 0; round < 50000 && differing < 5; ++round) {
    std::string text;
    int lines = std::uniform_int_distribution<int>(1, 7)(rng);
    int indent = 0;
    for (int l = 0; l < lines; ++l) {
      if (chance(10)) {
        text += std::string(std::uniform_int_distribution<int>(0, 3)(rng), ' ') + (chance(50) ? "# c" : "");
      } else {
        // Mostly keep the indentation, sometimes step in or out (or off the grid).
        int step = std::uniform_int_distribution<int>(0, 9)(rng);
        if (step == 0) indent += 2;
        if (step == 1) indent = std::max(0, indent - 2);
        if (step == 2) indent += 1;
        if (step == 3) indent = 0;
        text += std::string(indent, ' ') + (chance(5) ? pick(odd_keys) : pick(keys)) + ":";
        if (chance(75)) text += (chance(85) ? " " : "  ") + (chance(8) ? pick(odd_values) : pick(values));
        if (chance(30)) indent += 2;
      }
      text += chance(3) ? pick(odd_tails) : pick(tails);
      if (l + 1 < lines || chance(80)) text += "\n";
    }
    Document d;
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
  EXPECT_GT(declined, 1000);
}

}  // namespace
}  // namespace platform::yaml
