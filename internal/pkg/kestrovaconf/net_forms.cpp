/*
 * Converts between IPv4 text and a 32-bit value with the first octet in the top byte, and accepts
 * a netmask only if its prefix length rebuilds it.
 */
#include "internal/pkg/kestrovaconf/net_forms.hpp"

#include "internal/platform/net/address.hpp"
#include "internal/platform/net/subnet.hpp"

namespace kestrovaconf {

std::optional<std::uint32_t> DottedQuad(std::string_view text) {
  std::optional<platform::net::IpAddress> ip = platform::net::ParseIp(text);
  if (!ip || !ip->written_as_ipv4) return std::nullopt;
  std::optional<platform::net::Ipv4Bytes> b = ip->To4();
  if (!b) return std::nullopt;
  return (std::uint32_t{(*b)[0]} << 24) | (std::uint32_t{(*b)[1]} << 16) | (std::uint32_t{(*b)[2]} << 8) |
         std::uint32_t{(*b)[3]};
}

std::string FormatQuad(std::uint32_t v) {
  return platform::net::FormatIpv4({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                    static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

std::optional<std::uint32_t> ContiguousMask(std::string_view netmask) {
  std::optional<std::uint32_t> mask = DottedQuad(netmask);
  if (!mask) return std::nullopt;
  int length = platform::net::MaskPrefixLength(netmask);
  std::uint32_t rebuilt = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
  if (rebuilt != *mask) return std::nullopt;
  return mask;
}

}  // namespace kestrovaconf
