#include "internal/platform/net/probe.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal/platform/error.hpp"

namespace platform::net {
namespace {

constexpr Ipv4Endpoint kLoopback{{127, 0, 0, 1}, 80};

// The number of descriptors this process holds open.
int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Restores the package's probe target after each test that changes it.
class ProbeTest : public ::testing::Test {
 protected:
  void TearDown() override { SetProbeTarget(kDefaultProbeTarget); }
};

TEST_F(ProbeTest, DefaultTargetIsPublicIpv4OnPort80) {
  EXPECT_EQ(ProbeTarget(), kDefaultProbeTarget);
  EXPECT_EQ(kDefaultProbeTarget.port, 80);
  // Neither 0.0.0.0/8, loopback, private, link-local nor multicast.
  const Ipv4Bytes& a = kDefaultProbeTarget.address;
  EXPECT_NE(a[0], 0);
  EXPECT_NE(a[0], 10);
  EXPECT_NE(a[0], 127);
  EXPECT_LT(a[0], 224);
  EXPECT_FALSE(a[0] == 172 && a[1] >= 16 && a[1] < 32);
  EXPECT_FALSE(a[0] == 192 && a[1] == 168);
  EXPECT_FALSE(a[0] == 169 && a[1] == 254);
}

TEST_F(ProbeTest, LoopbackTargetGivesLoopbackAddressAndClosesSocket) {
  const int before = OpenDescriptorCount();
  const LocalAddressResult result = ProbeLocalAddress(kLoopback);
  EXPECT_EQ(OpenDescriptorCount(), before);
  ASSERT_TRUE(result.err.ok()) << result.err.message();
  EXPECT_EQ(result.address, (Ipv4Bytes{127, 0, 0, 1}));
  EXPECT_EQ(result.text, "127.0.0.1");
}

TEST_F(ProbeTest, PackageSettingChoosesTarget) {
  SetProbeTarget({{127, 0, 0, 1}, 9});
  EXPECT_EQ(ProbeTarget(), (Ipv4Endpoint{{127, 0, 0, 1}, 9}));
  const LocalAddressResult result = ProbeLocalAddress();
  ASSERT_TRUE(result.err.ok()) << result.err.message();
  EXPECT_EQ(result.text, "127.0.0.1");
}

TEST_F(ProbeTest, FormatEndpoint) {
  EXPECT_EQ(FormatEndpoint({{192, 0, 2, 1}, 80}), "192.0.2.1:80");
  EXPECT_EQ(FormatEndpoint({{127, 0, 0, 1}, 65535}), "127.0.0.1:65535");
}

// In a fresh network namespace there is no interface up and no route, so
// nothing can leave the host and the connect step must fail. The probe runs
// in a child so that the namespace does not outlive the test.
TEST_F(ProbeTest, NoRouteFailsWithStepTargetAndReasonAndClosesSocket) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    std::string report;
    int status = 0;
    if (unshare(CLONE_NEWNET) != 0) {
      report = std::string("unshare(CLONE_NEWNET): ") + platform::SystemErrorText(errno);
      status = 77;
    } else {
      const int before = OpenDescriptorCount();
      const LocalAddressResult result = ProbeLocalAddress(kDefaultProbeTarget);
      const int after = OpenDescriptorCount();
      report = result.err.message() + "\n" + result.text + "\n" + std::to_string(after - before) + "\n" +
               std::string(result.err.step()) + " " + std::to_string(result.err.errnum());
    }
    (void)!write(pipe_fds[1], report.data(), report.size());
    _exit(status);
  }
  close(pipe_fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "needs a network namespace of its own (root, or CAP_SYS_ADMIN): " << report;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report, "probe udp " + FormatEndpoint(kDefaultProbeTarget) +
                        ": connect: network is unreachable\n"
                        "\n"
                        "0\n"
                        "connect " +
                        std::to_string(ENETUNREACH));
}

}  // namespace
}  // namespace platform::net
