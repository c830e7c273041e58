#include "internal/pkg/kestrovaconf/check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/platform/yaml/line_index.hpp"
#include "internal/platform/yaml/schema.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

// The severity of `code`, a row of kCodes (the codes a diagnostic is made
// with here are all literals of the table; kError for any other).
Severity SeverityOfCode(std::string_view code) {
  const std::size_t i = FindCode(code);
  return i < std::size(kCodes) ? kCodes[i].severity : Severity::kError;
}

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string At(const yaml::Position& p) {
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

// A key folded for comparison: lower case, "_" and "-" as blanks.
std::string Fold(std::string_view key) {
  std::string s(key);
  for (char& c : s) {
    if (c == '_' || c == '-') c = ' ';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Levenshtein distance, stopping early once it is certain to exceed `bound`.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t bound) {
  // The distance is at least the difference in length, so with bound 2 a 1-character and a
  // 4-character key give 3 at once.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return bound + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table: diag keeps the upper-left value that writing row[j] would
    // otherwise destroy.
    std::size_t diag = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
      best = std::min(best, row[j]);
    }
    // The smallest value of a row never falls in later rows, so the final distance must exceed the
    // bound too.
    if (best > bound) return bound + 1;
  }
  return row[b.size()];
}

// The field of `record` with key `key`, null when there is none.
const yaml::Field* FieldOf(const yaml::Schema& record, std::string_view key) {
  for (const yaml::Field& f : record.fields)
    if (f.key == key) return &f;
  return nullptr;
}

// The section whose table holds the key `key`, for a key given elsewhere; empty
// when no section has it.
std::string_view SectionOf(std::string_view key) {
  for (const yaml::Field& s : ControllerConf::YamlSchema().fields) {
    if (s.kind != yaml::FieldKind::kRecord) continue;
    if (FieldOf(s.schema(), key)) return s.key;
  }
  return {};
}

// A key path's last segment, quoted as JSON quotes a text when it holds
// what the path's own syntax uses (".", "[", a quote), so that a key such
// as "a.b" cannot be read as a section and a key.
std::string PathSegment(std::string_view key) {
  if (key.find_first_of(".[\"\\") == std::string_view::npos) return std::string(key);
  std::string q = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// The kind of a decoder type name in words.
std::string_view KindInWords(std::string_view type) {
  if (type == "int") return "a whole number";
  if (type == "bool") return "true or false";
  if (type == "string") return "a text";
  if (type.starts_with("[]")) return "a list of export entries";
  if (type.find("NfsExportConf") != std::string_view::npos) return "an export entry (a mapping with path, ...)";
  return "a section (a mapping of settings)";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words YAML 1.1 reads as true or false.
bool BoolWord(std::string_view s) {
  static constexpr std::string_view kWords[] = {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO",
                                                "true", "True", "TRUE", "false", "False", "FALSE",
                                                "on", "On", "ON", "off", "Off", "OFF"};
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}

// The hint of a mismatch "cannot unmarshal !!TAG `VALUE` into TYPE".
std::string MismatchHint(std::string_view message) {
  constexpr std::string_view kHead = "cannot unmarshal !!";
  if (!message.starts_with(kHead)) return {};
  std::size_t tick = message.find(" `");
  std::size_t into = message.rfind("` into ");
  if (tick == std::string_view::npos || into == std::string_view::npos || into < tick + 2) return {};
  std::string_view tag = message.substr(kHead.size(), tick - kHead.size());
  std::string_view value = message.substr(tick + 2, into - tick - 2);
  std::string_view type = message.substr(into + 7);
  std::string want = "the setting takes " + std::string(KindInWords(type));
  if (type == "int" && tag == "str") {
    if (std::size_t hash = value.find('#'); hash != std::string_view::npos && hash > 0 && value[hash - 1] != ' ')
      return want + "; `#` starts a comment only after a blank, so here it is part of the value: put a blank "
                    "before the `#`";
    if (value.size() > 1 && value[0] == '0' && AllDigits(value)) {
      std::string plain(value.substr(value.find_first_not_of('0') == std::string_view::npos
                                         ? value.size() - 1
                                         : value.find_first_not_of('0')));
      return want + "; a leading zero makes a YAML 1.1 number octal, and `" + std::string(value) +
             "` has a digit that octal has not, so it is read as a text: write `" + plain + "`";
    }
    std::string_view digits = value.starts_with('-') || value.starts_with('+') ? value.substr(1) : value;
    if (AllDigits(digits)) return want + "; remove the quotes around `" + std::string(value) + "`";
  }
  if (type == "int" && tag == "int" && value.find(':') != std::string_view::npos) {
    // Base 60: the parts, most significant first, each below 60 after the first.
    std::int64_t total = 0;
    bool ok = true;
    std::size_t i = 0;
    while (ok && i <= value.size()) {
      std::size_t colon = std::min(value.find(':', i), value.size());
      std::string_view part = value.substr(i, colon - i);
      ok = AllDigits(part) && part.size() < 12;
      if (ok) total = total * 60 + std::stoll(std::string(part));
      i = colon + 1;
    }
    std::string plain = ok ? "`" + std::to_string(total) + "`" : "the plain number";
    return "`" + std::string(value) + "` is a base-60 number in YAML 1.1 (as a time is written), which this " +
           "setting does not take: write " + plain;
  }
  if (type == "bool" && tag == "str" && BoolWord(value))
    return want + "; remove the quotes around `" + std::string(value) + "`";
  // "port 9983" under a section's key: a line that lacks the `:` after its
  // key reads as one text, which then stands where the section's mapping
  // should.
  if (tag == "str" && KindInWords(type).starts_with("a section"))
    if (std::size_t blank = value.rfind(' ');
        blank != std::string_view::npos && blank > 0 && value.find(':') == std::string_view::npos)
      return "`" + std::string(value) + "` has no `:` after its key, so it reads as one text where " +
             std::string(KindInWords(type)) + " should be: write `" + std::string(value.substr(0, blank)) + ": " +
             std::string(value.substr(blank + 1)) + "`";
  return want + ", and `" + std::string(value) + "` is " + std::string(KindInWords(tag == "str" ? "string" : tag));
}

Diagnostic FromFinding(const yaml::Finding& f) {
  Diagnostic d;
  d.at = f.at;
  d.key = f.path;
  switch (f.kind) {
    case yaml::FindingKind::kSyntax:
      d.code = "syntax";
      d.message = f.message;
      if (!f.context.empty()) {
        d.message += ", " + f.context;
        if (f.context_at.line != 0) d.message += " at " + At(f.context_at);
      }
      break;
    case yaml::FindingKind::kMismatch:
      d.code = "type-mismatch";
      d.message = f.message;
      d.hint = MismatchHint(f.message);
      break;
    case yaml::FindingKind::kRefusal:
      d.code = "refused";
      d.message = f.message;
      break;
    case yaml::FindingKind::kUnknownKey: {
      d.code = "unknown-key";
      d.message = "unknown key " + Quoted(f.key) + ": the start-up ignores it";
      if (f.record) d.suggestion = SuggestKey(f.key, *f.record);
      if (d.key.ends_with(f.key)) d.key = d.key.substr(0, d.key.size() - f.key.size()) + PathSegment(f.key);
      std::string_view home = SectionOf(f.key);
      std::string_view here = f.record ? f.record->type_name : std::string_view();
      if (!home.empty() && d.suggestion.empty()) {
        const yaml::Field* section = FieldOf(ControllerConf::YamlSchema(), home);
        if (section && here != section->schema().type_name)
          d.hint = Quoted(f.key) + " belongs in the section " + Quoted(home) + ": move it there, indented under `" +
                   std::string(home) + ":`";
      }
      break;
    }
    case yaml::FindingKind::kDuplicateKey: {
      const yaml::Field* field = f.record ? FieldOf(*f.record, f.key) : nullptr;
      if (field && field->kind == yaml::FieldKind::kRecord) {
        d.code = "duplicate-section";
        d.message = "section " + Quoted(f.key) + " given again (first at " + At(f.earlier) +
                    "): the start-up merges the two key by key, a key of the later one replacing the same key "
                    "of the earlier";
        d.hint = "give the section once, with all its settings under it";
      } else {
        d.code = "duplicate-key";
        d.message = "key " + Quoted(f.key) + " given again (first at " + At(f.earlier) +
                    "): the start-up uses this later value";
        d.hint = "remove one of the two: the first is at " + At(f.earlier);
      }
      break;
    }
  }
  d.severity = SeverityOfCode(d.code);
  return d;
}

// Starts from zero, so it can be called again after diagnostics are added.
void Count(CheckResult& r) {
  r.errors = r.warnings = 0;
  for (const Diagnostic& d : r.diagnostics) {
    if (d.severity == Severity::kError) ++r.errors;
    if (d.severity == Severity::kWarning) ++r.warnings;
  }
}

void Order(CheckResult& r) {
  std::stable_sort(r.diagnostics.begin(), r.diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.at.line != b.at.line) return a.at.line < b.at.line;
    return a.at.column < b.at.column;
  });
}

// The plain scalar written at byte `i`: up to the line's end or a comment,
// without trailing blanks; empty when a quote or nothing stands there.
std::string_view PlainAt(std::string_view text, std::size_t i) {
  if (i >= text.size() || text[i] == '"' || text[i] == '\'') return {};
  std::size_t end = i;
  while (end < text.size() && yaml::LineBreakAt(text, end) == 0 &&
         !(text[end] == '#' && end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')))
    ++end;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(i, end - i);
}

Diagnostic Make(std::string_view code, yaml::Position at, std::string key, std::string message,
                std::string hint) {
  Diagnostic d;
  d.code = code;
  d.severity = SeverityOfCode(code);
  d.at = at;
  d.key = std::move(key);
  d.message = std::move(message);
  d.hint = std::move(hint);
  return d;
}

// Warnings for whole numbers whose written form the start-up reads otherwise
// than a reader of the file would: octal for a leading zero, hexadecimal,
// binary, a fraction cut to its whole part.
void NumberForms(std::string_view text, ControllerConf& conf, const yaml::DecodeReport& report,
                 std::vector<Diagnostic>& out) {
  // The whole numbers the text sets, found first, so that the text's lines
  // are indexed only where one is given.
  struct Given {
    std::string path;
    const yaml::Field* field;
    void* rec;
    yaml::Position at;
  };
  std::vector<Given> given;
  for (const yaml::Field& section : ControllerConf::YamlSchema().fields) {
    if (section.kind != yaml::FieldKind::kRecord) continue;
    void* rec = section.record_get(&conf);
    if (!rec) continue;
    for (const yaml::Field& f : section.schema().fields) {
      if (f.kind != yaml::FieldKind::kInt) continue;
      std::string path = std::string(section.key) + "." + std::string(f.key);
      std::uint32_t place = report.Find(path);
      if (place == yaml::Place::kNone) continue;
      // A value the decoder refused keeps the default: its form is the mismatch's business.
      if (std::any_of(report.findings.begin(), report.findings.end(),
                      [&](const yaml::Finding& g) { return g.path == path; }))
        continue;
      given.push_back({std::move(path), &f, rec, report.ValueAt(place)});
    }
  }
  if (given.empty()) return;
  // The decoding's own index of the text's lines, which has them already.
  std::optional<yaml::LineIndex> own;
  const yaml::LineIndex& lines = report.lines() ? *report.lines() : own.emplace(text);
  for (Given& g : given) {
    const yaml::Field& f = *g.field;
    const yaml::Position at = g.at;
    const std::string& path = g.path;
    std::string_view written = PlainAt(text, lines.OffsetOf(at));
    std::string_view digits = written.starts_with('-') || written.starts_with('+') ? written.substr(1) : written;
    const std::string value = std::to_string(*f.int_ref(g.rec));
    // "port `0443` is read as ... 291": the key, its written form, `middle`, the value read.
    auto said = [&](std::string_view middle, std::string_view after = {}) {
      std::string m(f.key);
      m += " ";
      m += Quoted(written);
      m += middle;
      m += value;
      m += after;
      return m;
    };
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      out.push_back(Make("hex-number", at, path, said(" is read as the hexadecimal number "),
                         "write " + Quoted(value) + " if that is what is meant"));
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
      out.push_back(Make("hex-number", at, path, said(" is read as the binary number "),
                         "write " + Quoted(value) + " if that is what is meant"));
    } else if (digits.size() > 1 && digits[0] == '0' && AllDigits(digits)) {
      std::string decimal(digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1)));
      out.push_back(Make("octal-number", at, path,
                         said(" is read as the octal number ", ": a leading zero makes a YAML 1.1 number octal"),
                         "write " + Quoted(decimal) + " for the decimal number, or " + Quoted(value) +
                             " for what the start-up reads"));
    } else if (written.find('.') != std::string_view::npos && !written.starts_with('.')) {
      out.push_back(Make("fraction-number", at, path,
                         said(" is not a whole number: the start-up drops what follows the point and uses "),
                         "write " + Quoted(value)));
    }
  }
}

// Warnings for sections the text removes: one given with nothing under it,
// or every section at once by an empty document (a lone "---"), and for
// settings in a second document, which the start-up never reads.
void RemovedSections(std::string_view text, ControllerConf& conf, const yaml::DecodeReport& report,
                     std::vector<Diagnostic>& out) {
  bool all_absent = true;
  for (const yaml::Field& section : ControllerConf::YamlSchema().fields) {
    if (section.kind != yaml::FieldKind::kRecord) continue;
    const bool absent = section.record_get(&conf) == nullptr;
    all_absent = all_absent && absent;
    std::uint32_t place = report.Find(section.key);
    if (place == yaml::Place::kNone || !absent) continue;
    out.push_back(Make("empty-section", report.KeyAt(place), std::string(section.key),
                       "section " + Quoted(section.key) +
                           " has nothing under it: the start-up removes the section, and its defaults with it",
                       "give its settings indented under `" + std::string(section.key) +
                           ":`, or remove the line to keep the defaults"));
  }
  if (all_absent && report.places.empty()) {
    // The first "---" is where the empty document stands.
    yaml::Position at;
    yaml::Position line{1, 1};
    for (std::size_t i = 0; i < text.size();) {
      if (text.substr(i).starts_with("---")) {
        at = line;
        break;
      }
      while (i < text.size() && yaml::LineBreakAt(text, i) == 0) ++i;
      i += yaml::LineBreakAt(text, i);
      ++line.line;
    }
    out.push_back(Make("empty-document", at, {},
                       "the document is empty: the start-up removes every section, and their defaults with them",
                       "remove the lone `---`, or give the settings after it"));
  }
  if (report.later_document.line != 0)
    out.push_back(Make("ignored-document", report.later_document, {},
                       "a second document starts here: the start-up reads only the first and ignores every "
                       "setting from here on",
                       "remove this `---` so that the file is one document"));
}

// Leading blanks of `line`, and whether a tab is among them.
std::size_t Indent(std::string_view line, bool* tab = nullptr) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) {
    if (tab && line[n] == '\t') *tab = true;
    ++n;
  }
  return n;
}

// Hints for a syntax error, placed where the fault is: a tab in the
// indentation, a key without its ":" or without a blank after it (which
// libyaml finds only on the next line).
void SyntaxHint(std::string_view text, Diagnostic& d) {
  std::string_view line = SourceLine(text, d.at.line);
  bool tab = false;
  const std::size_t indent = Indent(line, &tab);
  if (tab) {
    d.hint = "this line is indented with a tab: YAML indents with blanks only; replace the tab with blanks";
    return;
  }
  if (!d.message.starts_with("mapping values are not allowed") && !d.message.starts_with("could not find expected ':'"))
    return;
  for (std::size_t n = d.at.line; n-- > 1;) {
    std::string_view before = SourceLine(text, n);
    const std::size_t at = Indent(before);
    if (at == before.size() || before[at] == '#') continue;  // blank or a comment
    if (at != indent) return;
    std::string_view content = before.substr(at);
    std::size_t colon = content.find(':');
    if (colon != std::string_view::npos && (colon + 1 == content.size() || content[colon + 1] == ' ')) return;
    d.at = {n, at + 1};
    if (colon != std::string_view::npos)
      d.hint = Quoted(content) + " has no blank after `:`, so YAML reads it as one text: write " +
               Quoted(std::string(content.substr(0, colon + 1)) + " " + std::string(content.substr(colon + 1)));
    else
      d.hint = Quoted(content) + " has no `:` after its key, so YAML reads it with the next line as one text: "
               "write the key, `: ` and the value";
    return;
  }
}

// A problem of an export entry names it by its index in the record, which
// leaves out entries the decoder dropped (a scalar among mappings); this
// gives the path with the entry's index in the text.
std::string TextEntryPath(std::string path, const yaml::DecodeReport& report,
                          std::vector<std::uint32_t>& entries, bool& entries_made) {
  constexpr std::string_view kList = "nfs.export paths";
  if (!path.starts_with(kList) || path.size() <= kList.size() || path[kList.size()] != '[') return path;
  const std::size_t close = path.find(']', kList.size());
  if (close == std::string::npos) return path;
  const std::string index = path.substr(kList.size() + 1, close - kList.size() - 1);
  if (!AllDigits(index) || index.size() > 9) return path;
  if (!entries_made) {
    entries_made = true;
    const std::uint32_t list = report.Find(kList);
    for (const yaml::Place& p : report.places)
      if (list != yaml::Place::kNone && p.parent == list && p.is_entry()) entries.push_back(p.entry());
    std::sort(entries.begin(), entries.end());
  }
  const std::size_t r = std::stoul(index);
  if (r >= entries.size() || entries[r] == r) return path;
  return std::string(kList) + "[" + std::to_string(entries[r]) + "]" + path.substr(close + 1);
}

// The hint of a value check's problem: a "#" without a blank before it
// kept in a text, or how to write what the check wants.
std::string ValueHint(const Diagnostic& d) {
  const bool text = d.code == "bad-address" || d.code == "relative-path";
  if (std::size_t hash = d.message.find('#'); text && hash != std::string::npos && hash > 0 &&
                                              d.message[hash - 1] != ' ' && d.message[hash - 1] != '`')
    return "`#` starts a comment only after a blank, so here it is part of the value: put a blank before the `#`";
  if (d.code == "relative-path") return "write the full path, from `/`";
  if (d.code == "bad-port") return "write a port from 1 to 65535";
  if (d.code == "bad-interval") return "write a number of seconds, at least 1";
  if (d.code == "zero-netmask") return "write the network's mask, such as `255.255.255.0`";
  return {};
}

void ProbeDiagnostic(const ControllerConf& conf, ProbeCheck probe, std::vector<Diagnostic>& out) {
  if (probe == ProbeCheck::kOff || !NeedsProbe(conf)) return;
  const std::string key = conf.Ipaddr.empty() ? "ipaddr" : "netmask";
  if (probe == ProbeCheck::kSkipped) {
    out.push_back(Make("probe-skipped", {}, key,
                       "the local-address probe was not run: the check cannot tell whether the start-up can "
                       "find the missing ipaddr or netmask on this host",
                       "run the check without --no-probe on the host that uses the file, or set ipaddr and "
                       "netmask"));
    return;
  }
  platform::net::LocalAddressResult local = platform::net::ProbeLocalAddress();
  if (local.err.ok()) return;
  out.push_back(Make("probe-failed", {}, key, local.err.message(),
                     "with ipaddr or netmask missing the start-up asks the system for the local address of "
                     "outbound traffic, and refuses the file when that fails: set ipaddr and netmask"));
}

}  // namespace

// A key equal after folding wins at once, before any distance is measured. Otherwise "prot"
// suggests "port", two edits away, provided no other key is as near.
std::string SuggestKey(std::string_view key, const yaml::Schema& record) {
  std::string folded = Fold(key);
  for (const yaml::Field& f : record.fields)
    if (Fold(f.key) == folded) return std::string(f.key);
  constexpr std::size_t kNear = 2;
  std::string_view best;
  // Starts one above the limit, so a key at distance 3 can neither become the best nor count as a
  // tie.
  std::size_t best_distance = kNear + 1;
  bool tie = false;
  for (const yaml::Field& f : record.fields) {
    std::size_t d = EditDistance(folded, Fold(f.key), kNear);
    if (d < best_distance) {
      best = f.key;
      best_distance = d;
      // A strictly nearer key cancels a tie found among farther ones.
      tie = false;
    } else if (d == best_distance && d <= kNear) {
      tie = true;
    }
  }
  if (best_distance > kNear || tie) return {};
  return std::string(best);
}

CheckResult CheckText(std::string_view text, const CheckOptions& options) { return CheckText(text, options, nullptr); }

CheckResult CheckText(std::string_view text, ControllerConf* formed) { return CheckText(text, {}, formed); }

CheckResult CheckText(std::string_view text, const CheckOptions& options, ControllerConf* formed) {
  return CheckText(text, options, formed, nullptr);
}

CheckResult CheckText(std::string_view text, const CheckOptions& options, ControllerConf* formed,
                      ValuePlaces* places) {
  CheckResult r;
  ControllerConf conf = FreshConfig();
  (void)FillConfigDefaults(conf);  // cannot fail for these tables
  yaml::DecodeReport report;
  // The decoder's own error repeats what its findings say, one by one.
  const bool decoded = DecodeConfig(text, conf, &report).ok();
  if (places) {
    places->at.clear();
    for (const std::string& path : places->paths) {
      const std::uint32_t place = report.Find(path);
      places->at.push_back(place == yaml::Place::kNone ? ValuePlaces::kNotSet : report.places[place].value_offset);
    }
  }

  bool syntax = false;
  // The end of the text, counted only when there is a finding to hold to it.
  yaml::Position end;
  if (!report.findings.empty()) end = report.lines() ? report.lines()->End() : yaml::LineIndex(text).End();
  for (const yaml::Finding& f : report.findings) {
    r.diagnostics.push_back(FromFinding(f));
    Diagnostic& d = r.diagnostics.back();
    if (d.at.line > end.line) d.at = end;
    if (f.kind == yaml::FindingKind::kSyntax) {
      syntax = true;
      SyntaxHint(text, d);
    }
  }
  // A text that is not YAML sets nothing, so its values say nothing.
  if (!syntax) {
    std::vector<std::uint32_t> entries;
    bool entries_made = false;
    for (ValueProblem& p : CheckValues(conf)) {
      // A problem about a key the text does not set is one of the whole text.
      std::string path = TextEntryPath(std::move(p.path), report, entries, entries_made);
      const std::uint32_t place = report.Find(path);
      Diagnostic d;
      d.severity = p.severity;
      d.code = p.code;
      if (place != yaml::Place::kNone) d.at = report.ValueAt(place);
      d.key = std::move(path);
      d.message = std::move(p.message);
      d.hint = ValueHint(d);
      r.diagnostics.push_back(std::move(d));
    }
    NumberForms(text, conf, report, r.diagnostics);
    RemovedSections(text, conf, report, r.diagnostics);
    // The start-up probes only for a text it decoded.
    if (decoded) ProbeDiagnostic(conf, options.probe, r.diagnostics);
  }
  Order(r);
  Count(r);
  if (formed) *formed = std::move(conf);
  return r;
}

namespace {

// The kind of a file that is not a regular one, in words.
std::string_view KindOf(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISDIR(st.st_mode)) return "a folder";
  return "not a regular file";
}

}  // namespace

FileCheck CheckFile(std::string_view path, const CheckOptions& options) {
  FileCheck c;
  std::string p(path);
  struct stat st {};
  const bool known = ::stat(p.c_str(), &st) == 0;
  platform::file::ReadResult file = ReadConfigFile(path);
  // A source other than a regular file ends with EAGAIN when it has no more
  // bytes ready; the start-up uses those it read. A file that a writer holds
  // cannot be judged now.
  if (!file.err.ok() && file.err.errnum() == EFBIG) {
    c.result.diagnostics.push_back(Make("too-large", {}, {}, file.err.message(),
                                        "the start-up reads at most " + std::to_string(kMaxConfigFileSize) +
                                            " bytes and refuses a larger file"));
  } else if (!file.err.ok() && (file.err.errnum() != EAGAIN || file.being_written())) {
    c.failure = std::move(file.err);
    return c;
  } else {
    c.text = std::move(file.data);
    c.result = CheckText(c.text, options);
  }
  if (known && !S_ISREG(st.st_mode)) {
    struct stat link {};
    const bool through_link = ::lstat(p.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    c.result.diagnostics.push_back(
        Make("not-regular-file", {}, {},
             p + (through_link ? " leads to " : " is ") + std::string(KindOf(st)) +
                 ", not a regular file: the start-up reads the bytes it has ready (" +
                 std::to_string(c.text.size()) + " here) and uses them",
             {}));
  }
  for (Diagnostic& d : CheckPermissions(path)) c.result.diagnostics.push_back(std::move(d));
  Order(c.result);
  Count(c.result);
  return c;
}

std::string_view SourceLine(std::string_view text, std::size_t line) { return yaml::LineIndex(text).Line(line); }

std::vector<CodeInfo> DiagnosticCodes() { return {std::begin(kCodes), std::end(kCodes)}; }

}  // namespace kestrovaconf
