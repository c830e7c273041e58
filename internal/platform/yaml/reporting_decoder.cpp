// The decoder that reports (Unmarshal with a DecodeReport, decoder.hpp): the
// text read for positions, then decoded by the decoder's reporting instance.
#include "internal/platform/yaml/decoder.hpp"

#include "internal/platform/yaml/decode_report.hpp"
#include "internal/platform/yaml/decoder_core.hpp"
#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

Error Unmarshal(std::string_view text, const Schema& schema, void* record, DecodeReport* report) {
  if (!report) return Unmarshal(text, schema, record);
  ReadResult r = Read(text, ReadOptions{.positions = true});
  report->later_document = r.later_document;
  if (!r.err.ok()) {
    if (r.problem) report->findings.push_back(*r.problem);
    return r.err;
  }
  detail::Decoder<true> d(r.doc);
  d.ReportTo(report);
  return d.Run(schema, record);
}

}  // namespace platform::yaml
