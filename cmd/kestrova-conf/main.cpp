// kestrova-conf: the administrator's check of the controller configuration
// file. `check` reports every problem with its place, `show` prints the record
// that the start-up would make of the file, `schema` prints the file's JSON
// Schema for editors. The file is read, decoded and derived by the same
// package code as the start-up; this file handles arguments and printing only.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
#include "internal/platform/error.hpp"
#include "internal/platform/file/write_all.hpp"

namespace {

constexpr std::string_view kProgram = "kestrova-conf";

// Exit statuses: the file is fine, it has problems, the command could not run.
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
    {"check",
     "[--strict] [-q|--quiet] [--no-probe] [--format=text|json] [--color=auto|always|never] "
     "[--max-diagnostics=N] [-f FILE | FILE]...",
     "report every problem of each configuration file, with its line and column", &CheckCommand},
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

// The name the program's own messages begin with: "kestrova-conf", or
// "kestrova-conf check" once a command runs, whatever path started it.
std::string& Speaker() {
  static std::string name(kProgram);
  return name;
}

// The first write to standard output that failed, as its errno; 0 when none.
int stdout_failure = 0;

// Writes `text` to `fd`; a failure on standard output is kept for the exit.
bool Write(int fd, std::string_view text) {
  const int e = platform::file::WriteAll(fd, text).errnum();
  if (e != 0 && fd == STDOUT_FILENO && stdout_failure == 0) stdout_failure = e;
  return e == 0;
}

// One of the program's own messages, "kestrova-conf check: MESSAGE".
// The message is shown escaped for a terminal, but for its line breaks: the
// start-up's own errors run over several lines.
void Say(std::string_view message) {
  std::string text = Speaker() + ": ";
  for (std::size_t i = 0; i <= message.size();) {
    const std::size_t eol = std::min(message.find('\n', i), message.size());
    text += kestrova_conf::EscapeForTerminal(message.substr(i, eol - i));
    text += '\n';
    i = eol + 1;
  }
  Write(STDERR_FILENO, text);
}

// A command's name and its options, without a blank where it has none.
std::string Synopsis(const Command& c) {
  std::string s(c.name);
  if (!c.synopsis.empty()) s += " " + std::string(c.synopsis);
  return s;
}

std::string UsageText() {
  std::string s = "Usage: " + std::string(kProgram) + " COMMAND [OPTION]... [FILE]\n";
  s += "Check and show the Kestrova controller configuration file.\n\nCommands:\n";
  for (const Command& c : kCommands) {
    s += "  " + Synopsis(c) + "\n      " + std::string(c.help) + "\n";
  }
  s += "\nFILE defaults to the path that the start-up reads (" + kestrovaconf::ConfigFile() +
       "); - reads standard input.\n";
  s += "Options of every command: -h, --help.  Without a command: -h, --help, -V, --version.\n";
  s += "Exit status: 0 the file is fine, 1 it has problems, 2 the command could not run\n"
       "(for several files, the worst of them).\n";
  s += "See kestrova-conf(1).\n";
  return s;
}

int TryHelp() {
  Write(STDERR_FILENO, "Try '" + std::string(kProgram) + " --help' for more information.\n");
  return kCannotRun;
}

int UsageError(std::string_view message) {
  Say(message);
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

// The message of a failed read of standard input.
std::string StandardInputError() {
  return "read standard input: " +
         (errno == EFBIG ? "more than the limit of " + std::to_string(kestrovaconf::kMaxConfigFileSize) + " bytes"
                         : platform::SystemErrorText(errno));
}

// Whether the text report is coloured: asked for, or on a terminal that
// shows colour (TERM other than "dumb") unless NO_COLOR is set to a non-empty
// value.
enum class ColourChoice { kAuto, kAlways, kNever };
bool Coloured(ColourChoice choice) {
  if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
  // NOLINTBEGIN(concurrency-mt-unsafe): one thread
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // NOLINTEND(concurrency-mt-unsafe)
  if (no_color != nullptr && *no_color != '\0') return false;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(STDOUT_FILENO) == 1;
}

struct CheckSettings {
  bool strict = false;
  bool json = false;
  bool quiet = false;
  ColourChoice colour = ColourChoice::kAuto;
  std::size_t max_diagnostics = kestrova_conf::kDefaultMaxDiagnostics;
  kestrovaconf::CheckOptions check{kestrovaconf::ProbeCheck::kRun};
};

// Checks one file ("-": standard input) and prints its report; its exit status.
int CheckOne(const std::string& file, const CheckSettings& s) {
  std::string shown_name = file;
  kestrovaconf::FileCheck c;
  if (file == "-") {
    shown_name = "<stdin>";
    if (!ReadStandardInput(c.text)) {
      Say(StandardInputError());
      return kCannotRun;
    }
    c.result = kestrovaconf::CheckText(c.text, s.check);
  } else {
    c = kestrovaconf::CheckFile(file, s.check);
    if (!c.failure.ok()) {
      Say(c.failure.message());
      return kCannotRun;
    }
  }
  bool written = true;
  if (s.json) {
    written = Write(STDOUT_FILENO, kestrova_conf::JsonReport(shown_name, c.result, s.quiet));
  } else {
    kestrova_conf::TextOptions options{Coloured(s.colour), s.quiet, s.max_diagnostics};
    written = kestrova_conf::WriteTextReport(shown_name, c, options, [](std::string_view piece) {
      return Write(STDOUT_FILENO, piece);
    });
  }
  if (!written) return kCannotRun;
  if (c.result.errors > 0 || (s.strict && c.result.warnings > 0)) return kProblems;
  return kFine;
}

int CheckCommand(int argc, char** argv) {
  static const option kOptions[] = {{"strict", no_argument, nullptr, 's'},
                                    {"format", required_argument, nullptr, 'F'},
                                    {"file", required_argument, nullptr, 'f'},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"no-probe", no_argument, nullptr, 'n'},
                                    {"color", required_argument, nullptr, 'c'},
                                    {"colour", required_argument, nullptr, 'c'},
                                    {"max-diagnostics", required_argument, nullptr, 'm'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  CheckSettings s;
  std::vector<std::string> files;
  // Options may stand before or after the files; "--" ends them.
  for (int opt; (opt = getopt_long(argc, argv, "qhf:", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case 's':
        s.strict = true;
        break;
      case 'f':
        files.emplace_back(optarg);
        break;
      case 'F':
        if (std::strcmp(optarg, "text") == 0) s.json = false;
        else if (std::strcmp(optarg, "json") == 0) s.json = true;
        else return UsageError("invalid format '" + std::string(optarg) + "' (text or json)");
        break;
      case 'q':
        s.quiet = true;
        break;
      case 'n':
        s.check.probe = kestrovaconf::ProbeCheck::kSkipped;
        break;
      case 'c':
        if (std::strcmp(optarg, "auto") == 0) s.colour = ColourChoice::kAuto;
        else if (std::strcmp(optarg, "always") == 0) s.colour = ColourChoice::kAlways;
        else if (std::strcmp(optarg, "never") == 0) s.colour = ColourChoice::kNever;
        else return UsageError("invalid colour choice '" + std::string(optarg) + "' (auto, always or never)");
        break;
      case 'm': {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(optarg, &end, 10);
        if (*optarg == '\0' || *optarg == '-' || *end != '\0' || errno != 0)
          return UsageError("invalid number of diagnostics '" + std::string(optarg) + "'");
        s.max_diagnostics = static_cast<std::size_t>(n);
        break;
      }
      case 'h':
        return CommandHelp(Find("check"));
      default:
        return TryHelp();  // getopt has said what is wrong
    }
  }
  files.insert(files.end(), argv + optind, argv + argc);
  if (files.empty()) files.push_back(kestrovaconf::ConfigFile());
  int worst = kFine;
  for (const std::string& file : files) {
    worst = std::max(worst, CheckOne(file, s));
    if (stdout_failure != 0) break;
  }
  return worst;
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
  for (int opt; (opt = getopt_long(argc, argv, "hf:", kOptions, nullptr)) != -1;) {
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
  if (argc - optind > (named ? 0 : 1)) return UsageError("more than one FILE");
  const bool given = named != nullptr || optind < argc;
  std::string file = named ? named : given ? argv[optind] : kestrovaconf::ConfigFile();

  // The load logs as the start-up does, all of it to standard error so that
  // standard output holds the record alone.
  kslog::logOut = STDERR_FILENO;
  kestrovaconf::NewResult loaded;
  if (file == "-") {
    std::string text;
    if (!ReadStandardInput(text)) {
      Say(StandardInputError());
      return kCannotRun;
    }
    file = "<stdin>";
    loaded = kestrovaconf::LoadConfigText(text, probe);
  } else {
    // A file named on the command line must be there; the start-up's own
    // path missing shows what the start-up would then use.
    if (given && ::access(file.c_str(), F_OK) != 0) {
      Say(file + ": " + platform::SystemErrorText(errno));
      return kCannotRun;
    }
    kestrovaconf::ReportMissingFile(file);
    loaded = kestrovaconf::LoadConfig(file, probe);
  }
  if (!loaded.err.ok()) {
    Say("the start-up would not load " + file + ": " + loaded.err.message());
    return kProblems;
  }
  kestrovaconf::TextResult text = kestrovaconf::ShowText(loaded.conf, keys);
  if (!text.err.ok()) {
    Say(text.err.message());
    return kProblems;
  }
  Write(STDOUT_FILENO, text.text);
  return kFine;
}

int SchemaCommand(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  for (int opt; (opt = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    if (opt == 'h') return CommandHelp(Find("schema"));
    return TryHelp();
  }
  if (optind != argc) return UsageError("takes no operand");
  Write(STDOUT_FILENO, kestrovaconf::ConfigJsonSchema());
  return kFine;
}


// The program after its set-up; its exit status. May throw std::bad_alloc.
int Run(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  // getopt's own messages name the program as its other messages do.
  std::string program(kProgram);
  std::vector<char*> args(argv, argv + argc);
  if (!args.empty()) args[0] = program.data();
  args.push_back(nullptr);
  // "+": options end at the command's name, which takes its own.
  for (int opt; (opt = getopt_long(argc, args.data(), "+hV", kOptions, nullptr)) != -1;) {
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
  std::string_view name = args[static_cast<std::size_t>(optind)];
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    // The command parses its own options from its name on, under a name that
    // getopt's own messages show as "kestrova-conf check: ...".
    Speaker() = std::string(kProgram) + " " + std::string(c.name);
    std::vector<char*> sub(args.begin() + optind, args.begin() + argc);
    sub[0] = Speaker().data();
    sub.push_back(nullptr);
    optind = 0;  // glibc: start afresh with the new vector
    return c.run(static_cast<int>(sub.size() - 1), sub.data());
  }
  return UsageError("unknown command '" + std::string(name) + "'");
}

}  // namespace

namespace kestrova_conf {
int PrintCommandHelp(std::string_view name) { return CommandHelp(Find(name)); }
int PrintUsageError(std::string_view message) { return UsageError(message); }
void WriteText(int fd, std::string_view text) { (void)Write(fd, text); }
int Fail(int status, std::string_view message) {
  Say(message);
  return status;
}
}  // namespace kestrova_conf

int main(int argc, char** argv) {
  try {
    kslog::Init();
    buildconfig::Init();
    kestrovaconf::SettlePath();
    int status = Run(argc, argv);
    if (stdout_failure != 0) {
      Say("write standard output: " + platform::SystemErrorText(stdout_failure));
      return kCannotRun;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // No text is made here: memory is short.
    static constexpr std::string_view kOutOfMemory = "kestrova-conf: out of memory\n";
    (void)platform::file::WriteAll(STDERR_FILENO, kOutOfMemory);
    return kCannotRun;
  }
}
