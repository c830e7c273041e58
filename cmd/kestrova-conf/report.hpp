// Printing the check's diagnostics: the compilers' text form that editors and
// compile buffers read, or one JSON document for tools.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/check.hpp"

namespace kestrova_conf {

// The text form's diagnostics shown by default; the rest are counted.
inline constexpr std::size_t kDefaultMaxDiagnostics = 50;

struct TextOptions {
  // ANSI colours as compilers use them.
  bool colour = false;
  // Errors only; the summary only when there is an error.
  bool quiet = false;
  // At most this many diagnostics, then a line counting the rest; 0: all.
  std::size_t max_diagnostics = kDefaultMaxDiagnostics;
};

// Takes the report piece by piece; false when it could not take a piece,
// which ends the report.
using Sink = std::function<bool(std::string_view)>;

// The text form: for each diagnostic "FILE:LINE:COLUMN: severity: MESSAGE
// [CODE]" ("FILE: severity: ..." for the whole file), then the source line
// (clipped around the caret when long) and a caret under the column, then
// "help: HINT" where there is a hint; last the summary ("2 errors, 1
// warning"). Everything from the file is shown with its control characters,
// C1 controls and bidirectional overrides escaped (EscapeForTerminal); a
// UTF-16 text's lines are shown in UTF-8. Written to `sink` as it is made,
// in pieces of a bounded size. `check` holds the text and its result; `file`
// is the name shown. False when `sink` failed.
bool WriteTextReport(std::string_view file, const kestrovaconf::FileCheck& check, const TextOptions& options,
                     const Sink& sink);

// WriteTextReport into one text.
[[nodiscard]] std::string TextReport(std::string_view file, const kestrovaconf::FileCheck& check,
                                     const TextOptions& options);

// One JSON object: {"file", "errors", "warnings", "diagnostics": [{"severity",
// "code", "line", "column", "key", "message", "suggestion", "hint"}]}, "key",
// "suggestion" and "hint" left out where empty; ends with a line feed. With
// `quiet`, only the errors are listed (the counts stay whole).
[[nodiscard]] std::string JsonReport(std::string_view file, const kestrovaconf::CheckResult& result,
                                     bool quiet = false);

// "N error(s), M warning(s)".
[[nodiscard]] std::string Summary(const kestrovaconf::CheckResult& result);

// `text` for a terminal: every C0 control but tab, and DEL, as "<1b>"; the
// C1 controls and the bidirectional formatting characters as "<U+202E>"; a
// byte that is not part of well-formed UTF-8 as "<ff>". Everything else as is.
[[nodiscard]] std::string EscapeForTerminal(std::string_view text);

}  // namespace kestrova_conf
