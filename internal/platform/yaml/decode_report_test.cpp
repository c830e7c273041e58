// The decoder's report: what it skips or overrides and where the text sets
// each field, with positions, through both of the reader's front ends.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace platform::yaml {
namespace {

// Serves both as a section and as a list entry of Rec, so the same two keys turn up under paths
// such as "sub section.name" and "items[0].name".
struct Item {
  std::string Name;
  std::int64_t N = 0;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {TextField<&Item::Name>("name", kKeep),
                                        IntField<&Item::N>("n", kKeep)};
    // The static table has one address for the whole run. Findings point to it, and a test below
    // compares those pointers.
    static constexpr Schema kSchema{"t.Item", kFields};
    return kSchema;
  }
};

// Has scalars of three kinds for mismatches and refusals, and a section and a list of records for
// nested paths. The blank in "sub section" shows that a key path may hold one.
struct Rec {
  std::int64_t N = 0;
  bool B = false;
  std::string S;
  std::shared_ptr<Item> Sub;
  std::optional<std::vector<std::shared_ptr<Item>>> Items;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {
        IntField<&Rec::N>("n", kKeep), BoolField<&Rec::B>("b", kKeep), TextField<&Rec::S>("s", kKeep),
        RecordField<&Rec::Sub>("sub section", kKeep), ListField<&Rec::Items>("items", kKeep)};
    static constexpr Schema kSchema{"t.Rec", kFields};
    return kSchema;
  }
};

// Gives the word that an expected line begins with; the "?" is reached only by a value outside the
// enumerators.
const char* KindName(FindingKind k) {
  switch (k) {
    case FindingKind::kSyntax: return "syntax";
    case FindingKind::kMismatch: return "mismatch";
    case FindingKind::kRefusal: return "refusal";
    case FindingKind::kUnknownKey: return "unknown";
    case FindingKind::kDuplicateKey: return "duplicate";
  }
  return "?";
}

// A finding in one line: "kind L:C path [key] message".
std::string Show(const Finding& f) {
  // The path is written even when it is empty, which leaves two blanks in a row, as in "refusal
  // 0:0  document contains excessive aliasing".
  std::string s = std::string(KindName(f.kind)) + " " + std::to_string(f.at.line) + ":" +
                  std::to_string(f.at.column) + " " + f.path;
  if (!f.key.empty()) s += " [" + f.key + "]";
  if (!f.message.empty()) s += " " + f.message;
  if (f.kind == FindingKind::kDuplicateKey)
    s += " after " + std::to_string(f.earlier.line) + ":" + std::to_string(f.earlier.column);
  // The context of a syntax finding is not part of the line; the test of the reader's errors
  // compares it separately.
  return s;
}

// Keeps the findings' order, so comparing the result also checks the order in which decoding met
// them.
std::vector<std::string> Shown(const DecodeReport& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.findings) out.push_back(Show(f));
  return out;
}

// A record holding a Rec, so that a record's keys can lie far from it in
// the report (after a long list), under a place of its own.
struct Wrap {
  std::shared_ptr<Rec> R;
  static const Schema& YamlSchema() {
    static constexpr Field kFields[] = {RecordField<&Wrap::R>("rec", kKeep)};
    static constexpr Schema kSchema{"t.Wrap", kFields};
    return kSchema;
  }
};

// Every place as "path key-line:column value-line:column".
std::vector<std::string> ShownPlaces(const DecodeReport& report) {
  std::vector<std::string> places;
  for (std::uint32_t i = 0; i < report.places.size(); ++i) {
    const Position key = report.KeyAt(i);
    const Position value = report.ValueAt(i);
    places.push_back(report.Path(i) + " " + std::to_string(key.line) + ":" + std::to_string(key.column) + " " +
                     std::to_string(value.line) + ":" + std::to_string(value.column));
  }
  return places;
}

// The UTF-16 form of an ASCII text with a byte-order mark, and NEL (U+0085)
// where `text` has `~`.
std::string Utf16WithNel(std::string_view text) {
  std::string out = "\xff\xfe";
  for (char c : text) {
    out += c == '~' ? '\x85' : c;
    out += '\0';
  }
  return out;
}

// A key path and where its place's value is, "line:column" ("" when the
// text sets nothing there).
struct Found {
  std::string_view path;
  std::string value;
};

// Each path finds its place, whose path it is, with its value where `cases` says.
void ExpectFound(const DecodeReport& report, std::span<const Found> cases) {
  for (const Found& c : cases) {
    SCOPED_TRACE(c.path);
    const std::uint32_t i = report.Find(c.path);
    if (c.value.empty()) {
      EXPECT_EQ(i, Place::kNone);
      continue;
    }
    ASSERT_NE(i, Place::kNone);
    EXPECT_EQ(report.Path(i), c.path);
    const Position v = report.ValueAt(i);
    EXPECT_EQ(std::to_string(v.line) + ":" + std::to_string(v.column), c.value);
  }
}

// Decodes `text` with a report, and checks that the report changes neither
// the error nor the record.
DecodeReport Reported(const std::string& text, Rec& rec) {
  // The record passed in must be fresh, as its result is compared with that of a default one.
  DecodeReport report;
  Error err = Unmarshal(text, Rec::YamlSchema(), &rec, &report);
  Rec plain;
  Error plain_err = Unmarshal(text, plain);
  EXPECT_EQ(err.message(), plain_err.message());
  // Records hold shared pointers, which compare by address, so the two are compared by the text
  // they are written as.
  EXPECT_EQ(Marshal(rec).text, Marshal(plain).text);
  return report;
}

// Asks the block form reader alone whether it accepts the text; the tree it builds is dropped.
bool FastFrontEndReads(const std::string& text) {
  Document doc;
  return detail::ReadBlockForm(text, doc);
}

TEST(DecodeReportTest, FindingsWithPositionsAndPaths) {
  // Findings are listed in the order decoding meets them. A repeated key that matches no field
  // gives two at the same position, the duplicate first and then the unknown key. A refusal ends
  // the list: the unknown zz after the failing item is not reported.
  struct {
    const char* name;
    std::string text;
    bool fast;  // within the fast front end's form
    std::vector<std::string> findings;
  } cases[] = {
      {"unknown keys at every level, block form",
       "n: 1\nnn: 2\nsub section:\n  name: x\n  nmae: y\nitems:\n- name: a\n- name: b\n  mnt: 3\n", true,
       {"unknown 2:1 nn [nn]", "unknown 5:3 sub section.nmae [nmae]", "unknown 9:3 items[1].mnt [mnt]"}},
      {"unknown keys in flow collections",
       "{n: 1, zz: 2, sub section: {name: x, nmae: y}, items: [{name: a}, {name: b, mnt: 3}]}\n", false,
       {"unknown 1:8 zz [zz]", "unknown 1:38 sub section.nmae [nmae]", "unknown 1:77 items[1].mnt [mnt]"}},
      {"duplicates at the later key, also unknown ones",
       "n: 1\nb: true\nn: 2\nsub section:\n  name: a\n  x: 1\n  name: b\n  x: 2\n", true,
       {"duplicate 3:1 n [n] after 1:1", "unknown 6:3 sub section.x [x]",
        "duplicate 7:3 sub section.name [name] after 5:3", "duplicate 8:3 sub section.x [x] after 6:3",
        "unknown 8:3 sub section.x [x]"}},
      {"a third time names the second",
       "n: 1\nn: 2\nn: 3\n", true, {"duplicate 2:1 n [n] after 1:1", "duplicate 3:1 n [n] after 2:1"}},
      {"mismatches at the value, without the line",
       "n: x\nsub section:\n  n: [1]\nitems:\n- name: a\n- 7\n", false,
       {"mismatch 1:4 n cannot unmarshal !!str `x` into int",
        "mismatch 3:6 sub section.n cannot unmarshal !!seq into int",
        "mismatch 6:3 items[1] cannot unmarshal !!int `7` into t.Item"}},
      {"a refusal where decoding stops", "n: 1\nitems:\n- name: a\n- n: !!int x\nzz: 1\n", false,
       {"refusal 4:6 items[1].n cannot decode !!str `x` as a !!int"}},
      {"invalid base64", "s: !!binary a$b\n", true,
       {"refusal 1:4 s !!binary value contains invalid base64 data"}},
      {"an alias bomb, refused as a whole",
       "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
       "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
       "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e]\n", false,
       {"refusal 0:0  document contains excessive aliasing"}},
      {"an anchor inside itself, at the alias", "sub section: &s\n  n: 2\n  <<: *s\n", false,
       {"refusal 3:7 sub section anchor 's' value contains itself"}},
      {"keys through a merge are no duplicates", "sub section:\n  <<: {n: 1, zz: 0}\n  n: 2\n", false,
       {"unknown 2:14 sub section.zz [zz]"}},
      {"a key that is not a scalar", "[a]: 1\nn: 2\n", false, {"unknown 1:1 !!seq [!!seq]"}},
      {"characters, not bytes, in columns", "{s: \"\xc3\xa9\xc3\xa9\", zz: 1}\n", false,
       {"unknown 1:11 zz [zz]"}},
      {"characters in the fast front end's columns", "s: \xc3\xa9\nitems:\n- name: \xc3\xa9\xc3\xa9\n  n: x\n", true,
       {"mismatch 4:6 items[0].n cannot unmarshal !!str `x` into int"}},
      {"a line break of LS ends a literal text and its line", "s: |\n  end\xe2\x80\xa8n: x\n", true,
       {"mismatch 3:4 n cannot unmarshal !!str `x` into int"}},
      {"a binary key by its bytes", "!!binary bg==: 1\n!!binary eg==: 2\n", false, {"unknown 2:1 z [z]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pins the front end that each case is meant for, so that a change to the fast form cannot
    // silently leave one of the two untested.
    EXPECT_EQ(FastFrontEndReads(c.text), c.fast);
    Rec r;
    // Columns count characters: in the flow case with two accented letters, zz starts at the 11th
    // character but at the 13th byte.
    EXPECT_EQ(Shown(Reported(c.text, r)), c.findings);
  }
}

// Duplicates are found in a mapping of many keys as in one of few.
TEST(DecodeReportTest, DuplicatesAmongManyKeys) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + ": 1\n";
  text += "k3: 2\nk39: 2\nn: 1\nn: 2\nk3: 3\n";
  Rec r;
  DecodeReport report = Reported(text, r);
  // The k keys match no field, so the report holds unknown keys as well; only the duplicates are
  // collected.
  std::vector<std::string> duplicates;
  for (const Finding& f : report.findings)
    if (f.kind == FindingKind::kDuplicateKey) duplicates.push_back(Show(f));
  EXPECT_EQ(duplicates, (std::vector<std::string>{"duplicate 41:1 k3 [k3] after 4:1", "duplicate 42:1 k39 [k39] after 40:1",
                                                  "duplicate 44:1 n [n] after 43:1", "duplicate 45:1 k3 [k3] after 41:1"}));
  // The later of the two values for n is the one that stays.
  EXPECT_EQ(r.N, 2);
}

TEST(DecodeReportTest, UnknownAndDuplicateKeysNameTheirTable) {
  Rec r;
  // Gives three findings in text order: zz at the top, then zz and the second n inside the
  // section.
  DecodeReport report = Reported("zz: 1\nsub section: {zz: 1, n: 1, n: 2}\n", r);
  ASSERT_EQ(report.findings.size(), 3u);
  // The key zz is unknown in both tables, so the pointer is what tells which of them it was looked
  // up in.
  EXPECT_EQ(report.findings[0].record, &Rec::YamlSchema());
  EXPECT_EQ(report.findings[1].record, &Item::YamlSchema());
  EXPECT_EQ(report.findings[2].record, &Item::YamlSchema());
}

TEST(DecodeReportTest, PlacesOfEveryFieldSet) {
  const std::string text =
      "n: 1\n"
      "sub section:\n"
      "  name: x\n"
      "items:\n"
      "- name: a\n"
      "- null\n"
      "n: 2\n"
      "zz: 3\n";
  ASSERT_TRUE(FastFrontEndReads(text));
  Rec r;
  EXPECT_EQ(ShownPlaces(Reported(text, r)), (std::vector<std::string>{"n 7:1 7:4", "sub section 2:1 3:3", "sub section.name 3:3 3:9",
                                              "items 4:1 5:1", "items[0] 5:3 5:3", "items[0].name 5:3 5:9",
                                              "items[1] 6:3 6:3"}));
}

// A place is found by its key path as findings write it; a path the text
// does not set, or that no key path can be, finds nothing. A list given
// twice keeps one place for each entry, at the later list's.
TEST(DecodeReportTest, PlacesFoundByPath) {
  const std::string text =
      "sub section:\n"
      "  name: x\n"
      "items:\n"
      "- name: a\n"
      "- {name: b}\n"
      "items:\n"
      "- name: c\n"
      "n: 2\n";
  Rec r;
  DecodeReport report = Reported(text, r);
  const Found cases[] = {
      {"n", "8:4"},
      {"sub section", "2:3"},
      {"sub section.name", "2:9"},
      {"items", "7:1"},
      {"items[0]", "7:3"},
      {"items[0].name", "7:9"},
      {"items[1]", "5:3"},  // the earlier list's second entry stays
      {"items[1].name", "5:10"},
      {"items[2]", ""},
      {"sub section.nam", ""},
      {"name", ""},
      {"", ""},
      {".n", ""},
      {"items[x]", ""},
      {"items[0", ""},
      {"items[99999999999]", ""},
  };
  ExpectFound(report, cases);
}

// A place's positions are counted when asked for, from the byte offsets it
// keeps, as the reader places its nodes: columns in characters, lines at
// CR LF as one break, and the parser's own lines where they are not the
// line index's (a UTF-16 text, whose offsets are only laid over its bytes
// and whose NEL breaks no byte shows; the end of a text).
TEST(DecodeReportTest, PlacesAtTheirPositionsInEveryText) {
  struct {
    const char* name;
    std::string text;
    std::vector<std::string> places;
  } cases[] = {
      {"CR LF breaks", "n: 1\r\nsub section:\r\n  name: x\r\nitems:\r\n- name: a\r\n",
       {"n 1:1 1:4", "sub section 2:1 3:3", "sub section.name 3:3 3:9", "items 4:1 5:1", "items[0] 5:3 5:3",
        "items[0].name 5:3 5:9"}},
      {"characters before a place on its line", "s: \xc3\xa9\xc3\xa9\nsub section: {name: \xc3\xa9, n: 2}\n",
       {"s 1:1 1:4", "sub section 2:1 2:14", "sub section.name 2:15 2:21", "sub section.n 2:24 2:27"}},
      {"a byte-order mark takes no column", "\xef\xbb\xbfn: 1\nb: true\n", {"n 1:1 1:4", "b 2:1 2:4"}},
      {"UTF-16 with NEL breaks", Utf16WithNel("s: a~b: true~n: 1\n"), {"s 1:1 1:4", "b 2:1 2:2", "n 3:2 3:2"}},
      // The parser places an empty value at the end of a text without a
      // final line break on the line after the last.
      {"an empty value at the end without a line break", "sub section:\n  ? n",
       {"sub section 1:1 2:3", "sub section.n 2:5 3:6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    EXPECT_EQ(ShownPlaces(Reported(c.text, r)), c.places);
  }
}

// Keys of a record far from its place (after a long list) are found as
// those near it are, also when given again, and a key given again after
// the list whose nodes decoding freed is reported at both of its places.
TEST(DecodeReportTest, KeysFarFromTheirRecord) {
  std::string text = "rec:\n  n: 1\n  items:\n";
  for (int i = 0; i < 3000; ++i) text += "  - name: e" + std::to_string(i) + "\n";
  text += "  s: far\n  n: 2\n  s: again\n";
  Wrap w;
  DecodeReport report;
  ASSERT_TRUE(Unmarshal(text, Wrap::YamlSchema(), &w, &report).ok());
  ASSERT_TRUE(w.R);
  EXPECT_EQ(w.R->S, "again");
  const Found cases[] = {{"rec.n", "3005:6"}, {"rec.s", "3006:6"}, {"rec.items[2999].name", "3003:11"}, {"rec.b", ""}};
  ExpectFound(report, cases);
  EXPECT_EQ(Shown(report), (std::vector<std::string>{"duplicate 3005:3 rec.n [n] after 2:3",
                                                     "duplicate 3006:3 rec.s [s] after 3004:3"}));
}

// The reader's errors come as one finding each, the record unchanged:
// libyaml's problem and context with their marks, and the reader's own
// refusals at the node they refuse.
TEST(DecodeReportTest, ReaderErrorsAreFindings) {
  std::string deep = "n: 1\nsub section: ";
  for (std::uint32_t i = 0; i < kMaxDepth; ++i) deep += "[";
  struct {
    const char* name;
    std::string text;
    std::string finding;
    std::string context;  // "context L:C", or ""
    std::size_t error_line = 0;  // in the error's text, when it is not the finding's
  } cases[] = {
      {"a flow sequence left open", "n: 1\nb: [x\n", "syntax 3:1  did not find expected ',' or ']'",
       "while parsing a flow sequence 2:4"},
      {"a tab where indentation is", "n: 1\n\tb: 2\n", "syntax 2:1  found a tab character that violates indentation",
       "while scanning a plain scalar 1:4"},
      {"invalid UTF-8, at its byte", "n: 1\ns: \xc3\xa9\xff\n", "syntax 2:5  invalid leading UTF-8 octet", ""},
      {"an unknown anchor", "n: 1\ns: \xc3\xa9\nb: [1, *nope]\n",
       "refusal 3:8  unknown anchor 'nope' referenced", ""},
      {"the nesting bound", deep, "refusal 2:1013  nesting exceeds 1000 levels", ""},
      {"the end of a text without a final line break", "n: 1\nb: [x", "syntax 2:6  did not find expected ',' or ']'",
       "while parsing a flow sequence 2:4", 3},
      // The start-up's error text counts lines at LF and CR only; positions
      // count them as the parser's marks do, at LS too.
      {"invalid UTF-8 after a line break of LS", "s: 'a\xe2\x80\xa8" "b'\nn: \x9c\n",
       "syntax 3:4  invalid leading UTF-8 octet", "", 2},
      // A byte-order mark takes no column, in the parser's marks as here.
      {"invalid UTF-8 after a byte-order mark", "\xef\xbb\xbf\xff", "syntax 1:1  invalid leading UTF-8 octet", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    r.N = 5;
    DecodeReport report;
    Error err = Unmarshal(c.text, Rec::YamlSchema(), &r, &report);
    EXPECT_EQ(err.message(), Unmarshal(c.text, r).message());
    EXPECT_EQ(r.N, 5);
    ASSERT_EQ(report.findings.size(), 1u);
    const Finding& f = report.findings[0];
    EXPECT_EQ(Show(f), c.finding);
    // The error names the same line, and the same problem.
    EXPECT_EQ(err.message(),
              "yaml: line " + std::to_string(c.error_line ? c.error_line : f.at.line) + ": " + f.message);
    std::string context;
    if (!f.context.empty())
      context = f.context + " " + std::to_string(f.context_at.line) + ":" + std::to_string(f.context_at.column);
    EXPECT_EQ(context, c.context);
  }
}

}  // namespace
}  // namespace platform::yaml
