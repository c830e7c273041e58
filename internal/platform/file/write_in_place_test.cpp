#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "internal/platform/file/testing/file_test_support.hpp"
#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/testing/replace_file_test_support.hpp"

namespace platform::file::replace_test {
namespace {

// Files written in place: writers of one file take turns, and a directory
// that keeps every entry gets no temporary file.
class WriteInPlaceTest : public ReplaceFileTest {};

// Two writers of a file with two links, one through each name, many times:
// the file always ends as one whole text, never one text cut into the other.
TEST_P(WriteInPlaceTest, TwoWritersOfAHardLinkedFileLeaveOneWholeText) {
  const std::string texts[2] = {std::string(4 * 1024 * 1024, 'l') + "\n", std::string(1000, 's') + "\n"};
  const std::string paths[2] = {Path("kestrova.conf"), Path("second.conf")};
  WriteFile("kestrova.conf", "old\n");
  ASSERT_EQ(link(paths[0].c_str(), paths[1].c_str()), 0);
  int mixed = 0;
  for (int round = 0; round < 200; ++round) {
    const bool both = RaceInChildren(2, [&](int i) {
      const Error r = detail::ReplaceFileContents(paths[i], texts[i], GetParam());
      return OutcomeOf(r) == Outcome::kOk ? 0 : 1;
    });
    ASSERT_TRUE(both) << "round " << round;
    const std::string got = Contents(paths[0]);
    if (got != texts[0] && got != texts[1]) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "rounds that ended with neither text whole";
  EXPECT_EQ(StatOf(paths[0]).st_nlink, 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"kestrova.conf", "second.conf"}));
}

// An append-only directory (chattr +a) on an ext4 image, in a private mount
// namespace: a temporary made there could never be removed, so the file is
// written in place, and a new file is made without one.
TEST_P(WriteInPlaceTest, AppendOnlyDirectoryGetsNoTemporaryFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an ext4 image and set the append-only flag";
  const std::string image = Path("ext4.img");
  if (const std::string skip = testing::MakeExt4Image(image); !skip.empty()) GTEST_SKIP() << testing::SkipReason(skip);
  const std::string mnt = Path("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  const std::string etc = mnt + "/etc";
  const testing::ChildResult child = RunInChild(
      [&]() -> std::string {
        if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
        if (std::string skip = testing::MountExt4Image(image, mnt); !skip.empty()) return skip;
        if (mkdir(etc.c_str(), 0755) != 0) return "mkdir failed";
        const int fd = open((etc + "/kestrova.conf").c_str(), O_WRONLY | O_CREAT, 0640);
        if (fd < 0 || write(fd, "a longer old text than the new one\n", 35) != 35) return "old file not written";
        close(fd);
        const int dir = open(etc.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (dir < 0 || ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) return std::string("skip needs inode flags on the ext4 image (FS_IOC_GETFLAGS)");
        flags |= FS_APPEND_FL;
        if (ioctl(dir, FS_IOC_SETFLAGS, &flags) != 0) return std::string("skip needs to set the append-only flag (chattr +a)");
        std::string report;
        for (int round = 0; round < 5; ++round) {
          for (const char* name : {"kestrova.conf", "new.conf"}) {
            const std::string text = std::string(name) + " round " + std::to_string(round) + "\n";
            const Error r = Replace(etc + "/" + name, text);
            if (OutcomeOf(r) != Outcome::kOk) report += r.message() + "\n";
            if (Contents(etc + "/" + name) != text) report += std::string(name) + " does not hold its text\n";
          }
        }
        for (const auto& name : Names(etc)) report += name + " ";
        report += "\n0" + [&] {
          struct stat st {};
          stat((etc + "/kestrova.conf").c_str(), &st);
          char mode[8];
          std::snprintf(mode, sizeof mode, "%o", st.st_mode & 0777);
          return std::string(mode);
        }();
        // Cleared so that nothing outlives the test's view of the image.
        flags &= ~FS_APPEND_FL;
        (void)ioctl(dir, FS_IOC_SETFLAGS, &flags);
        close(dir);
        return report;
      },
      /*as_nobody=*/false);
  ASSERT_TRUE(child.ran) << child.report;
  if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << testing::SkipReason(child.report);
  EXPECT_EQ(child.report, "kestrova.conf new.conf \n0640");
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WriteInPlaceTest, kTemporaryKinds, TemporaryKindName);

}  // namespace
}  // namespace platform::file::replace_test
