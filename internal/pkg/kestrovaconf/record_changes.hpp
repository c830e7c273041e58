// The changes an edit of the configuration file makes, as changes of the
// record that the start-up reads: applying them to a record, to know the
// record the edited text must give, and the differences of two records, key
// path by key path, to say what an edit or two files change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf {

struct Change {
  enum class Kind {
    kSet,    // the value at `path` becomes `value` (appending an entry when its number is the list's size)
    kUnset,  // the key at `path` (or the entry) goes; the default applies
  };
  Kind kind = Kind::kSet;
  KeyPath path;
  // kSet: the value as the start-up should hold it ("9984", "true", "/srv/img").
  std::string value;
};

// The settings whose values differ between `a` and `b`, as key paths with the
// writer's form of each value (nullopt where a section or entry is absent).
struct ValueDifference {
  std::string key;
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
};
[[nodiscard]] std::vector<ValueDifference> DifferentValues(const ControllerConf& a, const ControllerConf& b);

namespace detail {
// Applies `c` to `conf` as the start-up would read the edited text: a set
// value (a new section with the declared defaults, an appended entry with
// empty values); an unset value back to its declared default (empty in an
// entry, whose keys take no defaults); an unset entry removed.
void ApplyToRecord(ControllerConf& conf, const Change& c);
// A decimal integer that fits in 64 bits; nullopt for any other text.
[[nodiscard]] std::optional<std::int64_t> ParseDecimal(std::string_view s);
}  // namespace detail

}  // namespace kestrovaconf
