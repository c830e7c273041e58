#include "internal/platform/file/read_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/test_support.hpp"

namespace platform::file {
namespace {

using ReadWholeFileTest = testing::TempDirTest;

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string big;
  for (int i = 0; i < (1 << 20) + 123; ++i) big.push_back(static_cast<char>(i * 7 % 256));
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short", "ipaddr: 10.0.0.1\n"},
      {"with NUL bytes", std::string("a\0b\0", 4)},
      {"larger than one read", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("f", c.bytes);
    const ReadResult result = ReadWholeFile(Path("f"));
    EXPECT_TRUE(result.err.ok()) << result.err.message();
    EXPECT_EQ(result.data, c.bytes);
  }
}

TEST_F(ReadWholeFileTest, ReadsFilesThatReportNoSize) {
  const ReadResult result = ReadWholeFile("/proc/self/status");
  EXPECT_TRUE(result.err.ok()) << result.err.message();
  EXPECT_NE(result.data.find("Pid:"), std::string::npos);
}

TEST_F(ReadWholeFileTest, FollowsSymbolicLinks) {
  WriteFile("real", "content");
  ASSERT_EQ(symlink("real", Path("link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path("link")).data, "content");
}

TEST_F(ReadWholeFileTest, Errors) {
  ASSERT_EQ(mkdir(Path("subdir").c_str(), 0755), 0);
  struct {
    std::string path;
    std::string want;
  } cases[] = {
      {Path("missing"), "open " + Path("missing") + ": no such file or directory"},
      {Path("missing/kestrova.conf"),
       "open " + Path("missing/kestrova.conf") + ": no such file or directory"},
      {Path("subdir"), "read " + Path("subdir") + ": is a directory"},
      {std::string("a\0b", 3), std::string("open a\0b: invalid argument", 26)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ReadResult result = ReadWholeFile(c.path);
    EXPECT_EQ(result.err.message(), c.want);
    EXPECT_EQ(result.data, "");
  }
}

TEST_F(ReadWholeFileTest, StatusGivesTheSameBytesAndNamesTheFailedStep) {
  ASSERT_EQ(mkdir(Path("subdir").c_str(), 0755), 0);
  WriteFile("f", "ipaddr: 10.0.0.1\n");
  struct {
    std::string path;
    std::string_view step;
    int errnum;
    std::string data;
  } cases[] = {
      {Path("f"), "", 0, "ipaddr: 10.0.0.1\n"},     {Path("missing"), "open", ENOENT, ""},
      {Path("f/below"), "open", ENOTDIR, ""},       {Path("subdir"), "read", EISDIR, ""},
      {std::string("a\0b", 3), "open", EINVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ReadStatus status = ReadWholeFileStatus(c.path);
    EXPECT_EQ(status.ok(), c.errnum == 0);
    EXPECT_EQ(status.failed_step, c.step);
    EXPECT_EQ(status.errnum, c.errnum);
    EXPECT_EQ(status.data, c.data);
    // The text of ReadWholeFile is made from exactly these two values.
    const ReadResult result = ReadWholeFile(c.path);
    EXPECT_EQ(result.data, c.data);
    EXPECT_EQ(result.err.message(),
              c.errnum == 0 ? "" : std::string(c.step) + " " + c.path + ": " + SystemErrorText(c.errnum));
  }
}

TEST(CPathTest, HoldsThePathAndOneNulAtEveryLength) {
  // Around the size of the inline buffer, where the copy moves to the heap.
  for (const std::size_t n : {0u, 1u, 19u, 254u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(n);
    std::string path(n, 'p');
    for (std::size_t i = 0; i < n; i += 7) path[i] = '/';
    const CPath c(path);
    EXPECT_EQ(std::strlen(c.c_str()), n);
    EXPECT_EQ(std::string(c.c_str()), path);
  }
}

TEST_F(ReadWholeFileTest, ReadsThroughPathsLongerThanTheInlineBuffer) {
  // A path of more than 255 bytes made of "./" steps still names the file.
  WriteFile("f", "content");
  std::string path = Path("");
  while (path.size() < 300) path += "./";
  path += "f";
  EXPECT_EQ(ReadWholeFile(path).data, "content");
}

TEST_F(ReadWholeFileTest, UnreadableFileIsAnOpenError) {
  // Mode 0000 denies the owner too; as root the read runs as user 65534.
  WriteFile("secret", "x", 0000);
  const testing::ChildResult child =
      testing::RunInChild([&] { return ReadWholeFile(Path("secret")).err.message(); }, /*as_nobody=*/true);
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, "open " + Path("secret") + ": permission denied");
}

}  // namespace
}  // namespace platform::file
