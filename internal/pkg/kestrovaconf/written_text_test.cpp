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
#include <string>
#include <vector>

#include "internal/pkg/container/mountpoints.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/testing/random_text.hpp"
#include "internal/platform/yaml/testing/tree_diff.hpp"
#include "internal/platform/yaml/writer.hpp"

namespace kestrovaconf {
namespace {

namespace yaml = platform::yaml;

// Random texts of every form the writer knows (testing/random_text.hpp),
// and integers at the edges of their range.
class TextMaker : public yaml::test_support::RandomText {
 public:
  using RandomText::RandomText;

  std::int64_t Int() {
    switch (Below(5)) {
      case 0:
        return 0;
      case 1:
        return std::numeric_limits<std::int64_t>::min();
      case 2:
        return std::numeric_limits<std::int64_t>::max();
      default:
        return Between(-100000, 100000);
    }
  }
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

ControllerConf RandomConfig(TextMaker& m) {
  ControllerConf c;
  c.KSInternal = m.Int();
  for (std::string* s : {&c.Comment, &c.Ipaddr, &c.Ipaddr6, &c.Netmask, &c.Network, &c.Ipv6net, &c.Fqdn})
    *s = m.Text();
  if (!m.Chance(15)) {
    c.Kestrova = std::make_shared<KestrovaConf>(
        KestrovaConf{.Port = m.Int(),
                     .Secure = m.Chance(50),
                     .UpdateInterval = m.Int(),
                     .AutobuildOverlays = m.Chance(50),
                     .EnableHostOverlay = m.Chance(50),
                     .Syslog = m.Chance(50),
                     .DataStore = m.Text()});
  }
  if (!m.Chance(15))
    c.Dhcp = std::make_shared<DhcpConf>(DhcpConf{.Enabled = m.Chance(50),
                                                 .Template = m.Text(),
                                                 .RangeStart = m.Text(),
                                                 .RangeEnd = m.Text(),
                                                 .SystemdName = m.Text()});
  if (!m.Chance(15))
    c.Tftp = std::make_shared<TftpConf>(
        TftpConf{.Enabled = m.Chance(50), .TftpRoot = m.Text(), .SystemdName = m.Text()});
  if (!m.Chance(15)) {
    auto nfs = std::make_shared<NfsConf>();
    nfs->Enabled = m.Chance(50);
    nfs->SystemdName = m.Text();
    if (!m.Chance(15)) {
      nfs->ExportsExtended.emplace();
      for (int k = m.Below(5); k > 0; --k) {
        if (m.Chance(20)) {
          nfs->ExportsExtended->push_back(nullptr);
        } else {
          nfs->ExportsExtended->push_back(
              std::make_shared<NfsExportConf>(NfsExportConf{
                  .Path = m.Text(), .ExportOptions = m.Text(), .MountOptions = m.Text(), .Mount = m.Chance(50)}));
        }
      }
    }
    c.Nfs = nfs;
  }
  return c;
}

// The lines of a text as libyaml counts them: each ends with a line feed, a
// line or paragraph separator, or the end of the text.
struct Line {
  std::string_view content;
  std::string_view brk;
};

std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size();) {
    std::size_t width = 0;
    if (i == text.size()) {
      width = 0;
    } else if (text[i] == '\n') {
      width = 1;
    } else if (text.substr(i, 3) == "\xe2\x80\xa8" || text.substr(i, 3) == "\xe2\x80\xa9") {
      width = 3;
    } else {
      ++i;
      continue;
    }
    lines.push_back({text.substr(start, i - start), text.substr(i, width)});
    if (width == 0) break;
    i += width;
    start = i;
  }
  return lines;
}

// Marks the lines (from 1) on which a key or a sequence entry of collection
// `i` or of a collection inside it begins.
void MarkStructure(const yaml::Document& d, std::uint32_t i, std::vector<char>& key, std::vector<char>& item) {
  const yaml::Node& n = d.node(i);
  if (!n.is_collection()) return;
  const bool seq = n.kind() == yaml::NodeKind::kSequence;
  std::uint32_t c = yaml::Document::FirstChild(i);
  for (std::uint32_t k = 0; k < n.children(); ++k, c = d.Next(c)) {
    if (seq)
      item[d.Line(c)] = 1;
    else if (k % 2 == 0)
      key[d.Line(c)] = 1;
    MarkStructure(d, c, key, item);
  }
}

// The writer's `text` (of which `tree` is the tree) as an administrator
// might write it by hand: comment lines and blank lines between the
// entries, other indentation widths (one per block), sequences indented
// under their key, more blanks after ":" and "-", comments and blanks at
// the ends of lines, quoted keys, and the document markers. Only the lines
// on which keys and entries begin are touched, shifting the lines of a
// value that follow them along, so the text means what the writer's did.
std::string HandWritten(std::string_view text, const yaml::Document& tree, TextMaker& m) {
  const std::vector<Line> lines = Lines(text);
  std::vector<char> key(lines.size() + 2), item(lines.size() + 2);
  if (!tree.empty()) MarkStructure(tree, 0, key, item);
  auto structural = [&](std::size_t ln) { return ln < key.size() && (key[ln] || item[ln]); };
  auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  auto pick = [&m](std::initializer_list<std::size_t> list) { return *(list.begin() + m.Below(int(list.size()))); };

  struct Block {
    std::size_t old_col;
    std::size_t new_col;
    bool seq;
  };
  std::vector<Block> blocks;
  std::string out;
  if (m.Chance(15)) out += "# written by hand\n" + blanks(std::size_t(m.Below(3))) + "\n";
  if (m.Chance(25)) out += m.Chance(50) ? "---\n" : "--- # the configuration\n";
  // The key at the start of `rest`, perhaps quoted, and more blanks after its ":".
  auto key_line = [&](std::string_view rest) {
    const std::size_t colon = rest.find(':');
    std::string line(rest.substr(0, colon));
    if (m.Chance(15)) {
      const char q = m.Chance(50) ? '\'' : '"';
      line = q + line + q;
    }
    line += ':';
    std::string_view value = rest.substr(colon + 1);
    if (value.starts_with(' ') && m.Chance(20)) line += blanks(std::size_t(1 + m.Below(4)));
    line += value;
    return line;
  };
  std::ptrdiff_t shift = 0;  // of the lines of a value, from the block they belong to
  bool kept = false;         // the last entry's value may be a literal block that keeps its blank lines
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::size_t ln = l + 1;
    const std::string_view content = lines[l].content;
    const std::size_t n = std::min(content.find_first_not_of(' '), content.size());
    std::string line;
    if (structural(ln)) {
      const bool keeps = kept;
      kept = content.ends_with('+') && content.find('|') != std::string_view::npos;
      while (!blocks.empty() && (blocks.back().old_col > n || (!item[ln] && blocks.back().seq && blocks.back().old_col == n)))
        blocks.pop_back();
      std::string_view rest = content.substr(n);
      if (item[ln]) {
        if (blocks.empty()) {
          ADD_FAILURE() << "an entry outside any block at line " << ln;
          return std::string(text);
        }
        if (!(blocks.back().seq && blocks.back().old_col == n))
          blocks.push_back({n, blocks.back().new_col + pick({0, 0, 1, 2, 4}), true});
        const std::size_t dash = blocks.back().new_col;
        const std::size_t after = 1 + (m.Chance(20) ? std::size_t(m.Below(3)) : 0);
        rest.remove_prefix(std::min<std::size_t>(2, rest.size()));
        line = blanks(dash) + "-" + blanks(after);
        if (key[ln]) {
          blocks.push_back({n + 2, dash + 1 + after, false});
          line += key_line(rest);
        } else {
          line += rest;
        }
      } else {
        if (blocks.empty() || blocks.back().old_col < n)
          blocks.push_back({n, blocks.empty() ? 0 : blocks.back().new_col + pick({2, 3, 4, 8}), false});
        line = blanks(blocks.back().new_col) + key_line(rest);
      }
      shift = std::ptrdiff_t(blocks.back().new_col) - std::ptrdiff_t(blocks.back().old_col);
      // Before it, comment lines and blank lines no deeper than the line
      // itself, so that none continues a literal block above.
      const int col = int(line.find_first_not_of(' '));
      if (m.Chance(12)) out += blanks(std::size_t(m.Below(col + 1))) + "# note on the next entry\n";
      if (!keeps && m.Chance(8)) out += blanks(std::size_t(m.Below(col + 1))) + "\n";
      // A value that ends on this line may be followed by blanks and a comment.
      if (structural(ln + 1) || l + 2 >= lines.size()) {
        if (m.Chance(15)) line += blanks(std::size_t(1 + m.Below(3)));
        if (m.Chance(15)) line += " # on this entry";
      }
    } else if (!content.empty() || !lines[l].brk.empty()) {
      // A line of a value: shifted along with its block.
      const std::ptrdiff_t col = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(n) + shift);
      line = blanks(std::size_t(col)) + std::string(content.substr(n));
    }
    out += line;
    out += lines[l].brk;
  }
  if (m.Chance(20)) out += m.Chance(50) ? "...\n" : "... # end\n# after the end\n";
  return out;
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

// The writer's texts as written by hand (HandWritten) are still read by the
// fast front end, into libyaml's tree of them, and give the same record.
TEST(WrittenTextTest, HandWrittenFormsOfWrittenTextsAreReadByTheFastFrontEndAsLibyamlReadsThem) {
  TextMaker maker(20261221);
  Forms forms;
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    const ControllerConf conf = RandomConfig(maker);
    const TextResult written = ConfigText(conf);
    ASSERT_TRUE(written.err.ok());
    const yaml::MarshalResult mounts = yaml::Marshal(RandomMounts(maker));
    ASSERT_TRUE(mounts.err.ok());
    for (const std::string* text : {&written.text, &mounts.text}) {
      const yaml::ReadResult tree = yaml::detail::ReadWithLibyaml(*text);
      ASSERT_TRUE(tree.err.ok()) << tree.err.message();
      const std::string hand = HandWritten(*text, tree.doc, maker);
      changed += hand != *text;
      ExpectSameTrees(hand, forms);
      if (testing::Test::HasFatalFailure()) return;
    }
    const FormResult original = FormConfig(written.text);
    const std::string hand = HandWritten(written.text, yaml::detail::ReadWithLibyaml(written.text).doc, maker);
    const FormResult again = FormConfig(hand);
    ASSERT_TRUE(again.err.ok()) << again.err.message() << "\n" << hand;
    ASSERT_TRUE(again.conf == original.conf) << "the hand-written form means something else:\n"
                                             << written.text << "\nas\n"
                                             << hand;
  }
  EXPECT_GT(changed, 5000);
  EXPECT_GT(forms.literal, 500);
  EXPECT_GT(forms.folded_plain, 200);
  EXPECT_GT(forms.folded_quoted, 200);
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
