// Internet address texts: parsing IP addresses and CIDR prefixes, and writing
// IPv4 addresses in dotted-decimal form.
//
// Parsing is the C library's inet_pton: an IPv4 address is a dotted quad of
// decimal numbers 0 to 255 without leading zeros; an IPv6 address is any form
// inet_pton takes, including the IPv4-mapped "::ffff:a.b.c.d". Host names,
// zones ("%eth0") and surrounding blanks are not addresses.
//
//   auto prefix = net::ParseCidr("fd00::1/64");  // bits 128, length 64
//   if (!prefix) { /* not CIDR notation */ }
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// The four bytes of an IPv4 address, most significant first.
using Ipv4Bytes = std::array<std::uint8_t, 4>;

// An IP address in 16 bytes. An IPv4 address is held in its IPv4-mapped form
// (::ffff:a.b.c.d), whichever way it was written.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  // True when the text was a dotted quad rather than an IPv6 form.
  bool written_as_ipv4 = false;

  // The four IPv4 bytes when the address is IPv4 (a dotted quad or the
  // IPv4-mapped IPv6 form); nullopt for every other IPv6 address.
  [[nodiscard]] std::optional<Ipv4Bytes> To4() const;

  bool operator==(const IpAddress&) const = default;
};

// The address that `text` spells, or nullopt when the whole text is not an
// IPv4 or IPv6 address.
[[nodiscard]] std::optional<IpAddress> ParseIp(std::string_view text);

// A parsed CIDR prefix: the address as written (host bits are kept) and the
// prefix length.
struct IpPrefix {
  IpAddress address;
  // The address's bit count: 32 for a dotted quad, 128 for an IPv6 text
  // (the IPv4-mapped form included).
  int bits = 0;
  // The prefix length, 0 to `bits`.
  int length = 0;

  bool operator==(const IpPrefix&) const = default;
};

// Parses "address/length": an address that ParseIp accepts, one "/", and a
// length of decimal digits only (no sign or blank; leading zeros allowed) no
// larger than the address's bit count. Anything else gives nullopt.
[[nodiscard]] std::optional<IpPrefix> ParseCidr(std::string_view text);

// The dotted-decimal text of an IPv4 address ("%d.%d.%d.%d").
[[nodiscard]] std::string FormatIpv4(const Ipv4Bytes& address);

}  // namespace platform::net
