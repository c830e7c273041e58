// The YAML writer: a record in, its YAML text and an error value out.
//
// The text is one block-style document without "---" or "..." markers, every
// line ended by "\n". Records are block mappings of their fields in table
// order (fields marked kOmitEmpty left out while empty); nested records are
// indented two columns under their key, an absent one is "null"; list items
// stand at the column of their key, an empty or absent list is "[]", an entry
// that refers to no record is "- null". Texts are written as a literal block
// when they hold a line break, in double quotes when empty or when plain they
// would read back as something else (null, bool, number, timestamp, "<<"), and
// plain otherwise, with single or double quotes where plain would be misread.
// Invalid UTF-8 is written as "!!binary" Base64. Lines break at width 80.
// A record whose fields are all left out is "{}". The layout is libyaml's
// emitter at its default settings, except that printable characters beyond
// the basic plane are written as they are (the emitter escapes them); the
// writer makes it itself, in one pass and without the emitter's event queue
// and copies (the tests hold the two side by side).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace platform::yaml {

struct MarshalResult {
  std::string text;
  Error err;
};

// Writes the record that `record` points to, described by `schema`. Every
// record these field kinds can describe has a text, so err is always empty;
// it stays in the result for callers that pass writer errors on.
// `expected_size`: about how long the text will be, where the caller knows
// (the size of the text the record was read from), so that the text is
// written into one buffer of that size; 0 when not known.
[[nodiscard]] MarshalResult Marshal(const Schema& schema, const void* record, std::size_t expected_size = 0);

// Takes the next piece of a text written in pieces; an error stops the
// pieces.
using PieceTaker = std::function<Error(std::string_view piece)>;

// Writes the text Marshal writes, handing it to `take` in pieces of about
// 64 KiB as they are complete and the rest at the end, so that the whole text
// is never in memory at once (a long list written to a file). Returns the
// first error `take` returned; no piece is handed on after it.
[[nodiscard]] Error MarshalInPieces(const Schema& schema, const void* record, const PieceTaker& take);

// Writes a record type that provides `static const Schema& YamlSchema()`.
template <class T>
[[nodiscard]] MarshalResult Marshal(const T& record) {
  return Marshal(T::YamlSchema(), &record);
}

}  // namespace platform::yaml
