// The value checks of a formed configuration: settings that the start-up
// accepts but that will not do what the file's writer meant (addresses that are
// not dotted quads, a netmask with holes, a DHCP range outside the network, a
// port out of range, relative paths, ...), settings it refuses (an ipaddr6 that
// is not a CIDR prefix of at most 64 bits), and notes on what it will derive.
//
// The checks that concern one setting are generic code over the settings'
// rows (settings.def: bounds, text forms); only the rules that relate settings
// to each other (network, DHCP range, duplicate exports, derivation) are
// written by hand. The network rules are the start-up's own helpers
// (platform/net), so a check cannot drift from what the load derives.
//
//   for (const ValueProblem& p : kestrovaconf::CheckValues(conf)) Report(p.path, p.message);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/codes.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf {

struct ValueProblem {
  Severity severity = Severity::kWarning;
  // Stable name of the check ("bad-port", "relative-path", ...).
  std::string_view code;
  // Key path of the value concerned ("kestrova.port", "nfs.export paths[1].path"),
  // or of the key whose absence the note is about.
  std::string path;
  std::string message;
};

// Runs every value check over `conf` as decoded (defaults filled, nothing
// derived yet), in table order; within a check, in field and entry order.
// Absent sections and entries are not checked.
[[nodiscard]] std::vector<ValueProblem> CheckValues(const ControllerConf& conf);

// The codes of the value checks, in table order (the rows' bounds codes in
// the order of the rows).
[[nodiscard]] std::vector<std::string_view> ValueCheckCodes();

}  // namespace kestrovaconf
