// The default filler: sets the empty fields of a record from the defaults
// declared in its field table.
//
// A field takes its declared default only while it holds its empty value (0,
// false, "", an absent list); fields without a declared default stay as they
// are. Present nested records are filled by their own tables and absent ones
// stay absent; a list whose default is "[]" becomes present and empty, and
// every entry already in a list is filled by the entry's table.
//
//   Error err = yaml::FillDefaults(conf);
#pragma once

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace platform::yaml {

// Fills the record that `record` points to, described by `schema`. Cannot
// fail for tables built from schema.hpp; the error is then empty.
[[nodiscard]] Error FillDefaults(const Schema& schema, void* record);

// FillDefaults for a record type that provides `static const Schema& YamlSchema()`.
template <class T>
[[nodiscard]] Error FillDefaults(T& record) {
  return FillDefaults(T::YamlSchema(), &record);
}

}  // namespace platform::yaml
