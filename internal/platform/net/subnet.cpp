#include "internal/platform/net/subnet.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>

namespace platform::net {
namespace {

// Reads a whole field as a signed decimal integer. from_chars takes a "-" but
// not a "+", so a "+" is removed here, once, and must be followed by a digit.
std::optional<std::int64_t> ParseSignedField(std::string_view field) {
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    if (field.empty() || field.front() < '0' || field.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value, 10);
  if (ec != std::errc() || ptr != end || field.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string ClassMask(const Ipv4Bytes& address) {
  if (address[0] < 128) return "255.0.0.0";
  if (address[0] < 192) return "255.255.0.0";
  return "255.255.255.0";
}

int MaskPrefixLength(std::string_view mask) {
  const std::optional<IpAddress> parsed = ParseIp(mask);
  if (!parsed) return 0;
  const std::optional<Ipv4Bytes> v4 = parsed->To4();
  if (!v4) return 0;
  const std::uint32_t bits = (std::uint32_t{(*v4)[0]} << 24) | (std::uint32_t{(*v4)[1]} << 16) |
                             (std::uint32_t{(*v4)[2]} << 8) | std::uint32_t{(*v4)[3]};
  // A run of ones then zeros: the complement is a run of zeros then ones, so
  // adding one to it carries into a single bit (or wraps to 0).
  const std::uint32_t inverted = ~bits;
  if ((inverted & (inverted + 1)) != 0) return 0;
  return std::popcount(bits);
}

std::optional<std::string> Ipv4Subnet(std::string_view ipaddr, int prefix_length) {
  if (prefix_length < 0 || prefix_length > 32) return std::nullopt;

  // Every field must be an integer; only the first four are used.
  std::array<std::int64_t, 4> fields{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = ipaddr.find('.', pos);
    const std::optional<std::int64_t> value = ParseSignedField(ipaddr.substr(pos, dot - pos));
    if (!value) return std::nullopt;
    if (count < fields.size()) fields[count] = *value;
    ++count;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  if (count < fields.size()) return std::nullopt;

  // The shift is done unsigned (at most 32 places) and then taken as signed,
  // so the mask keeps its high ones without a signed overflow.
  const auto mask = static_cast<std::int64_t>(std::uint64_t{0xFFFFFFFF} << (32 - prefix_length));
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string(fields[static_cast<std::size_t>(i)] & (mask >> (24 - 8 * i)));
  }
  return out;
}

}  // namespace platform::net
