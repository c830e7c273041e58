#include "internal/platform/yaml/decoder.hpp"

#include <utility>

#include "internal/platform/yaml/decoder_core.hpp"
#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

Error Decode(const Document& doc, const Schema& schema, void* record) {
  return detail::Decoder<false>(doc).Run(schema, record);
}

Error Unmarshal(std::string_view text, const Schema& schema, void* record) {
  ReadResult r = Read(text);
  if (!r.err.ok()) return r.err;
  // The tree is this call's own, so decoding may free it as it goes.
  return detail::Decoder<false>(r.doc).Run(schema, record);
}

Error Unmarshal(SharedText text, const Schema& schema, void* record) {
  ReadResult r = Read(*text);
  if (!r.err.ok()) return r.err;
  detail::Decoder<false> decoder(r.doc);
  decoder.ViewInto(std::move(text));
  return decoder.Run(schema, record);
}

}  // namespace platform::yaml
