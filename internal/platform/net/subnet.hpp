// IPv4 netmask and network arithmetic for deriving missing network settings:
// the classful mask of an address, the prefix length of a mask text, and the
// network portion of an address under a prefix length.
//
//   int length = net::MaskPrefixLength("255.255.0.0");               // 16
//   std::optional<std::string> n = net::Ipv4Subnet("10.1.2.3", length);  // "10.1.0.0"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/net/address.hpp"

namespace platform::net {

// The classful mask of `address` in "%d.%d.%d.%d" form: first byte below 128
// gives "255.0.0.0", below 192 "255.255.0.0", and 192 or above (classes D and
// E included) "255.255.255.0".
[[nodiscard]] std::string ClassMask(const Ipv4Bytes& address);

// The prefix length of the netmask text `mask`: when it is an IPv4 address
// (dotted quad or the IPv4-mapped IPv6 form) whose 32 bits are a run of ones
// followed only by zeros, the number of ones; in every other case (not an
// address, another IPv6 address, bits not contiguous) 0.
[[nodiscard]] int MaskPrefixLength(std::string_view mask);

// The network portion of `ipaddr` under `prefix_length`, as four decimal
// fields joined by ".". `ipaddr` is split at every "."; every field must be a
// signed decimal integer that fits in 64 bits (an optional "+" or "-", then
// digits), and there must be at least four; only the first four are used.
// With M = 0xFFFFFFFF << (32 - prefix_length) as a signed 64-bit value, field
// i (0 to 3) becomes field AND (M >> (24 - 8 i)), shifted arithmetically.
// For fields 0 to 255 this is the usual network address; other values are
// computed by the same rule without overflow (10.-1.2.3 under 16 gives
// 10.4294967295.0.0).
// Returns nullopt, and computes nothing, when `ipaddr` is not such a text
// (a host name, an IPv6 address, "10.0.0", an empty field, a field beyond
// 64 bits) or when `prefix_length` is outside 0 to 32.
[[nodiscard]] std::optional<std::string> Ipv4Subnet(std::string_view ipaddr, int prefix_length);

}  // namespace platform::net
