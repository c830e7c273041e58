/*
 * Tests writing a configuration to disk through Persist: the exact text, the permission bits,
 * reading back, and what is left of an old file when a write fails, is killed or races. The
 * fixture points ConfigFile() at a scratch directory for each test and puts the old path back
 * afterwards. Tests that need a file size limit or a fatal signal fork first, so that the limit
 * stays in the child; the parent then judges by the exit status and by what lies in the directory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/pkg/kestrovaconf/constructors.hpp"
#include "internal/pkg/kestrovaconf/datastructure.hpp"
#include "internal/pkg/kestrovaconf/testdata.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/file_test_support.hpp"

namespace kestrovaconf {
namespace {

const std::string kDefaultsText = std::string(testdata::kDefaultsText) + "\n";

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

ControllerConf Defaults() {
  ControllerConf conf = FreshConfig();
  EXPECT_TRUE(FillConfigDefaults(conf).ok());
  return conf;
}

class PersistTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kslog::Init(); }
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory;
    // remove_all clears what an earlier process with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("persist_test." + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    saved_ = ConfigFile();
    // ConfigFile() hands out the path by reference, so this assignment redirects later Persist
    // calls in this process and in children forked from it.
    ConfigFile() = (dir_ / "kestrova.conf").string();
  }
  void TearDown() override {
    ConfigFile() = saved_;
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string saved_;
};

TEST_F(PersistTest, DefaultsOnlyRecordIsWrittenWithOneExtraLineFeed) {
  // Fixing the mask makes the expected bits independent of the caller's environment: 0666 without
  // 022 is 0644.
  mode_t old = umask(022);
  EXPECT_TRUE(Defaults().Persist().ok());
  umask(old);
  EXPECT_EQ(ReadAll(ConfigFile()), kDefaultsText);
  struct stat st {};
  ASSERT_EQ(stat(ConfigFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(PersistTest, NewFileTakesTheCreationMaskExistingFileKeepsItsBits) {
  mode_t old = umask(027);
  EXPECT_TRUE(Defaults().Persist().ok());
  struct stat st {};
  ASSERT_EQ(stat(ConfigFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // 0600 differs from the 0640 that mask 027 gives a new file, so finding 0600 after the second
  // Persist shows that the bits came from the existing file.
  ASSERT_EQ(chmod(ConfigFile().c_str(), 0600), 0);
  ControllerConf conf = Defaults();
  conf.Comment = "second";
  EXPECT_TRUE(conf.Persist().ok());
  umask(old);
  ASSERT_EQ(stat(ConfigFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text = ReadAll(ConfigFile());
  EXPECT_EQ(text.find("KS_INTERNAL: 0\ncomment: second\n"), 0u) << "replaced, not appended";
  EXPECT_EQ(text.size(), kDefaultsText.size() + std::string("comment: second\n").size());
}

TEST_F(PersistTest, WrittenFileReadsBackToTheSameRecord) {
  ControllerConf conf = Defaults();
  conf.Comment = std::string(50, 'a') + " " + std::string(50, 'b');  // longer than a line
  conf.Ipaddr = "10.0.0.5";
  conf.Nfs->ExportsExtended->push_back(
      std::make_shared<NfsExportConf>(NfsExportConf{"/home", "rw,sync,no_subtree_check", "defaults", true}));
  conf.Nfs->ExportsExtended->push_back(nullptr);
  // Forming starts from the defaults, so an absent section must be written in a way that clears it
  // again on reading, not left out.
  conf.Dhcp = nullptr;
  ASSERT_TRUE(conf.Persist().ok());
  FormResult back = FormConfig(ReadAll(ConfigFile()));
  EXPECT_TRUE(back.err.ok()) << back.err.message();
  EXPECT_EQ(back.conf, conf);
}

TEST_F(PersistTest, MissingDirectoryEndsTheProcessWithStatus1) {
  ConfigFile() = (dir_ / "no-such-dir" / "kestrova.conf").string();
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // The anchors require the message to be all that standard error receives.
  EXPECT_EXIT((void)Defaults().Persist(), ::testing::ExitedWithCode(1),
              "^ERROR  : open " + ConfigFile() + ": no such file or directory\n$");
}

TEST_F(PersistTest, FailedWriteKeepsTheOldFileAndIsReturned) {
  const std::string old_text = "comment: the old file\n";
  std::ofstream(ConfigFile()) << old_text;
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Writes beyond 100 bytes fail with EFBIG instead of raising SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    setrlimit(RLIMIT_FSIZE, &lim);
    kslog::logErr = err_pipe[1];
    platform::Error err = Defaults().Persist();
    // The status is inverted: 0 means that Persist returned an error. _exit skips the exit
    // handlers and stream flushing inherited from the parent.
    _exit(err.ok() ? 1 : 0);
  }
  // While the parent holds a write end open, the read loop below would never see end of file.
  close(err_pipe[1]);
  std::string logged;
  char buf[256];
  // The pipe is drained before waitpid, so a child with much to log cannot block on a full pipe
  // while the parent waits for it.
  for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) logged.append(buf, std::size_t(n));
  close(err_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write error is returned";
  EXPECT_EQ(logged, "ERROR  : Unable to write to kestrova.conf\n");
  EXPECT_EQ(ReadAll(ConfigFile()), old_text);
}

// A Persist killed part-way (SIGXFSZ at its default action once the file
// passes RLIMIT_FSIZE) leaves no file, or the old one whole, and nothing else.
TEST_F(PersistTest, KilledPartWayLeavesNoFileOrTheOldOne) {
  ControllerConf conf = Defaults();
  // The export options alone come to 24 * 20000 = 480000 bytes, far beyond the limit of 65536, so
  // the signal arrives in the middle of the writing.
  for (int i = 0; i < 20000; ++i) {
    conf.Nfs->ExportsExtended->push_back(std::make_shared<NfsExportConf>(
        NfsExportConf{"/export/" + std::to_string(i), "rw,sync,no_subtree_check", "defaults", true}));
  }
  const std::string old_text = "comment: the old file\n";
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing file" : "new file");
    std::filesystem::remove(ConfigFile());
    if (exists) std::ofstream(ConfigFile()) << old_text;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_DFL);
      const rlimit lim{65536, 65536};
      // Status 2, like the 0 below, is a normal exit, so the parent's WIFSIGNALED check fails if
      // the limit was not set or did not strike.
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
      (void)conf.Persist();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::vector<std::string> names;
    // Listing the directory also catches a partly written temporary file left beside the
    // configuration.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, exists ? std::vector<std::string>{"kestrova.conf"} : std::vector<std::string>{});
    if (exists) {
      EXPECT_EQ(ReadAll(ConfigFile()), old_text);
    }
  }
}

// Two Persists creating the missing file at the same moment: neither ends
// the process (a create that finds the file made meanwhile replaces it).
TEST_F(PersistTest, CreatorsRacingNeverEndTheProcess) {
  const ControllerConf conf = Defaults();
  int failed_rounds = 0;
  for (int round = 0; round < 100; ++round) {
    // Removing the file each round makes both children start without one.
    std::filesystem::remove(ConfigFile());
    const bool both =
        platform::file::testing::RaceInChildren(2, [&](int) { return conf.Persist().ok() ? 0 : 2; });
    // Failures are counted rather than ending the loop, so the file's text is still compared in
    // each round.
    if (!both) ++failed_rounds;
    EXPECT_EQ(ReadAll(ConfigFile()), kDefaultsText);
  }
  EXPECT_EQ(failed_rounds, 0);
}

}  // namespace
}  // namespace kestrovaconf
