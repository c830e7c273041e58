// Process-level tests of `kestrova-conf show` and `schema`: the shown text is
// what Persist writes and reads back to the same record, --changed keeps only
// what differs from the defaults, --no-probe makes no socket() call (seen by
// a seccomp filter), and a load that the start-up would fail prints no record.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cmd/kestrova-conf/testing/run_kestrova_conf.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/json_schema.hpp"

namespace kestrova_conf::testing {
namespace {

using print_mnts::testing::RunOptions;
using print_mnts::testing::RunProcess;
using print_mnts::testing::RunResult;

using test_support::ReadFile;

const std::string kAddress = "ipaddr: 10.1.2.3\nnetmask: 255.255.0.0\n";

// Files whose load needs no probe, so show and the in-process load agree
// without asking the network.
TEST(ShowTest, TextIsWhatPersistWritesAndReadsBackToTheRecord) {
  // Each text starts with kAddress because show runs here without --no-probe; a case lacking the
  // address or the netmask would make the result depend on the host's network.
  struct {
    std::string label;
    std::string text;
  } cases[] = {
      {"address only: defaults and the derived network", kAddress},
      {"a section and the export list", kAddress + "kestrova:\n  port: 8080\n  datastore: /srv/k\nnfs:\n"
                                                   "  export paths:\n  - path: /home\n    mount: yes\n  -\n"},
      {"absent sections", kAddress + "dhcp:\ntftp: ~\n"},
      {"texts that need quotes and a long comment",
       kAddress + "comment: '" + std::string(30, 'a') + " # " + std::string(70, 'b') + "'\nfqdn: \"yes\"\n"},
      {"merges and unknown keys", kAddress + "base: &b {port: 1}\nkestrova:\n  <<: *b\n  secure: off\n"},
  };
  // One folder serves the cases in turn: Write truncates kestrova.conf, so no case sees bytes of
  // the one before.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = dir.Write("kestrova.conf", c.text, 0644);
    RunResult r = RunConf("show", {file});
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    kestrovaconf::NewResult loaded = kestrovaconf::LoadConfig(file, kestrovaconf::ProbeMode::kNoProbe);
    ASSERT_TRUE(loaded.err.ok()) << loaded.err.message();
    // What Persist writes for the same record, byte for byte.
    kestrovaconf::ConfigFile() = dir.Path("persisted.conf");
    // Persist writes to the path held by ConfigFile(), so the assignment has to come first for the
    // file to land in the temporary folder.
    ASSERT_TRUE(loaded.conf.Persist().ok());
    EXPECT_EQ(r.out, ReadFile(dir.Path("persisted.conf")));
    // Read back, the text gives the record again.
    kestrovaconf::FormResult back = kestrovaconf::FormConfig(r.out);
    ASSERT_TRUE(back.err.ok()) << back.err.message();
    // Comparing whole records catches a text that prints well but loses a value, such as a comment
    // left unquoted, which YAML would cut at its " #".
    EXPECT_TRUE(back.conf == loaded.conf) << r.out;
    // No case gives a network, so finding it in the output shows that it was derived from
    // kAddress.
    EXPECT_NE(r.out.find("network: 10.1.0.0\n"), std::string::npos);
  }
}

TEST(ShowTest, ChangedKeepsOnlyWhatDiffersFromTheDefaults) {
  // Sections come out in the record's order, not the file's (dhcp before tftp), and `no` is
  // printed as false. `nfs: ~` and `nfs: NULL` are not the same: the first removes the section and
  // shows null, the second keeps it with its keys emptied. A changed export list brings along the
  // keys its entry never gave.
  struct {
    std::string label;
    std::string text;
    // The whole of standard output, compared exactly: it ends in an empty line, and a record equal
    // to the defaults is the empty mapping {}.
    std::string shown;
  } cases[] = {
      {"nothing given, nothing derived", "", "{}\n\n"},
      {"a default given again is no change", "kestrova:\n  port: 9983\n", "{}\n\n"},
      {"one key of a section", "kestrova:\n  port: 8080\n", "kestrova:\n  port: 8080\n\n"},
      {"keys of two sections", "tftp:\n  enabled: no\ndhcp:\n  range start: 10.0.0.10\n",
       "dhcp:\n  range start: 10.0.0.10\ntftp:\n  enabled: false\n\n"},
      {"an emptied default is shown empty", "dhcp:\n  template:\n", "dhcp:\n  template: \"\"\n\n"},
      {"a removed section", "nfs: ~\n", "nfs: null\n\n"},
      {"an emptied section is shown whole as its keys that changed", "nfs: NULL\n",
       "nfs:\n  enabled: false\n  export paths: []\n  systemd name: \"\"\n\n"},
      {"the export list whole", "nfs:\n  export paths:\n  - path: /home\n",
       "nfs:\n  export paths:\n  - path: /home\n    export options: \"\"\n    mount options: \"\"\n"
       "    mount: false\n\n"},
      {"root keys and the derived network", "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\ncomment: hi\n",
       "comment: hi\nipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\n\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without --no-probe, an address found on the host would count as a change and show up in the
    // cases that give none.
    RunResult r = RunConf("show", {"--changed", "--no-probe", dir.Write("kestrova.conf", c.text, 0644)});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.shown);
  }
}

TEST(ShowTest, NoProbeLeavesWhatWouldBeProbedEmpty) {
  TempDir dir;
  RunResult r = RunConf("show", {"--no-probe", dir.Write("kestrova.conf", "ipaddr: 10.0.0.5\n", 0644)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // One search across adjoining lines: the empty netmask is printed as "", and kestrova follows it
  // directly. With no netmask there is no network to derive, so that key is left out, not shown
  // empty.
  EXPECT_NE(r.out.find("ipaddr: 10.0.0.5\nnetmask: \"\"\nkestrova:\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("network:"), std::string::npos) << r.out;
}

// The start-up's own path missing shows what the start-up would then use,
// its log lines on standard error; a FILE named and missing is an error.
TEST(ShowTest, LogLinesGoToStandardError) {
  // The path is compiled in. Only the relative one can be made missing for certain, by running in
  // an empty folder; another path might exist on the host.
  if (std::string(KS_CONFIG_FILE) != "./etc/kestrova.conf")
    GTEST_SKIP() << "this build reads " << KS_CONFIG_FILE;
  TempDir dir;
  RunOptions o;
  o.args = {"show", "--no-probe", "--changed"};
  o.cwd = dir.path();
  // RunProcess is called directly because RunConf has no way to set the working directory.
  RunResult r = RunProcess(KESTROVA_CONF_BIN, o);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "{}\n\n");
  // The log lines are kept off standard output so that it holds the record and nothing else.
  EXPECT_EQ(r.err, "ERROR  : Configuration file not found: ./etc/kestrova.conf"
                   "\nWARN   : Error reading Kestrova configuration file\n");
  RunResult named = RunConf("show", {"--no-probe", dir.Path("missing.conf")});
  ASSERT_TRUE(named.exited);
  // Status 2 stands for a named file that is not there; a text that was read but would not load
  // gives 1.
  EXPECT_EQ(named.exit_status, 2);
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(named.err, "kestrova-conf show: " + dir.Path("missing.conf") + ": no such file or directory\n");
}

// "-" reads the text from standard input, as the start-up would read the file.
TEST(ShowTest, DashReadsStandardInput) {
  TempDir dir;
  // RunWithStdin adds "-" after the options, so the command run is `show --no-probe --changed -`.
  RunResult r = RunWithStdin(dir.Write("in.conf", kAddress + "kestrova:\n  port: 7\n", 0644), "show",
                             {"--no-probe", "--changed"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("port: 7\n"), std::string::npos) << r.out;
  RunResult bad = RunWithStdin(dir.Write("bad.conf", "kestrova:\n  secure: 1\n", 0644), "show", {"--no-probe"});
  ASSERT_TRUE(bad.exited);
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err, "kestrova-conf show: the start-up would not load <stdin>: yaml: unmarshal errors:\n"
                     "  line 2: cannot unmarshal !!int `1` into bool\n");
}

TEST(ShowTest, FailedLoadPrintsNoRecordAndExitsOne) {
  struct {
    std::string label;
    std::string text;
    // Only a part of the message is looked for; for the unclosed quote it is just the prefix,
    // which leaves the parser's wording open.
    std::string reason;
  } cases[] = {
      {"a mismatch", "kestrova:\n  secure: 1\n", "line 2: cannot unmarshal !!int `1` into bool"},
      {"not YAML", "ipaddr: \"x\n", "yaml: "},
      {"a refusal", "fqdn: !!int x\n", "cannot decode !!str `x` as a !!int"},
      {"an ipaddr6 without a prefix", kAddress + "ipaddr6: fd00::1\n", "invalid ipv6 network"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // With --no-probe the failure can come from the text alone, whatever the network of the host.
    RunResult r = RunConf("show", {"--no-probe", dir.Write("kestrova.conf", c.text, 0644)});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("kestrova-conf show: the start-up would not load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// Runs kestrova-conf `args` in a child whose seccomp filter kills the process
// at its first socket() call; standard output goes to `out`.
RunResult RunWithoutSockets(const std::vector<std::string>& args, const std::string& out) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  // This value only lets the function compile elsewhere; NoProbeMakesNoSocketCall skips on such a
  // machine before calling it.
  constexpr unsigned kArch = 0;
#endif
  // `all` owns the characters argv points into, so it must not change once argv is filled. Both
  // are built before the fork, which leaves the child nothing but system calls to make.
  std::vector<std::string> all = {KESTROVA_CONF_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child reports its own failures by status: 120 for the output file, 121 and 122 for the
    // two prctl steps, 123 for execv. The test tells 122 apart to name a host without seccomp
    // filters.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(120);
    // Jump offsets count the instructions to skip. A matching architecture skips one, over the
    // first kill; any other falls into it. The architecture is checked first because system call
    // numbers differ between architectures. Then SYS_socket skips none and reaches the second
    // kill, while any other number skips one and is allowed.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is in instructions, 7 here, not in bytes.
    sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // The kernel lets an unprivileged process install a filter only after this call. The filter
    // then stays in force across execv, which is how it comes to bind kestrova-conf.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(121);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) ::_exit(122);
    ::execv(argv[0], argv.data());
    ::_exit(123);
  }
  RunResult r;
  int status = 0;
  // When the fork or the wait fails, the result goes back as it was constructed, with no output
  // read.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
  // A run ended by a signal has no exit status, so it gets -1 and the signal's number instead.
  r.exited = WIFEXITED(status);
  r.exit_status = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // The file is read only after the wait, when the child has written all it will. Standard error
  // is not captured, so `err` is not filled.
  r.out = ReadFile(out);
  return r;
}

TEST(ShowTest, NoProbeMakesNoSocketCall) {
#if !defined(__x86_64__) && !defined(__aarch64__)
  GTEST_SKIP() << "the seccomp filter knows only x86-64 and AArch64";
#endif
  TempDir dir;
  // No address and no netmask: the start-up would probe.
  std::string file = dir.Write("kestrova.conf", "kestrova:\n  port: 8080\n", 0644);
  RunResult quiet = RunWithoutSockets({"show", "--no-probe", file}, dir.Path("out"));
  // Status 122 comes from the child's failed filter set-up, and stopping here keeps that from
  // looking like a fault of show.
  ASSERT_NE(quiet.exit_status, 122) << "seccomp filters are not available here";
  EXPECT_TRUE(quiet.exited) << "ended by signal " << quiet.signal;
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_NE(quiet.out.find("  port: 8080\n"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("ipaddr: \"\"\nnetmask: \"\"\n"), std::string::npos) << quiet.out;

  // The filter does see the probe's socket() call: without --no-probe the
  // same run is killed by it.
  RunResult probing = RunWithoutSockets({"show", file}, dir.Path("out"));
  EXPECT_FALSE(probing.exited);
  EXPECT_EQ(probing.signal, SIGSYS);
  // Both runs use the same output file, but the child opens it with O_TRUNC, so nothing is left
  // from the first. Empty text means the process was killed before it printed any of the record.
  EXPECT_EQ(probing.out, "");
}

TEST(SchemaTest, PrintsTheSchemaOfTheTables) {
  RunResult r = RunConf({"schema"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kestrovaconf::ConfigJsonSchema());
  nlohmann::json s = nlohmann::json::parse(r.out);
  EXPECT_EQ(s.at("$schema"), "https://json-schema.org/draft/2020-12/schema");
  // The schema is stricter than the load here: an unknown key such as `base` loads without an
  // error, but an editor will mark it.
  EXPECT_EQ(s.at("additionalProperties"), false);
  const nlohmann::json& port = s.at("properties").at("kestrova").at("properties").at("port");
  EXPECT_EQ(port.at("default"), 9983);
  EXPECT_FALSE(port.at("description").get<std::string>().empty());
  const nlohmann::json& entry =
      s.at("properties").at("nfs").at("properties").at("export paths").at("items");
  EXPECT_EQ(entry.at("additionalProperties"), false);
  // The bool words YAML 1.2 reads as text, and not the ones it reads as
  // booleans, as a pattern: an enum would be offered for completion, quoted.
  const nlohmann::json& mount = entry.at("properties").at("mount");
  ASSERT_EQ(mount.at("anyOf").size(), 2u);
  EXPECT_EQ(mount.at("anyOf").at(0).at("type"), nlohmann::json({"boolean", "null"}));
  // regex_search matches anywhere in a text, so the pattern has to carry its own anchors; "yess"
  // is refused only if it does.
  const std::regex words(mount.at("anyOf").at(1).at("pattern").get<std::string>());
  for (const char* w : {"yes", "No", "ON", "off", "y", "N"}) EXPECT_TRUE(std::regex_search(w, words)) << w;
  // "true" is refused as a text because the first alternative already takes it as a boolean.
  for (const char* w : {"true", "False", "1", "enabled", "yess"}) EXPECT_FALSE(std::regex_search(w, words)) << w;
  EXPECT_EQ(r.out.find("\"enum\""), std::string::npos);
  EXPECT_EQ(r.out.find("\"examples\""), std::string::npos);
  // Bounds, and null (which empties to 0) refused where 0 is out of them.
  EXPECT_EQ(port.at("minimum"), 1);
  EXPECT_EQ(port.at("maximum"), 65535);
  EXPECT_EQ(port.at("type"), "integer");
  const nlohmann::json& interval = s.at("properties").at("kestrova").at("properties").at("update interval");
  EXPECT_EQ(interval.at("minimum"), 1);
  // This key has a lower bound only, so the schema must not invent an upper one.
  EXPECT_FALSE(interval.contains("maximum"));
  // Type and default in the hover text.
  EXPECT_NE(port.at("markdownDescription").get<std::string>().find("Integer from 1 to 65535; default `9983`"),
            std::string::npos)
      << port.at("markdownDescription");
  // An entry gets no defaults: its keys default to empty, and it must give a path.
  EXPECT_EQ(entry.at("properties").at("mount").at("default"), false);
  EXPECT_EQ(entry.at("required"), nlohmann::json({"path"}));
}

// The schema's patterns, as an editor's ECMAScript engine reads them, pass
// and refuse what the check does.
TEST(SchemaTest, PatternsFollowTheCheck) {
  RunResult r = RunConf({"schema"});
  ASSERT_TRUE(r.exited);
  nlohmann::json s = nlohmann::json::parse(r.out);
  // Goes down one "properties" level per key, so {"dhcp", "range start"} ends at
  // properties/dhcp/properties/range start. A missing key throws and fails the test.
  auto pattern = [&](std::initializer_list<const char*> path) {
    const nlohmann::json* at = &s;
    for (const char* key : path) at = &at->at("properties").at(key);
    return std::regex(at->at("pattern").get<std::string>(), std::regex::ECMAScript);
  };
  struct Case {
    std::regex re;
    std::vector<std::string> pass, fail;
  } cases[] = {
      {pattern({"ipaddr"}),
       {"", "10.0.0.5", "0.0.0.0", "255.255.255.255", "192.168.100.9"},
       {"10.0.0", "10.0.0.256", "010.0.0.1", "::ffff:10.0.0.1", "10.0.0.5 ", "host"}},
      {pattern({"dhcp", "range start"}), {"", "10.0.1.1"}, {"1e3", "10.0.1.1.1"}},
      {pattern({"netmask"}),
       {"", "255.255.255.0", "0.0.0.0", "255.255.255.255", "255.255.255.254", "128.0.0.0"},
       {"255.0.255.0", "0.255.255.255", "255.255.255.1", "255.255.256.0"}},
      {pattern({"kestrova", "datastore"}), {"/", "/var/lib/kestrova"}, {"", "var/lib", " /var"}},
  };
  for (const Case& c : cases) {
    for (const std::string& v : c.pass) EXPECT_TRUE(std::regex_search(v, c.re)) << v;
    for (const std::string& v : c.fail) EXPECT_FALSE(std::regex_search(v, c.re)) << v;
  }
  // Every property has a default and a hover text that states it.
  std::vector<const nlohmann::json*> pending = {&s};
  std::size_t seen = 0;
  // A walk with an explicit stack over every nested schema; the pointers stay valid because `s` is
  // not changed meanwhile.
  while (!pending.empty()) {
    const nlohmann::json* at = pending.back();
    pending.pop_back();
    // This comes before the "properties" check because a list has items but no properties of its
    // own, and would otherwise be passed over.
    if (at->contains("items")) pending.push_back(&at->at("items"));
    if (!at->contains("properties")) continue;
    for (const auto& [key, p] : at->at("properties").items()) {
      SCOPED_TRACE(key);
      ++seen;
      EXPECT_TRUE(p.contains("default"));
      EXPECT_NE(p.at("description").get<std::string>().find("; default "), std::string::npos);
      EXPECT_NE(p.at("markdownDescription").get<std::string>().find("; default "), std::string::npos);
      // A section is itself a property, so it is checked and counted like a plain key, then
      // searched for its own keys.
      pending.push_back(&p);
    }
  }
  // The total guards against a walk that misses a branch; adding or removing a key in the schema
  // changes it.
  EXPECT_EQ(seen, 34u);
}

}  // namespace
}  // namespace kestrova_conf::testing
