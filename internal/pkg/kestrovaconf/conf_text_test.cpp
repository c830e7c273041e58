// The configuration writer's text of whole records, its round trip through
// forming, and how records share their sections.
#include <gtest/gtest.h>

#include <string>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/testing/testdata.hpp"

namespace kestrovaconf {
namespace {

using testdata::Defaults;
using testdata::Entry;

TEST(ConfigTextTest, DefaultsOnlyRecord) {
  TextResult t = ConfigText(Defaults());
  ASSERT_TRUE(t.err.ok());
  EXPECT_EQ(t.text, testdata::kDefaultsText);
}

// Empty `ipaddr` and `netmask` are written as "", while the empty `ipaddr6`, `network` and `range
// end` are left out. Texts are quoted where plain YAML would read them otherwise: '#hash' as a
// comment, "yes" as a boolean.
TEST(ConfigTextTest, ShapesOfSectionsListsAndTexts) {
  ControllerConf c = Defaults();
  c.Nfs->ExportsExtended->push_back(Entry("/home", "rw,sync,no_subtree_check", "defaults", true));
  c.Nfs->ExportsExtended->push_back(nullptr);
  c.Kestrova = nullptr;
  c.Comment = "#hash";
  c.Fqdn = "yes";
  c.Ipv6net = "two words";
  c.Dhcp->RangeStart = "10.0.0.10";
  TextResult t = ConfigText(c);
  ASSERT_TRUE(t.err.ok());
  EXPECT_EQ(t.text,
            "KS_INTERNAL: 0\n"
            "comment: '#hash'\n"
            "ipaddr: \"\"\n"
            "netmask: \"\"\n"
            "ipv6net: two words\n"
            "fqdn: \"yes\"\n"
            "kestrova: null\n"
            "dhcp:\n"
            "  enabled: true\n"
            "  template: default\n"
            "  range start: 10.0.0.10\n"
            "  systemd name: dhcpd\n"
            "tftp:\n"
            "  enabled: true\n"
            "  tftproot: /var/lib/tftpboot\n"
            "  systemd name: tftp\n"
            "nfs:\n"
            "  enabled: true\n"
            "  export paths:\n"
            "  - path: /home\n"
            "    export options: rw,sync,no_subtree_check\n"
            "    mount options: defaults\n"
            "    mount: true\n"
            "  - null\n"
            "  systemd name: nfsd\n");
  // An absent list is written like an empty one, so the text cannot carry the difference.
  c.Nfs->ExportsExtended.reset();
  EXPECT_NE(ConfigText(c).text.find("  export paths: []\n"), std::string::npos);
}

TEST(RoundTripTest, WrittenTextReadsBackEqual) {
  ControllerConf c = Defaults();
  c.KSInternal = -3;
  // 106 characters with blanks at offsets 30 and 71, where a writer that folds long lines would be
  // tempted to break.
  c.Comment = std::string(30, 'w') + " " + std::string(40, 'x') + " " + std::string(30, 'y') + " end";
  c.Ipaddr = "10.1.2.3";
  c.Ipaddr6 = "fd00::1/64";
  c.Netmask = "255.255.0.0";
  // Must come back as the text "null", not as an empty value.
  c.Network = "null";
  c.Ipv6net = "line one\nline two\n";
  c.Fqdn = " leading blank";
  c.Kestrova->DataStore = "/data: store # x";
  // Zero differs from the default 9983, so it shows that a written zero is not replaced by the
  // default.
  c.Kestrova->Port = 0;
  // Forming starts with every section allocated, so the written null has to clear this one again.
  c.Dhcp = nullptr;
  c.Tftp->TftpRoot = "tab\there";
  // Two bytes that are not valid UTF-8, which the writer must still carry through unchanged.
  c.Tftp->SystemdName = std::string("\xff\xfe bytes", 8);
  c.Nfs->ExportsExtended = {{Entry("/a", "ro", "noatime", false), nullptr, Entry("", "", "", true)}};
  // YAML 1.1 reads a plain 1:30 as a base-60 integer.
  c.Nfs->SystemdName = "1:30";
  TextResult t = ConfigText(c);
  ASSERT_TRUE(t.err.ok());
  FormResult back = FormConfig(t.text);
  ASSERT_TRUE(back.err.ok()) << back.err.message();
  EXPECT_TRUE(back.conf == c) << t.text << "----\n" << ConfigText(back.conf).text;

  // An absent export list comes back present and empty; `current` is never written.
  c.Nfs->ExportsExtended.reset();
  detail::SetCurrent(c, true);
  back = FormConfig(ConfigText(c).text);
  ASSERT_TRUE(back.err.ok());
  EXPECT_FALSE(detail::Current(back.conf));
  ASSERT_TRUE(back.conf.Nfs->ExportsExtended.has_value());
  EXPECT_TRUE(back.conf.Nfs->ExportsExtended->empty());
  // With the list made present and `current` cleared the records are equal again, so these were
  // the only two differences.
  c.Nfs->ExportsExtended.emplace();
  detail::SetCurrent(c, false);
  EXPECT_TRUE(back.conf == c);
}

// Copying a record copies the pointers to its sections: a write through `b` shows in `a`, while a
// plain member such as `Ipaddr` belongs to each copy.
TEST(ControllerConfTest, CopiesShareSections) {
  ControllerConf a = FormConfig("").conf;
  ControllerConf b = a;
  b.Kestrova->Port = 1;
  b.Nfs->ExportsExtended->push_back(Entry("/x"));
  b.Ipaddr = "own";
  EXPECT_EQ(a.Kestrova->Port, 1);
  EXPECT_EQ(a.Nfs->ExportsExtended->size(), 1u);
  EXPECT_EQ(a.Ipaddr, "");
}

// Equal texts therefore do not imply equal records.
TEST(ControllerConfTest, CurrentTakesPartInEqualityOnly) {
  ControllerConf a = Defaults();
  ControllerConf b = Defaults();
  detail::SetCurrent(b, true);
  EXPECT_TRUE(detail::Current(b));
  EXPECT_FALSE(a == b);
  EXPECT_EQ(ConfigText(a).text, ConfigText(b).text);
}

}  // namespace
}  // namespace kestrovaconf
