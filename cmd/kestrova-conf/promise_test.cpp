// Process-level tests of what `kestrova-conf check` promises through its exit
// status on every host and every file (the address probe, the size limit,
// files other than regular ones, several files), of its command line (quiet,
// colour), and of its output on hostile files and failing outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"
#include "cmd/print_mnts/testing/run_process.hpp"

namespace kestrova_conf::testing {
namespace {

using print_mnts::testing::RunOptions;
using print_mnts::testing::RunProcess;
using print_mnts::testing::RunResult;
using print_mnts::testing::StdoutMode;

const std::string kAddress = "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\n";

// The codes of a JSON report's diagnostics, in order.
std::vector<std::string> Codes(const std::string& json) {
  std::vector<std::string> codes;
  const nlohmann::json report = nlohmann::json::parse(json);
  for (const auto& d : report.at("diagnostics")) codes.push_back(d.at("code").get<std::string>());
  return codes;
}

RunResult InOwnNetwork(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  o.own_network_namespace = true;
  return RunProcess(KESTROVA_CONF_BIN, o);
}

// In a network namespace without a route the start-up refuses a file that
// leaves the address out, in the probe's words; the check says the same and
// fails, unless told not to probe, and show agrees with it.
TEST(PromiseTest, TheProbeFailsWithoutARoute) {
  TempDir dir;
  const std::string partial = dir.Write("partial.conf", "ipaddr: 10.0.0.5\nkestrova:\n  port: 1\n", 0644);
  const std::string whole = dir.Write("whole.conf", kAddress, 0644);
  RunResult r = InOwnNetwork({"check", "--format=json", partial});
  ASSERT_TRUE(r.exited);
  if (r.exit_status == 121) GTEST_SKIP() << "no network namespace can be made here: " << r.err;
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  bool found = false;
  for (const auto& d : report.at("diagnostics")) {
    if (d.at("code") != "probe-failed") continue;
    found = true;
    EXPECT_EQ(d.at("severity"), "error");
    EXPECT_EQ(d.at("key"), "netmask");
    EXPECT_EQ(d.at("message"), "probe udp 8.8.8.8:80: connect: network is unreachable");
    EXPECT_FALSE(d.value("hint", std::string()).empty());
  }
  EXPECT_TRUE(found) << r.out;

  RunResult show = InOwnNetwork({"show", partial});
  ASSERT_TRUE(show.exited);
  EXPECT_EQ(show.exit_status, 1);
  EXPECT_NE(show.err.find("probe udp 8.8.8.8:80: connect: network is unreachable"), std::string::npos) << show.err;

  RunResult skipped = InOwnNetwork({"check", "--no-probe", "--format=json", partial});
  ASSERT_TRUE(skipped.exited);
  EXPECT_EQ(skipped.exit_status, 0) << skipped.out;
  EXPECT_EQ(Codes(skipped.out), (std::vector<std::string>{"derived", "derived", "probe-skipped"}));

  // Nothing to probe for: the host's routes do not matter.
  RunResult complete = InOwnNetwork({"check", whole});
  ASSERT_TRUE(complete.exited);
  EXPECT_EQ(complete.exit_status, 0) << complete.out;
  EXPECT_EQ(complete.out, "0 errors, 0 warnings\n");
}

// A file over the size limit is refused by the start-up: an error, exit 1.
TEST(PromiseTest, AFileOverTheSizeLimitFails) {
  TempDir dir;
  // A sparse file one byte over the limit: no disk space used.
  std::string big = dir.Write("big.conf", "", 0644);
  std::filesystem::resize_file(big, (std::size_t{128} << 20) + 1);
  RunResult r = RunConf("check", {"--format=json", big});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  nlohmann::json report = nlohmann::json::parse(r.out);
  ASSERT_EQ(report.at("diagnostics").size(), 1u) << r.out;
  EXPECT_EQ(report.at("diagnostics")[0].at("code"), "too-large");
  EXPECT_EQ(report.at("diagnostics")[0].at("message"),
            "read " + big + ": file too large: 134217729 bytes, more than the limit of 134217728 bytes");
}

// A path to a file other than a regular one is read as the start-up reads it
// (the bytes it has ready) and judged on those, with a note naming the kind.
TEST(PromiseTest, FilesOtherThanRegularOnesAreReadAsTheStartupReadsThem) {
  TempDir dir;
  const std::string link = dir.Path("null.conf");
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  const std::string fifo = dir.Path("fifo.conf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  RunResult null = RunConf("check", {"--no-probe", "--format=json", link});
  ASSERT_TRUE(null.exited);
  EXPECT_EQ(null.exit_status, 0) << null.err;
  nlohmann::json report = nlohmann::json::parse(null.out);
  std::string note;
  for (const auto& d : report.at("diagnostics"))
    if (d.at("code") == "not-regular-file") note = d.at("message");
  EXPECT_EQ(note, link + " leads to a character device, not a regular file: the start-up reads the bytes it has "
                         "ready (0 here) and uses them");

  // A named pipe without a writer has nothing; with a writer that keeps it
  // open, what it holds is the text.
  RunResult empty = RunConf("check", {"--no-probe", "--format=json", fifo});
  ASSERT_TRUE(empty.exited);
  EXPECT_EQ(empty.exit_status, 0) << empty.err;
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string text = kAddress + "kestrova:\n  secure: 1\n";
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  RunResult held = RunConf("check", {"--format=json", fifo});
  ::close(writer);
  ASSERT_TRUE(held.exited);
  EXPECT_EQ(held.exit_status, 1) << held.err;
  EXPECT_EQ(Codes(held.out), (std::vector<std::string>{"not-regular-file", "type-mismatch"}));
}

// Several files: one report each, in order, and the worst exit status; the
// options may stand after the files.
TEST(PromiseTest, SeveralFilesGiveTheWorstStatus) {
  TempDir dir;
  const std::string good = dir.Write("good.conf", kAddress, 0644);
  const std::string warned = dir.Write("warned.conf", kAddress + "bogus: 1\n", 0644);
  const std::string bad = dir.Write("bad.conf", kAddress + "kestrova:\n  secure: 1\n", 0644);
  struct {
    std::vector<std::string> args;
    int exit;
  } cases[] = {
      {{good, warned}, 0},
      {{good, warned, "--strict"}, 1},
      {{bad, good}, 1},
      {{good, dir.Path("missing.conf"), bad}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = RunConf("check", c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.exit) << r.out << r.err;
  }
  RunResult json = RunConf("check", {good, "--format=json", bad});
  std::istringstream lines(json.out);
  std::vector<std::string> files;
  for (std::string line; std::getline(lines, line);) files.push_back(nlohmann::json::parse(line).at("file"));
  EXPECT_EQ(files, (std::vector<std::string>{good, bad}));
}

// -q shows errors only, and nothing at all for a file without one.
TEST(PromiseTest, QuietShowsErrorsOnly) {
  TempDir dir;
  const std::string warned = dir.Write("warned.conf", kAddress + "bogus: 1\n", 0644);
  const std::string bad = dir.Write("bad.conf", kAddress + "bogus: 1\nkestrova:\n  secure: 1\n", 0644);
  RunResult quiet = RunConf("check", {"-q", warned});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out, "");
  RunResult errors = RunConf("check", {"--quiet", bad});
  EXPECT_EQ(errors.exit_status, 1);
  EXPECT_EQ(errors.out.find(": warning:"), std::string::npos) << errors.out;
  EXPECT_NE(errors.out.find(": error: cannot unmarshal"), std::string::npos) << errors.out;
  EXPECT_TRUE(errors.out.ends_with("1 error, 1 warning\n")) << errors.out;
}

TEST(PromiseTest, ColourFollowsTheOptionTermAndNoColor) {
  TempDir dir;
  const std::string file = dir.Write("kestrova.conf", kAddress + "ipadr: 1\n", 0644);
  struct {
    std::string label;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool colour;
  } cases[] = {
      {"a terminal", {"check", file}, {{"TERM", "xterm"}}, true},
      {"TERM=dumb", {"check", file}, {{"TERM", "dumb"}}, false},
      {"NO_COLOR set", {"check", file}, {{"NO_COLOR", "1"}}, false},
      {"NO_COLOR empty counts as unset", {"check", file}, {{"NO_COLOR", ""}}, true},
      {"--color=never", {"check", "--color=never", file}, {}, false},
      {"--color=always over NO_COLOR", {"check", "--color=always", file}, {{"NO_COLOR", "1"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = OnTerminal(c.args, c.env);
    EXPECT_NE(out.find("warning:"), std::string::npos) << out;
    EXPECT_EQ(out.find("\033[1;35mwarning:\033[0m") != std::string::npos, c.colour) << out;
  }
  RunResult piped = RunConf("check", {"--color=always", file});
  EXPECT_NE(piped.out.find("\033[1;35mwarning:"), std::string::npos) << piped.out;
}

// Output that cannot be written is a failure of the command, whatever the
// command: exit 2 with a message, never a cut output and success.
TEST(PromiseTest, AFailedWriteExitsTwo) {
  TempDir dir;
  const std::string file = dir.Write("kestrova.conf", kAddress + "bogus: 1\n", 0644);
  const std::vector<std::vector<std::string>> commands = {
      {"check", file}, {"check", "--format=json", file}, {"schema"}, {"show", "--no-probe", file},
      {"--help"},      {"--version"},                    {"check", "--help"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    RunOptions o;
    o.args = args;
    o.stdout_mode = StdoutMode::kDevFull;
    RunResult r = RunProcess(KESTROVA_CONF_BIN, o);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(": write standard output: no space left on device\n"), std::string::npos) << r.err;
  }
}

// Running out of memory is a failure of the check: exit 2 with a message.
TEST(PromiseTest, OutOfMemoryExitsTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
  TempDir dir;
  // Many entries, each a few nodes and places: far more memory than the limit.
  std::string text = kAddress + "nfs:\n  export paths:\n";
  for (int i = 0; i < 1000000; ++i) text += "  - {path: /srv/" + std::to_string(i) + ", mount: true}\n";
  const std::string file = dir.Write("large.conf", text, 0644);
  RunOptions o;
  o.args = {"check", file};
  o.address_space_kib = 160 * 1024;
  RunResult r = RunProcess(KESTROVA_CONF_BIN, o);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "kestrova-conf: out of memory\n");
#endif
}

// A hostile text: escape sequences in keys, values, comments and the file's
// name reach the terminal escaped; a long line of many problems gives a
// report of bounded size, clipped lines and a count of the rest.
TEST(PromiseTest, HostileTextsStaySmallAndEscaped) {
  TempDir dir;
  const std::string name = "evil\033[2Jname.conf";
  // Raw controls are not YAML: the line of the error is shown escaped.
  const std::string raw = dir.Write(name, kAddress + "\033[1A\033[2K: 1 # \033]52;c;aGk=\007\r\n", 0644);
  // Escaped in quotes they are, and reach the messages; U+202E is printable.
  const std::string quoted = dir.Write(
      "quoted.conf", kAddress + "\"\\e[1A\\e[2K\": 1\n\"\\x9b31m\\a\": 2\nx\xe2\x80\xae: 3\n", 0644);
  for (const std::string& file : {raw, quoted}) {
    SCOPED_TRACE(file);
    RunResult r = RunConf("check", {"--no-probe", file});
    ASSERT_TRUE(r.exited);
    for (const char* forbidden : {"\033", "\007", "\r", "\xc2\x9b", "\xe2\x80\xae"})
      EXPECT_EQ(r.out.find(forbidden), std::string::npos) << r.out;
  }
  RunResult r = RunConf("check", {"--no-probe", raw});
  EXPECT_NE(r.out.find("evil<1b>[2Jname.conf:4:1: error: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n<1b>[1A<1b>[2K: 1 # <1b>]52;c;aGk=<07>\n"), std::string::npos) << r.out;
  r = RunConf("check", {"--no-probe", quoted});
  EXPECT_NE(r.out.find("unknown key `<1b>[1A<1b>[2K`"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown key `<U+009B>31m<07>`"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nx<U+202E>: 3\n"), std::string::npos) << r.out;
  // JSON keeps the texts as they are, in JSON's own escapes.
  RunResult json = RunConf("check", {"--no-probe", "--format=json", quoted});
  EXPECT_NE(json.out.find("\\u001b[1A"), std::string::npos) << json.out;

  RunResult show = RunConf("show", {"--no-probe", dir.Path("miss\033]52;c;aGk=\007ing")});
  EXPECT_EQ(show.err.find('\033'), std::string::npos) << show.err;
  EXPECT_NE(show.err.find("miss<1b>]52;c;aGk=<07>ing"), std::string::npos) << show.err;

  // One line of 10,000 relative export paths.
  std::string line = "{ipaddr: 10.0.0.5, netmask: 255.255.255.0, nfs: {export paths: [";
  for (int i = 0; i < 10000; ++i) line += (i ? ", " : "") + std::string("{path: p") + std::to_string(i) + "}";
  line += "]}}\n";
  const std::string flat = dir.Write("flat.conf", line, 0644);
  RunResult report = RunConf("check", {"--no-probe", flat});
  ASSERT_TRUE(report.exited);
  EXPECT_LT(report.out.size(), 2 * line.size() + 64 * 1024) << "a report of " << report.out.size() << " bytes";
  EXPECT_NE(report.out.find("9951 more diagnostics not shown (--max-diagnostics=0 shows all)\n"),
            std::string::npos);
  // Each source line shown is clipped around its caret.
  std::istringstream lines(report.out);
  for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 400u) << l.substr(0, 200);
  RunResult all = RunConf("check", {"--no-probe", "--max-diagnostics=0", flat});
  EXPECT_EQ(all.out.find("not shown"), std::string::npos);
  EXPECT_NE(all.out.find("path `p9999` is not an absolute path"), std::string::npos);
}

// A UTF-16 text's lines are shown in UTF-8, never with their NUL bytes.
TEST(PromiseTest, Utf16LinesAreShownAsText) {
  TempDir dir;
  const std::string utf8 = kAddress + "bogus: 1\n";
  std::string utf16 = "\xff\xfe";
  for (char c : utf8) {
    utf16 += c;
    utf16 += '\0';
  }
  RunResult r = RunConf("check", {"--no-probe", dir.Write("utf16.conf", utf16, 0644)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out.find('\0'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(":4:1: warning: unknown key `bogus`"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nbogus: 1\n^\n"), std::string::npos) << r.out;
}

// A UTF-16 text's encoding error is placed by a byte offset, which may fall
// inside what the file's bytes hold as a line break; it stands at the end of
// that line, so that the caret stands on the line it names.
TEST(PromiseTest, ASyntaxErrorOfAUtf16TextStandsWithinItsLine) {
  TempDir dir;
  // The byte-order mark, then bytes that are half a UTF-16 character and, as
  // bytes, an LS: the error's offset lies inside the LS, after the first
  // line's two bytes.
  RunResult r = RunConf(
      "check", {"--no-probe", "--format=json", dir.Write("utf16.conf", "\xff\xfe\xe2\x80\xa8", 0644)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(R"("code":"syntax","line":1,"column":3,"message":"incomplete UTF-16 character")"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kestrova_conf::testing
