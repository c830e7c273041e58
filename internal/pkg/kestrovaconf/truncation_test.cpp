// Every truncation of a full configuration text forms a record or is refused
// with a "yaml: " error, and never crashes; wherever the reader's fast front
// end accepts a truncation, libyaml's parser reads the same tree from it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/tree_diff.hpp"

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

}  // namespace
}  // namespace kestrovaconf
