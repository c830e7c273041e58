#include "internal/platform/yaml/reader.hpp"

#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"

namespace platform::yaml {

ReadResult Read(std::string_view text) {
  ReadResult out;
  if (detail::ReadBlockForm(text, out.doc)) return out;
  return detail::ReadWithLibyaml(text);
}

}  // namespace platform::yaml
