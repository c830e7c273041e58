// Fuzz target for the administrator's check (kestrova-conf check): any text
// gives diagnostics without a crash or a sanitizer report, each with a code
// from the documented list and a place inside the text (line and column from
// 1, the column in characters, at most one past the line's end; 0:0 only for
// the whole text). Its text report stays within a bound of its own, however
// many diagnostics and however long their lines, and carries nothing that
// drives a terminal: no control character but tab and line feed, no DEL, no
// C1 control, no bidirectional formatting character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/kestrova-conf/report.hpp"
#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/platform/yaml/line_index.hpp"

namespace {

// The most a text report may take: the shown diagnostics, each of a bounded
// size (its header, message and hint cut at 1000 bytes of escaped text, its
// source line at 120 characters of at most 8 bytes shown each, the caret's
// padding), and the closing lines.
constexpr std::size_t kPerDiagnostic = 3 * 1100 + 2 * 125 * 8 + 128;
constexpr std::size_t kReportBound = kestrova_conf::kDefaultMaxDiagnostics * kPerDiagnostic + 256;

// The first byte offset of `report` that a terminal would act on, or npos.
std::size_t TerminalControl(std::string_view report) {
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto c = static_cast<unsigned char>(report[i]);
    const auto next = [&](std::size_t k) { return i + k < report.size() ? static_cast<unsigned char>(report[i + k]) : 0U; };
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return i;
    if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return i;
    if (c == 0xE2 && next(1) == 0x80 && (next(2) >= 0xAA && next(2) <= 0xAE)) return i;
    if (c == 0xE2 && next(1) == 0x81 && (next(2) >= 0xA6 && next(2) <= 0xA9)) return i;
  }
  return std::string_view::npos;
}

[[noreturn]] void Fail(const kestrovaconf::Diagnostic& d, const char* what) {
  std::fprintf(stderr, "%s: %s at %zu:%zu: %s\n", what, std::string(d.code).c_str(), d.at.line, d.at.column,
               d.message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrovaconf::CheckResult result = kestrovaconf::CheckText(text);
  static const std::vector<kestrovaconf::CodeInfo> codes = kestrovaconf::DiagnosticCodes();
  const platform::yaml::LineIndex lines(text);
  std::size_t errors = 0, warnings = 0;
  for (const kestrovaconf::Diagnostic& d : result.diagnostics) {
    bool known = false;
    for (const kestrovaconf::CodeInfo& c : codes)
      if (c.code == d.code) known = known || c.severity == d.severity;
    if (!known) Fail(d, "unknown code or severity");
    if (d.message.empty()) Fail(d, "no message");
    if (d.at.line == 0) {
      if (d.at.column != 0) Fail(d, "a column without a line");
    } else if (d.at.line > lines.line_count()) {
      Fail(d, "line past the text");
    } else if (d.at.column == 0 ||
               d.at.column > lines.PositionOf(lines.OffsetOf({d.at.line, ~std::size_t(0)})).column) {
      Fail(d, "column outside its line");
    }
    errors += d.severity == kestrovaconf::Severity::kError;
    warnings += d.severity == kestrovaconf::Severity::kWarning;
  }
  if (errors != result.errors || warnings != result.warnings) std::abort();

  kestrovaconf::FileCheck check;
  check.text = std::string(text);
  check.result = std::move(result);
  const std::string report = kestrova_conf::TextReport("f", check, {});
  if (report.size() > kReportBound) {
    std::fprintf(stderr, "a text report of %zu bytes, over the bound of %zu\n", report.size(), kReportBound);
    std::abort();
  }
  if (const std::size_t at = TerminalControl(report); at != std::string_view::npos) {
    std::fprintf(stderr, "a byte a terminal acts on at %zu of the report\n", at);
    std::abort();
  }
  return 0;
}
