#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/file/testing/file_test_support.hpp"
#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/testing/replace_file_test_support.hpp"

namespace platform::file::replace_test {
namespace {

// What goes with a replacement and what is left behind.
class TemporaryFileTest : public ReplaceFileTest {};

// Temporary files that a killed writer left behind go with the next write of
// the same file; look-alikes that a person or another user made stay.
TEST_P(TemporaryFileTest, CleanupRemovesOnlyLeftoversOfThisWriter) {
  const std::string leftover = ".kestrova.conf.tmp-0123456789abcdef";
  struct {
    const char* name;
    bool removed;
  } cases[] = {
      {".kestrova.conf.tmp-0123456789abcdef", true},
      {".kestrova.conf.tmp-fedcba9876543210", true},
      {".kestrova.conf.tmp-backup", false},            // a name a person chose
      {".kestrova.conf.tmp-AbC123", false},            // too short
      {".kestrova.conf.tmp-0123456789ABCDEF", false},  // not lower case
      {".kestrova.conf.tmp-0123456789abcdef0", false},
      {".other.conf.tmp-0123456789abcdef", false},  // another file's
  };
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing file" : "new file");
    const std::string sub = exists ? "existing" : "new";
    ASSERT_EQ(mkdir(Path(sub).c_str(), 0755), 0);
    if (exists) WriteFile(sub + "/kestrova.conf", "old\n");
    std::vector<std::string> kept = {"kestrova.conf"};
    for (const auto& c : cases) {
      WriteFile(sub + "/" + c.name, "a leftover\n");
      if (!c.removed) kept.emplace_back(c.name);
    }
    // Of the right form but kept: empty (a writer may just have made it), a
    // directory, a second link, locked (a writer still running), and, as
    // root, another user's.
    WriteFile(sub + "/.kestrova.conf.tmp-00000000000000e0", "");
    ASSERT_EQ(mkdir(Path(sub + "/.kestrova.conf.tmp-00000000000000d1").c_str(), 0755), 0);
    WriteFile(sub + "/linked", "x\n");
    ASSERT_EQ(link(Path(sub + "/linked").c_str(), Path(sub + "/.kestrova.conf.tmp-00000000000000a2").c_str()), 0);
    WriteFile(sub + "/.kestrova.conf.tmp-00000000000000b3", "running\n");
    const int running = open(Path(sub + "/.kestrova.conf.tmp-00000000000000b3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(running, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(running, F_OFD_SETLK, &lock), 0);
    kept.insert(kept.end(), {".kestrova.conf.tmp-00000000000000e0", ".kestrova.conf.tmp-00000000000000d1",
                             ".kestrova.conf.tmp-00000000000000a2", ".kestrova.conf.tmp-00000000000000b3",
                             "linked"});
    if (geteuid() == 0) {
      WriteFile(sub + "/.kestrova.conf.tmp-00000000000000c4", "another user's\n");
      ASSERT_EQ(chown(Path(sub + "/.kestrova.conf.tmp-00000000000000c4").c_str(), kNobody, kNobody), 0);
      kept.emplace_back(".kestrova.conf.tmp-00000000000000c4");
    }
    const Error result = Replace(Path(sub + "/kestrova.conf"), kNewText);
    close(running);
    ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(Path(sub)), kept);
    EXPECT_EQ(Contents(Path(sub + "/kestrova.conf")), kNewText);
  }
}

// The access ACL of the kind: the owning group may do nothing, user
// 65534 may read and write, so the mask is rw-.
std::string AccessAcl() {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  const std::uint32_t version = 2;
  const Entry entries[] = {
      {0x01, 6, UINT32_MAX},  // user::rw-
      {0x02, 6, kNobody},     // user:nobody:rw-
      {0x04, 0, UINT32_MAX},  // group::---
      {0x10, 6, UINT32_MAX},  // mask::rw-
      {0x20, 0, UINT32_MAX},  // other::---
  };
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

// The access ACL and the other attributes the writer may set go with the
// replacement; a file with one it may not set is written in place, keeping
// them all. On a tmpfs in a private mount namespace.
TEST_P(TemporaryFileTest, ReplacementKeepsAclAndAttributesOrWritesInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs and set security.* attributes";
  const std::string acl = AccessAcl();
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, std::string>> attributes;
    bool as_nobody;    // the file and directory are 65534's, who writes
    bool default_acl;  // the directory gives new files an access ACL
    bool in_place;
  } cases[] = {
      {"access ACL, user.* and security.*",
       {{"system.posix_acl_access", acl}, {"user.origin", "provisioning"}, {"security.ks-test", "label"}},
       false,
       false,
       false},
      {"no ACL, in a directory with a default ACL", {}, false, true, false},
      {"trusted.*, which is not carried over",
       {{"trusted.ks-test", "x"}, {"user.origin", "kept"}},
       false,
       false,
       true},
      {"security.* that user 65534 may not set", {{"security.ks-test", "label"}}, true, false, true},
  };
  const std::string mnt = Path("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  const std::string path = mnt + "/kestrova.conf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
          if (std::string skip = testing::MountTmpfs(mnt, "1m"); !skip.empty()) return skip;
          const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0660);
          if (fd < 0 || write(fd, "old\n", 4) != 4) return "old file not written";
          close(fd);
          if (chmod(path.c_str(), 0660) != 0) return "chmod failed";
          for (const auto& [name, value] : c.attributes) {
            if (setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
              return std::string("skip needs to set the attribute ") + name + " on a tmpfs: " + platform::SystemErrorText(errno);
            }
          }
          if (c.default_acl && setxattr(mnt.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
            return std::string("skip needs to set a default ACL on a tmpfs: ") + platform::SystemErrorText(errno);
          }
          const std::string acl_before = Attribute(path, "system.posix_acl_access");
          struct stat before {};
          if (stat(path.c_str(), &before) != 0) return "stat failed";
          if (c.as_nobody) {
            if (chown(mnt.c_str(), kNobody, kNobody) != 0 || chown(path.c_str(), kNobody, kNobody) != 0 ||
                setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
              return "drop to 65534 failed";
            }
          }
          const Error r = Replace(path, kNewText);
          struct stat after {};
          if (stat(path.c_str(), &after) != 0) return "stat after failed";
          std::string report = std::to_string(static_cast<int>(OutcomeOf(r))) + r.message() + "\n";
          report += after.st_ino == before.st_ino ? "in place\n" : "replaced\n";
          char mode[16];
          std::snprintf(mode, sizeof mode, "mode 0%o\n", after.st_mode & 07777);
          report += mode;
          if (Attribute(path, "system.posix_acl_access") != acl_before) report += "access ACL changed\n";
          for (const auto& [name, value] : c.attributes) {
            report += std::string(name) + (Attribute(path, name) == value ? " kept\n" : " lost\n");
          }
          return report + Contents(path);
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran) << child.report;
    if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << testing::SkipReason(child.report);
    std::string want = std::string("0\n") + (c.in_place ? "in place\n" : "replaced\n") +
                       "mode 0660\n";
    for (const auto& attribute : c.attributes) want += std::string(attribute.first) + " kept\n";
    EXPECT_EQ(child.report, want + kNewText);
  }
}

// Whether the attribute `name` is in the listing of the file at `path`.
bool Listed(const std::string& path, const std::string& name) {
  char names[4096];
  const ssize_t n = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    if (names + at == name) return true;
  }
  return false;
}

// On XFS, root's listing shows the access ACL twice: as
// system.posix_acl_access and as its on-disk copy trusted.SGI_ACL_FILE. The
// copy goes with the ACL, so a file with an ACL is still replaced whole
// (a loop-mounted XFS image in a private mount namespace). Any other
// trusted.* attribute still keeps the file written in place, and so does an
// attribute of the copy's name on another file system (tmpfs), where it is
// one like any other.
TEST_P(TemporaryFileTest, XfsAclCopyDoesNotForceAnInPlaceWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a loop device and set trusted.* attributes";
  const std::string acl = AccessAcl();
  struct Case {
    const char* label;
    const char* type;
    std::vector<std::pair<const char*, std::string>> attributes;
    bool in_place;
  } cases[] = {
      {"an access ACL on XFS", "xfs", {{"system.posix_acl_access", acl}}, false},
      {"an access ACL and another trusted.* attribute on XFS",
       "xfs",
       {{"system.posix_acl_access", acl}, {"trusted.ks-test", "x"}},
       true},
      {"an attribute named trusted.SGI_ACL_FILE on tmpfs", "tmpfs", {{"trusted.SGI_ACL_FILE", "x"}}, true},
  };
  const std::string image = Path("xfs.img");
  if (const std::string skip = testing::MakeXfsImage(image); !skip.empty()) GTEST_SKIP() << skip;
  const std::string mnt = Path("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  const std::string path = mnt + "/kestrova.conf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
          const std::string mounted = std::string(c.type) == "xfs" ? testing::MountImage("xfs", image, mnt)
                                                                   : testing::MountTmpfs(mnt, "1m");
          if (!mounted.empty()) return mounted;
          (void)unlink(path.c_str());
          const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
          if (fd < 0 || write(fd, "old\n", 4) != 4) return "old file not written";
          close(fd);
          for (const auto& [name, value] : c.attributes) {
            if (setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
              return std::string("skip setxattr ") + name + ": " + platform::SystemErrorText(errno);
            }
          }
          std::string report;
          if (std::string(c.type) == "xfs" && !Listed(path, "trusted.SGI_ACL_FILE"))
            report += "no copy listed\n";
          struct stat before {};
          if (stat(path.c_str(), &before) != 0) return "stat failed";
          const Error r = Replace(path, kNewText);
          struct stat after {};
          if (stat(path.c_str(), &after) != 0) return "stat after failed";
          report += std::to_string(static_cast<int>(OutcomeOf(r))) + r.message() + "\n";
          report += after.st_ino == before.st_ino ? "in place\n" : "replaced\n";
          char mode[16];
          std::snprintf(mode, sizeof mode, "mode 0%o\n", after.st_mode & 07777);
          report += mode;
          for (const auto& [name, value] : c.attributes) {
            report += std::string(name) + (Attribute(path, name) == value ? " kept\n" : " lost\n");
          }
          return report + Contents(path);
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran) << child.report;
    if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << child.report;
    // The ACL's group entry is the mask, rw-: the group bits show it.
    std::string want = std::string("0\n") + (c.in_place ? "in place\n" : "replaced\n") +
                       (c.attributes.front().first == std::string("system.posix_acl_access") ? "mode 0660\n"
                                                                                             : "mode 0640\n");
    for (const auto& attribute : c.attributes) want += std::string(attribute.first) + " kept\n";
    EXPECT_EQ(child.report, want + kNewText);
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, TemporaryFileTest, kTemporaryKinds, TemporaryKindName);

}  // namespace
}  // namespace platform::file::replace_test
