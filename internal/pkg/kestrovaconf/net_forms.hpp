// The IPv4 forms the check holds settings to, read with the start-up's own
// parsers (platform/net), so that the check cannot drift from what the load
// accepts and derives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrovaconf {

// The value of a dotted quad, as the start-up's address parser reads it;
// nullopt for anything else (IPv6 forms included).
[[nodiscard]] std::optional<std::uint32_t> DottedQuad(std::string_view text);

// The dotted quad of `v`.
[[nodiscard]] std::string FormatQuad(std::uint32_t v);

// The netmask's value when it is a dotted quad whose ones are contiguous: the
// mask that the start-up's prefix length stands for gives it back.
[[nodiscard]] std::optional<std::uint32_t> ContiguousMask(std::string_view netmask);

}  // namespace kestrovaconf
