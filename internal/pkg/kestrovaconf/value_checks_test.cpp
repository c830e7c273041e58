// The value checks on formed records: the bounds of each check (what just
// passes and what just fails), and that absent sections and entries are not
// checked. The process-level table (cmd/kestrova-conf) shows each code in a file.
#include "internal/pkg/kestrovaconf/value_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrovaconf {
namespace {

// Forms `text` and flattens each problem to "code path" in the order CheckValues gives them, so a
// comparison with the result also pins order and number. Severities and messages are dropped here;
// the two later tests look at those. A text that fails to form is a non-fatal failure, because
// ASSERT_TRUE cannot be used in a function that returns a value, and the checks then still run on
// `r.conf`.
std::vector<std::string> Found(const std::string& text) {
  FormResult r = FormConfig(text);
  EXPECT_TRUE(r.err.ok()) << r.err.message();
  std::vector<std::string> out;
  // The first blank ends the code; a path may hold blanks of its own, as in "bad-interval
  // kestrova.update interval".
  for (const ValueProblem& p : CheckValues(r.conf)) out.push_back(std::string(p.code) + " " + p.path);
  return out;
}

const std::string kNet = "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\n";

TEST(ValueChecksTest, BoundsOfEachCheck) {
  struct {
    std::string label;
    std::string text;
    // The exact result of Found; an empty list means that not even a note is given.
    std::vector<std::string> found;
  } cases[] = {
      {"all given and sound", kNet, {}},
      {"port 1 and update interval 1 pass", kNet + "kestrova:\n  port: 1\n  update interval: 1\n", {}},
      {"port 65535 passes", kNet + "kestrova:\n  port: 65535\n", {}},
      {"port 65536 fails", kNet + "kestrova:\n  port: 65536\n", {"bad-port kestrova.port"}},
      {"a negative port", kNet + "kestrova:\n  port: -1\n", {"bad-port kestrova.port"}},
      {"a negative interval", kNet + "kestrova:\n  update interval: -5\n",
       {"bad-interval kestrova.update interval"}},
      {"netmask 0.0.0.0 is contiguous, but prefix length 0",
       "ipaddr: 10.0.0.5\nnetmask: 0.0.0.0\nnetwork: 0.0.0.0\n", {"zero-netmask netmask"}},
      {"a netmask with a prefix written after it is read as prefix length 0",
       "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0/24\nnetwork: 10.0.0.0\n",
       {"bad-address netmask", "zero-netmask netmask"}},
      {"netmask 255.255.255.255 is contiguous",
       "ipaddr: 10.0.0.5\nnetmask: 255.255.255.255\nnetwork: 10.0.0.5\n", {}},
      {"netmask 255.255.255.254 is contiguous",
       "ipaddr: 10.0.0.5\nnetmask: 255.255.255.254\nnetwork: 10.0.0.4\n", {}},
      {"netmask 0.255.255.255 is not", "ipaddr: 10.0.0.5\nnetmask: 0.255.255.255\nnetwork: 10.0.0.0\n",
       {"bad-netmask netmask"}},
      {"a network with host bits", "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.5\n",
       {"network-mismatch network"}},
      {"a range on the network's bounds", kNet + "dhcp:\n  range start: 10.0.0.0\n  range end: 10.0.0.255\n", {}},
      {"a range of one address", kNet + "dhcp:\n  range start: 10.0.0.9\n  range end: 10.0.0.9\n", {}},
      {"a range one past the network", kNet + "dhcp:\n  range start: 10.0.0.9\n  range end: 10.0.1.0\n",
       {"range-outside-network dhcp.range end"}},
      {"a range against a given network, not the derived one",
       "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.7.0\ndhcp:\n  range start: 10.0.7.9\n",
       {"network-mismatch network"}},
      {"no range check without a usable netmask",
       "ipaddr: 10.0.0.5\nnetmask: 255.0.255.0\nnetwork: 10.0.0.0\ndhcp:\n  range start: 192.168.0.1\n",
       {"bad-netmask netmask"}},
      {"an empty export path is not absolute", kNet + "nfs:\n  export paths:\n  - mount: true\n",
       {"relative-path nfs.export paths[0].path"}},
      {"a path given three times, reported at the later two in entry order",
       kNet + "nfs:\n  export paths:\n  - path: /b\n  - path: /a\n  - path: /b\n  -\n  - path: /b\n",
       {"duplicate-export nfs.export paths[2].path", "duplicate-export nfs.export paths[4].path"}},
      {"absent entries are not checked", kNet + "nfs:\n  export paths:\n  -\n  - null\n", {}},
      {"absent sections are not checked", kNet + "kestrova:\ndhcp:\ntftp:\nnfs:\n", {}},
      {"an emptied section is checked", kNet + "kestrova: NULL\n",
       {"bad-port kestrova.port", "bad-interval kestrova.update interval", "relative-path kestrova.datastore"}},
      {"an ipaddr6 that passes", kNet + "ipaddr6: 10.0.0.1/24\n", {}},
      {"an ipaddr6 without a prefix", kNet + "ipaddr6: fd00::1\n", {"ipv6 ipaddr6"}},
      {"a host name is no address, and no network is derived from it",
       "ipaddr: controller.example\nnetmask: 255.255.255.0\n",
       {"bad-address ipaddr", "derived network"}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, including one raised inside Found.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Found(c.text), c.found);
  }
}

// The entries with `/z` are 0, 2 and 3. Entry 3 must name entry 0, not its nearest predecessor 2.
TEST(ValueChecksTest, ADuplicateNamesTheFirstEntryOfItsPath) {
  FormResult r = FormConfig(kNet + "nfs:\n  export paths:\n  - path: /z\n  - path: /a\n  - path: /z\n  - path: /z\n");
  ASSERT_TRUE(r.err.ok());
  std::vector<std::string> messages;
  for (const ValueProblem& p : CheckValues(r.conf)) messages.push_back(p.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"export path `/z` is also exported by entry 0",
                                                "export path `/z` is also exported by entry 0"}));
}

TEST(ValueChecksTest, SeveritiesFollowTheCode) {
  // One problem of each severity at least: prefix length 65 is one above the limit of 64, port 0
  // is one below the lowest that passes, and ipaddr, netmask and network are left out.
  FormResult r = FormConfig("ipaddr6: fd00::1/65\nkestrova:\n  port: 0\n");
  // Forming succeeds even with the refused ipaddr6; the error comes from CheckValues.
  ASSERT_TRUE(r.err.ok());
  std::vector<ValueProblem> found = CheckValues(r.conf);
  // Fatal, since the indexing below needs all five: one error, one warning and three notes.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].code, "ipv6");
  EXPECT_EQ(found[0].severity, Severity::kError);
  // Only a part of the message is pinned, so the text around it may change.
  EXPECT_NE(found[0].message.find("invalid ipv6 network size"), std::string::npos);
  EXPECT_EQ(found[1].code, "bad-port");
  EXPECT_EQ(found[1].severity, Severity::kWarning);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(found[i].code, "derived");
    EXPECT_EQ(found[i].severity, Severity::kNote);
  }
}

}  // namespace
}  // namespace kestrovaconf
