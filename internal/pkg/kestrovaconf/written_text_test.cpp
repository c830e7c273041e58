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
#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/testing/random_text.hpp"
#include "internal/platform/yaml/tree_diff.hpp"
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
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  return text.substr(start, text.find('\n', start) - start);
}

// Reads `text` with both front ends and compares the trees node by node;
// counts the scalar forms seen, so that the test can show it reached them.
void ExpectSameTrees(const std::string& text, Forms& forms) {
  yaml::Document fast;
  ASSERT_TRUE(yaml::detail::ReadBlockForm(text, fast)) << "declined the writer's text:\n" << text;
  yaml::ReadResult full = yaml::detail::ReadWithLibyaml(text);
  ASSERT_TRUE(full.err.ok()) << full.err.message() << "\n" << text;
  ASSERT_EQ(yaml::TreeDifference(fast, full.doc), "") << "for the text:\n" << text;
  ++forms.accepted;
  for (std::uint32_t i = 0; i + 1 < fast.size(); ++i) {
    const yaml::Node& n = fast.node(i);
    if (n.kind() != yaml::NodeKind::kScalar) continue;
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
      nfs->ExportsExtended.emplace();
      for (int k = m.Below(5); k > 0; --k) {
        if (m.Chance(20)) {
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
  TextMaker maker(20261220);
  Forms forms;
  for (int round = 0; round < 3000; ++round) {
    TextResult conf = ConfigText(RandomConfig(maker));
    ASSERT_TRUE(conf.err.ok());
    ExpectSameTrees(conf.text, forms);
    yaml::MarshalResult mounts = yaml::Marshal(RandomMounts(maker));
    ASSERT_TRUE(mounts.err.ok());
    ExpectSameTrees(mounts.text, forms);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(forms.accepted, 6000);
  // The generator must reach every form for the test to be worth anything.
  EXPECT_GT(forms.literal, 500);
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
