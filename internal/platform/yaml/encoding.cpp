/*
 * Checks texts for well-formed UTF-8 and converts bytes to and from padded Base64. The UTF-8 check
 * advances by the lengths that DecodeUtf8At reports, the encoder packs three bytes into four
 * digits, and the decoder feeds digits through a bit accumulator. No state is kept between calls.
 */
#include "internal/platform/yaml/encoding.hpp"

#include <cstdint>

namespace platform::yaml {
namespace {

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    (void)detail::DecodeUtf8At(s, i, length);
    // Length 0 marks a malformed character; going on would leave `i` where it is and loop forever.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16 |
                      std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain, padded with zero bits: the "b" of "foob" (0x62) gives digits 24 and
  // 32, so "Yg==".
  if (std::size_t rest = bytes.size() - i) {
    std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t digits = 0, pad = 0;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    int d = Base64Digit(c);
    if (d < 0 || pad > 0) return false;
    ++digits;
    // Only the low `bits` bits are still unread; older ones may shift off the top. For "aGk=", 26
    // and 6 make 1670, whose top eight of twelve bits are 104, "h", with four bits left over.
    acc = (acc << 6) | std::uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  std::size_t total = digits + pad;
  if (total % 4 != 0 || pad > 2 || digits % 4 == 1) return false;
  if (pad != 0 && (4 - digits % 4) % 4 != pad) return false;
  return true;
}

}  // namespace platform::yaml
