// Fuzz target over the YAML reader and decoder: forms a configuration from
// arbitrary bytes, then writes the record and reads the text back, which must
// form without error and give the same text again. Whenever the reader's fast
// front end accepts a text, the full parser must read the same tree from it,
// with the same columns when both keep them.
// Decoding with a report gives what decoding without one gives, and places
// every finding inside the text. A report keeps the places of a text the
// fast front end reads as byte offsets and asks the line index for their
// lines, so each of its nodes must lie on the line index's line of its begin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/line_index.hpp"
#include "internal/platform/yaml/testing/tree_diff.hpp"

namespace {

void CheckFrontEndsAgree(std::string_view text) {
  platform::yaml::Document fast;
  if (!platform::yaml::detail::ReadBlockForm(text, fast)) return;
  platform::yaml::ReadResult full = platform::yaml::detail::ReadWithLibyaml(text);
  if (!full.err.ok() || !platform::yaml::TreeDifference(fast, full.doc).empty()) std::abort();
  // Read for positions, every node begins at the byte, and so on the
  // column, where libyaml's marks place it.
  const platform::yaml::ReadOptions positions{.positions = true};
  platform::yaml::Document fast_columns;
  if (!platform::yaml::detail::ReadBlockForm(text, fast_columns, positions)) std::abort();
  platform::yaml::ReadResult full_columns = platform::yaml::detail::ReadWithLibyaml(text, positions);
  if (fast_columns.size() != full_columns.doc.size()) std::abort();
  for (std::uint32_t i = 0; i < fast_columns.size(); ++i)
    if (fast_columns.Begin(i) != full_columns.doc.Begin(i) || fast_columns.Column(i) != full_columns.doc.Column(i))
      std::abort();
}

void CheckLinesOfBegins(const platform::yaml::Document& doc) {
  const platform::yaml::LineIndex* lines = doc.lines();
  for (std::uint32_t i = 0; i < doc.size(); ++i)
    if (doc.Line(i) != lines->PositionOf(doc.Begin(i)).line) std::abort();
}

void CheckLinesFromBegins(std::string_view text) {
  platform::yaml::Document fast;
  if (platform::yaml::detail::ReadBlockForm(text, fast, platform::yaml::ReadOptions{.positions = true}))
    CheckLinesOfBegins(fast);
}

void CheckReport(std::string_view text) {
  kestrovaconf::ControllerConf reported, plain;
  platform::yaml::DecodeReport report;
  platform::Error with = platform::yaml::Unmarshal(text, kestrovaconf::ControllerConf::YamlSchema(), &reported, &report);
  platform::Error without = platform::yaml::Unmarshal(text, plain);
  if (with.message() != without.message()) std::abort();
  const platform::yaml::LineIndex lines(text);
  auto inside = [&](const platform::yaml::Position& p) {
    if (p.line == 0) return p.column == 0;
    return p.line <= lines.line_count() && p.column >= 1 &&
           p.column <= lines.PositionOf(lines.OffsetOf({p.line, ~std::size_t(0)})).column;
  };
  for (const platform::yaml::Finding& f : report.findings)
    if (!inside(f.at) || !inside(f.context_at) || !inside(f.earlier)) std::abort();
  for (std::uint32_t i = 0; i < report.places.size(); ++i)
    if (!inside(report.KeyAt(i)) || !inside(report.ValueAt(i))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFrontEndsAgree(text);
  CheckLinesFromBegins(text);
  CheckReport(text);
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(text);
  kestrovaconf::TextResult written = kestrovaconf::ConfigText(formed.conf);
  if (!written.err.ok()) return 0;
  CheckFrontEndsAgree(written.text);
  kestrovaconf::FormResult back = kestrovaconf::FormConfig(written.text);
  if (!back.err.ok()) std::abort();
  if (kestrovaconf::ConfigText(back.conf).text != written.text) std::abort();
  return 0;
}
