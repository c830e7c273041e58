// Every truncation of a full configuration text forms a record or is refused
// with a "yaml: " error, and never crashes; wherever the reader's fast front
// end accepts a truncation, libyaml's parser reads the same tree from it.
// The texts: one that crosses the front ends' edge at every line, the
// writer's text of it, and the example configuration shipped in docs/.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/testing/tree_diff.hpp"

namespace kestrovaconf {
namespace {

namespace yaml = platform::yaml;

// Lines the fast front end reads alternate with lines only libyaml's parser
// reads (anchors, aliases, other tags, a folded block, flow collections with
// content), so that the text crosses the front ends' edge at every line.
constexpr std::string_view kMixed =
    "KS_INTERNAL: 0\n"
    "comment: &note Controller configuration for the bench cluster\n"
    "ipaddr: 10.10.0.1\n"
    "netmask: !!str 255.255.252.0\n"
    "network: 10.10.0.0\n"
    "fqdn: >-\n"
    "  ctl01.cluster.lan\n"
    "kestrova:\n"
    "  port: 9983\n"
    "  secure: &no false\n"
    "  update interval: 60\n"
    "  autobuild overlays: !!bool true\n"
    "  host overlay: true\n"
    "  syslog: *no\n"
    "  datastore: '/var/lib/kestrova'\n"
    "dhcp: {enabled: true, template: default}\n"
    "tftp:\n"
    "  enabled: true\n"
    "  tftproot: !!str /var/lib/tftpboot\n"
    "  systemd name: \"tftp\"\n"
    "nfs:\n"
    "  enabled: true\n"
    "  export paths:\n"
    "  - path: /srv/exports/group0000/node000000\n"
    "    export options: &opts rw,sync,no_subtree_check\n"
    "    mount options: defaults\n"
    "  - {path: /srv/exports/group0000/node000001, mount: true}\n"
    "  - path: /srv/exports/group0000/node000002\n"
    "    export options: *opts\n"
    "    mount: true\n"
    "  systemd name: nfs-server\n";

struct Sweep {
  std::size_t formed = 0;    // truncations that gave a record without error
  std::size_t refused = 0;   // truncations refused with a "yaml: " error
  std::size_t accepted = 0;  // truncations the fast front end read
};

Sweep Truncations(std::string_view text) {
  Sweep s;
  const ControllerConf defaults = FormConfig("").conf;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    // Each truncation is a text of its own, so that nothing reads past it.
    const std::string cut(text.substr(0, n));
    SCOPED_TRACE(cut);
    const FormResult formed = FormConfig(cut);
    if (formed.err.ok()) {
      ++s.formed;
    } else {
      ++s.refused;
      EXPECT_TRUE(formed.err.message().starts_with("yaml: ")) << formed.err.message();
    }
    const yaml::ReadResult full = yaml::detail::ReadWithLibyaml(cut);
    // Text that is not well-formed is refused before any field changes.
    if (!full.err.ok()) {
      EXPECT_TRUE(formed.conf == defaults) << full.err.message();
    }
    yaml::Document fast;
    if (!yaml::detail::ReadBlockForm(cut, fast)) continue;
    ++s.accepted;
    EXPECT_EQ(full.err.message(), "");
    EXPECT_EQ(yaml::TreeDifference(fast, full.doc), "");
  }
  return s;
}

TEST(TruncationTest, EveryTruncationFormsOrIsRefused) {
  const FormResult whole = FormConfig(kMixed);
  ASSERT_TRUE(whole.err.ok()) << whole.err.message();
  yaml::Document d;
  ASSERT_FALSE(yaml::detail::ReadBlockForm(kMixed, d));  // the whole text is libyaml's
  const TextResult written = ConfigText(whole.conf);
  ASSERT_TRUE(written.err.ok());
  const Sweep mixed = Truncations(kMixed);
  // The writer's text of the same record, which the fast front end reads
  // throughout, so that its truncations meet the edge from the other side.
  const Sweep back = Truncations(written.text);
  // Both sweeps must reach records, refusals and, in the writer's text, the
  // fast front end, to be worth anything.
  EXPECT_GT(mixed.formed, kMixed.size() / 4);
  EXPECT_GT(mixed.refused, kMixed.size() / 4);
  EXPECT_GT(back.formed, written.text.size() / 4);
  EXPECT_GT(back.refused, written.text.size() / 4);
  EXPECT_GT(back.accepted, written.text.size() / 2);
}

// A file of the source tree, by its path from the top.
std::string SourceFile(const std::string& path) {
  std::ifstream in(std::string(KS_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ExampleFile() { return SourceFile("docs/kestrova.conf.example"); }

// The example shows every setting at its default, commented as an
// administrator's file is, and reads on the fast path: its record is the
// defaults' record, and the fast front end gives libyaml's tree of it.
TEST(TruncationTest, ExampleFileGivesTheDefaultsOnTheFastPath) {
  const std::string example = ExampleFile();
  ASSERT_FALSE(example.empty());
  const FormResult formed = FormConfig(example);
  ASSERT_TRUE(formed.err.ok()) << formed.err.message();
  EXPECT_TRUE(formed.conf == FormConfig("").conf);
  yaml::Document fast;
  ASSERT_TRUE(yaml::detail::ReadBlockForm(example, fast));
  const yaml::ReadResult full = yaml::detail::ReadWithLibyaml(example);
  ASSERT_TRUE(full.err.ok()) << full.err.message();
  EXPECT_EQ(yaml::TreeDifference(fast, full.doc), "");
  // Every commented-out setting names a key of the record: uncommented, the
  // file still forms without a mismatch.
  std::string uncommented;
  for (std::size_t at = 0; at < example.size();) {
    std::size_t end = example.find('\n', at);
    if (end == std::string::npos) end = example.size();
    std::string line = example.substr(at, end - at);
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos && hash + 1 < line.size() && line[hash + 1] != ' ' &&
        line.find_first_not_of(' ') == hash)
      line.erase(hash, 1);
    uncommented += line + "\n";
    at = end + 1;
  }
  const FormResult all = FormConfig(uncommented);
  EXPECT_TRUE(all.err.ok()) << all.err.message() << "\n" << uncommented;
  ASSERT_TRUE(all.conf.Dhcp != nullptr);
  // Each commented-out key reached its setting (an unknown key would be ignored).
  const std::string* const settings[] = {&all.conf.Comment, &all.conf.Ipaddr,  &all.conf.Netmask,
                                         &all.conf.Network, &all.conf.Ipaddr6, &all.conf.Ipv6net,
                                         &all.conf.Fqdn,    &all.conf.Dhcp->RangeStart,
                                         &all.conf.Dhcp->RangeEnd};
  for (const std::string* setting : settings) EXPECT_NE(*setting, "");
}

TEST(TruncationTest, EveryTruncationOfTheExampleFileFormsOrIsRefused) {
  const std::string example = ExampleFile();
  const Sweep s = Truncations(example);
  // Its comments make many truncations whole documents of the fast path.
  EXPECT_GT(s.formed, example.size() / 2);
  EXPECT_GT(s.accepted, example.size() / 2);
}

// The hand-written bench configs measure the fast front end only while it
// reads them; each must, and must read libyaml's tree from every truncation
// it accepts.
TEST(TruncationTest, HandWrittenBenchConfigsReadOnTheFastPath) {
  for (const char* name : {"hand-commented.conf", "hand-four-columns.conf", "hand-indented-exports.conf"}) {
    SCOPED_TRACE(name);
    const std::string text = SourceFile(std::string("bench/configs/") + name);
    ASSERT_FALSE(text.empty());
    yaml::Document fast;
    EXPECT_TRUE(yaml::detail::ReadBlockForm(text, fast));
    const FormResult formed = FormConfig(text);
    EXPECT_TRUE(formed.err.ok()) << formed.err.message();
    // Cuts inside a quoted text are unclosed quotes, which libyaml reads.
    const Sweep s = Truncations(text);
    EXPECT_GT(s.accepted, text.size() / 8);
  }
}

}  // namespace
}  // namespace kestrovaconf
