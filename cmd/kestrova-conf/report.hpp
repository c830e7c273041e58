// Printing the check's diagnostics: the compilers' text form that editors and
// compile buffers read, or one JSON document for tools.
#pragma once

#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/check.hpp"

namespace kestrova_conf {

// The text form: for each diagnostic "FILE:LINE:COLUMN: severity: MESSAGE
// [CODE]" ("FILE: severity: ..." for the whole file), then the source line and
// a caret under the column; last the summary ("2 errors, 1 warning"). With
// `colour`, ANSI colours as compilers use them.
// `check` holds the text and its result; `file` is the name shown.
[[nodiscard]] std::string TextReport(std::string_view file, const kestrovaconf::FileCheck& check, bool colour);

// One JSON object: {"file", "errors", "warnings", "diagnostics": [{"severity",
// "code", "line", "column", "key", "message", "suggestion"}]}, "key" and
// "suggestion" left out where empty; ends with a line feed.
[[nodiscard]] std::string JsonReport(std::string_view file, const kestrovaconf::CheckResult& result);

// "N error(s), M warning(s)".
[[nodiscard]] std::string Summary(const kestrovaconf::CheckResult& result);

}  // namespace kestrova_conf
