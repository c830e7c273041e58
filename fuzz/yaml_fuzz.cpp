// Fuzz target over the YAML reader and decoder: forms a configuration from
// arbitrary bytes, then writes the record and reads the text back, which must
// form without error and give the same text again. Whenever the reader's fast
// front end accepts a text, the full parser must read the same tree from it,
// with the same columns when both keep them.
// Decoding with a report gives what decoding without one gives, and places
// every finding inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/yaml/block_form.hpp"
#include "internal/platform/yaml/decoder.hpp"
#include "internal/platform/yaml/libyaml_reader.hpp"
#include "internal/platform/yaml/testing/tree_diff.hpp"

namespace {

void CheckFrontEndsAgree(std::string_view text) {
  platform::yaml::Document fast;
  if (!platform::yaml::detail::ReadBlockForm(text, fast)) return;
  platform::yaml::ReadResult full = platform::yaml::detail::ReadWithLibyaml(text);
  if (!full.err.ok() || !platform::yaml::TreeDifference(fast, full.doc).empty()) std::abort();
  // Read for positions, every node begins on the column libyaml gives it.
  platform::yaml::Document fast_columns;
  if (!platform::yaml::detail::ReadBlockFormWithColumns(text, fast_columns)) std::abort();
  platform::yaml::ReadResult full_columns = platform::yaml::detail::ReadWithLibyaml(text, {true});
  if (fast_columns.size() != full_columns.doc.size()) std::abort();
  for (std::uint32_t i = 0; i < fast_columns.size(); ++i)
    if (fast_columns.Column(i) != full_columns.doc.Column(i)) std::abort();
}

// The number of characters of each line, counting line breaks as libyaml
// does (LF, CR LF, CR, NEL, LS, PS).
std::vector<std::size_t> LineLengths(std::string_view text) {
  std::vector<std::size_t> lengths{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::string_view rest = text.substr(i);
    std::size_t width = 0;
    if (c == '\n') width = 1;
    else if (c == '\r') width = rest.substr(0, 2) == "\r\n" ? 2 : 1;
    else if (rest.substr(0, 2) == "\xc2\x85") width = 2;
    else if (rest.substr(0, 3) == "\xe2\x80\xa8" || rest.substr(0, 3) == "\xe2\x80\xa9") width = 3;
    if (width > 0) {
      lengths.push_back(0);
      i += width - 1;
    } else if ((c & 0xC0) != 0x80) {
      ++lengths.back();
    }
  }
  return lengths;
}

void CheckReport(std::string_view text) {
  kestrovaconf::ControllerConf reported, plain;
  platform::yaml::DecodeReport report;
  platform::Error with = platform::yaml::Unmarshal(text, kestrovaconf::ControllerConf::YamlSchema(), &reported, &report);
  platform::Error without = platform::yaml::Unmarshal(text, plain);
  if (with.message() != without.message()) std::abort();
  const std::vector<std::size_t> lengths = LineLengths(text);
  auto inside = [&](const platform::yaml::Position& p) {
    if (p.line == 0) return p.column == 0;
    return p.line <= lengths.size() && p.column >= 1 && p.column <= lengths[p.line - 1] + 1;
  };
  for (const platform::yaml::Finding& f : report.findings)
    if (!inside(f.at) || !inside(f.context_at) || !inside(f.earlier)) std::abort();
  for (const platform::yaml::Place& p : report.places)
    if (!inside(p.key) || !inside(p.value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFrontEndsAgree(text);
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
