// What Persist adds to the file layer's replacement: the record's text with
// one more line feed, and how a failure is handled: a file that cannot be
// opened or created is logged and ends the process with status 1, a failed
// write is logged and returned. How the file itself is replaced (modes,
// limits, crashes, racing writers) is the file layer's and tested there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/pkg/kestrovaconf/testing/testdata.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/pkg/kslog/testing/log_capture.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace kestrovaconf {
namespace {

using test_support::ReadFile;

const std::string kDefaultsText = std::string(testdata::kDefaultsText) + "\n";

ControllerConf Defaults() {
  ControllerConf conf = FreshConfig();
  EXPECT_TRUE(FillConfigDefaults(conf).ok());
  return conf;
}

class PersistTest : public test_support::TempDirTest {
 protected:
  static void SetUpTestSuite() { kslog::Init(); }
  void SetUp() override {
    saved_ = ConfigFile();
    ConfigFile() = Path("kestrova.conf");
  }
  void TearDown() override { ConfigFile() = saved_; }

  std::string saved_;
};

TEST_F(PersistTest, DefaultsOnlyRecordIsWrittenWithOneExtraLineFeed) {
  test_support::LogCapture log;
  EXPECT_TRUE(Defaults().Persist().ok());
  EXPECT_EQ(ReadFile(ConfigFile()), kDefaultsText);
  EXPECT_EQ(log.Out() + log.Err(), "");
}

TEST_F(PersistTest, ExistingFileIsReplacedNotAppended) {
  test_support::WriteFile(ConfigFile(),
                          "comment: the old file, longer than the new one will be\n" + kDefaultsText);
  ControllerConf conf = Defaults();
  conf.Comment = "second";
  EXPECT_TRUE(conf.Persist().ok());
  const std::string text = ReadFile(ConfigFile());
  EXPECT_EQ(text.find("KS_INTERNAL: 0\ncomment: second\n"), 0u);
  EXPECT_EQ(text.size(), kDefaultsText.size() + std::string("comment: second\n").size());
}

TEST_F(PersistTest, WrittenFileReadsBackToTheSameRecord) {
  ControllerConf conf = Defaults();
  conf.Comment = std::string(50, 'a') + " " + std::string(50, 'b');  // longer than a line
  conf.Ipaddr = "10.0.0.5";
  conf.Nfs->ExportsExtended->push_back(
      testdata::Entry("/home", "rw,sync,no_subtree_check", "defaults", true));
  conf.Nfs->ExportsExtended->push_back(nullptr);
  conf.Dhcp = nullptr;
  ASSERT_TRUE(conf.Persist().ok());
  FormResult back = FormConfig(ReadFile(ConfigFile()));
  EXPECT_TRUE(back.err.ok()) << back.err.message();
  EXPECT_EQ(back.conf, conf);
}

TEST_F(PersistTest, FileThatCannotBeOpenedEndsTheProcessWithStatus1) {
  ConfigFile() = Path("no-such-dir/kestrova.conf");
  EXPECT_EXIT((void)Defaults().Persist(), ::testing::ExitedWithCode(1),
              "^ERROR  : open " + ConfigFile() + ": no such file or directory\n$");
}

// A write that fails (here: beyond a file-size limit of 100 bytes, with
// SIGXFSZ ignored so that the write returns EFBIG) is logged in Persist's
// words and returned as the file layer reports it; the process goes on.
TEST_F(PersistTest, FailedWriteIsLoggedAndReturned) {
  test_support::LogCapture log;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
    const platform::Error err = Defaults().Persist();
    const std::string& text = err.message();
    _exit(text.find(ConfigFile()) != std::string::npos && text.ends_with(": file too large") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the file layer's write error is returned";
  EXPECT_EQ(log.Err(), "ERROR  : Unable to write to kestrova.conf\n");
  EXPECT_EQ(log.Out(), "");
}

}  // namespace
}  // namespace kestrovaconf
