// The YAML decoder: applies a document's node tree to a record through its
// field table, by the YAML 1.1 value rules.
//
// Keys are applied in text order to the field with exactly that key; keys
// that match no field are ignored and their values never looked at. Null
// forms empty a field (a section given "Null" or "NULL" stays present and is
// emptied, given "", "~" or "null" it becomes absent); a sequence replaces a
// list, one entry per item; "<<" merges a mapping, or a sequence of mappings
// last to first, in its place; an alias stands for the node its anchor marks.
// A refusal inside a list entry leaves the list at its full length: the
// entries before the failing one decoded, that one and those after it absent.
// Values of the wrong kind leave their field as it was and are collected into
// one error, "yaml: unmarshal errors:\n  line N: cannot unmarshal !!tag `v`
// into type" (lines joined by "\n  "), returned after the whole document has
// been applied. These refusals stop decoding where they occur, keeping what
// was applied before: an alias inside its own anchor's value, excessive
// aliasing, a merge value that is not a mapping or a sequence of mappings,
// a core tag that its text does not fit ("yaml: cannot decode !!str `x` as
// a !!int", for !!null, !!bool, !!int, !!float and !!timestamp, on a value or
// a key), and "!!binary" text that is not Base64. A tag that fits gives its
// value to integer and boolean fields and its text to text fields. A
// mismatch line shows an explicit tag itself (the non-specific "!" too).
//
//   Error err = yaml::Unmarshal(text, conf);
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/alias_budget.hpp"
#include "internal/platform/yaml/decode_report.hpp"
#include "internal/platform/yaml/reader.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace platform::yaml {

// Alias expansion is bounded in nodes and in bytes of text (alias_budget.hpp);
// aliases may also nest records at most kMaxDepth deep. Beyond any of these
// the document "contains excessive aliasing".

// Applies `doc` to the record that `record` points to, described by `schema`.
// An empty document changes nothing. Returns the collected mismatches, or the
// refusal that stopped decoding, as one error; the record keeps every change
// that was applied.
[[nodiscard]] Error Decode(const Document& doc, const Schema& schema, void* record);

// Reads `text` (Read) and decodes its first document over the record. A text
// that is not well-formed YAML leaves the record unchanged and returns the
// reader's error. Gives what Decode gives; the tree's nodes are freed as
// decoding passes them, so a long list is not held twice, as tree and records.
[[nodiscard]] Error Unmarshal(std::string_view text, const Schema& schema, void* record);

// Unmarshal() of a text handed over whole (not null): the Text fields of
// list entries view their values in it wherever the text holds them as they
// read (plain, or quoted without escapes or folds) rather than copy them,
// and the list's entries hold the text for as long as any of them lives.
[[nodiscard]] Error Unmarshal(SharedText text, const Schema& schema, void* record);

// Unmarshal() that also fills `report` (when not null): every finding (see
// decode_report.hpp) with its position and path, and the place of every
// field the text sets. Returns exactly what Unmarshal() returns. Only this
// overload reads positions: the others cost nothing for it.
[[nodiscard]] Error Unmarshal(std::string_view text, const Schema& schema, void* record, DecodeReport* report);

// Unmarshal for a record type that provides `static const Schema& YamlSchema()`.
template <class T>
[[nodiscard]] Error Unmarshal(std::string_view text, T& record) {
  return Unmarshal(text, T::YamlSchema(), &record);
}

}  // namespace platform::yaml
