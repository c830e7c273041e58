/*
 * Runs ParseIp, To4, ParseCidr and FormatIpv4 over tables of accepted and refused texts. Accepting
 * tests assert that a result exists before they look inside it, and refusing tests only check that
 * there is none. The work is done on text and bytes alone, so no network is needed.
 */
#include "internal/platform/net/address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::net {
namespace {

TEST(AddressTest, ParseIpAccepts) {
  // The flag and the IPv4 bytes are separate expectations: a mapped IPv6 text has the bytes
  // although its flag is false. In hexadecimal, c0a8:0102 is 192, 168, 1, 2.
  struct {
    std::string in;
    bool written_as_ipv4;
    std::optional<Ipv4Bytes> v4;
  } cases[] = {
      {"10.0.0.1", true, Ipv4Bytes{10, 0, 0, 1}},
      {"255.255.255.255", true, Ipv4Bytes{255, 255, 255, 255}},
      {"0.0.0.0", true, Ipv4Bytes{0, 0, 0, 0}},
      {"::ffff:192.168.1.2", false, Ipv4Bytes{192, 168, 1, 2}},
      {"::FFFF:c0a8:0102", false, Ipv4Bytes{192, 168, 1, 2}},
      {"fd00::1", false, std::nullopt},
      {"::", false, std::nullopt},
      {"::1", false, std::nullopt},
      {"::192.168.1.2", false, std::nullopt},  // IPv4-compatible, not IPv4-mapped
      {"2001:db8:0:0:1:0:0:1", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::optional<IpAddress> ip = ParseIp(c.in);
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(ip->written_as_ipv4, c.written_as_ipv4);
    EXPECT_EQ(ip->To4(), c.v4);
  }
}

TEST(AddressTest, ParseIpHoldsIpv6Bytes) {
  const std::optional<IpAddress> ip = ParseIp("fd00::a:1");
  ASSERT_TRUE(ip.has_value());
  // Each group fills two bytes, high byte first, so "a" becomes 0 and 0x0a at indexes 12 and 13,
  // and "::" supplies the zeros before it.
  const std::array<std::uint8_t, 16> want = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0, 1};
  EXPECT_EQ(ip->bytes, want);
  // A dotted quad and its mapped form are the same address.
  EXPECT_EQ(ParseIp("10.1.2.3")->bytes, ParseIp("::ffff:10.1.2.3")->bytes);
}

TEST(AddressTest, ParseIpRejects) {
  // The last two texts give their length explicitly to keep the NUL inside the string. Without it
  // they would end at the NUL and be valid addresses.
  const std::string cases[] = {
      "",
      "10.0.0",
      "10.0.0.256",
      "10.0.0.1.5",
      " 10.0.0.1",
      "10.0.0.1 ",
      "host.example",
      "fd00::1%eth0",
      "10.0.0.1/24",
      "fd00::1/64",
      ":::",
      std::string("10.0.0.1\0junk", 13),
      std::string("fd00::1\0", 8),
  };
  for (const auto& in : cases) {
    SCOPED_TRACE("\"" + in + "\"");
    EXPECT_FALSE(ParseIp(in).has_value());
  }
}

TEST(AddressTest, ParseCidrAccepts) {
  struct {
    std::string in;
    int bits;
    int length;
  } cases[] = {
      {"fd00::1/64", 128, 64}, {"fd00::1/65", 128, 65},  {"fd00::1/0", 128, 0},
      {"::/128", 128, 128},    {"fd00::1/064", 128, 64}, {"::ffff:10.0.0.1/96", 128, 96},
      {"10.0.0.1/24", 32, 24}, {"10.0.0.1/0", 32, 0},    {"10.0.0.1/32", 32, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::optional<IpPrefix> prefix = ParseCidr(c.in);
    ASSERT_TRUE(prefix.has_value());
    EXPECT_EQ(prefix->bits, c.bits);
    EXPECT_EQ(prefix->length, c.length);
    EXPECT_EQ(prefix->address, *ParseIp(c.in.substr(0, c.in.find('/'))));
  }
}

TEST(AddressTest, ParseCidrRejects) {
  // The long run of nines is refused at its third digit, when 999 exceeds 128, well before an int
  // could overflow. The NUL after "64" fails the digit check, as ParseIp sees only the part before
  // the slash.
  struct {
    std::string in;
    const char* why;
  } cases[] = {
      {"fd00::1", "no prefix length"},
      {"fd00::1/", "empty prefix length"},
      {"/", "no address, no length"},
      {"/64", "no address"},
      {"10.0.0.1/33", "longer than IPv4"},
      {"fd00::1/129", "longer than IPv6"},
      {"fd00::1/-1", "negative"},
      {"fd00::1/+8", "plus sign"},
      {"fd00::1/ 8", "blank before length"},
      {"fd00::1/8 ", "blank after length"},
      {" fd00::1/8", "blank before address"},
      {"fd00::1/8x", "junk after length"},
      {"fd00::1/8/9", "second slash"},
      {"fd00::1/0x10", "hexadecimal length"},
      {"fd00::1/99999999999999999999999", "length beyond any integer"},
      {"host.example/24", "host name"},
      {"fd00::1%eth0/64", "zone"},
      {"10.0.0/24", "dotted triple"},
      {std::string("fd00::1/64\0", 11), "NUL after length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(ParseCidr(c.in).has_value()) << c.in;
  }
}

TEST(AddressTest, FormatIpv4) {
  // Numbers are written without padding, and a zero byte still gives a digit.
  EXPECT_EQ(FormatIpv4({192, 168, 1, 20}), "192.168.1.20");
  EXPECT_EQ(FormatIpv4({0, 0, 0, 0}), "0.0.0.0");
  EXPECT_EQ(FormatIpv4({255, 255, 255, 255}), "255.255.255.255");
}

}  // namespace
}  // namespace platform::net
