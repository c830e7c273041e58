// kestrova-conf: the administrator's check of the controller configuration
// file. `check` reports every problem with its place, `show` prints the record
// that the start-up would make of the file, `schema` prints the file's JSON
// Schema for editors; `get`, `set`, `unset`, `edit`, `keys`, `explain` and
// `diff` (commands.hpp) read and change it. The file is read, decoded and
// derived by the same package code as the start-up; this file handles
// arguments and printing only.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/kestrova-conf/commands.hpp"
#include "cmd/kestrova-conf/report.hpp"
#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/json_schema.hpp"
#include "internal/pkg/kestrovaconf/show.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/write_all.hpp"

namespace {

constexpr std::string_view kProgram = "kestrova-conf";

using kestrova_conf::kCannotRun;
using kestrova_conf::kFine;
using kestrova_conf::kProblems;

int CheckCommand(int argc, char** argv);
int ShowCommand(int argc, char** argv);
int SchemaCommand(int argc, char** argv);

struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view help;
  int (*run)(int argc, char** argv);
};

// The subcommands; --help is printed from this table.
constexpr Command kCommands[] = {
    {"check", "[--strict] [--format=text|json] [-f FILE | FILE]",
     "report every problem of the configuration file, with its line and column", &CheckCommand},
    {"show", "[--changed] [--no-probe] [-f FILE | FILE]",
     "print the configuration as the start-up would load it, in the written layout", &ShowCommand},
    {"schema", "", "print the JSON Schema of the configuration file", &SchemaCommand},
    {"get", "[-f FILE] KEY", "print the value of KEY that the start-up would use, defaults included",
     &kestrova_conf::GetCommand},
    {"set", "[-f FILE] [--strict] [-n|--dry-run] [--diff] KEY=VALUE...",
     "change the values of the keys in the file's text, checked before it is written", &kestrova_conf::SetCommand},
    {"unset", "[-f FILE] [--strict] [-n|--dry-run] [--diff] KEY...",
     "remove the keys or list entries from the file's text, so that the defaults apply",
     &kestrova_conf::UnsetCommand},
    {"edit", "[-f FILE] [--strict] [--no-terminal]",
     "edit a copy of the file in an editor, and install it once the check accepts it", &kestrova_conf::EditCommand},
    {"keys", "[--format=text|json|names]", "list every key with its kind, default and description",
     &kestrova_conf::KeysCommand},
    {"explain", "KEY", "tell what KEY holds, its default and bounds, and the check codes that concern it",
     &kestrova_conf::ExplainCommand},
    {"diff", "[--format=text|json] FILE1 FILE2",
     "print the settings whose values the start-up would see differently in the two files",
     &kestrova_conf::DiffCommand},
};

void Write(int fd, std::string_view text) { (void)platform::file::WriteAll(fd, text); }

// A command's name and its options, without a blank where it has none.
std::string Synopsis(const Command& c) {
  std::string s(c.name);
  if (!c.synopsis.empty()) s += " " + std::string(c.synopsis);
  return s;
}

std::string UsageText() {
  std::string s = "Usage: " + std::string(kProgram) + " COMMAND [OPTION]... [FILE]\n";
  s += "Check, show and change the Kestrova controller configuration file.\n\nCommands:\n";
  for (const Command& c : kCommands) {
    s += "  " + Synopsis(c) + "\n      " + std::string(c.help) + "\n";
  }
  s += "\nFILE defaults to the path that the start-up reads (" + kestrovaconf::ConfigFile() +
       "); for check, - reads standard input.\n";
  s += "Options of every command: --help.  Without a command: --help, --version.\n";
  s += "Exit status: 0 the file is fine, 1 it has problems, 2 the command could not run.\n";
  s += "See kestrova-conf(1).\n";
  return s;
}

int TryHelp() {
  Write(STDERR_FILENO, "Try '" + std::string(kProgram) + " --help' for more information.\n");
  return kCannotRun;
}

int UsageError(std::string_view message) {
  Write(STDERR_FILENO, std::string(kProgram) + ": " + std::string(message) + "\n");
  return TryHelp();
}

int CommandHelp(const Command& c) {
  Write(STDOUT_FILENO, "Usage: " + std::string(kProgram) + " " + Synopsis(c) + "\n" + std::string(c.help) +
                           "\nSee kestrova-conf(1).\n");
  return kFine;
}

const Command& Find(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name == name) return c;
  return kCommands[0];
}

// The FILE operand: at most one, or the file of -f (`named`, then no
// operand); the start-up's path when none.
bool FileOperand(int argc, char** argv, const char* named, std::string& file) {
  if (argc - optind > (named ? 0 : 1)) return false;
  file = named ? named : optind < argc ? argv[optind] : kestrovaconf::ConfigFile();
  return true;
}

// Standard input read to its end, at most kMaxConfigFileSize bytes; false when
// it is longer or a read fails (errno says why).
bool ReadStandardInput(std::string& text) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (text.size() + static_cast<std::size_t>(n) > kestrovaconf::kMaxConfigFileSize) {
      errno = EFBIG;
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

int CheckCommand(int argc, char** argv) {
  static const option kOptions[] = {{"strict", no_argument, nullptr, 's'},
                                    {"format", required_argument, nullptr, 'm'},
                                    {"file", required_argument, nullptr, 'f'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  bool strict = false;
  bool json = false;
  const char* named = nullptr;
  for (int opt; (opt = getopt_long(argc, argv, "+f:", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 'f':
        named = optarg;
        break;
      case 's':
        strict = true;
        break;
      case 'm':
        if (std::strcmp(optarg, "text") == 0) json = false;
        else if (std::strcmp(optarg, "json") == 0) json = true;
        else return UsageError("invalid format '" + std::string(optarg) + "' (text or json)");
        break;
      case 'h':
        return CommandHelp(Find("check"));
      default:
        return TryHelp();  // getopt has said what is wrong
    }
  }
  std::string file;
  if (!FileOperand(argc, argv, named, file)) return UsageError("check: more than one FILE");

  std::string shown_name = file;
  kestrovaconf::FileCheck c;
  if (file == "-") {
    shown_name = "<stdin>";
    if (!ReadStandardInput(c.text)) {
      Write(STDERR_FILENO, std::string(kProgram) + ": read standard input: " +
                               (errno == EFBIG ? "more than the limit of " +
                                                     std::to_string(kestrovaconf::kMaxConfigFileSize) + " bytes"
                                               : std::string(std::strerror(errno))) +
                               "\n");
      return kCannotRun;
    }
    c.result = kestrovaconf::CheckText(c.text);
  } else {
    c = kestrovaconf::CheckFile(file);
    if (!c.failure.ok()) {
      Write(STDERR_FILENO, std::string(kProgram) + ": " + c.failure.message() + "\n");
      return kCannotRun;
    }
  }

  if (json) {
    Write(STDOUT_FILENO, kestrova_conf::JsonReport(shown_name, c.result));
  } else {
    const char* no_color = std::getenv("NO_COLOR");  // NOLINT(concurrency-mt-unsafe): one thread
    bool colour = ::isatty(STDOUT_FILENO) == 1 && no_color == nullptr;
    Write(STDOUT_FILENO, kestrova_conf::TextReport(shown_name, c, colour));
  }
  if (c.result.errors > 0 || (strict && c.result.warnings > 0)) return kProblems;
  return kFine;
}

int ShowCommand(int argc, char** argv) {
  static const option kOptions[] = {{"changed", no_argument, nullptr, 'c'},
                                    {"no-probe", no_argument, nullptr, 'n'},
                                    {"file", required_argument, nullptr, 'f'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  kestrovaconf::ShowKeys keys = kestrovaconf::ShowKeys::kAll;
  kestrovaconf::ProbeMode probe = kestrovaconf::ProbeMode::kProbe;
  const char* named = nullptr;
  for (int opt; (opt = getopt_long(argc, argv, "+f:", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 'f':
        named = optarg;
        break;
      case 'c':
        keys = kestrovaconf::ShowKeys::kChanged;
        break;
      case 'n':
        probe = kestrovaconf::ProbeMode::kNoProbe;
        break;
      case 'h':
        return CommandHelp(Find("show"));
      default:
        return TryHelp();
    }
  }
  std::string file;
  if (!FileOperand(argc, argv, named, file)) return UsageError("show: more than one FILE");

  // The load logs as the start-up does, all of it to standard error so that
  // standard output holds the record alone.
  kslog::logOut = STDERR_FILENO;
  kestrovaconf::ReportMissingFile(file);
  kestrovaconf::NewResult loaded = kestrovaconf::LoadConfig(file, probe);
  if (!loaded.err.ok()) {
    Write(STDERR_FILENO, std::string(kProgram) + ": the start-up would not load " + file + ": " +
                             loaded.err.message() + "\n");
    return kProblems;
  }
  kestrovaconf::TextResult text = kestrovaconf::ShowText(loaded.conf, keys);
  if (!text.err.ok()) {
    Write(STDERR_FILENO, std::string(kProgram) + ": " + text.err.message() + "\n");
    return kProblems;
  }
  Write(STDOUT_FILENO, text.text);
  return kFine;
}

int SchemaCommand(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  for (int opt; (opt = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1;) {
    if (opt == 'h') return CommandHelp(Find("schema"));
    return TryHelp();
  }
  if (optind != argc) return UsageError("schema: takes no operand");
  Write(STDOUT_FILENO, kestrovaconf::ConfigJsonSchema());
  return kFine;
}

}  // namespace

namespace kestrova_conf {
int PrintCommandHelp(std::string_view name) { return CommandHelp(Find(name)); }
int PrintUsageError(std::string_view message) { return UsageError(message); }
void WriteText(int fd, std::string_view text) { Write(fd, text); }
int Fail(int status, std::string_view message) {
  Write(STDERR_FILENO, std::string(kProgram) + ": " + std::string(message) + "\n");
  return status;
}
}  // namespace kestrova_conf

int main(int argc, char** argv) {
  kslog::Init();
  buildconfig::Init();
  kestrovaconf::SettlePath();

  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  // "+": options end at the command's name, which takes its own.
  for (int opt; (opt = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 'h':
        Write(STDOUT_FILENO, UsageText());
        return kFine;
      case 'V':
        Write(STDOUT_FILENO, std::string(kProgram) + " " + std::string(buildconfig::version) + "\n");
        return kFine;
      default:
        return TryHelp();
    }
  }
  if (optind >= argc) return UsageError("missing command");
  std::string_view name = argv[optind];
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    // The command parses its own options from its name on, under a name that
    // getopt's own messages show as "kestrova-conf check: ...".
    std::string shown = std::string(kProgram) + " " + std::string(c.name);
    std::vector<char*> sub(argv + optind, argv + argc);
    sub[0] = shown.data();
    sub.push_back(nullptr);
    optind = 0;  // glibc: start afresh with the new vector
    return c.run(static_cast<int>(sub.size() - 1), sub.data());
  }
  return UsageError("unknown command '" + std::string(name) + "'");
}
