// The decoder that reports (Unmarshal with a DecodeReport, decoder.hpp): the
// text read for positions, then decoded by the decoder's reporting instance.
#include "internal/platform/yaml/decoder.hpp"

#include "internal/platform/yaml/decode_report.hpp"
#include "internal/platform/yaml/decoder_core.hpp"
#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

namespace {

// True when the parser reads `text` as UTF-16, as it does a text that starts
// with a UTF-16 byte-order mark: its nodes' lines are the parser's own, and
// their begins only laid over the bytes (Document::Begin), so that the line
// index need not give a node's line back from its begin. In every other
// text it does.
bool ReadAsUtf16(std::string_view text) { return text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff"); }

}  // namespace

Error Unmarshal(std::string_view text, const Schema& schema, void* record, DecodeReport* report) {
  if (!report) return Unmarshal(text, schema, record);
  ReadResult r = Read(text, ReadOptions{.positions = true});
  report->later_document = r.later_document;
  if (!r.err.ok()) {
    if (r.problem) report->findings.push_back(*r.problem);
    return r.err;
  }
  detail::Decoder<true> d(r.doc);
  d.ReportTo(report, !ReadAsUtf16(text));
  Error err = d.Run(schema, record);
  report->KeepLines(r.doc.TakeLines());
  return err;
}

}  // namespace platform::yaml
