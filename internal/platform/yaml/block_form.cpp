// The fast front end without positions, for the start-up, and ReadBlockForm()
// (the reader itself is in block_reader.inc).
#include "internal/platform/yaml/block_form.hpp"

#include <cstdint>
#include <limits>

#include "internal/platform/yaml/block_reader.inc"

namespace platform::yaml::detail {

bool ReadBlockForm(std::string_view text, Document& doc, ReadOptions options) {
  // Spans need the ends of scalars, which libyaml's end marks give.
  if (options.spans || text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  return options.positions ? block_form::ReadWithPositions(text, doc) : block_form::Read<false>(text, doc);
}

}  // namespace platform::yaml::detail
