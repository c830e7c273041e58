// Key paths of the configuration file ("kestrova.port", "dhcp.range start",
// "nfs.export paths[1].mount"): parsing them, finding the field they name in
// a record, reading and setting its value as text, and what an administrator
// is told about each key (kind, default, bounds, description, check codes).
//
// What is said about a key comes through DescribeKey alone, so that the
// commands that list and explain keys never read the field tables directly.
//
//   KeyPathResult p = ParseKeyPath("nfs.export paths[0].mount");
//   if (!p.err.ok()) ...;
//   std::optional<std::string> v = ReadValue(conf, p.path);   // "true"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/error.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace kestrovaconf {

// One step of a key path: a key of a record, and for a list the index of an
// entry when the path names one.
struct KeyStep {
  std::string key;
  std::optional<std::size_t> index;
  bool operator==(const KeyStep&) const = default;
};

// A parsed key path, resolved against the field tables: `fields[i]` is the
// field of steps[i]. A path names a value (int, bool or text), a list entry
// ("nfs.export paths[1]"), or a section or list as a whole.
struct KeyPath {
  std::vector<KeyStep> steps;
  std::vector<const platform::yaml::Field*> fields;

  // The field the path ends on.
  [[nodiscard]] const platform::yaml::Field& field() const { return *fields.back(); }
  // True when it names an int, bool or text value.
  [[nodiscard]] bool names_value() const;
  // True when it names one entry of a list.
  [[nodiscard]] bool names_entry() const;
  // The text of the path as the check prints it.
  [[nodiscard]] std::string Text() const;
};

struct KeyPathResult {
  KeyPath path;
  // "unknown key `x` in `kestrova`" with ", did you mean `y`?" when a key is
  // near; "`nfs.export paths` takes an entry number ..." for a malformed index.
  platform::Error err;
};

// Parses `text` and resolves every step against the field tables.
[[nodiscard]] KeyPathResult ParseKeyPath(std::string_view text);

// The value at `path` in `conf` in the writer's form ("9983", "true",
// "/var/lib/kestrova", "" for an empty text); nullopt when the path names no
// value or runs through an absent section or entry, or an entry past the end.
[[nodiscard]] std::optional<std::string> ReadValue(const ControllerConf& conf, const KeyPath& path);

// What a key holds, for the listing and the explanation of keys.
enum class KeyKind { kInt, kBool, kText, kSection, kList };

struct KeyInfo {
  // The path with "[N]" for the entry number: "nfs.export paths[N].mount".
  std::string path;
  KeyKind kind = KeyKind::kText;
  // The default in the writer's form; "" with has_default false when none.
  std::string default_text;
  bool has_default = false;
  // The values the value checks accept ("1 to 65535"); empty when any.
  std::string bounds;
  // What the start-up does when the file leaves the key out.
  std::string when_absent;
  std::string description;
  // The check codes that can concern the key.
  std::vector<std::string_view> codes;
};

// The name of a kind: "int", "bool", "text", "section", "list".
[[nodiscard]] std::string_view KindName(KeyKind kind);

// Every key of the file, in the order of the field tables, sections and the
// export list before their keys.
[[nodiscard]] std::vector<KeyInfo> AllKeys();

// The information about `path`, entry numbers taken as "[N]"; nullopt when
// the path names no key.
[[nodiscard]] std::optional<KeyInfo> DescribeKey(const KeyPath& path);

// Every key path that names a value, "[N]" standing for the entry number.
[[nodiscard]] std::vector<std::string> ValueKeyPaths();

namespace detail {
// The value of int, bool or text field `f` of the record at `rec` in the
// writer's form; "" for other fields.
[[nodiscard]] std::string WrittenValue(const platform::yaml::Field& f, void* rec);
}  // namespace detail

}  // namespace kestrovaconf
