#include "internal/pkg/kestrovaconf/value_checks.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <algorithm>
#include <utility>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/platform/net/address.hpp"
#include "internal/platform/net/subnet.hpp"

namespace kestrovaconf {

namespace {

using Problems = std::vector<ValueProblem>;

// One check: its code, its severity and the function that adds its problems.
struct Check {
  std::string_view code;
  Severity severity;
  void (*run)(const ControllerConf& conf, Problems& out);
};

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// Adds a problem of the running check; CheckValues gives it the row's code and severity.
void Add(Problems& out, std::string path, std::string message) {
  out.push_back({Severity::kWarning, {}, std::move(path), std::move(message)});
}

// The value of a dotted quad, as the start-up's address parser reads it; nullopt
// for anything else (IPv6 forms included).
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

// The netmask's value when it is a dotted quad whose ones are contiguous: the
// mask that the start-up's prefix length stands for gives it back.
std::optional<std::uint32_t> ContiguousMask(std::string_view netmask) {
  std::optional<std::uint32_t> mask = DottedQuad(netmask);
  if (!mask) return std::nullopt;
  int length = platform::net::MaskPrefixLength(netmask);
  std::uint32_t rebuilt = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
  if (rebuilt != *mask) return std::nullopt;
  return mask;
}

// The network the DHCP range must lie in: the given network when it is a
// dotted quad, else ipaddr under netmask as the start-up derives it.
struct Net {
  std::uint32_t address;
  std::uint32_t mask;
};
std::optional<Net> Network(const ControllerConf& conf) {
  std::optional<std::uint32_t> mask = ContiguousMask(conf.Netmask);
  if (!mask) return std::nullopt;
  if (std::optional<std::uint32_t> given = DottedQuad(conf.Network)) return Net{*given & *mask, *mask};
  if (!conf.Network.empty()) return std::nullopt;
  std::optional<std::uint32_t> ip = DottedQuad(conf.Ipaddr);
  if (!ip) return std::nullopt;
  return Net{*ip & *mask, *mask};
}

void BadAddresses(const ControllerConf& conf, Problems& out) {
  auto check = [&out](std::string path, std::string_view key, const std::string& value) {
    if (value.empty() || DottedQuad(value)) return;
    Add(out, std::move(path),
        std::string(key) + " " + Quoted(value) + " is not an IPv4 address in dotted-quad form");
  };
  check("ipaddr", "ipaddr", conf.Ipaddr);
  check("netmask", "netmask", conf.Netmask);
  check("network", "network", conf.Network);
  if (conf.Dhcp) {
    check("dhcp.range start", "range start", conf.Dhcp->RangeStart);
    check("dhcp.range end", "range end", conf.Dhcp->RangeEnd);
  }
}

void BadNetmask(const ControllerConf& conf, Problems& out) {
  if (!DottedQuad(conf.Netmask) || ContiguousMask(conf.Netmask)) return;
  Add(out, "netmask",
      "netmask " + Quoted(conf.Netmask) +
          " is not a run of ones followed by zeros: the start-up takes its prefix length as 0");
}

void ZeroNetmask(const ControllerConf& conf, Problems& out) {
  // A mask with holes has its own warning; here the masks that are, or that
  // the start-up reads as, prefix length 0.
  if (conf.Netmask.empty() || (DottedQuad(conf.Netmask) && !ContiguousMask(conf.Netmask))) return;
  if (platform::net::MaskPrefixLength(conf.Netmask) != 0) return;
  Add(out, "netmask",
      "netmask " + Quoted(conf.Netmask) +
          " has prefix length 0 for the start-up: the network it derives is every address (0.0.0.0/0)");
}

void NetworkMismatch(const ControllerConf& conf, Problems& out) {
  std::optional<std::uint32_t> given = DottedQuad(conf.Network);
  std::optional<std::uint32_t> ip = DottedQuad(conf.Ipaddr);
  if (!given || !ip || !ContiguousMask(conf.Netmask)) return;
  std::optional<std::string> derived =
      platform::net::Ipv4Subnet(conf.Ipaddr, platform::net::MaskPrefixLength(conf.Netmask));
  if (!derived || DottedQuad(*derived) == given) return;
  Add(out, "network",
      "network " + Quoted(conf.Network) + " is not ipaddr " + Quoted(conf.Ipaddr) + " under netmask " +
          Quoted(conf.Netmask) + ", which is " + Quoted(*derived));
}

void RangeOutsideNetwork(const ControllerConf& conf, Problems& out) {
  if (!conf.Dhcp) return;
  std::optional<Net> net = Network(conf);
  if (!net) return;
  auto check = [&](std::string path, std::string_view key, const std::string& value) {
    std::optional<std::uint32_t> a = DottedQuad(value);
    if (!a || (*a & net->mask) == net->address) return;
    Add(out, std::move(path),
        std::string(key) + " " + Quoted(value) + " is outside the network " +
            Quoted(FormatQuad(net->address) + "/" + std::to_string(platform::net::MaskPrefixLength(conf.Netmask))));
  };
  check("dhcp.range start", "range start", conf.Dhcp->RangeStart);
  check("dhcp.range end", "range end", conf.Dhcp->RangeEnd);
}

void RangeOrder(const ControllerConf& conf, Problems& out) {
  if (!conf.Dhcp) return;
  std::optional<std::uint32_t> start = DottedQuad(conf.Dhcp->RangeStart);
  std::optional<std::uint32_t> end = DottedQuad(conf.Dhcp->RangeEnd);
  if (!start || !end || *start <= *end) return;
  Add(out, "dhcp.range end",
      "range end " + Quoted(conf.Dhcp->RangeEnd) + " comes before range start " + Quoted(conf.Dhcp->RangeStart));
}

void BadPort(const ControllerConf& conf, Problems& out) {
  if (!conf.Kestrova) return;
  std::int64_t port = conf.Kestrova->Port;
  if (port >= 1 && port <= 65535) return;
  Add(out, "kestrova.port",
      "port " + std::to_string(port) + " is outside 1 to 65535");
}

void BadInterval(const ControllerConf& conf, Problems& out) {
  if (!conf.Kestrova || conf.Kestrova->UpdateInterval >= 1) return;
  Add(out, "kestrova.update interval",
      "update interval " + std::to_string(conf.Kestrova->UpdateInterval) + " is below 1");
}

void RelativePaths(const ControllerConf& conf, Problems& out) {
  auto absolute = [](const std::string& value) { return !value.empty() && value.front() == '/'; };
  // The key path is formed only for a value that is reported: a long list
  // has many entries and few bad ones.
  auto report = [&out](std::string path, std::string_view key, const std::string& value) {
    Add(out, std::move(path), std::string(key) + " " + Quoted(value) + " is not an absolute path");
  };
  if (conf.Kestrova && !absolute(conf.Kestrova->DataStore))
    report("kestrova.datastore", "datastore", conf.Kestrova->DataStore);
  if (conf.Tftp && !absolute(conf.Tftp->TftpRoot)) report("tftp.tftproot", "tftproot", conf.Tftp->TftpRoot);
  if (!conf.Nfs) return;
  if (const auto& list = conf.Nfs->ExportsExtended; list.has_value()) {
    const auto& entries = list.value();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] && !absolute(entries[i]->Path))
        report("nfs.export paths[" + std::to_string(i) + "].path", "path", entries[i]->Path);
  }
}

void DuplicateExports(const ControllerConf& conf, Problems& out) {
  if (!conf.Nfs) return;
  const auto& list = conf.Nfs->ExportsExtended;
  if (!list.has_value()) return;
  const auto& entries = list.value();
  // Each entry's path looked up among the earlier ones in one table of entry
  // indices (open addressing, at most half full): one allocation for a list
  // of any length, where a map would make one per entry.
  constexpr std::size_t kFree = ~std::size_t(0);
  std::size_t slots = 16;
  while (slots < entries.size() * 2) slots *= 2;
  std::vector<std::size_t> table(slots, kFree);
  const std::hash<std::string_view> hash;
  std::vector<std::pair<std::size_t, std::size_t>> repeats;  // (entry, first entry with its path), in entry order
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    const std::string_view path = entries[i]->Path;
    std::size_t s = hash(path) & (slots - 1);
    while (table[s] != kFree && std::string_view(entries[table[s]]->Path) != path) s = (s + 1) & (slots - 1);
    if (table[s] == kFree)
      table[s] = i;
    else
      repeats.emplace_back(i, table[s]);
  }
  for (const auto& [i, first] : repeats)
    Add(out, "nfs.export paths[" + std::to_string(i) + "].path",
        "export path " + Quoted(entries[i]->Path) + " is also exported by entry " + std::to_string(first));
}

void RefusedIpaddr6(const ControllerConf& conf, Problems& out) {
  platform::Error err = Ipaddr6Error(conf.Ipaddr6);
  if (err.ok()) return;
  Add(out, "ipaddr6",
      "ipaddr6 " + Quoted(conf.Ipaddr6) + " is refused by the start-up: " + err.message() +
          " (a CIDR prefix of at most 64 bits is needed)");
}

void Derived(const ControllerConf& conf, Problems& out) {
  if (conf.Ipaddr.empty())
    Add(out, "ipaddr",
        "no ipaddr: the start-up takes the local address of outbound traffic");
  if (conf.Netmask.empty())
    Add(out, "netmask",
        "no netmask: the start-up takes the class mask of the local address of outbound traffic");
  if (conf.Network.empty())
    Add(out, "network", "no network: the start-up derives it as ipaddr under netmask");
}

constexpr Check kChecks[] = {
    {"ipv6", Severity::kError, &RefusedIpaddr6},
    {"bad-address", Severity::kWarning, &BadAddresses},
    {"bad-netmask", Severity::kWarning, &BadNetmask},
    {"zero-netmask", Severity::kWarning, &ZeroNetmask},
    {"network-mismatch", Severity::kWarning, &NetworkMismatch},
    {"range-outside-network", Severity::kWarning, &RangeOutsideNetwork},
    {"range-order", Severity::kWarning, &RangeOrder},
    {"bad-port", Severity::kWarning, &BadPort},
    {"bad-interval", Severity::kWarning, &BadInterval},
    {"relative-path", Severity::kWarning, &RelativePaths},
    {"duplicate-export", Severity::kWarning, &DuplicateExports},
    {"derived", Severity::kNote, &Derived},
};

}  // namespace

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "note";
}

std::vector<ValueProblem> CheckValues(const ControllerConf& conf) {
  Problems out;
  for (const Check& c : kChecks) {
    std::size_t first = out.size();
    c.run(conf, out);
    for (std::size_t i = first; i < out.size(); ++i) {
      out[i].code = c.code;
      out[i].severity = c.severity;
    }
  }
  return out;
}

std::vector<std::string_view> ValueCheckCodes() {
  std::vector<std::string_view> codes;
  for (const Check& c : kChecks) codes.push_back(c.code);
  return codes;
}

}  // namespace kestrovaconf
