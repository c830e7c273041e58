// Process-level tests of conf_roundtrip: exit status, standard output and
// standard error for files that form cleanly, with mismatches, malformed,
// unreadable, hostile and large.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/testing/testdata.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Gates the peak-memory checks: AddressSanitizer's shadow memory and redzones inflate the resident
// size, so the limits would not measure the driver. GCC defines the macro tested first, Clang
// answers through __has_feature, which is tested on its own line because a preprocessor without it
// could not parse the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What one run of the driver left behind. A status above 128 stands for death by a signal, and -1
// for a run that was never waited for.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  long max_rss_kb = 0;
};

class ConfRoundtripTest : public test_support::TempDirTest {
 protected:
  // A new file in the test's directory holding `text`; its path.
  std::string File(const std::string& text) {
    // The counter gives each input its own name (f0, f1, ...), so a test that forms two texts does
    // not overwrite the first.
    std::string path = Path("f" + std::to_string(files_++));
    test_support::WriteFile(path, text);
    return path;
  }

  // Runs the driver with `args`, its output streams sent to files.
  Outcome Exec(const std::vector<std::string>& args) {
    Outcome r;
    const std::string out = Path("out"), err = Path("err");
    pid_t pid = fork();
    if (pid == 0) {
      // O_TRUNC matters because "out" and "err" are reused by each run in a test: a shorter second
      // output would otherwise keep the tail of the first.
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(CONF_ROUNDTRIP)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(CONF_ROUNDTRIP, argv.data());
      // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
      // test process, and 127 matches no status the tests expect.
      _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 reports the usage of this one child; getrusage for all children would give the largest
    // of every run so far and hide a later, smaller one.
    wait4(pid, &status, 0, &ru);
    // Death by signal 11 gives 139, which cannot be mistaken for the driver's own statuses 0 to 3.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.max_rss_kb = ru.ru_maxrss;
    r.out = test_support::ReadFile(out);
    r.err = test_support::ReadFile(err);
    return r;
  }

  Outcome Form(const std::string& text) { return Exec({File(text)}); }

  int files_ = 0;
};

constexpr const char* kDefaults = kestrovaconf::testdata::kDefaultsText;

TEST_F(ConfRoundtripTest, EmptyFileGivesTheDefaultsText) {
  Outcome r = Form("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDefaults);
  EXPECT_EQ(r.err, "");
}

TEST_F(ConfRoundtripTest, MismatchWritesTheRecordAndTheErrorWithStatus2) {
  Outcome r = Form("kestrova:\n  port: 8080\n  secure: 1\nipaddr: 10.0.0.9\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!int `1` into bool\n");
  std::string want = kDefaults;
  want.replace(want.find("port: 9983"), 10, "port: 8080");
  want.replace(want.find("ipaddr: \"\""), 10, "ipaddr: 10.0.0.9");
  EXPECT_EQ(r.out, want);
}

TEST_F(ConfRoundtripTest, MalformedTextKeepsTheDefaults) {
  Outcome r = Form("kestrova:\n  port: 8080\ncomment: \"open\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "yaml: line 4: found unexpected end of stream\n");
  EXPECT_EQ(r.out, kDefaults);
}

// The directory case passes open() and fails at read(), so it covers the driver's second error
// path. The first line feed must also be the last character, which proves a single line.
TEST_F(ConfRoundtripTest, UnreadableFileIsOneLineAndStatus1) {
  struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"missing", {Path("missing.conf")}},
      {"directory", {dir_.path()}},
      {"no argument", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// The second output is held against the first, not against the source, whose flow mapping and
// hexadecimal port need not survive. A null section and a null list entry must survive the trip
// too.
TEST_F(ConfRoundtripTest, OutputReadsBackToItself) {
  Outcome first = Form(
      "KS_INTERNAL: 2\ncomment: yes\nipaddr: 10.0.0.1\nnetmask: 255.0.0.0\nfqdn: '#x'\n"
      "kestrova: {port: 0x20, datastore: \"/srv/k s\"}\ndhcp:\ntftp: NULL\n"
      "nfs:\n  export paths:\n  - path: /home\n    mount: on\n  - ~\n  systemd name: \"\"\n");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("dhcp: null\n"), std::string::npos);
  EXPECT_NE(first.out.find("comment: \"yes\"\n"), std::string::npos);
  Outcome second = Form(first.out);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

// Nine levels, each merging the one below ten times, make l9 stand for 10^9 copies of l0 in a text
// of a few hundred bytes.
std::string MergeBomb() {
  std::string t = "l0: &l0 {port: 1}\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*l" + std::to_string(i - 1);
    t += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " {<<: [" + prev;
    for (int k = 1; k < 10; ++k) t += ", " + prev;
    t += "]}\n";
  }
  return t + "kestrova:\n  <<: *l9\n";
}

// Hostile texts are refused by counting (nesting levels while reading, the
// nodes that aliases stand for before anything is applied), not by doing the
// work they ask for: a field given before the bomb stays unapplied, and the
// process stays the size of a small run, where expanding the laughs would
// make hundreds of millions of nodes.
TEST_F(ConfRoundtripTest, HostileInputsAreRefusedBeforeAnythingIsApplied) {
  std::string nested = std::string(100000, '[') + std::string(100000, ']');
  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Nine aliases on each of the eight levels b to i, over the nine scalars of a, make 9^9 =
  // 387,420,489 scalars under i.
  for (char c = 'b'; c <= 'i'; ++c) {
    std::string prev = std::string("*") + char(c - 1);
    laughs += std::string(1, c) + ": &" + c + " [" + prev;
    for (int k = 1; k < 9; ++k) laughs += ", " + prev;
    laughs += "]\n";
  }
  // The NUL case passes its length, 12, because a string built from the bare literal would end at
  // the NUL.
  struct {
    const char* name;
    std::string text;
    int status;
    std::string err;
    bool keeps_defaults;  // refused before anything was applied
  } cases[] = {
      {"100000 nested flow sequences", "ipaddr: x\nfqdn: " + nested + "\n", 2,
       "yaml: line 2: nesting exceeds 1000 levels\n", true},
      {"merge bomb", "ipaddr: 10.0.0.9\n" + MergeBomb(), 2, "yaml: document contains excessive aliasing\n",
       true},
      {"billion laughs", "ipaddr: 10.0.0.9\n" + laughs, 2, "yaml: document contains excessive aliasing\n",
       true},
      {"billion laughs given to a list", "ipaddr: 10.0.0.9\n" + laughs + "nfs:\n  export paths: *i\n", 2,
       "yaml: document contains excessive aliasing\n", true},
      {"NUL byte", std::string("ipaddr: a\0b\n", 12), 2, "yaml: line 1: control characters are not allowed\n",
       true},
      {"invalid UTF-8", "ipaddr: \xc0\xaf\n", 2, "yaml: line 1: invalid length of a UTF-8 sequence\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = Form(c.text);
    EXPECT_EQ(r.status, c.status);
    // Compares the beginning of the error text, so anything after the expected line is tolerated.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    if (!kSanitized) {
      EXPECT_LT(r.max_rss_kb, 32 * 1024);
    }
    if (c.keeps_defaults) {
      EXPECT_EQ(r.out, kDefaults);
    } else {
      EXPECT_NE(r.out, kDefaults);
    }
  }
}

TEST_F(ConfRoundtripTest, VeryLongScalar) {
  std::string big(50 << 20, 'z');
  Outcome r = Form("comment: " + big + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("comment: " + big + "\n"), std::string::npos);
}

// A 100 MB file of export entries: memory stays a small multiple of its size.
TEST_F(ConfRoundtripTest, HundredMegabyteFile) {
  std::string text = "ipaddr: 10.0.0.1\nnfs:\n  export paths:\n";
  const std::string entry =
      "  - path: /export/some/directory/of/the/cluster\n    export options: rw,sync,no_subtree_check\n"
      "    mount options: defaults\n    mount: true\n";
  text.reserve(100 << 20);
  std::size_t entries = 0;
  for (; text.size() + entry.size() < (100u << 20); ++entries) text += entry;
  std::string path = File(text);
  // Frees the test's copy before the fork: on Linux the peak survives execv, so the child's figure
  // would otherwise include these 100 MB.
  text.clear();
  text.shrink_to_fit();
  Outcome r = Exec({path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::size_t items = 0;
  for (std::size_t at = r.out.find("\n  - path: "); at != std::string::npos;
       at = r.out.find("\n  - path: ", at + 1))
    ++items;
  EXPECT_EQ(items, entries);
  // Linux gives ru_maxrss in kilobytes, so a peak of 307200 makes a ratio of 3.0.
  double ratio = double(r.max_rss_kb) * 1024.0 / double(100u << 20);
  std::printf("100 MB file: peak RSS %.2f x the file's size\n", ratio);
  if (!kSanitized) {
    EXPECT_LT(ratio, 5.0);
  }
}

}  // namespace
