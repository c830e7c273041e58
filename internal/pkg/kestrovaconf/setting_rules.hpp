// The check's part of the settings' rows (settings.def): each setting's
// bounds, the form its text must have and its one-line description. Only
// kestrova-conf links these tables; the start-up's field tables (records.cpp)
// are made from the same rows and hold none of it.
//
//   const yaml::Schema& s = KestrovaConf::YamlSchema();
//   std::span<const SettingRule> rules = RulesOf(s);  // rules[i] is the row of s.fields[i]
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/codes.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace kestrovaconf {

// What the check holds a text setting to; the start-up takes any text.
enum class TextForm {
  kAnyText,
  // Begins with "/"; empty is not absolute either.
  kAbsolutePath,
  // A dotted quad, or empty.
  kIpv4Address,
  // A dotted quad whose ones are contiguous, or empty.
  kNetmask,
  // A dotted quad, or empty.
  kNetwork,
  // What the start-up accepts for ipaddr6: empty or a CIDR prefix of at most 64 bits.
  kIpv6Prefix,
};

inline constexpr std::int64_t kNoMin = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kNoMax = std::numeric_limits<std::int64_t>::max();

struct SettingRule {
  std::string_view key;
  std::string_view description;
  // An integer's inclusive bounds: kNoMin and kNoMax where there is none.
  std::int64_t min = kNoMin;
  std::int64_t max = kNoMax;
  // The code a value outside the bounds is reported under; empty without bounds.
  std::string_view bounds_code;
  TextForm form = TextForm::kAnyText;

  [[nodiscard]] constexpr bool HasBounds() const { return min != kNoMin || max != kNoMax; }
  [[nodiscard]] constexpr bool InBounds(std::int64_t v) const { return v >= min && v <= max; }
};

// The rules of `record`'s fields, one per field of its table and in its
// order; empty for a table that is not one of the records' own (show's
// narrowed tables, tests' records).
[[nodiscard]] std::span<const SettingRule> RulesOf(const platform::yaml::Schema& record);

// Whether field `f`'s empty value (0, false, "") passes its rule: where it
// does not, a value emptied by null, or left out of a list entry (entries
// get no defaults), is reported.
[[nodiscard]] bool EmptyPasses(const platform::yaml::Field& f, const SettingRule& rule);

// The words for an integer's bounds, as the manual page and the editor's
// hover text give them: "from 1 to 65535", "at least 1", "at most 9"; "" for
// a setting without bounds.
[[nodiscard]] std::string BoundsWords(const SettingRule& rule);

// Whether `text` is an absolute path, as TextForm::kAbsolutePath wants it.
constexpr bool IsAbsolutePath(std::string_view text) { return !text.empty() && text.front() == '/'; }

// Whether `text` passes the rule's form.
[[nodiscard]] bool FormPasses(TextForm form, std::string_view text);

}  // namespace kestrovaconf
