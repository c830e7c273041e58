/*
 * Runs tables of inputs through ClassMask, MaskPrefixLength and Ipv4Subnet and compares each
 * result with a worked value. The first tests take the functions one at a time; the last feeds the
 * length from MaskPrefixLength into Ipv4Subnet. The cases share no state, and a trace names the
 * failing row.
 */
#include "internal/platform/net/subnet.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::net {
namespace {

// The rows sit on both sides of each class boundary: 127 and 128, 191 and 192.
TEST(SubnetTest, ClassMaskByFirstByte) {
  struct {
    std::uint8_t first;
    std::string want;
  } cases[] = {
      {0, "255.0.0.0"},       {10, "255.0.0.0"},      {127, "255.0.0.0"},
      {128, "255.255.0.0"},   {172, "255.255.0.0"},   {191, "255.255.0.0"},
      {192, "255.255.255.0"}, {224, "255.255.255.0"}, {255, "255.255.255.0"},
  };
  for (const auto& c : cases) {
    // Without the cast the std::uint8_t would be printed as a character, not a number.
    SCOPED_TRACE(static_cast<int>(c.first));
    EXPECT_EQ(ClassMask({c.first, 1, 2, 3}), c.want);
  }
}

TEST(SubnetTest, MaskPrefixLength) {
  struct {
    std::string mask;
    int want;
  } cases[] = {
      {"255.255.255.0", 24},
      {"255.255.0.0", 16},
      {"255.0.0.0", 8},
      {"255.255.240.0", 20},
      {"128.0.0.0", 1},
      {"255.255.255.254", 31},
      {"255.255.255.255", 32},
      {"0.0.0.0", 0},
      {"::ffff:255.255.0.0", 16},
      {"::ffff:ffff:ff00", 24},
      {"255.0.255.0", 0},    // ones not contiguous
      {"0.255.255.255", 0},  // zeros before ones
      {"255.255.255.1", 0},
      {"ffff:ffff:ffff:ffff::", 0},  // IPv6 mask
      {"ffff:ff00::", 0},
      {"255.255.255", 0},
      {"", 0},
      {"netmask", 0},
      {"/24", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.mask + "\"");
    EXPECT_EQ(MaskPrefixLength(c.mask), c.want);
  }
}

TEST(SubnetTest, NetworkOfAddress) {
  struct {
    std::string ipaddr;
    int prefix;
    std::string want;
  } cases[] = {
      {"10.1.2.3", 16, "10.1.0.0"},
      {"10.1.2.3", 8, "10.0.0.0"},
      {"10.1.2.3", 0, "0.0.0.0"},
      {"10.1.2.3", 32, "10.1.2.3"},
      {"10.1.2.3", 31, "10.1.2.2"},
      {"192.168.7.9", 24, "192.168.7.0"},
      {"172.16.200.77", 20, "172.16.192.0"},
      {"255.255.255.255", 1, "128.0.0.0"},
      {"10.0.0.5.9", 24, "10.0.0.0"},   // fields after the fourth are not used
      {"010.001.2.3", 16, "10.1.0.0"},  // leading zeros are decimal, not octal
      {"+10.1.2.3", 16, "10.1.0.0"},
      // Values outside 0..255 follow the same rule, without overflow.
      {"10.-1.2.3", 16, "10.4294967295.0.0"},
      {"-1.0.0.0", 0, "-256.0.0.0"},
      {"300.0.0.0", 8, "300.0.0.0"},
      {"9223372036854775807.0.0.0", 8, "4294967295.0.0.0"},
      {"-9223372036854775808.0.0.0", 0, "-9223372036854775808.0.0.0"},
      {"-9223372036854775808.0.0.0", 32, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ipaddr + " /" + std::to_string(c.prefix));
    const std::optional<std::string> network = Ipv4Subnet(c.ipaddr, c.prefix);
    // ASSERT ends the test here, since the next check dereferences the optional and must not run
    // on an empty one.
    ASSERT_TRUE(network.has_value());
    EXPECT_EQ(*network, c.want);
  }
}

TEST(SubnetTest, NetworkNeedsFourIntegerFieldsAndAValidPrefix) {
  struct {
    std::string ipaddr;
    int prefix;
    const char* why;
  } cases[] = {
      {"10.0.0", 24, "dotted triple"},
      {"kestrova.example.com", 24, "host name"},
      {"fd00::1", 24, "IPv6 address"},
      {"::ffff:10.0.0.1", 24, "IPv4-mapped form"},
      {"", 24, "empty"},
      {"10..0.1", 24, "empty field"},
      {"10.0.0.1.", 24, "trailing dot"},
      {"10.0.0.x", 24, "field not a number"},
      {"10.0.0.1.x", 24, "later field not a number"},
      {"10.0.0. 1", 24, "blank in field"},
      {"10.0.0.+-1", 24, "two signs"},
      {"10.0.0.-+1", 24, "two signs the other way"},
      {"10.0.0.+", 24, "sign alone"},
      {"10.0.0.0x1", 24, "hexadecimal"},
      {"9223372036854775808.0.0.0", 8, "field beyond 64 bits"},
      {"10.1.2.3", 33, "prefix above 32"},
      {"10.1.2.3", -1, "negative prefix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(Ipv4Subnet(c.ipaddr, c.prefix).has_value()) << c.ipaddr;
  }
}

TEST(SubnetTest, MaskAndNetworkTogether) {
  struct {
    std::string ipaddr;
    std::string netmask;
    std::string want;
  } cases[] = {
      {"192.168.7.9", "255.255.255.0", "192.168.7.0"},
      {"10.1.2.3", "255.255.0.0", "10.1.0.0"},
      {"10.0.0.5.9", "255.255.255.0", "10.0.0.0"},
      {"192.168.7.9", "255.0.255.0", "0.0.0.0"},
      {"192.168.7.9", "ffff:ffff:ffff:ff00::", "0.0.0.0"},
      {"192.168.7.9", "::ffff:255.255.255.0", "192.168.7.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ipaddr + " " + c.netmask);
    EXPECT_EQ(Ipv4Subnet(c.ipaddr, MaskPrefixLength(c.netmask)), c.want);
  }
}

}  // namespace
}  // namespace platform::net
