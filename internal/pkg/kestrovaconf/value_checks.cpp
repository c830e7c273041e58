#include "internal/pkg/kestrovaconf/value_checks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/net_forms.hpp"
#include "internal/platform/net/subnet.hpp"
#include "internal/pkg/kestrovaconf/setting_rules.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;
using Problems = std::vector<ValueProblem>;

// The checks over the settings' rows, each gathering its problems in the
// order of the fields and entries.
enum class RowCheck { kNone, kIpv6Prefix, kAddress, kNetmask, kBounds, kAbsolutePath, kCount };
using RowProblems = std::array<Problems, static_cast<std::size_t>(RowCheck::kCount)>;

// One check in the order of the report: its code and severity, and either the
// rows it covers or the hand-written function that adds its problems. The
// bounds check has no code of its own: each row names its own, and its
// problems carry their code and severity from the start.
struct Check {
  std::string_view code;
  Severity severity;
  RowCheck rows;
  // May only append to out: CheckValues recognises a check's problems by their position after the
  // earlier ones.
  void (*run)(const ControllerConf& conf, Problems& out);
};

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// Adds a problem of the running check; CheckValues gives it the row's code and severity.
void Add(Problems& out, std::string path, std::string message) {
  out.push_back({Severity::kWarning, {}, std::move(path), std::move(message)});
}

// Where a record is among the records: the key of the field that holds it
// and, for a list entry, its index; null for the root. The key path of a
// setting is made from it only when the setting is reported: a long list has
// many entries and few bad ones.
struct Place {
  const Place* parent = nullptr;
  std::string_view key;
  std::size_t entry = 0;
  bool is_entry = false;
};

std::string PathOf(const Place* place, std::string_view key) {
  if (place == nullptr) return std::string(key);
  std::string path = PathOf(place->parent, place->key);
  if (place->is_entry) path += "[" + std::to_string(place->entry) + "]";
  return path + "." + std::string(key);
}

std::string BoundsMessage(std::string_view key, std::int64_t v, const SettingRule& rule) {
  std::string head = std::string(key) + " " + std::to_string(v);
  if (rule.min == kNoMin) return head + " is above " + std::to_string(rule.max);
  if (rule.max == kNoMax) return head + " is below " + std::to_string(rule.min);
  return head + " is outside " + std::to_string(rule.min) + " to " + std::to_string(rule.max);
}

// Adds the problem of a text value. The texts are made only when a value is
// reported, away from the walk over the values: a long list has many entries
// and few bad ones.
[[gnu::noinline, gnu::cold]] void AddText(RowProblems& out, RowCheck check, const yaml::Field& f,
                                          std::string_view v, const Place* place, std::string_view what) {
  Add(out[static_cast<std::size_t>(check)], PathOf(place, f.key),
      std::string(f.key) + " " + Quoted(v) + " " + std::string(what));
}

void CheckTextForm(const yaml::Field& f, const SettingRule& rule, std::string_view v, const Place* place,
                   RowProblems& out) {
  auto add = [&](RowCheck check, std::string_view what) { AddText(out, check, f, v, place, what); };
  switch (rule.form) {
    case TextForm::kAnyText:
      return;
    case TextForm::kAbsolutePath:
      if (!IsAbsolutePath(v)) add(RowCheck::kAbsolutePath, "is not an absolute path");
      return;
    case TextForm::kIpv6Prefix:
      if (platform::Error err = Ipaddr6Error(v); !err.ok())
        add(RowCheck::kIpv6Prefix,
            "is refused by the start-up: " + err.message() + " (a CIDR prefix of at most 64 bits is needed)");
      return;
    case TextForm::kIpv4Address:
    case TextForm::kNetwork:
    case TextForm::kNetmask:
      if (v.empty()) return;
      if (!DottedQuad(v)) {
        add(RowCheck::kAddress, "is not an IPv4 address in dotted-quad form");
      } else if (rule.form == TextForm::kNetmask && !ContiguousMask(v)) {
        add(RowCheck::kNetmask,
            "is not a run of ones followed by zeros: the start-up takes its prefix length as 0");
      }
      return;
  }
}

// A record's table, its rules, and the fields that a row check looks at:
// integers with bounds, texts with a form, records and lists. Worked out once
// per table, so that each entry of a long list visits only those fields.
struct Plan {
  const yaml::Schema& schema;
  std::span<const SettingRule> rules;
  std::vector<std::size_t> checked;
};

Plan PlanOf(const yaml::Schema& schema) {
  Plan plan{schema, RulesOf(schema), {}};
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    const yaml::FieldKind kind = schema.fields[i].kind;
    const bool has_rule = i < plan.rules.size();
    if ((kind == yaml::FieldKind::kInt && has_rule && plan.rules[i].HasBounds()) ||
        (kind == yaml::FieldKind::kText && has_rule && plan.rules[i].form != TextForm::kAnyText) ||
        kind == yaml::FieldKind::kRecord || kind == yaml::FieldKind::kList)
      plan.checked.push_back(i);
  }
  return plan;
}

// Runs the row checks over the record at `rec` (described by `plan`) and the
// present records below it, depth first.
void CheckRows(const Plan& plan, void* rec, const Place* place, RowProblems& out) {
  for (const std::size_t i : plan.checked) {
    const yaml::Field& f = plan.schema.fields[i];
    switch (f.kind) {
      case yaml::FieldKind::kInt:
        if (const std::int64_t v = *f.int_ref(rec); !plan.rules[i].InBounds(v))
          out[static_cast<std::size_t>(RowCheck::kBounds)].push_back(
              {kCodes[FindCode(plan.rules[i].bounds_code)].severity, plan.rules[i].bounds_code,
               PathOf(place, f.key), BoundsMessage(f.key, v, plan.rules[i])});
        break;
      case yaml::FieldKind::kBool:
        break;
      case yaml::FieldKind::kText:
        CheckTextForm(f, plan.rules[i], platform::yaml::TextValue(f, rec), place, out);
        break;
      case yaml::FieldKind::kRecord:
        if (void* sub = f.record_get(rec)) {
          const Place here{place, f.key};
          CheckRows(PlanOf(f.schema()), sub, &here, out);
        }
        break;
      case yaml::FieldKind::kList: {
        const std::size_t n = f.list_size(rec);
        if (n == 0) break;
        const Plan entries = PlanOf(f.schema());
        Place here{place, f.key, 0, true};
        for (std::size_t j = 0; j < n; ++j) {
          void* entry = f.list_at(rec, j);
          if (entry == nullptr) continue;
          here.entry = j;
          CheckRows(entries, entry, &here, out);
        }
        break;
      }
    }
  }
}

// The network the DHCP range must lie in: the given network when it is a
// dotted quad, else ipaddr under netmask as the start-up derives it.
struct Net {
  // Kept with its host bits cleared, so that an address lies inside exactly when masking it gives
  // this value.
  std::uint32_t address;
  std::uint32_t mask;
};
std::optional<Net> Network(const ControllerConf& conf) {
  std::optional<std::uint32_t> mask = ContiguousMask(conf.Netmask);
  if (!mask) return std::nullopt;
  if (std::optional<std::uint32_t> given = DottedQuad(conf.Network)) return Net{*given & *mask, *mask};
  // Only an empty network falls back on ipaddr. Text that is not a dotted quad gives no network at
  // all, so the range is not judged against one the user did not write.
  if (!conf.Network.empty()) return std::nullopt;
  std::optional<std::uint32_t> ip = DottedQuad(conf.Ipaddr);
  if (!ip) return std::nullopt;
  return Net{*ip & *mask, *mask};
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
            Quoted(FormatQuad(net->address) + "/" +
                   std::to_string(platform::net::MaskPrefixLength(conf.Netmask))));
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
      "range end " + Quoted(conf.Dhcp->RangeEnd) + " comes before range start " +
          Quoted(conf.Dhcp->RangeStart));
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
  std::vector<std::pair<std::size_t, std::size_t>>
      repeats;  // (entry, first entry with its path), in entry order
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

void Derived(const ControllerConf& conf, Problems& out) {
  if (conf.Ipaddr.empty())
    Add(out, "ipaddr", "no ipaddr: the start-up takes the local address of outbound traffic");
  if (conf.Netmask.empty())
    Add(out, "netmask",
        "no netmask: the start-up takes the class mask of the local address of outbound traffic");
  if (conf.Network.empty())
    Add(out, "network", "no network: the start-up derives it as ipaddr under netmask");
}

constexpr Check kChecks[] = {
    {"ipv6", SeverityOf("ipv6"), RowCheck::kIpv6Prefix, nullptr},
    {"bad-address", SeverityOf("bad-address"), RowCheck::kAddress, nullptr},
    {"bad-netmask", SeverityOf("bad-netmask"), RowCheck::kNetmask, nullptr},
    {"zero-netmask", SeverityOf("zero-netmask"), RowCheck::kNone, &ZeroNetmask},
    {"network-mismatch", SeverityOf("network-mismatch"), RowCheck::kNone, &NetworkMismatch},
    {"range-outside-network", SeverityOf("range-outside-network"), RowCheck::kNone, &RangeOutsideNetwork},
    {"range-order", SeverityOf("range-order"), RowCheck::kNone, &RangeOrder},
    {{}, Severity::kWarning, RowCheck::kBounds, nullptr},
    {"relative-path", SeverityOf("relative-path"), RowCheck::kAbsolutePath, nullptr},
    {"duplicate-export", SeverityOf("duplicate-export"), RowCheck::kNone, &DuplicateExports},
    {"derived", SeverityOf("derived"), RowCheck::kNone, &Derived},
};

}  // namespace

std::vector<ValueProblem> CheckValues(const ControllerConf& conf) {
  RowProblems rows;
  // The tables' accessors take mutable records; nothing here writes.
  void* root = const_cast<ControllerConf*>(&conf);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  CheckRows(PlanOf(ControllerConf::YamlSchema()), root, nullptr, rows);
  Problems out;
  for (const Check& c : kChecks) {
    std::size_t first = out.size();
    if (c.run != nullptr) {
      c.run(conf, out);
    } else {
      Problems& found = rows[static_cast<std::size_t>(c.rows)];
      out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    if (c.code.empty()) continue;  // the rows' own codes
    for (std::size_t i = first; i < out.size(); ++i) {
      out[i].code = c.code;
      out[i].severity = c.severity;
    }
  }
  return out;
}

std::vector<std::string_view> ValueCheckCodes() {
  std::vector<std::string_view> codes;
  for (const Check& c : kChecks) {
    if (!c.code.empty()) {
      codes.push_back(c.code);
      continue;
    }
    auto add = [&](auto& self, const yaml::Schema& s) -> void {
      std::span<const SettingRule> rules = RulesOf(s);
      for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (i < rules.size() && !rules[i].bounds_code.empty()) codes.push_back(rules[i].bounds_code);
        if (s.fields[i].kind == yaml::FieldKind::kRecord || s.fields[i].kind == yaml::FieldKind::kList)
          self(self, s.fields[i].schema());
      }
    };
    add(add, ControllerConf::YamlSchema());
  }
  return codes;
}

}  // namespace kestrovaconf
