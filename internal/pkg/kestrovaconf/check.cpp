#include "internal/pkg/kestrovaconf/check.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf {

namespace {

namespace yaml = platform::yaml;

constexpr CodeInfo kCodes[] = {
    {"syntax", Severity::kError},
    {"type-mismatch", Severity::kError},
    {"refused", Severity::kError},
    {"ipv6", Severity::kError},
    {"unknown-key", Severity::kWarning},
    {"duplicate-key", Severity::kWarning},
    {"bad-address", Severity::kWarning},
    {"bad-netmask", Severity::kWarning},
    {"network-mismatch", Severity::kWarning},
    {"range-outside-network", Severity::kWarning},
    {"range-order", Severity::kWarning},
    {"bad-port", Severity::kWarning},
    {"bad-interval", Severity::kWarning},
    {"relative-path", Severity::kWarning},
    {"duplicate-export", Severity::kWarning},
    {"unsafe-permissions", Severity::kWarning},
    {"derived", Severity::kNote},
};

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
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return bound + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
      best = std::min(best, row[j]);
    }
    if (best > bound) return bound + 1;
  }
  return row[b.size()];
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
      break;
    case yaml::FindingKind::kRefusal:
      d.code = "refused";
      d.message = f.message;
      break;
    case yaml::FindingKind::kUnknownKey:
      d.code = "unknown-key";
      d.message = "unknown key " + Quoted(f.key) + ": the start-up ignores it";
      if (f.record) d.suggestion = SuggestKey(f.key, *f.record);
      break;
    case yaml::FindingKind::kDuplicateKey:
      d.code = "duplicate-key";
      d.message = "key " + Quoted(f.key) + " given again (first at " + At(f.earlier) +
                  "): the start-up uses this later value";
      break;
  }
  d.severity = Severity::kError;
  for (const CodeInfo& c : kCodes)
    if (c.code == d.code) d.severity = c.severity;
  return d;
}

// The length of the line break at `i` of `text`, 0 when there is none.
std::size_t BreakAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0U; };
  unsigned c = byte(i);
  if (c == '\n') return 1;
  if (c == '\r') return byte(i + 1) == '\n' ? 2 : 1;
  if (c == 0xC2 && byte(i + 1) == 0x85) return 2;
  if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) return 3;
  return 0;
}

// The line count of `text` and the length in characters of its last line.
yaml::Position EndOfText(std::string_view text) {
  yaml::Position end{1, 1};
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t brk = BreakAt(text, i); brk != 0) {
      end = {end.line + 1, 1};
      i += brk;
      continue;
    }
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++end.column;
    ++i;
  }
  return end;
}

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

}  // namespace

std::string SuggestKey(std::string_view key, const yaml::Schema& record) {
  std::string folded = Fold(key);
  for (const yaml::Field& f : record.fields)
    if (Fold(f.key) == folded) return std::string(f.key);
  constexpr std::size_t kNear = 2;
  std::string_view best;
  std::size_t best_distance = kNear + 1;
  bool tie = false;
  for (const yaml::Field& f : record.fields) {
    std::size_t d = EditDistance(folded, Fold(f.key), kNear);
    if (d < best_distance) {
      best = f.key;
      best_distance = d;
      tie = false;
    } else if (d == best_distance && d <= kNear) {
      tie = true;
    }
  }
  if (best_distance > kNear || tie) return {};
  return std::string(best);
}

CheckResult CheckText(std::string_view text) { return CheckText(text, nullptr); }

CheckResult CheckText(std::string_view text, ControllerConf* formed) {
  CheckResult r;
  ControllerConf conf = FreshConfig();
  (void)FillConfigDefaults(conf);  // cannot fail for these tables
  yaml::DecodeReport report;
  // The decoder's own error repeats what its findings say, one by one.
  (void)DecodeConfig(text, conf, &report);

  bool syntax = false;
  // The end of the text, counted only when there is a finding to hold to it.
  yaml::Position end;
  if (!report.findings.empty()) end = EndOfText(text);
  for (const yaml::Finding& f : report.findings) {
    r.diagnostics.push_back(FromFinding(f));
    yaml::Position& at = r.diagnostics.back().at;
    if (at.line > end.line) at = end;
    syntax = syntax || f.kind == yaml::FindingKind::kSyntax;
  }
  // A text that is not YAML sets nothing, so its values say nothing.
  if (!syntax) {
    for (ValueProblem& p : CheckValues(conf)) {
      // A problem about a key the text does not set is one of the whole text.
      const std::uint32_t place = report.Find(p.path);
      Diagnostic d;
      d.severity = p.severity;
      d.code = p.code;
      if (place != yaml::Place::kNone) d.at = report.places[place].value;
      d.key = std::move(p.path);
      d.message = std::move(p.message);
      r.diagnostics.push_back(std::move(d));
    }
  }
  Order(r);
  Count(r);
  if (formed) *formed = std::move(conf);
  return r;
}

std::vector<Diagnostic> CheckPermissions(std::string_view path) {
  std::vector<Diagnostic> out;
  std::string p(path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
  if (!real) return out;
  std::string at = real.get();
  struct stat file {};
  if (::stat(at.c_str(), &file) != 0) return out;
  auto warn = [&out](std::string message) {
    Diagnostic d;
    d.severity = Severity::kWarning;
    d.code = "unsafe-permissions";
    d.message = std::move(message);
    out.push_back(std::move(d));
  };
  auto mode = [](const struct stat& st) {
    std::string octal(4, '0');
    unsigned bits = static_cast<unsigned>(st.st_mode & 07777);
    for (std::size_t i = 4; i-- > 0; bits >>= 3) octal[i] = static_cast<char>('0' + (bits & 7));
    return octal;
  };
  if (file.st_mode & (S_IWGRP | S_IWOTH))
    warn("the file " + at + " (mode " + mode(file) +
         ") is writable by users other than its owner: they can change the configuration");
  // Each folder above the file: whoever can write it can put another file in
  // the file's place.
  while (at.size() > 1) {
    std::size_t slash = at.rfind('/');
    at.erase(slash == 0 ? 1 : slash);
    struct stat dir {};
    if (::stat(at.c_str(), &dir) != 0) break;
    bool root_sticky = dir.st_uid == 0 && (dir.st_mode & S_ISVTX);
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) && !root_sticky)
      warn("the folder " + at + " (mode " + mode(dir) +
           ") is writable by users other than its owner: they can replace the configuration file");
    else if (dir.st_uid != 0 && dir.st_uid != file.st_uid)
      warn("the folder " + at + " belongs to user " + std::to_string(dir.st_uid) +
           ", neither root nor the file's owner: that user can replace the configuration file");
  }
  return out;
}

FileCheck CheckFile(std::string_view path) {
  FileCheck c;
  std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    c.failure = platform::Error(p + ": not a regular file");
    return c;
  }
  platform::file::ReadStatus file = ReadConfigFile(path);
  if (!file.ok()) {
    c.failure = platform::file::ReadError(file, path);
    return c;
  }
  c.text = std::move(file.data);
  c.result = CheckText(c.text);
  for (Diagnostic& d : CheckPermissions(path)) c.result.diagnostics.push_back(std::move(d));
  Order(c.result);
  Count(c.result);
  return c;
}

std::string_view SourceLine(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  std::size_t n = 1;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t brk = BreakAt(text, i);
    if (brk == 0) {
      ++i;
      continue;
    }
    if (n == line) return text.substr(start, i - start);
    ++n;
    i += brk;
    start = i;
  }
  return n == line ? text.substr(start) : std::string_view();
}

std::vector<CodeInfo> DiagnosticCodes() { return {std::begin(kCodes), std::end(kCodes)}; }

}  // namespace kestrovaconf
