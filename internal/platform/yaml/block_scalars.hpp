// The scalar forms of the reader's fast front end (detail::ReadBlockForm):
// the plain, quoted and literal scalars that a value may be. Each reader follows libyaml's scanner for its
// form step by step (folding, escapes, chomping, indentation), restricted to
// what the configuration writer produces and the few forms around it; any
// other text makes it return false, so that the text goes to libyaml.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/platform/yaml/line_cursor.hpp"

namespace platform::yaml::detail {

// Each reader takes the scalar that begins at offset `at` of the cursor's
// loaded line, where `indent` is the column of the innermost block
// collection (libyaml's current indentation). On success the cursor stands
// at the first line after the scalar, the scalar's last line having been
// checked to the end (blanks and a comment may follow it), and `value` is
// the scalar's text: a slice of the source where the bytes are the same,
// otherwise the contents of `scratch`.

// A plain scalar, continued on the lines indented deeper than `indent`.
[[nodiscard]] bool ReadPlain(Cursor& c, std::size_t at, std::size_t indent, std::string& scratch,
                             std::string_view& value);
// A single- or double-quoted scalar (the quote at `at`), folded over lines.
[[nodiscard]] bool ReadQuoted(Cursor& c, std::size_t at, std::string& scratch, std::string_view& value);
// A literal block scalar (the "|" at `at`) with its indicators.
[[nodiscard]] bool ReadLiteral(Cursor& c, std::size_t at, std::size_t indent, std::string& scratch,
                               std::string_view& value);

}  // namespace platform::yaml::detail
