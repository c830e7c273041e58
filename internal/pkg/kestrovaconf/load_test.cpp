/*
 * Runs the configuration load on files written for each case and checks three results together:
 * the returned record, the cache as DataStore() shows it, and the exact log text. Most cases go
 * through New(); the last ones call Init() and SettlePath(). The cache belongs to the whole
 * process and a filled one answers every later New(), so a loop over several files calls
 * detail::ResetCache() before each. Cases that leave out the address or the netmask expect the
 * local-address probe to answer 127.0.0.1.
 */
#include "internal/pkg/kestrovaconf/load.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kestrovaconf/testing/load_fixture.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/pkg/kslog/testing/log_capture.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace kestrovaconf {
namespace {

using test_support::LogCapture;

class LoadTest : public fixtures::LoadFixture {};

// Where both lines are expected this one comes first, because ProbeMissingAddress fills Ipaddr
// before Netmask. The mask in the second line is the class mask of 127.0.0.1.
constexpr char kAddressLine[] = "WARN   : IP address is not configured in kestrovad.conf, using 127.0.0.1\n";
constexpr char kNetmaskLine[] = "WARN   : Netmask address is not configured in kestrovad.conf, using 255.0.0.0\n";

TEST_F(LoadTest, CompleteLoadFillsTheCache) {
  Write("ipaddr: 192.168.7.9\nnetmask: 255.255.255.0\nkestrova:\n  datastore: /srv/ks\n");
  LogCapture log;
  NewResult r = New();
  EXPECT_TRUE(r.err.ok()) << r.err.message();
  EXPECT_EQ(r.conf.Network, "192.168.7.0");
  // Load() marks only the copy it moves into the cache as current. The record of the call that did
  // the loading is therefore unmarked, while a record answered from the cache carries the mark.
  EXPECT_FALSE(detail::Current(r.conf));
  EXPECT_EQ(DataStore(), "/srv/ks");
  EXPECT_EQ(log.Out(), "");
  EXPECT_EQ(log.Err(), "");
}

TEST_F(LoadTest, DebugLinesOfAFreshLoadInOrder) {
  Write("ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\n");
  kslog::logLevel = kslog::DEBUG;
  LogCapture log;
  EXPECT_TRUE(New().err.ok());
  // Address and netmask are both given, so no probe warning falls between these lines.
  EXPECT_EQ(log.Out(), "DEBUG  : Opening Kestrova configuration file: " + ConfigFile() +
                           "\nDEBUG  : Unmarshaling the Kestrova configuration\n"
                           "DEBUG  : Returning kestrova config object\n");
}

TEST_F(LoadTest, LaterCallsAnswerFromTheCacheEvenWhenTheFileIsGone) {
  Write("ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\ncomment: first\n");
  NewResult first = New();
  ASSERT_TRUE(first.err.ok());
  std::filesystem::remove(ConfigFile());
  // Raised only after the first load, so the captured text belongs to the second call alone.
  kslog::logLevel = kslog::DEBUG;
  LogCapture log;
  NewResult again = New();
  EXPECT_TRUE(again.err.ok());
  EXPECT_EQ(again.conf.Comment, "first");
  EXPECT_TRUE(detail::Current(again.conf));
  EXPECT_EQ(log.Out(), "DEBUG  : Returning cached kestrova config object\n");
  // The returned record shares its sections with the cache.
  first.conf.Kestrova->DataStore = "/changed";
  // Copying a ControllerConf copies the pointer to its section, not the section. A caller that
  // writes through a returned record therefore changes what every later DataStore() and New()
  // gives.
  EXPECT_EQ(DataStore(), "/changed");
  EXPECT_EQ(again.conf.Kestrova.get(), first.conf.Kestrova.get());
}

// New() does not decode an empty file's text; that holds only while decoding
// it would change nothing and report nothing.
TEST(EmptyText, DecodingItChangesNothing) {
  // Two records with sections of their own: equality compares contents.
  ControllerConf conf = FreshConfig();
  ControllerConf untouched = FreshConfig();
  ASSERT_TRUE(FillConfigDefaults(conf).ok());
  ASSERT_TRUE(FillConfigDefaults(untouched).ok());
  // An empty text is not the same as an empty document: "---" leaves Kestrova null (see
  // DataStoreWithoutKestrovaSectionIsTheDefault), while this must keep the section and its
  // defaults.
  EXPECT_TRUE(DecodeConfig("", conf).ok());
  EXPECT_EQ(conf, untouched);
}

TEST_F(LoadTest, ProbeFillsWhatIsMissingWithTheClassOfTheProbedAddress) {
  struct {
    const char* label;
    std::string text;
    std::string ipaddr, netmask, network, log;
  } cases[] = {
      {"empty file", "", "127.0.0.1", "255.0.0.0", "127.0.0.0", std::string(kAddressLine) + kNetmaskLine},
      {"no netmask: class of the probed address, not of ipaddr", "ipaddr: 192.168.1.20\n", "192.168.1.20",
       "255.0.0.0", "192.0.0.0", kNetmaskLine},
      {"no address", "netmask: 255.255.0.0\n", "127.0.0.1", "255.255.0.0", "127.0.0.0", kAddressLine},
      {"given network is kept", "network: 1.2.3.4\n", "127.0.0.1", "255.0.0.0", "1.2.3.4",
       std::string(kAddressLine) + kNetmaskLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    detail::ResetCache();
    Write(c.text);
    LogCapture log;
    NewResult r = New();
    EXPECT_TRUE(r.err.ok()) << r.err.message();
    EXPECT_EQ(r.conf.Ipaddr, c.ipaddr);
    EXPECT_EQ(r.conf.Netmask, c.netmask);
    EXPECT_EQ(r.conf.Network, c.network);
    EXPECT_EQ(log.Out(), c.log);
  }
}

TEST_F(LoadTest, NetworkDerivation) {
  struct {
    std::string ipaddr, netmask, network;
  } cases[] = {
      {"192.168.7.9", "255.255.255.0", "192.168.7.0"},
      {"10.1.2.3", "255.255.0.0", "10.1.0.0"},
      {"10.1.2.3", "255.255.255.255", "10.1.2.3"},
      {"10.1.2.3", "255.0.255.0", "0.0.0.0"},
      {"10.1.2.3", "ffff:ffff::", "0.0.0.0"},
      {"10.1.2.3", "::ffff:255.255.0.0", "10.1.0.0"},
      {"10.0.0.5.9", "255.255.255.0", "10.0.0.0"},
      {"controller.example", "255.255.255.0", ""},
      {"fd00::1", "255.255.255.0", ""},
      {"10.0.0", "255.255.255.0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ipaddr + " " + c.netmask);
    detail::ResetCache();
    // The netmask is quoted because ffff:ffff:: ends in a colon, which plain YAML would read as a
    // mapping key.
    Write("ipaddr: " + c.ipaddr + "\nnetmask: \"" + c.netmask + "\"\n");
    LogCapture log;
    NewResult r = New();
    EXPECT_TRUE(r.err.ok()) << r.err.message();
    EXPECT_EQ(r.conf.Network, c.network);
    EXPECT_EQ(log.Out() + log.Err(), "");
  }
}

// The limit is inclusive: 64 passes and 65 is too long. A length of 129 is impossible for IPv6, so
// the text does not parse as CIDR and gets the other error. An IPv4 prefix passes too, since only
// the form and the length are checked.
TEST_F(LoadTest, Ipaddr6Check) {
  struct {
    std::string ipaddr6;
    std::string err, log;
  } cases[] = {
      {"fd00::1/64", "", ""},
      {"10.0.0.1/24", "", ""},
      {"fd00::1/65", "invalid ipv6 network size", "ERROR  : ipv6 mask size must be smaller than 64\n"},
      {"fd00::1", "invalid ipv6 network",
       "ERROR  : Invalid ipv6 address specified, mut be CIDR notation: fd00::1\n"},
      {"fd00::1/129", "invalid ipv6 network",
       "ERROR  : Invalid ipv6 address specified, mut be CIDR notation: fd00::1/129\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ipaddr6);
    detail::ResetCache();
    Write("ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nipaddr6: " + c.ipaddr6 + "\n");
    LogCapture log;
    NewResult r = New();
    EXPECT_EQ(r.err.message(), c.err);
    EXPECT_EQ(log.Err(), c.log);
    EXPECT_EQ(r.conf.Network, "10.0.0.0") << "steps before the check are applied";
    if (!c.err.empty()) {
      // A failed load leaves the cache empty, so the next call reads the file again.
      Write("ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nkestrova:\n  datastore: /again\n");
      EXPECT_TRUE(New().err.ok());
      EXPECT_EQ(DataStore(), "/again");
    }
  }
}

TEST_F(LoadTest, ReaderFailureKeepsWhatAppliedAndLeavesTheCacheEmpty) {
  Write("comment: applied\nkestrova:\n  port: eleven-bytes\n");
  NewResult r = New();
  // The message counts lines from 1 and shortens the offending text to its first seven characters.
  EXPECT_EQ(r.err.message(),
            "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!str `eleven-...` into int");
  EXPECT_EQ(r.conf.Comment, "applied");
  EXPECT_EQ(r.conf.Kestrova->Port, 9983);
  // LoadOver returns the decoder's error before it reaches DeriveSettings, so the probe is not
  // asked.
  EXPECT_TRUE(r.conf.Ipaddr.empty()) << "nothing is derived after a reader failure";
  EXPECT_EQ(DataStore(), "/var/lib/kestrova");
}

TEST_F(LoadTest, UnreadableFileWarnsAndGoesOnWithDefaults) {
  LogCapture log;
  NewResult r = New();  // no file at ConfigFile()
  // ReadRefused stops the load only for EFBIG and ENOMEM. Any other read error, such as a missing
  // file, leaves an empty text and the load completes.
  EXPECT_TRUE(r.err.ok());
  EXPECT_EQ(r.conf.Kestrova->Port, 9983);
  EXPECT_EQ(log.Out(), std::string("WARN   : Error reading Kestrova configuration file\n") + kAddressLine +
                           kNetmaskLine);
}

// A writer holds the file (its lock, as the file replacement takes it): the
// load does not wait for it nor read a text that may be cut, but says so and
// goes on with the defaults.
TEST_F(LoadTest, AFileBeingWrittenIsReportedAndTheDefaultsKept) {
  Write("kestrova:\n  port: 1234\n");
  // A write lock needs a descriptor open for writing.
  const int writer = open(ConfigFile().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open file description, so it conflicts even with the load's own open
  // in the same process; an ordinary process-wide lock would not. The zeroed start and length
  // cover the whole file, and l_pid has to be zero for this command.
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
  LogCapture log;
  NewResult r = New();
  close(writer);
  EXPECT_TRUE(r.err.ok()) << r.err.message();
  EXPECT_EQ(r.conf.Kestrova->Port, 9983);
  EXPECT_EQ(log.Out(), "WARN   : Kestrova configuration file is being written, using the defaults: " +
                           ConfigFile() + "\n" + kAddressLine + kNetmaskLine);
  EXPECT_EQ(log.Err(), "");
}

TEST_F(LoadTest, DataStoreWithoutKestrovaSectionIsTheDefault) {
  struct {
    const char* label;
    std::string text;
  } cases[] = {{"empty section", "ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nkestrova:\n"},
               {"empty document", "---\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    detail::ResetCache();
    Write(c.text);
    LogCapture log;
    NewResult r = New();
    EXPECT_TRUE(r.err.ok()) << r.err.message();
    // Both texts set the section pointer to null over the filled defaults, so DataStore() must
    // take the default from a new KestrovaConf.
    EXPECT_EQ(r.conf.Kestrova, nullptr);
    EXPECT_EQ(DataStore(), "/var/lib/kestrova");
  }
}

TEST_F(LoadTest, ProbeFailureIsReturnedAndNothingIsDerived) {
  if (geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
  Write("netmask: 255.0.0.0\n");
  // In a new network namespace even the loopback interface is down, so the
  // probe finds no route; the child reports what it saw by its exit status.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Leaving the network namespace would last for the rest of the process, so only the child does
    // it. Status 3 keeps a refused unshare apart from a failed check, which is 1.
    if (unshare(CLONE_NEWNET) != 0) _exit(3);
    NewResult r = New();
    bool ok = r.err.message().find("network is unreachable") != std::string::npos &&
              r.conf.Ipaddr.empty() && r.conf.Network.empty() && DataStore() == "/var/lib/kestrova";
    // _exit skips the exit handlers and the output buffers copied from the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "unshare(CLONE_NEWNET) is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoadTest, InitLogsAMissingFileAndAFailedLoad) {
  const std::string missing = Path("missing.conf");
  constexpr char kGiven[] = "ipaddr: 10.0.0.5\nnetmask: 255.0.0.0\nkestrova:\n  datastore: /srv/ks\n";
  struct {
    const char* label;
    std::optional<std::string> text;  // nullopt: no file
    std::string out;
    std::string err;
    std::string datastore;  // what the cache gives afterwards
  } cases[] = {
      {"missing file: logged, the load completes from the defaults", std::nullopt,
       "WARN   : Error reading Kestrova configuration file\n" + std::string(kAddressLine) + kNetmaskLine,
       "ERROR  : Configuration file not found: " + missing + "\n", "/var/lib/kestrova"},
      {"failed load: logged, the cache stays empty", kGiven + std::string("ipaddr6: bad\n"), "",
       "ERROR  : Invalid ipv6 address specified, mut be CIDR notation: bad\n"
       "ERROR  : Could not read Kestrova configuration file: invalid ipv6 network\n",
       "/var/lib/kestrova"},
      {"complete load: nothing logged", kGiven, "", "", "/srv/ks"},
  };
  // Kept because the loop points ConfigFile() at the missing file and must return to this path
  // afterwards.
  const std::string present = ConfigFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    detail::ResetCache();
    ConfigFile() = c.text ? present : missing;
    if (c.text) Write(*c.text);
    LogCapture log;
    Init();
    EXPECT_EQ(log.Out(), c.out);
    EXPECT_EQ(log.Err(), c.err);
    // The first two cases give the same directory by different routes: the missing file ends in a
    // cache filled with defaults, the failed load in an empty cache and DataStore()'s fallback.
    EXPECT_EQ(DataStore(), c.datastore);
  }
}

TEST_F(LoadTest, PathSettlingOnlyFillsAnEmptyPath) {
  // A directory of the test's own, so that the build's SYSCONFDIR plays no part.
  const std::string_view saved = buildconfig::sysconfdir;
  buildconfig::sysconfdir = "/opt/site/etc/";
  ConfigFile() = "./etc/kestrova.conf";
  SettlePath();
  EXPECT_EQ(ConfigFile(), "./etc/kestrova.conf");
  ConfigFile() = "";
  SettlePath();
  // The join also cleans the path, so the trailing slash of the directory is not doubled.
  EXPECT_EQ(ConfigFile(), "/opt/site/etc/kestrova/kestrova.conf");
  // The directory is shared by the whole process. The checks above are EXPECT, not ASSERT, so a
  // failing one still reaches this restore.
  buildconfig::sysconfdir = saved;
}

}  // namespace
}  // namespace kestrovaconf
