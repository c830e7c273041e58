/*
 * Tries the block-form front end first and otherwise returns libyaml's own fresh result, so
 * nothing a declined attempt left in `out` reaches the caller.
 */
#include "internal/platform/yaml/reader.hpp"

#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/tree_builder.hpp"

namespace platform::yaml {

ReadResult Read(std::string_view text) {
  ReadResult out;
  if (detail::ReadBlockForm(text, out.doc)) return out;
  return detail::ReadWithLibyaml(text);
}

ReadResult Read(std::string_view text, ReadOptions options) {
  if (!options.positions) return Read(text);
  // Both front ends make their builders themselves.
  KeepColumnsScope columns;
  return Read(text);
}

}  // namespace platform::yaml
