// The decoder that reports (Unmarshal with a DecodeReport, decoder.hpp): the
// text read for positions, then decoded by the decoder's reporting instance.
#include "internal/platform/yaml/decoder.hpp"

#include "internal/platform/yaml/decode_report.hpp"
#include "internal/platform/yaml/decoder_core.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

namespace {

// True when the parser reads `text` as UTF-16, as it does a text that starts
// with a UTF-16 byte-order mark: its nodes' begins are then only laid over
// the bytes (Document::Begin).
bool ReadAsUtf16(std::string_view text) { return text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff"); }

}  // namespace

Error Unmarshal(std::string_view text, const Schema& schema, void* record, DecodeReport* report) {
  if (!report) return Unmarshal(text, schema, record);
  // Read as Read() reads, knowing which front end took the text: a node the
  // fast one reads lies on the line index's line of its begin, while the
  // parser gives some a line of its own (an empty node at the end of a text
  // without a final line break on the line after it, and every node of a
  // UTF-16 text its own count of lines), which the report then keeps.
  const ReadOptions options{.positions = true};
  ReadResult r;
  const bool fast = detail::ReadBlockForm(text, r.doc, options);
  if (!fast) r = detail::ReadWithLibyaml(text, options);
  report->later_document = r.later_document;
  if (!r.err.ok()) {
    if (r.problem) report->findings.push_back(*r.problem);
    return r.err;
  }
  detail::Decoder<true> d(r.doc);
  d.ReportTo(report, fast && !ReadAsUtf16(text));
  Error err = d.Run(schema, record);
  report->KeepLines(r.doc.TakeLines());
  return err;
}

}  // namespace platform::yaml
