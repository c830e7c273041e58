// The settings before and after start-up. Runs in a process of its own:
// nothing may call Init() before the first half of this test.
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
      {"bindir", &bindir, "/usr/local/bin"},
      {"sysconfdir", &sysconfdir, "/usr/local/etc"},
      {"datadir", &datadir, "/usr/local/share"},
      {"localstatedir", &localstatedir, "/var/local"},
      {"srvdir", &srvdir, "/srv"},
      {"tftpdir", &tftpdir, "/var/lib/tftpboot"},
      {"firewallddir", &firewallddir, "/usr/lib/firewalld/services"},
      {"systemddir", &systemddir, "/usr/lib/systemd/system"},
      {"ksoverlaydir", &ksoverlaydir, "/var/local/kestrova/overlays"},
      {"kschrootdir", &kschrootdir, "/var/local/kestrova/chroots"},
      {"ksprovisiondir", &ksprovisiondir, "/srv/kestrova"},
      {"version", &version, "4.4.0"},
      {"release", &release, "1.git_818a70a1"},
      {"ksclientdir", &ksclientdir, "/kestrova"},
      {"tmpdir", &tmpdir, "/var/tmp"},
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
  EXPECT_EQ(SYSCONFDIR(), "/usr/local/etc");
}

}  // namespace
}  // namespace buildconfig
