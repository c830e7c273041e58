#include "cmd/kestrova-conf/report.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/platform/yaml/line_index.hpp"

namespace kestrova_conf {

namespace {

struct Colours {
  std::string_view bold, error, warning, note, caret, reset;
};
// All views are empty, so appending them adds nothing and TextReport needs no test for colour at
// each step.
constexpr Colours kPlain{};
constexpr Colours kAnsi{"\033[1m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[1;32m", "\033[0m"};

// Characters of the source line shown before and after the caret's column
// when the line is longer than kLineWidth characters.
constexpr std::size_t kLineWidth = 120;
constexpr std::size_t kBeforeCaret = 40;
// Longest message or hint shown, in bytes of its escaped form.
constexpr std::size_t kMaxMessage = 1000;
// Pieces handed to the sink once they reach this size.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

std::string_view SeverityColour(const Colours& c, kestrovaconf::Severity s) {
  switch (s) {
    case kestrovaconf::Severity::kError:
      return c.error;
    case kestrovaconf::Severity::kWarning:
      return c.warning;
    case kestrovaconf::Severity::kNote:
      return c.note;
  }
  // Reached only by a value outside the three enumerators, which then gets no colour.
  return {};
}

// Zero takes the plural: "0 errors", "1 error", "2 errors".
std::string Counted(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// One character of `text` at byte `i`: its length in bytes and its code
// point; length 1 and code point -1 for a byte that starts no well-formed
// UTF-8 character.
struct Char {
  std::size_t size;
  std::int32_t code;
};
Char CharAt(std::string_view text, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = b(i);
  if (lead < 0x80) return {1, static_cast<std::int32_t>(lead)};
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return {1, -1};
  std::uint32_t cp = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {1, -1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {1, -1};
  return {n, static_cast<std::int32_t>(cp)};
}

bool Bidi(std::int32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F ||
         cp == 0x061C;
}

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The shown form of the character at `i`, appended to `out`; its width in columns.
std::size_t AppendShown(std::string_view text, std::size_t i, const Char& c, std::string& out) {
  if (c.code < 0 || (c.code < 0x20 && c.code != '\t') || c.code == 0x7F) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out += '<';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    out += '>';
    return 4;
  }
  if ((c.code >= 0x80 && c.code <= 0x9F) || Bidi(c.code)) {
    // Both ranges lie below U+10000: four hexadecimal digits.
    const auto cp = static_cast<unsigned>(c.code);
    out += "<U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kUpperHex[(cp >> shift) & 0xF];
    out += '>';
    return 8;
  }
  out.append(text.substr(i, c.size));
  return 1;
}

// `text` escaped and cut to about kMaxMessage bytes.
std::string Shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() >= kMaxMessage) {
      out += "... (" + std::to_string(text.size() - i) + " more bytes)";
      break;
    }
    const Char c = CharAt(text, i);
    (void)AppendShown(text, i, c, out);
    i += c.size;
  }
  return out;
}

// A source line and the byte offset of each of its characters, made once
// for all the diagnostics on the line: a long line often has many.
struct SourceChars {
  std::string_view line;
  std::vector<std::size_t> starts;  // then line.size()

  void Reset(std::string_view l) {
    line = l;
    starts.clear();
    for (std::size_t i = 0; i < line.size(); i += CharAt(line, i).size) starts.push_back(i);
    starts.push_back(line.size());
  }
  [[nodiscard]] std::size_t chars() const { return starts.size() - 1; }
};

// The source line as shown, clipped to a window around character `column`
// (from 1) when long, and the padding that puts a caret under that
// character: blanks, a tab where the line has one.
struct ShownLine {
  std::string text;
  std::string pad;
};
ShownLine ShowLine(const SourceChars& src, std::size_t column) {
  const std::size_t chars = src.chars();
  std::size_t first = 0;  // the first character shown
  std::size_t last = chars;
  if (chars > kLineWidth) {
    first = column > kBeforeCaret + 1 ? column - 1 - kBeforeCaret : 0;
    last = std::min(chars, first + kLineWidth);
    if (last - first < kLineWidth) first = last > kLineWidth ? last - kLineWidth : 0;
  }
  ShownLine s;
  if (first > 0) {
    s.text = "...";
    s.pad = "   ";
  }
  for (std::size_t n = first; n < last; ++n) {
    const std::size_t i = src.starts[n];
    const Char c = CharAt(src.line, i);
    const std::size_t width = AppendShown(src.line, i, c, s.text);
    if (n + 1 < column) s.pad.append(width, c.code == '\t' ? '\t' : ' ');
  }
  if (last < chars) s.text += "...";
  for (std::size_t k = std::max(last, first); k + 1 < column; ++k) s.pad += ' ';
  return s;
}

// A text in UTF-16 (with its byte order mark) as UTF-8, so that its lines
// can be shown; nullopt for any other text.
std::optional<std::string> FromUtf16(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(text[0]);
  const auto b1 = static_cast<unsigned char>(text[1]);
  bool little = b0 == 0xFF && b1 == 0xFE;
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return std::nullopt;
  std::string out;
  auto unit = [&](std::size_t i) {
    const auto lo = static_cast<unsigned char>(text[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(text[little ? i + 1 : i]);
    return static_cast<std::uint32_t>(hi << 8 | lo);
  };
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Char c = CharAt(text, i);
    (void)AppendShown(text, i, c, out);
    i += c.size;
  }
  return out;
}

std::string Summary(const kestrovaconf::CheckResult& result) {
  return Counted(result.errors, "error") + ", " + Counted(result.warnings, "warning");
}

bool WriteTextReport(std::string_view file, const kestrovaconf::FileCheck& check, const TextOptions& options,
                     const Sink& sink) {
  const std::optional<std::string> utf8 = FromUtf16(check.text);
  std::string_view text = utf8 ? std::string_view(*utf8) : std::string_view(check.text);
  // One index of the text's lines for every source line shown, so that the
  // report reads the text once however many diagnostics it shows.
  const platform::yaml::LineIndex lines(text);
  const kestrovaconf::CheckResult& result = check.result;
  const Colours& c = options.colour ? kAnsi : kPlain;
  const std::string name = EscapeForTerminal(file);
  std::string out;
  std::size_t shown = 0;
  std::size_t hidden = 0;
  SourceChars source;  // the line of the diagnostic before
  std::size_t source_line = 0;
  for (const kestrovaconf::Diagnostic& d : result.diagnostics) {
    if (options.quiet && d.severity != kestrovaconf::Severity::kError) continue;
    if (options.max_diagnostics != 0 && shown == options.max_diagnostics) {
      ++hidden;
      continue;
    }
    ++shown;
    out += c.bold;
    out += name;
    out += ':';
    if (d.at.line != 0) out += std::to_string(d.at.line) + ":" + std::to_string(d.at.column) + ":";
    out += c.reset;
    out += ' ';
    out += SeverityColour(c, d.severity);
    out += kestrovaconf::SeverityName(d.severity);
    out += ':';
    out += c.reset;
    out += ' ';
    out += Shown(d.message);
    if (!d.suggestion.empty()) out += "; did you mean `" + Shown(d.suggestion) + "`?";
    out += " [" + std::string(d.code) + "]\n";
    if (d.at.line != 0) {
      if (source_line != d.at.line) {
        source.Reset(lines.Line(d.at.line));
        source_line = d.at.line;
      }
      ShownLine line = ShowLine(source, d.at.column);
      out += line.text;
      out += '\n';
      out += line.pad;
      out += c.caret;
      out += "^";
      out += c.reset;
      out += '\n';
    }
    if (!d.hint.empty()) out += "help: " + Shown(d.hint) + "\n";
    if (out.size() >= kPiece) {
      if (!sink(out)) return false;
      out.clear();
    }
  }
  if (hidden > 0)
    out += Counted(hidden, "more diagnostic") + " not shown (--max-diagnostics=0 shows all)\n";
  if (!options.quiet || result.errors > 0) out += Summary(result) + "\n";
  return out.empty() || sink(out);
}

std::string TextReport(std::string_view file, const kestrovaconf::FileCheck& check, const TextOptions& options) {
  std::string all;
  (void)WriteTextReport(file, check, options, [&all](std::string_view piece) {
    all += piece;
    return true;
  });
  return all;
}

std::string JsonReport(std::string_view file, const kestrovaconf::CheckResult& result, bool quiet) {
  nlohmann::ordered_json j;
  j["file"] = std::string(file);
  j["errors"] = result.errors;
  j["warnings"] = result.warnings;
  j["diagnostics"] = nlohmann::ordered_json::array();
  for (const kestrovaconf::Diagnostic& d : result.diagnostics) {
    if (quiet && d.severity != kestrovaconf::Severity::kError) continue;
    nlohmann::ordered_json e;
    e["severity"] = std::string(kestrovaconf::SeverityName(d.severity));
    e["code"] = std::string(d.code);
    e["line"] = d.at.line;
    e["column"] = d.at.column;
    if (!d.key.empty()) e["key"] = d.key;
    e["message"] = d.message;
    if (!d.suggestion.empty()) e["suggestion"] = d.suggestion;
    if (!d.hint.empty()) e["hint"] = d.hint;
    j["diagnostics"].push_back(std::move(e));
  }
  // Texts from the file need not be UTF-8: replace what is not, rather than fail.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace kestrova_conf
