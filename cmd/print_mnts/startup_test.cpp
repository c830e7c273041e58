// Process-level tests of print_mnts's start-up: each configuration case in a
// temporary working directory, comparing standard output, standard error and
// the exit status exactly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "cmd/print_mnts/testing/run_process.hpp"
#include "cmd/print_mnts/testing/testdata.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace print_mnts::testing {
namespace {

const std::string kMountList = testdata::kMountList;

// The host's outbound IPv4 address, found as the program finds it: a UDP
// socket connected (nothing is sent) to the probe target, then its local
// address. Empty when the host has no route.
std::optional<std::string> OutboundAddress(unsigned char* first_octet) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return std::nullopt;
  const platform::net::Ipv4Endpoint& t = platform::net::kDefaultProbeTarget;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(t.port);
  std::memcpy(&to.sin_addr, t.address.data(), 4);
  sockaddr_in me{};
  socklen_t len = sizeof me;
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&me), &len) == 0;
  close(s);
  if (!ok) return std::nullopt;
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &me.sin_addr, text, sizeof text);
  *first_octet = reinterpret_cast<unsigned char*>(&me.sin_addr)[0];
  return std::string(text);
}

class StartupTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    chmod(dir_.path().c_str(), 0755);  // reachable by the unprivileged child of one case
    unsigned char first = 0;
    std::optional<std::string> addr = OutboundAddress(&first);
    if (!addr) GTEST_SKIP() << "this host has no route for the local-address probe";
    address_ = *addr;
    mask_ = first < 128 ? "255.0.0.0" : first < 192 ? "255.255.0.0" : "255.255.255.0";
  }
  void Config(const std::string& text) {
    std::filesystem::create_directories(Path("etc"));
    test_support::WriteFile(Path("etc/kestrova.conf"), text);
  }
  RunResult Run(RunOptions options = {}) {
    options.cwd = dir_.path();
    return RunProcess(PRINT_MNTS_BIN, options);
  }
  std::string AddressLine() const {
    return "WARN   : IP address is not configured in kestrovad.conf, using " + address_ + "\n";
  }
  std::string NetmaskLine() const {
    return "WARN   : Netmask address is not configured in kestrovad.conf, using " + mask_ + "\n";
  }
  void Expect(const RunResult& r, const std::string& out, const std::string& err) {
    EXPECT_EQ(r.out, out + kMountList);
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
  }

  std::string address_, mask_;
};

const char kNotFound[] = "ERROR  : Configuration file not found: ./etc/kestrova.conf\n";
const char kReadWarning[] = "WARN   : Error reading Kestrova configuration file\n";

TEST_F(StartupTest, ValidFileWithAddressAndNetmaskLogsNothing) {
  Config("ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nipaddr6: fd00::1/64\n");
  Expect(Run(), "", "");
}

TEST_F(StartupTest, MissingFileIsTheTypicalRun) {
  Expect(Run(), kReadWarning + AddressLine() + NetmaskLine(), kNotFound);
}

TEST_F(StartupTest, PathNamingADirectoryReadsAsMissing) {
  std::filesystem::create_directories(Path("etc/kestrova.conf"));
  Expect(Run(), kReadWarning + AddressLine() + NetmaskLine(), kNotFound);
}

TEST_F(StartupTest, UnreadableFileWarnsAndProbes) {
  Config("ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n");
  chmod((Path("etc/kestrova.conf")).c_str(), 0);
  RunOptions o;
  std::string program = PRINT_MNTS_BIN;
  if (geteuid() == 0) {
    o.run_as_uid = 65534;  // root reads any file; an ordinary user does not
    // The build tree may lie where that user cannot reach (a clone in a 0700
    // home), so the child runs a copy in its working directory, by a path
    // relative to it: no folder above the working directory is searched.
    std::filesystem::copy_file(program, Path("print_mnts"));
    program = "./print_mnts";
  } else if (access((Path("etc/kestrova.conf")).c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user can read a file with no permission bits";
  }
  o.cwd = dir_.path();
  Expect(RunProcess(program, o), kReadWarning + AddressLine() + NetmaskLine(), "");
}

TEST_F(StartupTest, EmptyOrIncompleteFilesProbeForWhatIsMissing) {
  struct {
    const char* label;
    std::string text;
    bool address_line, netmask_line;
  } cases[] = {
      {"empty file", "", true, true},
      {"only comments", "# nothing here\n\n", true, true},
      {"no netmask", "ipaddr: 10.0.0.5\n", false, true},
      {"no address", "netmask: 255.255.0.0\n", true, false},
      {"empty values", "ipaddr:\nnetmask: ~\n", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Config(c.text);
    Expect(Run(), (c.address_line ? AddressLine() : "") + (c.netmask_line ? NetmaskLine() : ""), "");
  }
}

TEST_F(StartupTest, TextThatIsNotYamlOrOfTheWrongKindIsReported) {
  struct {
    const char* label;
    std::string text;
    std::string err;
  } cases[] = {
      {"unclosed quote", "ipaddr: \"10.0.0.5\nnetmask: 255.0.0.0\n",
       "ERROR  : Could not read Kestrova configuration file: yaml: line 3: found unexpected end of stream\n"},
      {"wrong kind", "ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nkestrova:\n  port: abc\n",
       "ERROR  : Could not read Kestrova configuration file: yaml: unmarshal errors:\n"
       "  line 4: cannot unmarshal !!str `abc` into int\n"},
      {"root sequence", "- a\n",
       "ERROR  : Could not read Kestrova configuration file: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into kestrovaconf.ControllerConf\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Config(c.text);
    Expect(Run(), "", c.err);
  }
}

TEST_F(StartupTest, BadIpv6PrefixesAreReportedAfterTheProbeLines) {
  struct {
    const char* label;
    std::string text;
    std::string out, err;
  } cases[] = {
      {"not CIDR", "ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nipaddr6: fd00::1\n", "",
       "ERROR  : Invalid ipv6 address specified, mut be CIDR notation: fd00::1\n"
       "ERROR  : Could not read Kestrova configuration file: invalid ipv6 network\n"},
      {"prefix above 64", "ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nipaddr6: fd00::1/65\n", "",
       "ERROR  : ipv6 mask size must be smaller than 64\n"
       "ERROR  : Could not read Kestrova configuration file: invalid ipv6 network size\n"},
      {"probe lines come first", "ipaddr6: fd00::1/65\n", "probe",
       "ERROR  : ipv6 mask size must be smaller than 64\n"
       "ERROR  : Could not read Kestrova configuration file: invalid ipv6 network size\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Config(c.text);
    Expect(Run(), c.out.empty() ? "" : AddressLine() + NetmaskLine(), c.err);
  }
}

// Files that never end, that have nothing ready, or that are too large: the
// start-up never waits for them and never ends for want of memory, under an
// address-space limit of 2,000,000 KiB (ulimit -v 2000000). Each run is killed
// should it take longer than two minutes, which fails its case.
TEST_F(StartupTest, OddFilesNeverStopTheListOrTheExitStatus) {
  const std::string path = Path("etc/kestrova.conf");
  const auto link_to = [&](const char* target) {
    return [&path, target] { ASSERT_EQ(symlink(target, path.c_str()), 0); };
  };
  // A file of `size` bytes that holds a valid configuration padded with
  // comment lines; size 0 or more than 3 GiB: a sparse file of zero bytes.
  const auto file_of = [&](std::size_t size) {
    return [&path, size] {
      std::ofstream f(path, std::ios::binary);
      const std::string head = "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n";
      if (size < head.size() + 2) return;
      f << head;
      std::string line(1023, 'x');
      line[0] = '#';
      line += '\n';
      std::size_t left = size - head.size();
      for (; left >= 2 * line.size(); left -= line.size()) f << line;
      f << '#' << std::string(left - 2, 'y') << '\n';
    };
  };
  const auto sparse = [&path] {
    std::ofstream(path).close();
    ASSERT_EQ(truncate(path.c_str(), off_t{3} << 30), 0);
  };
  const std::size_t limit = kestrovaconf::kMaxConfigFileSize;
  const std::string too_large =
      "ERROR  : Could not read Kestrova configuration file: read ./etc/kestrova.conf: "
      "file too large: ";
  const std::string over = "more than the limit of " + std::to_string(limit) + " bytes\n";
  const std::string probed = AddressLine() + NetmaskLine();
  const std::string warned = kReadWarning + probed;
  struct {
    const char* label;
    std::function<void()> make;
    bool stdin_idle_pipe;
    std::string out, err;
  } cases[] = {
      {"named pipe without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false, probed, ""},
      {"link to /dev/null", link_to("/dev/null"), false, probed, ""},
      {"link to standard input, an idle pipe", link_to("/proc/self/fd/0"), true, warned, ""},
      {"link to standard output, a pipe", link_to("/proc/self/fd/1"), false, warned, ""},
      {"link to /dev/tty", link_to("/dev/tty"), false, warned, ""},
      {"link to /dev/zero", link_to("/dev/zero"), false, kReadWarning, too_large + over},
      {"link to /dev/urandom", link_to("/dev/urandom"), false, kReadWarning, too_large + over},
      {"sparse file of 3 GiB", sparse, false, kReadWarning, too_large + "3221225472 bytes, " + over},
      {"file of exactly the limit", file_of(limit), false, "", ""},
      {"file one byte over the limit", file_of(limit + 1), false, kReadWarning,
       too_large + std::to_string(limit + 1) + " bytes, " + over},
  };
  std::filesystem::create_directories(Path("etc"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path);
    c.make();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      ADD_FAILURE() << "this host lacks the file the case needs";
      continue;
    }
    RunOptions o;
    o.stdin_idle_pipe = c.stdin_idle_pipe;
    o.timeout_seconds = 120;
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow memory does not fit under the limit.
    o.address_space_kib = 2000000;
#endif
    const RunResult r = Run(o);
    EXPECT_FALSE(r.timed_out) << "the start-up waited";
    Expect(r, c.out, c.err);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace print_mnts::testing
