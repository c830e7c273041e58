// kestrova-conf get, keys, explain and diff: what the start-up would make of
// a file's keys, what each key is, and how two files differ in effect.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cmd/kestrova-conf/commands.hpp"
#include "internal/pkg/kestrovaconf/key_paths.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/text_edit.hpp"
#include "internal/pkg/kslog/kslog.hpp"

namespace kestrova_conf {

namespace {

using kestrovaconf::KeyInfo;

// Options shared by the query commands: -f/--file, --format, --help.
struct QueryOptions {
  // Starts as the path ConfigFile() gives; a later -f or --file replaces it, and the last one
  // given counts.
  std::string file;
  bool json = false;
  bool names = false;  // --format=names (keys only)
  bool done = false;  // --help printed or a usage error: `status` is the exit status
  int status = kFine;
};

// `name` serves the help and usage messages, and the two flags say which options the command
// accepts. On return the global optind points at the first operand, which the callers read, so
// they must test `done` first and parse only once.
QueryOptions ParseOptions(int argc, char** argv, std::string_view name, bool takes_format, bool takes_file) {
  // One table for all the commands, so getopt_long recognises --file and --format even where the
  // command does not take them; the tests on takes_file and takes_format turn those away. 'F' is
  // only a return value: the short option string has no -F.
  static const option kOptions[] = {{"file", required_argument, nullptr, 'f'},
                                    {"format", required_argument, nullptr, 'F'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  QueryOptions o;
  o.file = kestrovaconf::ConfigFile();
  // The leading '+' stops parsing at the first operand, so in `get KEY -f x` the last two words
  // count as operands and the command ends in a usage error.
  for (int opt; (opt = getopt_long(argc, argv, takes_file ? "+f:" : "+", kOptions, nullptr)) != -1;) {
    if (opt == 'h') {
      o.done = true;
      o.status = PrintCommandHelp(name);
      return o;
    }
    if (opt == 'f' && takes_file) {
      o.file = optarg;
    } else if (opt == 'F' && takes_format && (std::strcmp(optarg, "text") == 0 || std::strcmp(optarg, "json") == 0)) {
      // Assigned both ways, so `--format=json --format=text` ends as text.
      o.json = std::strcmp(optarg, "json") == 0;
    } else if (opt == 'F' && takes_format && name == "keys" && std::strcmp(optarg, "names") == 0) {
      // Only keys has this form; for diff, `names` falls through to the invalid format message.
      o.names = true;
    } else if (opt == 'F' && takes_format) {
      o.done = true;
      o.status = PrintUsageError("invalid format '" + std::string(optarg) + "' (text or json" +
                                 (name == "keys" ? ", or names" : "") + ")");
      return o;
    } else {
      // Reached for the '?' that getopt_long returns on an unknown option or a missing argument,
      // and for a long option this command does not take.
      o.done = true;
      o.status = PrintUsageError(std::string(name) + ": unknown option");
      return o;
    }
  }
  return o;
}

// The load of the start-up without the local-address probe, its log on
// standard error. Missing files count as empty, as for the start-up.
kestrovaconf::NewResult Load(const std::string& file) {
  // Must come before the load, so that log lines stay out of the value, table or JSON on standard
  // output. The setting is global and is not put back.
  kslog::logOut = STDERR_FILENO;
  return kestrovaconf::LoadConfig(file, kestrovaconf::ProbeMode::kNoProbe);
}

// The caller picks the status: get reports kProblems, while diff reports kCannotRun because its
// kProblems means that the files differ.
int NotLoaded(const std::string& file, const platform::Error& err, int status) {
  return Fail(status, "the start-up would not load " + file + ": " + err.message());
}

// A value as the file would hold it, quoted where plain would misread it.
std::string Shown(const std::string& key, const std::optional<std::string>& value) {
  // Told apart from a value that is present but empty.
  if (!value) return "(absent)";
  kestrovaconf::KeyPathResult p = kestrovaconf::ParseKeyPath(key);
  // A key that does not parse has no field to format by, so its value is shown as it is.
  if (!p.err.ok()) return *value;
  bool fits = false;
  return kestrovaconf::ValueText(p.path.field(), *value, &fits);
}

// The example line of a key: its place in the file with its default.
std::string Example(const kestrovaconf::KeyPath& path, const KeyInfo& info) {
  // Each step goes on its own line, two columns deeper than the one before. For steps a, b with an
  // index, then c, the lines are `a:`, `  b:` and `    - c: value`; the index number itself is not
  // shown.
  std::string out;
  std::string indent;
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    const kestrovaconf::KeyStep& step = path.steps[i];
    bool last = i + 1 == path.steps.size();
    // The dash belongs to the step after the indexed one, since a list item starts below the
    // list's key. The extra two columns keep deeper keys to the right of the text after the dash.
    if (i > 0 && path.steps[i - 1].index) {
      out += indent + "- ";
      indent += "  ";
    } else {
      out += indent;
    }
    out += step.key + ":";
    // A path that ends at a section gets a bare `key:` with no value.
    if (last && path.names_value()) {
      bool fits = false;
      std::string value = info.has_default ? info.default_text : info.kind == kestrovaconf::KeyKind::kInt ? "0"
                                                             : info.kind == kestrovaconf::KeyKind::kBool ? "false"
                                                                                                          : "";
      out += " " + kestrovaconf::ValueText(path.field(), value, &fits);
    }
    out += "\n";
    indent += "  ";
  }
  return out;
}

}  // namespace

// Prints the parse error itself, so a caller that gets nullopt only has to return kCannotRun.
std::optional<kestrovaconf::KeyPath> KeyOperand(std::string_view text) {
  kestrovaconf::KeyPathResult p = kestrovaconf::ParseKeyPath(text);
  if (!p.err.ok()) {
    (void)Fail(kCannotRun, p.err.message());
    return std::nullopt;
  }
  return p.path;
}

int GetCommand(int argc, char** argv) {
  QueryOptions o = ParseOptions(argc, argv, "get", false, true);
  if (o.done) return o.status;
  if (argc - optind != 1) return PrintUsageError("get: takes one KEY");
  std::optional<kestrovaconf::KeyPath> path = KeyOperand(argv[optind]);
  if (!path) return kCannotRun;
  // Checked before the load, so a path to a section fails with kCannotRun whatever the file holds.
  if (!path->names_value())
    return Fail(kCannotRun, "`" + path->Text() + "` names no value; `kestrova-conf keys` lists the keys");
  kestrovaconf::NewResult loaded = Load(o.file);
  if (!loaded.err.ok()) return NotLoaded(o.file, loaded.err, kProblems);
  // Read from the loaded configuration, not from the file's text. An empty value still prints as
  // an empty line with kFine; only nullopt is a failure.
  std::optional<std::string> value = kestrovaconf::ReadValue(loaded.conf, *path);
  if (!value) return Fail(kProblems, "`" + path->Text() + "`: the start-up has no such section or entry in " + o.file);
  WriteText(STDOUT_FILENO, *value + "\n");
  return kFine;
}

int KeysCommand(int argc, char** argv) {
  QueryOptions o = ParseOptions(argc, argv, "keys", true, false);
  if (o.done) return o.status;
  if (optind != argc) return PrintUsageError("keys: takes no operand");
  std::vector<KeyInfo> keys = kestrovaconf::AllKeys();
  if (o.names) {
    // The paths that get, set, unset and explain take, one a line, for shell
    // completion: every value, and the entry of each list.
    std::string out;
    // `[N]` is printed literally, as a placeholder for an entry's index. Sections are left out
    // because they hold no value.
    for (const KeyInfo& k : keys) {
      if (k.kind == kestrovaconf::KeyKind::kList) out += k.path + "[N]\n";
      else if (k.kind != kestrovaconf::KeyKind::kSection) out += k.path + "\n";
    }
    WriteText(STDOUT_FILENO, out);
    return kFine;
  }
  if (o.json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const KeyInfo& k : keys) {
      nlohmann::ordered_json row;
      row["key"] = k.path;
      row["kind"] = kestrovaconf::KindName(k.kind);
      // Left out when there is no default, so that an empty default, "", stays distinct from none.
      if (k.has_default) row["default"] = k.default_text;
      row["description"] = k.description;
      out.push_back(std::move(row));
    }
    // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
    // throw.
    WriteText(STDOUT_FILENO, out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    return kFine;
  }
  // The least widths are the lengths of the headings KEY and DEFAULT.
  std::size_t key_width = 3;
  std::size_t default_width = 7;
  for (const KeyInfo& k : keys) {
    key_width = std::max(key_width, k.path.size());
    // Two more for the quotes, counted for unquoted kinds too, and 1 for the "-" of a key without
    // a default.
    default_width = std::max(default_width, k.has_default ? k.default_text.size() + 2 : 1);
  }
  // Widens only: a text longer than `width` is kept whole, as resize gets the larger of the two
  // sizes.
  auto pad = [](std::string s, std::size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
  };
  std::string out = pad("KEY", key_width) + "  " + pad("KIND", 7) + "  " + pad("DEFAULT", default_width) +
                    "  DESCRIPTION\n";
  for (const KeyInfo& k : keys) {
    // Quotes make an empty text default visible as ''; numbers, booleans and lists are shown bare.
    std::string def = k.has_default ? "'" + k.default_text + "'" : "-";
    if (k.has_default && (k.kind == kestrovaconf::KeyKind::kInt || k.kind == kestrovaconf::KeyKind::kBool ||
                          k.kind == kestrovaconf::KeyKind::kList))
      def = k.default_text;
    out += pad(k.path, key_width) + "  " + pad(std::string(kestrovaconf::KindName(k.kind)), 7) + "  " +
           pad(def, default_width) + "  " + k.description + "\n";
  }
  WriteText(STDOUT_FILENO, out);
  return kFine;
}

// Works from the key tables alone and loads no file. Unlike get, it does not insist on a path that
// names a value.
int ExplainCommand(int argc, char** argv) {
  QueryOptions o = ParseOptions(argc, argv, "explain", false, false);
  if (o.done) return o.status;
  if (argc - optind != 1) return PrintUsageError("explain: takes one KEY");
  std::optional<kestrovaconf::KeyPath> path = KeyOperand(argv[optind]);
  if (!path) return kCannotRun;
  std::optional<KeyInfo> info = kestrovaconf::DescribeKey(*path);
  if (!info) return Fail(kCannotRun, "`" + path->Text() + "` names no key");
  std::string codes;
  for (std::string_view c : info->codes) codes += (codes.empty() ? "" : ", ") + std::string(c);
  std::string out = info->path + "\n";
  out += "  kind:        " + std::string(kestrovaconf::KindName(info->kind)) + "\n";
  out += "  default:     " + (info->has_default ? info->default_text.empty() ? "'' (an empty text)" : info->default_text
                                                : std::string("none")) +
         "\n";
  out += "  bounds:      " + (info->bounds.empty() ? std::string("any value of its kind") : info->bounds) + "\n";
  out += "  when absent: " + info->when_absent + "\n";
  out += "  description: " + info->description + "\n";
  out += "  check codes: " + codes + "\n";
  out += "  example:\n";
  std::string example = Example(*path, *info);
  // Indents the example line by line. This relies on Example ending every line with a newline: if
  // find returned npos, nl + 1 would wrap to 0 and the loop would start over without end.
  for (std::size_t i = 0; i < example.size();) {
    std::size_t nl = example.find('\n', i);
    out += "    " + example.substr(i, nl + 1 - i);
    i = nl + 1;
  }
  WriteText(STDOUT_FILENO, out);
  return kFine;
}

int DiffCommand(int argc, char** argv) {
  QueryOptions o = ParseOptions(argc, argv, "diff", true, false);
  if (o.done) return o.status;
  if (argc - optind != 2) return PrintUsageError("diff: takes two files, FILE1 FILE2");
  std::string a = argv[optind];
  std::string b = argv[optind + 1];
  kestrovaconf::NewResult first = Load(a);
  if (!first.err.ok()) return NotLoaded(a, first.err, kCannotRun);
  kestrovaconf::NewResult second = Load(b);
  if (!second.err.ok()) return NotLoaded(b, second.err, kCannotRun);
  // Compares the two loaded configurations, so comments and layout in the files make no
  // difference.
  std::vector<kestrovaconf::ValueDifference> diffs = kestrovaconf::DifferentValues(first.conf, second.conf);
  if (o.json) {
    nlohmann::ordered_json out;
    out["old"] = a;
    out["new"] = b;
    out["differences"] = nlohmann::ordered_json::array();
    for (const kestrovaconf::ValueDifference& d : diffs) {
      nlohmann::ordered_json row;
      row["key"] = d.key;
      // Null marks a value absent on that side, as "(absent)" does in the text form; an empty
      // value stays "".
      row["old"] = d.old_value ? nlohmann::ordered_json(*d.old_value) : nlohmann::ordered_json(nullptr);
      row["new"] = d.new_value ? nlohmann::ordered_json(*d.new_value) : nlohmann::ordered_json(nullptr);
      out["differences"].push_back(std::move(row));
    }
    WriteText(STDOUT_FILENO, out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  } else {
    std::string out;
    for (const kestrovaconf::ValueDifference& d : diffs)
      out += d.key + ": " + Shown(d.key, d.old_value) + " -> " + Shown(d.key, d.new_value) + "\n";
    WriteText(STDOUT_FILENO, out);
  }
  // The status tells scripts the outcome in both formats: kFine for no differences, kProblems for
  // at least one.
  return diffs.empty() ? kFine : kProblems;
}

}  // namespace kestrova_conf
