#include "internal/platform/yaml/reader.hpp"

#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"

namespace platform::yaml {

ReadResult Read(std::string_view text) { return Read(text, ReadOptions{}); }

ReadResult Read(std::string_view text, ReadOptions options) {
  ReadResult out;
  if (detail::ReadBlockForm(text, out.doc, options)) return out;
  return detail::ReadWithLibyaml(text, options);
}

}  // namespace platform::yaml
