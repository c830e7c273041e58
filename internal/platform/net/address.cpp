/*
 * Turns address text into a 16-byte form and IPv4 bytes back into text. ParseCidr cuts at the
 * first slash and gives the left part to ParseIp, whose written_as_ipv4 flag then sets the limit
 * for the prefix length. ParseIp stores a dotted quad behind the mapped prefix, so To4 needs only
 * the bytes, not the flag.
 */
#include "internal/platform/net/address.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace platform::net {

std::optional<Ipv4Bytes> IpAddress::To4() const {
  static constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) != 0) return std::nullopt;
  return Ipv4Bytes{bytes[12], bytes[13], bytes[14], bytes[15]};
}

std::optional<IpAddress> ParseIp(std::string_view text) {
  // inet_pton reads up to a NUL; a NUL inside the text would let a prefix of
  // it pass for the whole.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string c_text(text);

  IpAddress out;
  unsigned char v4[4];
  if (inet_pton(AF_INET, c_text.c_str(), v4) == 1) {
    // Bytes 0 to 9 are already zero, so these two complete the prefix that To4 compares.
    out.bytes[10] = 0xff;
    out.bytes[11] = 0xff;
    std::memcpy(&out.bytes[12], v4, sizeof v4);
    out.written_as_ipv4 = true;
    return out;
  }
  if (inet_pton(AF_INET6, c_text.c_str(), out.bytes.data()) == 1) return out;
  return std::nullopt;
}

std::optional<IpPrefix> ParseCidr(std::string_view text) {
  // A second slash ends up among the digits and is refused there.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<IpAddress> address = ParseIp(text.substr(0, slash));
  if (!address) return std::nullopt;

  IpPrefix out;
  out.address = *address;
  out.bits = address->written_as_ipv4 ? 32 : 128;
  const std::string_view digits = text.substr(slash + 1);
  if (digits.empty()) return std::nullopt;
  int length = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // "129" after an IPv6 address runs 1, 12, 129 and fails at the last digit; "064" runs 0, 6, 64
    // and passes.
    length = length * 10 + (c - '0');
    // Stop before the value can grow without bound on a long digit string.
    if (length > out.bits) return std::nullopt;
  }
  out.length = length;
  return out;
}

std::string FormatIpv4(const Ipv4Bytes& address) {
  std::string out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string(address[i]);
  }
  return out;
}

}  // namespace platform::net
