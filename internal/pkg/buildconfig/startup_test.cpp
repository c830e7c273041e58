// The settings before and after start-up. Runs in a process of its own:
// nothing may call Init() before the first half of this test. The build
// passes each setting's configured value as KS_EXPECT_<NAME> (by default
// "/usr/local/bin", "/usr/local/etc", ..., as in defaults.hpp).
#include <gtest/gtest.h>

#include <string_view>

#include "internal/pkg/buildconfig/defaults.hpp"

namespace buildconfig {
namespace {

TEST(BuildconfigStartupTest, PlaceholderUntilInitThenThisBuildsValues) {
  struct {
    const char* name;
    const std::string_view* setting;
    std::string_view value;
  } settings[] = {
      {"bindir", &bindir, KS_EXPECT_BINDIR},
      {"sysconfdir", &sysconfdir, KS_EXPECT_SYSCONFDIR},
      {"datadir", &datadir, KS_EXPECT_DATADIR},
      {"localstatedir", &localstatedir, KS_EXPECT_LOCALSTATEDIR},
      {"srvdir", &srvdir, KS_EXPECT_SRVDIR},
      {"tftpdir", &tftpdir, KS_EXPECT_TFTPDIR},
      {"firewallddir", &firewallddir, KS_EXPECT_FIREWALLDDIR},
      {"systemddir", &systemddir, KS_EXPECT_SYSTEMDDIR},
      {"ksoverlaydir", &ksoverlaydir, KS_EXPECT_KSOVERLAYDIR},
      {"kschrootdir", &kschrootdir, KS_EXPECT_KSCHROOTDIR},
      {"ksprovisiondir", &ksprovisiondir, KS_EXPECT_KSPROVISIONDIR},
      {"version", &version, KS_EXPECT_VERSION},
      {"release", &release, KS_EXPECT_RELEASE},
      {"ksclientdir", &ksclientdir, KS_EXPECT_KSCLIENTDIR},
      {"tmpdir", &tmpdir, KS_EXPECT_TMPDIR},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(*s.setting, "UNDEF");
  }
  EXPECT_EQ(SYSCONFDIR(), "UNDEF");

  Init();

  for (const auto& s : settings) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(*s.setting, s.value);
  }
  EXPECT_EQ(SYSCONFDIR(), KS_EXPECT_SYSCONFDIR);
}

}  // namespace
}  // namespace buildconfig
