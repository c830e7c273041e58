// Fuzz target for the administrator's check (kestrova-conf check): any text
// gives diagnostics without a crash or a sanitizer report, each with a code
// from the documented list and a place inside the text (line and column from
// 1, the column in characters, at most one past the line's end; 0:0 only for
// the whole text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/platform/yaml/line_index.hpp"

namespace {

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
  return 0;
}
