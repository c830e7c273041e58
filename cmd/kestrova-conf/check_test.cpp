// Process-level tests of `kestrova-conf check`: the table of cases in
// testdata/check_cases.json (file text -> exit status and the diagnostics'
// codes, places and keys), read back from the JSON output with a JSON parser,
// and the text form, the usage errors and the files the check cannot read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"
#include "cmd/print_mnts/testing/run_process.hpp"
#include "internal/pkg/kestrovaconf/check.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrova_conf::testing {
namespace {

using print_mnts::testing::RunOptions;
using print_mnts::testing::RunProcess;
using print_mnts::testing::RunResult;

struct Expected {
  std::string code;
  std::size_t line;
  std::size_t column;
  std::string key;
  bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << e.code << " " << e.line << ":" << e.column << " " << e.key;
}

std::vector<Expected> FromJson(const nlohmann::json& diagnostics) {
  std::vector<Expected> out;
  for (const auto& d : diagnostics)
    out.push_back({d.at("code").get<std::string>(), d.at("line").get<std::size_t>(),
                   d.at("column").get<std::size_t>(), d.value("key", std::string())});
  return out;
}

nlohmann::json Cases() {
  std::ifstream in(CHECK_CASES);
  EXPECT_TRUE(in) << CHECK_CASES;
  return nlohmann::json::parse(in);
}

// Runs `check` with `args` on the case's text: as a file with the case's mode
// in `dir`, or on standard input.
RunResult RunCase(const TempDir& dir, const nlohmann::json& c, std::vector<std::string> args) {
  std::string file = dir.Write("kestrova.conf", c.at("text").get<std::string>(),
                               std::stoi(c.value("mode", std::string("0644")), nullptr, 8));
  if (c.value("stdin", false)) return RunWithStdin(file, "check", args);
  args.push_back(file);
  return RunConf("check", args);
}

TEST(CheckTest, TableOfCases) {
  TempDir dir;
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    std::vector<std::string> args = c.at("args").get<std::vector<std::string>>();
    // The host's routes must not decide a row: the probe has tests of its own.
    args.push_back("--no-probe");
    std::vector<std::string> json_args = args;
    json_args.push_back("--format=json");
    RunResult r = RunCase(dir, c, json_args);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, c.at("exit").get<int>()) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    nlohmann::json report = nlohmann::json::parse(r.out);  // throws, failing the test, on bad JSON
    EXPECT_EQ(report.at("file"), c.value("stdin", false) ? "<stdin>" : dir.Path("kestrova.conf"));
    std::vector<Expected> got = FromJson(report.at("diagnostics"));
    if (c.contains("diagnostics")) {
      EXPECT_EQ(got, FromJson(c.at("diagnostics")));
      // A row's hint is a part of the hint given.
      for (std::size_t i = 0; i < c.at("diagnostics").size() && i < got.size(); ++i) {
        const auto& want = c.at("diagnostics")[i];
        if (!want.contains("hint")) continue;
        const std::string hint = report.at("diagnostics")[i].value("hint", std::string());
        EXPECT_NE(hint.find(want.at("hint").get<std::string>()), std::string::npos) << got[i] << ": " << hint;
      }
    } else {
      // A text that is not YAML: one syntax error, where libyaml places it.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].code, "syntax");
      EXPECT_EQ(got[0].line, c.at("syntax_line").get<std::size_t>());
      EXPECT_EQ(got[0].column, c.at("syntax_column").get<std::size_t>());
    }
    std::size_t errors = 0, warnings = 0;
    for (const auto& d : report.at("diagnostics")) {
      errors += d.at("severity") == "error";
      warnings += d.at("severity") == "warning";
      EXPECT_FALSE(d.at("message").get<std::string>().empty());
    }
    EXPECT_EQ(report.at("errors"), errors);
    EXPECT_EQ(report.at("warnings"), warnings);

    // The text form says the same, one header line per diagnostic, in order.
    RunResult text = RunCase(dir, c, args);
    ASSERT_TRUE(text.exited);
    EXPECT_EQ(text.exit_status, r.exit_status);
    std::string name = c.value("stdin", false) ? "<stdin>" : dir.Path("kestrova.conf");
    std::size_t at = 0;
    for (const auto& d : report.at("diagnostics")) {
      std::string head = name + ":";
      if (d.at("line") != 0)
        head += std::to_string(d.at("line").get<int>()) + ":" + std::to_string(d.at("column").get<int>()) + ":";
      head += " " + d.at("severity").get<std::string>() + ": " + d.at("message").get<std::string>();
      std::size_t found = text.out.find(head, at);
      ASSERT_NE(found, std::string::npos) << head << "\nin:\n" << text.out;
      std::size_t eol = text.out.find('\n', found);
      EXPECT_EQ(text.out.substr(eol - d.at("code").get<std::string>().size() - 3,
                                d.at("code").get<std::string>().size() + 3),
                " [" + d.at("code").get<std::string>() + "]");
      at = eol;
    }
    std::string summary = std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                          std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
    EXPECT_TRUE(text.out.ends_with(summary)) << text.out;
  }
}

// Every code of the codes table (which the manual page's list follows) appears in some row of the table, and
// every level of the records (root, section, export entry) has a row.
TEST(CheckTest, TableCoversEveryCodeAndLevel) {
  std::set<std::string> seen;
  std::set<std::string> unknown_levels;
  bool strict = false, stdin_case = false;
  for (const auto& c : Cases()) {
    if (!c.contains("diagnostics")) seen.insert("syntax");
    for (const auto& d : c.value("diagnostics", nlohmann::json::array())) {
      seen.insert(d.at("code"));
      if (d.at("code") == "unknown-key") {
        std::string key = d.at("key");
        unknown_levels.insert(key.find('[') != std::string::npos ? "entry"
                              : key.find('.') != std::string::npos ? "section"
                                                                   : "root");
      }
    }
    for (const auto& a : c.at("args")) strict = strict || a == "--strict";
    stdin_case = stdin_case || c.value("stdin", false);
  }
  // Shown by tests of their own, as the situations they need are not a text:
  // a host without a route (promise_test.cpp's probe test in a network
  // namespace), a file over the size limit, a FIFO or device.
  seen.insert("probe-failed");
  seen.insert("too-large");
  seen.insert("not-regular-file");
  for (const kestrovaconf::CodeInfo& c : kestrovaconf::DiagnosticCodes())
    EXPECT_TRUE(seen.count(std::string(c.code))) << c.code;
  EXPECT_EQ(unknown_levels, (std::set<std::string>{"root", "section", "entry"}));
  EXPECT_TRUE(strict);
  EXPECT_TRUE(stdin_case);
}

// A mismatch's message is the start-up's own mismatch line without its
// "line N: ", and N is the diagnostic's line.
TEST(CheckTest, MismatchMessagesAreTheStartupsLines) {
  const std::string text =
      "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nkestrova:\n  secure: 1\n  port: \"9983\"\n"
      "  datastore: [a]\nnfs:\n  export paths:\n  - abcdefghijklmn\n";
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(text);
  ASSERT_FALSE(formed.err.ok());
  std::vector<std::string> startup;
  std::istringstream lines(formed.err.message());
  for (std::string l; std::getline(lines, l);)
    if (l.starts_with("  line ")) startup.push_back(l.substr(2));

  TempDir dir;
  RunResult r = RunConf("check", {"--format=json", dir.Write("kestrova.conf", text, 0644)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 1);
  std::vector<std::string> reported;
  nlohmann::json report = nlohmann::json::parse(r.out);
  for (const auto& d : report.at("diagnostics"))
    if (d.at("code") == "type-mismatch")
      reported.push_back("line " + std::to_string(d.at("line").get<int>()) + ": " +
                         d.at("message").get<std::string>());
  EXPECT_EQ(reported, startup);
  EXPECT_EQ(reported.size(), 4u);
}

// The caret stands under the column, counted in characters, with the line's
// tabs kept so that it lines up however tabs are shown.
TEST(CheckTest, CaretStandsUnderTheCharacter) {
  TempDir dir;
  std::string file = dir.Write("kestrova.conf",
                               "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\n"
                               "kestrova: {p\xc3\xb6rt: 1,\tbogus: 2}\n",
                               0644);
  RunResult r = RunConf("check", {file});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0) << r.out;
  // "bogus" is the 21st character of its line (the 22nd byte), after a tab.
  EXPECT_NE(r.out.find(file + ":4:21: warning: unknown key `bogus`"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kestrova: {p\xc3\xb6rt: 1,\tbogus: 2}\n" + std::string(19, ' ') + "\t^\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(":4:12: warning: unknown key `p\xc3\xb6rt`: the start-up ignores it; did you mean `port`?"),
            std::string::npos)
      << r.out;
}

// Lines are counted at every YAML line break, and the source line shown is
// the one the place is on.
TEST(CheckTest, SourceLinesFollowYamlLineBreaks) {
  TempDir dir;
  std::string file = dir.Write(
      "kestrova.conf", "ipaddr: 10.0.0.5\r\nnetmask: 255.255.255.0\rnetwork: 10.0.0.0\rbogus: 1\r\n", 0644);
  RunResult r = RunConf("check", {file});
  ASSERT_TRUE(r.exited);
  EXPECT_NE(r.out.find(file + ":4:1: warning: unknown key `bogus`: the start-up ignores it [unknown-key]\n"
                                  "bogus: 1\n^\n"),
            std::string::npos)
      << r.out;
}

// Output to a pipe is never coloured, whatever NO_COLOR says (a terminal is
// needed for colour).
TEST(CheckTest, NoColourOutsideATerminal) {
  TempDir dir;
  RunResult r = RunConf("check", {dir.Write("kestrova.conf", "ipadr: 1\n", 0644)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out.find('\033'), std::string::npos);
  EXPECT_NE(r.out.find("warning:"), std::string::npos);
}

// Runs `check FILE` with standard output on a pseudo-terminal that shows
// colour, NO_COLOR set or not, and returns what the terminal received.
std::string CheckOnTerminal(const std::string& file, bool no_color) {
  std::vector<std::pair<std::string, std::string>> env{{"TERM", "xterm"}};
  if (no_color) env.emplace_back("NO_COLOR", "1");
  return OnTerminal({"check", file}, env);
}

TEST(CheckTest, ColourOnATerminalUnlessNoColorIsSet) {
  TempDir dir;
  std::string file = dir.Write("kestrova.conf", "ipadr: 1\n", 0644);
  std::string coloured = CheckOnTerminal(file, false);
  EXPECT_NE(coloured.find("\033[1;35mwarning:\033[0m"), std::string::npos) << coloured;
  std::string plain = CheckOnTerminal(file, true);
  EXPECT_NE(plain.find("warning:"), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\033'), std::string::npos) << plain;
}

TEST(CheckTest, UsageErrorsAndUnreadableFilesExitTwo) {
  TempDir dir;
  std::string file = dir.Write("kestrova.conf", "ipaddr: 10.0.0.5\n", 0644);
  std::filesystem::create_directory(dir.Path("folder"));
  struct {
    std::string label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no command", {}, "kestrova-conf: missing command\n"},
      {"an unknown command", {"lint"}, "kestrova-conf: unknown command 'lint'\n"},
      {"an unknown option", {"check", "--fast", file}, "kestrova-conf check: unrecognized option '--fast'\n"},
      {"an unknown format", {"check", "--format=xml", file}, "kestrova-conf check: invalid format 'xml'"},
      {"an unknown colour choice", {"check", "--color=yes", file}, "kestrova-conf check: invalid colour choice 'yes'"},
      {"a bad diagnostics count", {"check", "--max-diagnostics=-1", file},
       "kestrova-conf check: invalid number of diagnostics '-1'"},
      {"schema with an operand", {"schema", file}, "kestrova-conf schema: takes no operand\n"},
      {"a missing file", {"check", dir.Path("none.conf")},
       "kestrova-conf check: open " + dir.Path("none.conf") + ": no such file"},
      {"a folder", {"check", dir.Path("folder")}, "kestrova-conf check: read " + dir.Path("folder") + ": is a directory"},
      {"show of a missing file", {"show", dir.Path("none.conf")},
       "kestrova-conf show: " + dir.Path("none.conf") + ": no such file or directory\n"},
      {"an unknown option before the command", {"--fast"}, "kestrova-conf: unrecognized option '--fast'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = RunConf(c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    // The program's own messages begin with its name, whatever path ran it.
    EXPECT_EQ(r.err.find(c.err), 0u) << r.err;
  }
}

// A standard input that cannot be read is worded as every system error is,
// in lower case ("is a directory", not the C library's "Is a directory").
TEST(CheckTest, UnreadableStandardInputExitsTwoWithTheSystemsWords) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("folder"));
  RunResult r = RunWithStdin(dir.Path("folder"), "check", {});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kestrova-conf check: read standard input: is a directory\n");
}

TEST(CheckTest, FileDefaultsToTheStartupsPath) {
  if (std::string(KS_CONFIG_FILE) != "./etc/kestrova.conf")
    GTEST_SKIP() << "this build reads " << KS_CONFIG_FILE;
  TempDir dir;
  std::filesystem::create_directory(dir.Path("etc"));
  dir.Write("etc/kestrova.conf", "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nipadr: 1\n", 0644);
  RunOptions o;
  o.args = {"check", "--format=json"};
  o.cwd = dir.path();
  RunResult r = RunProcess(KESTROVA_CONF_BIN, o);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report.at("file"), "./etc/kestrova.conf");
  EXPECT_EQ(report.at("warnings"), 1);
}

TEST(CheckTest, HelpAndVersion) {
  RunResult help = RunConf({"--help"});
  ASSERT_TRUE(help.exited);
  EXPECT_EQ(help.exit_status, 0);
  for (const char* command : {"check", "show", "schema"})
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
  RunResult check_help = RunConf({"check", "--help"});
  EXPECT_EQ(check_help.exit_status, 0);
  EXPECT_NE(check_help.out.find("--strict"), std::string::npos);
  RunResult version = RunConf({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, std::string("kestrova-conf ") + KS_VERSION + "\n");
  // The short forms say the same.
  EXPECT_EQ(RunConf({"-h"}).out, help.out);
  EXPECT_EQ(RunConf({"-V"}).out, version.out);
  for (const char* command : {"check", "show", "schema"}) {
    RunResult r = RunConf({command, "-h"});
    EXPECT_EQ(r.exit_status, 0) << command;
    EXPECT_EQ(r.out, RunConf({command, "--help"}).out) << command;
  }
}

}  // namespace
}  // namespace kestrova_conf::testing
