// The administrator's check of a configuration text: everything that makes the
// start-up refuse the file (syntax, values of the wrong kind, refusals, a bad
// ipaddr6), everything it accepts but that will not do what was meant
// (unknown or repeated keys, the value checks, unsafe permissions), and notes
// on what it will derive, each with its place in the text and its key path.
//
// The text is formed exactly as the start-up forms it (FreshConfig,
// FillConfigDefaults, DecodeConfig with a report): the same reader, decoder
// and tables, so the check cannot pass a file that the start-up refuses.
//
//   kestrovaconf::FileCheck c = kestrovaconf::CheckFile("./etc/kestrova.conf");
//   if (!c.failure.ok()) { /* could not run */ }
//   for (const kestrovaconf::Diagnostic& d : c.result.diagnostics) Print(d);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pkg/kestrovaconf/codes.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/value_checks.hpp"
#include "internal/platform/error.hpp"
#include "internal/platform/yaml/decode_report.hpp"

namespace kestrovaconf {

struct Diagnostic {
  Severity severity = Severity::kError;
  // A row of kCodes (codes.hpp).
  std::string_view code;
  // Line and column from 1 (column in characters); {0, 0} for the whole file.
  platform::yaml::Position at;
  // Key path ("kestrova.port", "nfs.export paths[1].mount"), list entries
  // counted as the text gives them; a key holding ".", "[" or a quote is
  // written as a JSON string ("nfs.\"a.b\""). Empty when none.
  std::string key;
  std::string message;
  // A known key near an unknown one; empty when none is near.
  std::string suggestion;
  // What to do about it, in the administrator's words; empty when the
  // message says it all.
  std::string hint;
};

struct CheckResult {
  // Places inside the text: a problem that libyaml marks past the text's end
  // (it counts one more line at the end of a text without a final line break)
  // stands at the end of the last line. Ordered by place, problems of the whole file first; at one place, in the
  // order they were found.
  std::vector<Diagnostic> diagnostics;
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

// Whether the check asks the system for the local address of outbound
// traffic when the text leaves ipaddr or netmask out, as the start-up does.
enum class ProbeCheck {
  kOff,      // not asked, nothing said about it (the library's own use)
  kRun,      // asked; a failure is an error in the start-up's words ("probe-failed")
  kSkipped,  // not asked, and a note says so ("probe-skipped")
};

struct CheckOptions {
  ProbeCheck probe = ProbeCheck::kOff;
};

// Checks `text` as the contents of the configuration file (permissions are
// not looked at). Never throws but std::bad_alloc.
[[nodiscard]] CheckResult CheckText(std::string_view text, const CheckOptions& options = {});

// CheckText that also hands out the record it formed (as FormConfig forms
// it) in `formed` when not null, so that a caller that needs both decodes the
// text once.
[[nodiscard]] CheckResult CheckText(std::string_view text, ControllerConf* formed);
[[nodiscard]] CheckResult CheckText(std::string_view text, const CheckOptions& options, ControllerConf* formed);

// Where the text sets the values of some keys, as the check read it: for each
// of `paths` (key paths as the check prints them, entries counted as the text
// gives them) the byte offset at which the value the start-up uses begins,
// kNotSet where the text does not set it. For an editor that verifies its
// edit by the check's own reading of the new text.
struct ValuePlaces {
  static constexpr std::size_t kNotSet = ~std::size_t(0);
  std::vector<std::string> paths;
  std::vector<std::size_t> at;
};
[[nodiscard]] CheckResult CheckText(std::string_view text, const CheckOptions& options, ControllerConf* formed,
                                    ValuePlaces* places);

// The near key of `record` for the unknown `key`: one that is the same after
// folding case and treating "_" and "-" as blanks, else the one key within edit
// distance 2 of it so folded (none when two are equally near). Empty when none.
[[nodiscard]] std::string SuggestKey(std::string_view key, const platform::yaml::Schema& record);

// "unsafe-permissions" warnings (at {0, 0}) for the file at `path` and every
// folder met on the way to it, the folders holding each symbolic link
// followed included, that users other than the file's owner and root can
// write: a group or others write bit, or a folder owned by another user. A
// sticky folder owned by root (such as /tmp) is safe, but not for a link in it
// that another user owns. Nothing when `path` cannot be resolved.
[[nodiscard]] std::vector<Diagnostic> CheckPermissions(std::string_view path);

struct FileCheck {
  // The file's text as read.
  std::string text;
  CheckResult result;
  // Set when the check could not run: the file is missing or unreadable, or
  // its bytes did not fit in memory. `result` is then empty.
  platform::Error failure;
};

// Reads the file at `path` as the start-up does (ReadConfigFile) and checks its
// text and its permissions. A file larger than kMaxConfigFileSize is an error
// ("too-large") as the start-up refuses it; a path to a file other than a
// regular one (a device, a named pipe) is read as the start-up reads it, as
// far as it has bytes ready, with a note naming the kind ("not-regular-file").
[[nodiscard]] FileCheck CheckFile(std::string_view path, const CheckOptions& options = {});

// Line `line` (from 1) of `text` without its line break, the lines split at
// the breaks YAML counts (LF, CR LF, CR, and NEL, LS and PS); empty past the end.
[[nodiscard]] std::string_view SourceLine(std::string_view text, std::size_t line);

// Every code a diagnostic can carry, with the severity it always has: the
// rows of kCodes (codes.hpp).
[[nodiscard]] std::vector<CodeInfo> DiagnosticCodes();

}  // namespace kestrovaconf
