#include "cmd/kestrova-conf/report.hpp"

#include <nlohmann/json.hpp>

#include "internal/platform/yaml/line_index.hpp"

namespace kestrova_conf {

namespace {

struct Colours {
  std::string_view bold, error, warning, note, caret, reset;
};
constexpr Colours kPlain{};
constexpr Colours kAnsi{"\033[1m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[1;32m", "\033[0m"};

std::string_view SeverityColour(const Colours& c, kestrovaconf::Severity s) {
  switch (s) {
    case kestrovaconf::Severity::kError:
      return c.error;
    case kestrovaconf::Severity::kWarning:
      return c.warning;
    case kestrovaconf::Severity::kNote:
      return c.note;
  }
  return {};
}

// Blanks up to character `column` (from 1) of `line`, a tab where the line has
// one, so that the caret stands under the character however tabs are shown.
std::string CaretPadding(std::string_view line, std::size_t column) {
  std::string pad;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < line.size() && chars + 1 < column; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte of the character before
    pad += c == '\t' ? '\t' : ' ';
    ++chars;
  }
  for (; chars + 1 < column; ++chars) pad += ' ';
  return pad;
}

std::string Counted(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

std::string Summary(const kestrovaconf::CheckResult& result) {
  return Counted(result.errors, "error") + ", " + Counted(result.warnings, "warning");
}

std::string TextReport(std::string_view file, const kestrovaconf::FileCheck& check, bool colour) {
  // One index of the text's lines for every source line shown, so that the
  // report reads the text once however many diagnostics it shows.
  const platform::yaml::LineIndex lines(check.text);
  const kestrovaconf::CheckResult& result = check.result;
  const Colours& c = colour ? kAnsi : kPlain;
  std::string out;
  for (const kestrovaconf::Diagnostic& d : result.diagnostics) {
    out += c.bold;
    out += file;
    out += ':';
    if (d.at.line != 0) out += std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ":";
    out += c.reset;
    out += ' ';
    out += SeverityColour(c, d.severity);
    out += kestrovaconf::SeverityName(d.severity);
    out += ':';
    out += c.reset;
    out += ' ';
    out += d.message;
    if (!d.suggestion.empty()) out += "; did you mean `" + d.suggestion + "`?";
    out += " [" + std::string(d.code) + "]\n";
    if (d.at.line != 0) {
      const std::string_view line = lines.Line(d.at.line);
      out += line;
      out += '\n';
      out += CaretPadding(line, d.at.column);
      out += c.caret;
      out += "^";
      out += c.reset;
      out += '\n';
    }
  }
  out += Summary(result) + "\n";
  return out;
}

std::string JsonReport(std::string_view file, const kestrovaconf::CheckResult& result) {
  nlohmann::ordered_json j;
  j["file"] = std::string(file);
  j["errors"] = result.errors;
  j["warnings"] = result.warnings;
  j["diagnostics"] = nlohmann::ordered_json::array();
  for (const kestrovaconf::Diagnostic& d : result.diagnostics) {
    nlohmann::ordered_json e;
    e["severity"] = std::string(kestrovaconf::SeverityName(d.severity));
    e["code"] = std::string(d.code);
    e["line"] = d.at.line;
    e["column"] = d.at.column;
    if (!d.key.empty()) e["key"] = d.key;
    e["message"] = d.message;
    if (!d.suggestion.empty()) e["suggestion"] = d.suggestion;
    j["diagnostics"].push_back(std::move(e));
  }
  // Texts from the file need not be UTF-8: replace what is not, rather than fail.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace kestrova_conf
