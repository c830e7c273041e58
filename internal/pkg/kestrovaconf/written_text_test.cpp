// Every text the writer makes of a configuration or a mount list is read by
// the reader's fast front end, into exactly the tree libyaml reads from it.
// Random records carry random texts in every field: the characters where the
// writer's forms change (indicators, quotes, escapes, blanks, breaks,
// characters beyond ASCII, bytes that are not UTF-8), texts that would read
// as something else when plain, long texts that break at width 80 and texts
// of several lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "internal/pkg/container/mountpoints.hpp"
#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/tree_diff.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {
namespace {

namespace yaml = platform::yaml;

// Source of all randomness in the test. Every draw advances the one engine, so a text depends on
// the seed and on all draws before it; adding, dropping or reordering a draw changes everything
// generated afterwards.
class TextMaker {
 public:
  explicit TextMaker(std::uint64_t seed) : rng_(seed) {}

  // Uniform over 0 to n - 1. `n` must be at least 1, or the distribution's bounds are reversed.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }

  // Picks the kind of text in eighths: two for random pieces, one each for long text, several
  // lines, resolving words, ordinary values and invalid UTF-8, and one for an ordinary value with
  // pieces attached. Three in ten of that last share are empty texts instead, so empty values turn
  // up regularly.
  std::string Text() {
    switch (Below(8)) {
      case 0:
      case 1:
        return Pieces(12);
      case 2:
        return Long();
      case 3:
        return Lines();
      case 4:
        return Pick(kResolving);
      case 5:
        return Pick(kOrdinary);
      case 6: {
        // Bytes that are not UTF-8 among ordinary ones: written as !!binary.
        std::string s = Pieces(4);
        // The position runs from 0 to the size inclusive, so the byte can land in front, at the
        // end or inside a multi-byte character. Byte 0xff never occurs in UTF-8, and 0xc3 opens a
        // two-byte character, so either one spoils the text wherever it falls.
        s.insert(std::size_t(Below(int(s.size()) + 1)), Chance(50) ? "\xff" : "\xc3");
        return s;
      }
      default:
        return Chance(30) ? std::string() : Pick(kOrdinary) + Pieces(3);
    }
  }

  // Zero and the two 64-bit extremes each take a fifth of the draws, because a plain uniform draw
  // would practically never hit them; the remaining two fifths are values of up to six digits with
  // either sign.
  std::int64_t Int() {
    switch (Below(5)) {
      case 0:
        return 0;
      case 1:
        return std::numeric_limits<std::int64_t>::min();
      case 2:
        return std::numeric_limits<std::int64_t>::max();
      default:
        return std::uniform_int_distribution<std::int64_t>(-100000, 100000)(rng_);
    }
  }

 private:
  // Takes the array by reference so that its length is deduced: entries can be added to a list
  // without touching a count.
  template <std::size_t N>
  std::string Pick(const char* const (&list)[N]) {
    return list[std::size_t(Below(int(N)))];
  }

  // Joins 0 to `most` pieces with nothing between them, so neighbours combine into new syntax: ":"
  // followed by " " becomes a key separator, and " " followed by "#" the start of a comment. The
  // result may be empty.
  std::string Pieces(int most) {
    std::string s;
    for (int k = Below(most + 1); k > 0; --k) s += Pick(kPieces);
    return s;
  }

  // Words between single blanks, long enough to pass the line width, with
  // an opening that decides between plain, single and double quotes.
  std::string Long() {
    // The first nine words keep a text plain; the others do not.
    static const char* const kWords[] = {"w",    "word", "a-b", "x:y", "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
                                         "it's", "q\"q", "\\",  "#",   "-",        "\xf0\x9f\x98\x80"};
    // The limit is an index bound into `kWords`, so the order of that array matters: a word that
    // forces quotes must not be placed among the first nine.
    const int words = Chance(60) ? 9 : int(std::size(kWords));
    // Decided once per text, so that most long texts have single blanks only. A folded line break
    // reads back as one blank, so a break placed inside a double blank would lose a character;
    // these texts test that the writer and both readers agree there.
    const bool doubled = Chance(30);
    std::string s;
    // Gives 20 to 159 words, each followed by its blank or blanks.
    for (int k = 20 + Below(140); k > 0; --k) {
      s += kWords[std::size_t(Below(words))];
      s += doubled && Chance(8) ? "  " : " ";
    }
    // The other half keep a blank at the end, which a plain scalar cannot carry because readers
    // strip it.
    if (Chance(50)) s.pop_back();
    switch (Below(5)) {
      case 0:
        return "#" + s;  // single quotes
      case 1:
        return "\x01" + s;  // double quotes
      case 2:
        return " " + s;
      default:
        return s;
    }
  }

  // Several lines, some indented or empty, with 0 to 3 breaks at the end.
  std::string Lines() {
    // An opening line break makes the first line empty, which a reader must keep apart from the
    // line that sets the indentation.
    std::string s = Chance(20) ? "\n" : "";
    for (int k = 1 + Below(4); k > 0; --k) {
      // Leading blanks count as content. On the first line of a literal block they would be taken
      // for indentation unless the header states the indentation explicitly.
      if (Chance(25)) s += std::string(std::size_t(1 + Below(3)), ' ');
      s += Chance(15) ? "" : Pick(kOrdinary);
      // U+2028 and U+2029 are line breaks in YAML 1.1 but not line feeds, so they test whether
      // both readers split and count lines alike.
      if (Chance(10)) s += Chance(50) ? "\xe2\x80\xa8" : "\xe2\x80\xa9";
      if (Chance(10)) s += Pick(kPieces);
      if (k > 1) s += "\n";
    }
    // The number of final breaks selects the chomping mark of a literal block: none needs "|-",
    // one needs "|", and two or three need "|+".
    s += std::string(std::size_t(Below(4)), '\n');
    return s;
  }

  // Blank and line feed are listed twice to double their weight, since they decide most changes of
  // form. Some entries sit at the edges of what a reader accepts, such as the code points just
  // below and just above the surrogate range.
  static constexpr const char* kPieces[] = {"a",
                                            "word",
                                            "0",
                                            "1.5",
                                            "yes",
                                            "null",
                                            "~",
                                            "<<",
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
                                            "\x01",
                                            "\x7f",
                                            "\x1b",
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
                                            "\xe6\x97\xa5"};
  // Strings that look like other types, for instance "1:30", which YAML 1.1 reads as the base-60
  // integer 90 when it is plain. The writer has to mark them as text.
  static constexpr const char* kResolving[] = {
      "",      "~",     "null",  "Null", "NULL",       "y",
      "n",     "yes",   "No",    "on",   "OFF",        "true",
      "False", "0",     "-1",    "+12",  "0x1F",       "0o17",
      "017",   "0b101", "1_000", "1.5",  "-.5",        "1e3",
      ".inf",  "-.Inf", ".NaN",  "1:30", "2001-12-14", "2001-12-14 21:59:43.10 -5",
      "<<",    "=",     "1,000", "0.",   "+.5e-3"};
  // Realistic values, several with one delicate spot: "a#b" can stay plain because no blank
  // precedes the "#", whereas "k: v" would read as a mapping.
  static constexpr const char* kOrdinary[] = {"/var/lib/kestrova",
                                              "10.0.0.5",
                                              "fe80::1/64",
                                              "rw,sync,no_subtree_check",
                                              "nfs-server",
                                              "two words",
                                              "a#b",
                                              "it's",
                                              "-x",
                                              "caf\xc3\xa9",
                                              "Controller: rack 7",
                                              "[x]",
                                              "x [y] {z}",
                                              "trailing ",
                                              " leading",
                                              "k: v",
                                              "\xf0\x9f\x98\x80 emoji",
                                              "ctl01.cluster.lan",
                                              "?q",
                                              ":c"};

  std::mt19937_64 rng_;
};

// Totals over all rounds. The fields overlap: a quoted value that spans lines counts in
// `folded_quoted` and also in `single` or `dbl`.
struct Forms {
  int accepted = 0;
  int literal = 0, single = 0, dbl = 0, binary = 0;
  int folded_plain = 0, folded_quoted = 0;
};

// Line `number` (from 1) of `text`, counting line feeds only.
std::string_view LineOf(std::string_view text, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t l = 1; l < number; ++l) {
    const std::size_t next = text.find('\n', start);
    // Fewer lines than asked for gives an empty view, which the caller treats as having no style
    // character.
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  // On a last line without a line feed, find returns npos; the length is then still larger than
  // the rest, and substr cuts it to the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// Reads `text` with both front ends and compares the trees node by node;
// counts the scalar forms seen, so that the test can show it reached them.
void ExpectSameTrees(const std::string& text, Forms& forms) {
  yaml::Document fast;
  // ASSERT leaves only this function, so the calling test has to look for fatal failures itself.
  ASSERT_TRUE(yaml::detail::ReadBlockForm(text, fast)) << "declined the writer's text:\n" << text;
  yaml::ReadResult full = yaml::detail::ReadWithLibyaml(text);
  ASSERT_TRUE(full.err.ok()) << full.err.message() << "\n" << text;
  ASSERT_EQ(yaml::TreeDifference(fast, full.doc), "") << "for the text:\n" << text;
  ++forms.accepted;
  // Written as i + 1 < size() because the body looks at node i + 1, and because size() - 1 would
  // wrap on an empty document. The last node is therefore not counted, which matters little to
  // totals that are only compared with lower bounds.
  for (std::uint32_t i = 0; i + 1 < fast.size(); ++i) {
    const yaml::Node& n = fast.node(i);
    if (n.kind() != yaml::NodeKind::kScalar) continue;
    // Matches the resolved tag, tag:yaml.org,2002:binary. In the text the tag stands before the
    // content, so the style character found below is "!" and such a value adds to none of the
    // style counts.
    if (fast.Tag(i).ends_with(":binary")) ++forms.binary;
    // A value followed by a key two or more lines below spans several lines.
    const bool spans =
        fast.node(i + 1).kind() == yaml::NodeKind::kScalar && fast.Line(i + 1) > fast.Line(i) + 1;
    if (n.is(yaml::Node::kPlain)) {
      forms.folded_plain += spans;
      continue;
    }
    // The first character after the key's ": " (or the "- ") gives the style.
    const std::string_view line = LineOf(text, fast.Line(i));
    const std::size_t colon = line.find(": ");
    // For `path: "x"` the colon is at 4, the search starts at 5, skips the blank and finds the
    // quote at 6. Without a ": " the line is taken as a list entry, and starting at 1 steps over
    // its "-".
    const std::size_t first = line.find_first_not_of(' ', colon == std::string_view::npos ? 1 : colon + 1);
    const char style = first == std::string_view::npos ? 0 : line[first];
    forms.literal += style == '|';
    forms.single += style == '\'';
    forms.dbl += style == '"';
    forms.folded_quoted += spans && (style == '\'' || style == '"');
  }
}

// Leaves each section out in 15 of 100 cases, so null sections are written as well as full ones.
// The braced initialisers evaluate their draws from left to right, which keeps the sequence fixed;
// ordinary function arguments would not promise that.
ControllerConf RandomConfig(TextMaker& m) {
  ControllerConf c;
  c.KSInternal = m.Int();
  for (std::string* s : {&c.Comment, &c.Ipaddr, &c.Ipaddr6, &c.Netmask, &c.Network, &c.Ipv6net, &c.Fqdn})
    *s = m.Text();
  if (!m.Chance(15)) {
    c.Kestrova = std::make_shared<KestrovaConf>(
        KestrovaConf{m.Int(), m.Chance(50), m.Int(), m.Chance(50), m.Chance(50), m.Chance(50), m.Text()});
  }
  if (!m.Chance(15))
    c.Dhcp = std::make_shared<DhcpConf>(DhcpConf{m.Chance(50), m.Text(), m.Text(), m.Text(), m.Text()});
  if (!m.Chance(15)) c.Tftp = std::make_shared<TftpConf>(TftpConf{m.Chance(50), m.Text(), m.Text()});
  if (!m.Chance(15)) {
    auto nfs = std::make_shared<NfsConf>();
    nfs->Enabled = m.Chance(50);
    nfs->SystemdName = m.Text();
    if (!m.Chance(15)) {
      // Created before the loop, so a draw of zero entries gives an empty list, which is a
      // different state from the absent list of the skipped branch.
      nfs->ExportsExtended.emplace();
      for (int k = m.Below(5); k > 0; --k) {
        if (m.Chance(20)) {
          // Null entries sit among real ones, so the written list has items without any fields.
          nfs->ExportsExtended->push_back(nullptr);
        } else {
          nfs->ExportsExtended->push_back(
              std::make_shared<NfsExportConf>(NfsExportConf{m.Text(), m.Text(), m.Text(), m.Chance(50)}));
        }
      }
    }
    c.Nfs = nfs;
  }
  return c;
}

// Makes 0 to 4 mounts, a fifth of them null. Unlike the exports, this list is never absent, only
// empty.
container::MountPoints RandomMounts(TextMaker& m) {
  container::MountPoints p;
  for (int k = m.Below(5); k > 0; --k) {
    if (m.Chance(20)) {
      p.MountPnts.push_back(nullptr);
    } else {
      p.MountPnts.push_back(std::make_shared<container::MntDetails>(
          container::MntDetails{m.Text(), m.Text(), m.Chance(50), m.Text()}));
    }
  }
  return p;
}

TEST(WrittenTextTest, EveryWrittenTextIsReadByTheFastFrontEndAsLibyamlReadsIt) {
  // A fixed seed makes a failure repeatable. Both generators share this maker, so changing one
  // also changes the texts of the other.
  TextMaker maker(20261220);
  Forms forms;
  for (int round = 0; round < 3000; ++round) {
    TextResult conf = ConfigText(RandomConfig(maker));
    ASSERT_TRUE(conf.err.ok());
    ExpectSameTrees(conf.text, forms);
    yaml::MarshalResult mounts = yaml::Marshal(RandomMounts(maker));
    ASSERT_TRUE(mounts.err.ok());
    ExpectSameTrees(mounts.text, forms);
    // Stops at the first text that fails, instead of repeating the failure for thousands of later
    // ones.
    if (testing::Test::HasFatalFailure()) return;
  }
  // 3000 rounds with two texts each; a lower number would mean that some comparison was never
  // completed.
  EXPECT_EQ(forms.accepted, 6000);
  // The generator must reach every form for the test to be worth anything.
  EXPECT_GT(forms.literal, 500);
  // These are lower bounds on coverage. If a change to the weights or lists above makes one fail,
  // the generator has stopped producing enough of that form, even though the readers may still
  // agree.
  EXPECT_GT(forms.single, 500);
  EXPECT_GT(forms.dbl, 500);
  EXPECT_GT(forms.binary, 200);
  EXPECT_GT(forms.folded_plain, 200);
  EXPECT_GT(forms.folded_quoted, 200);
  std::printf("forms: literal %d, single %d, double %d, binary %d, folded plain %d, folded quoted %d\n",
              forms.literal, forms.single, forms.dbl, forms.binary, forms.folded_plain, forms.folded_quoted);
}

}  // namespace
}  // namespace kestrovaconf
