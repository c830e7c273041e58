// The codes of the configuration check: one row per code, with the severity
// it always has, in the order kestrova-conf(1) explains them. The check, the
// value checks, kestrova-conf's reports and the tests (the manual page's list,
// the table of cases) all read this table; a new code is one row here, its
// entry in kestrova-conf(1) and a case that shows it.
//
//   constexpr Severity s = kestrovaconf::SeverityOf("bad-port");  // kWarning
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace kestrovaconf {

// How a problem bears on the start-up: an error means it would not use the
// file, a warning that it would but not as meant; a note changes nothing.
enum class Severity { kError, kWarning, kNote };

struct CodeInfo {
  std::string_view code;
  Severity severity;
};

inline constexpr CodeInfo kCodes[] = {
    {"syntax", Severity::kError},
    {"type-mismatch", Severity::kError},
    {"refused", Severity::kError},
    {"ipv6", Severity::kError},
    {"unknown-key", Severity::kWarning},
    {"duplicate-key", Severity::kWarning},
    {"bad-address", Severity::kWarning},
    {"bad-netmask", Severity::kWarning},
    {"network-mismatch", Severity::kWarning},
    {"range-outside-network", Severity::kWarning},
    {"range-order", Severity::kWarning},
    {"bad-port", Severity::kWarning},
    {"bad-interval", Severity::kWarning},
    {"relative-path", Severity::kWarning},
    {"duplicate-export", Severity::kWarning},
    {"unsafe-permissions", Severity::kWarning},
    {"derived", Severity::kNote},
    {"probe-failed", Severity::kError},
    {"too-large", Severity::kError},
    {"not-regular-file", Severity::kNote},
    {"probe-skipped", Severity::kNote},
    {"octal-number", Severity::kWarning},
    {"hex-number", Severity::kWarning},
    {"fraction-number", Severity::kWarning},
    {"empty-section", Severity::kWarning},
    {"empty-document", Severity::kWarning},
    {"ignored-document", Severity::kWarning},
    {"zero-netmask", Severity::kWarning},
    {"duplicate-section", Severity::kWarning},
};

// The index of `code`'s row in kCodes, or std::size(kCodes) when it has none.
constexpr std::size_t FindCode(std::string_view code) {
  std::size_t i = 0;
  while (i < std::size(kCodes) && kCodes[i].code != code) ++i;
  return i;
}

// The severity of `code`, a row of kCodes: evaluated while compiling, so a
// code missing from the table is a compile error, not a diagnostic without one.
consteval Severity SeverityOf(std::string_view code) {
  if (FindCode(code) < std::size(kCodes)) return kCodes[FindCode(code)].severity;
  throw "not a code of kCodes";  // NOLINT: ends the constant evaluation
}

// The text of a severity: "error", "warning" or "note".
constexpr std::string_view SeverityName(Severity severity) {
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

}  // namespace kestrovaconf
