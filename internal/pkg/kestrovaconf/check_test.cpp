// The check of a text and of a file: suggestions for unknown keys, the
// permissions of the file and its folders, and the codes as the manual page
// kestrova-conf(1) lists them.
#include "internal/pkg/kestrovaconf/check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/pkg/kestrovaconf/records.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace kestrovaconf {
namespace {

TEST(SuggestKeyTest, NearKeysOfTheRecord) {
  struct {
    std::string key;
    const platform::yaml::Schema& record;
    std::string suggestion;
  } cases[] = {
      {"update_interval", KestrovaConf::YamlSchema(), "update interval"},
      {"Update-Interval", KestrovaConf::YamlSchema(), "update interval"},
      {"Port", KestrovaConf::YamlSchema(), "port"},
      {"prot", KestrovaConf::YamlSchema(), "port"},
      {"systemd-name", DhcpConf::YamlSchema(), "systemd name"},
      {"systemdname", TftpConf::YamlSchema(), "systemd name"},
      {"mnt", NfsExportConf::YamlSchema(), "mount"},
      {"ipadr", ControllerConf::YamlSchema(), "ipaddr"},
      {"ks_internal", ControllerConf::YamlSchema(), "KS_INTERNAL"},
      // Three edits away: nothing is near.
      {"prt_x", KestrovaConf::YamlSchema(), ""},
      {"datastore path", KestrovaConf::YamlSchema(), ""},
      // As near to "ipaddr" as to "ipaddr6": no one key is near.
      {"ipaddr5", ControllerConf::YamlSchema(), ""},
      // Only the keys of the record the key stands in count.
      {"port", ControllerConf::YamlSchema(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(SuggestKey(c.key, c.record), c.suggestion);
  }
}

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/etc").c_str(), 0755), 0);
    file_ = dir_ + "/etc/kestrova.conf";
    std::ofstream(file_) << "ipaddr: 10.0.0.5\n";
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    // The folders above the temporary one are the system's: only what this
    // test changes is held against the check.
    base_ = CheckPermissions(dir_ + "/x").size();
  }
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  std::string file_;
  std::size_t base_ = 0;
};

TEST_F(PermissionsTest, WritableByOthersIsUnsafe) {
  if (base_ != 0) GTEST_SKIP() << "the folders above " << dir_ << " are themselves unsafe";
  struct {
    std::string label;
    mode_t file_mode;
    mode_t folder_mode;
    std::string says;  // empty: safe
  } cases[] = {
      {"owner alone writes", 0644, 0755, ""},
      {"read-only for all", 0444, 0555, ""},
      {"the group writes the file", 0664, 0755, "the file " },
      {"others write the file", 0646, 0755, "the file "},
      {"others write the folder", 0644, 0757, "the folder "},
      {"the group writes the folder", 0644, 0775, "the folder "},
      // Sticky but not root's (unless the test runs as root).
      {"a sticky folder of this user", 0644, 01777, ::getuid() == 0 ? "" : "the folder "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(::chmod(file_.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod((dir_ + "/etc").c_str(), c.folder_mode), 0);
    std::vector<Diagnostic> got = CheckPermissions(file_);
    if (c.says.empty()) {
      EXPECT_TRUE(got.empty()) << got.front().message;
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, "unsafe-permissions");
    EXPECT_EQ(got[0].severity, Severity::kWarning);
    EXPECT_EQ(got[0].at, (platform::yaml::Position{0, 0}));
    EXPECT_NE(got[0].message.find(c.says), std::string::npos) << got[0].message;
  }
  ASSERT_EQ(::chmod((dir_ + "/etc").c_str(), 0755), 0);
}

// Every link on the way counts: whoever may write the folder a link lies in
// can point it elsewhere, be it the file's own link or a folder's.
TEST_F(PermissionsTest, LinksOnTheWayAreJudgedByTheFoldersTheyLieIn) {
  if (base_ != 0) GTEST_SKIP() << "the folders above " << dir_ << " are themselves unsafe";
  ASSERT_EQ(::mkdir((dir_ + "/safe").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "/open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir_ + "/open").c_str(), 0777), 0);
  ASSERT_EQ(::symlink(file_.c_str(), (dir_ + "/safe/link.conf").c_str()), 0);
  ASSERT_EQ(::symlink(file_.c_str(), (dir_ + "/open/link.conf").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/etc").c_str(), (dir_ + "/open/etc-link").c_str()), 0);
  // A relative link, followed from the folder it lies in.
  ASSERT_EQ(::symlink("../open/link.conf", (dir_ + "/safe/relative.conf").c_str()), 0);
  EXPECT_TRUE(CheckPermissions(dir_ + "/safe/link.conf").empty());
  struct {
    std::string path;
    std::string link;
  } cases[] = {
      {dir_ + "/open/link.conf", dir_ + "/open/link.conf"},
      {dir_ + "/open/etc-link/kestrova.conf", dir_ + "/open/etc-link"},
      {dir_ + "/safe/relative.conf", dir_ + "/open/link.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<Diagnostic> got = CheckPermissions(c.path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "the folder " + dir_ + "/open (mode 0777) is writable by users other than its owner: "
                              "they can redirect the link " + c.link);
    EXPECT_EQ(got[0].hint, "chmod go-w " + dir_ + "/open");
  }
  std::filesystem::rename(file_, dir_ + "/open/kestrova.conf");
  ASSERT_EQ(CheckPermissions(dir_ + "/open/kestrova.conf").size(), 1u);
}

// In a sticky folder that root owns, only a link's owner may replace it: one
// of another user is unsafe.
TEST_F(PermissionsTest, ALinkOfAnotherUserInAStickyFolder) {
  if (base_ != 0) GTEST_SKIP() << "the folders above " << dir_ << " are themselves unsafe";
  if (::getuid() != 0) GTEST_SKIP() << "making a folder of root's and a link of another user needs root";
  ASSERT_EQ(::mkdir((dir_ + "/shared").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_ + "/shared").c_str(), 01777), 0);
  const std::string link = dir_ + "/shared/kestrova.conf";
  ASSERT_EQ(::symlink(file_.c_str(), link.c_str()), 0);
  EXPECT_TRUE(CheckPermissions(link).empty());
  ASSERT_EQ(::lchown(link.c_str(), 4242, 4242), 0);
  if (struct stat st {}; ::stat(link.c_str(), &st) != 0) {
    // fs.protected_symlinks is on: the system follows the link for no one
    // but its owner, so it leads no reader of the file anywhere.
    EXPECT_TRUE(CheckPermissions(link).empty());
    return;
  }
  std::vector<Diagnostic> got = CheckPermissions(link);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, "the link " + link + " belongs to user 4242, neither root nor the file's owner: "
                            "that user can redirect it");
}

TEST(CheckFileTest, PermissionsJoinTheTextsDiagnostics) {
  const test_support::TempDir dir;
  const std::string& tmpl = dir.path();
  ASSERT_EQ(::chmod(tmpl.c_str(), 0755), 0);
  std::string file = tmpl + "/kestrova.conf";
  std::ofstream(file) << "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\nipadr: 1\n";
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  FileCheck c = CheckFile(file);
  ASSERT_TRUE(c.failure.ok());
  ASSERT_EQ(c.result.diagnostics.size(), 2u);
  // Problems of the whole file come first.
  EXPECT_EQ(c.result.diagnostics[0].code, "unsafe-permissions");
  EXPECT_EQ(c.result.diagnostics[1].code, "unknown-key");
  EXPECT_EQ(c.result.warnings, 2u);
  EXPECT_EQ(c.result.errors, 0u);
}

// Every code is explained in kestrova-conf(1) under DIAGNOSTICS, with its severity.
TEST(CodesTest, ManualPageExplainsEveryCode) {
  std::ifstream in(KS_DOCS_DIR "/kestrova-conf.1");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> documented;
  std::string line, code;
  bool in_section = false, after_tp = false;
  while (std::getline(in, line)) {
    if (line.starts_with(".SH")) in_section = line == ".SH DIAGNOSTICS";
    if (in_section && after_tp && line.starts_with(".B ")) {
      code = line.substr(3);
      for (std::size_t i; (i = code.find("\\-")) != std::string::npos;) code.erase(i, 1);
    } else if (in_section && !code.empty() && line.starts_with("(")) {
      documented[code] = line.substr(1, line.find(')') - 1);
      code.clear();
    }
    after_tp = line == ".TP";
  }
  std::vector<CodeInfo> codes = DiagnosticCodes();
  EXPECT_EQ(documented.size(), codes.size());
  for (const CodeInfo& c : codes) {
    SCOPED_TRACE(std::string(c.code));
    ASSERT_TRUE(documented.count(std::string(c.code)));
    EXPECT_EQ(documented[std::string(c.code)], SeverityName(c.severity));
  }
  // The value checks report only codes of that list, with its severities.
  for (std::string_view v : ValueCheckCodes()) {
    bool listed = false;
    for (const CodeInfo& c : codes) listed = listed || c.code == v;
    EXPECT_TRUE(listed) << v;
  }
}

}  // namespace
}  // namespace kestrovaconf
