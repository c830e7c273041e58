// buildconfig: the installation directories, version and release that the
// build fixes. Each setting reads "UNDEF" until the start-up step Init()
// assigns this build's value; the values come from CMake cache variables
// (KS_BINDIR, KS_SYSCONFDIR, ..., KS_RELEASE) that generate setconfigs.cpp.
//
//   buildconfig::Init();                       // once, after util::Init()
//   std::string dir = buildconfig::SYSCONFDIR();   // "/usr/local/etc"
//
// The settings are views of static text and are neither checked against the
// file system nor normalised.
#pragma once

#include <string>
#include <string_view>

namespace buildconfig {

// In the order Init() assigns them; the value of this build in comments.
extern std::string_view bindir;          // "/usr/local/bin"
extern std::string_view sysconfdir;      // "/usr/local/etc"
extern std::string_view datadir;         // "/usr/local/share"
extern std::string_view localstatedir;   // "/var/local"
extern std::string_view srvdir;          // "/srv"
extern std::string_view tftpdir;         // "/var/lib/tftpboot"
extern std::string_view firewallddir;    // "/usr/lib/firewalld/services"
extern std::string_view systemddir;      // "/usr/lib/systemd/system"
extern std::string_view ksoverlaydir;    // "/var/local/kestrova/overlays"
extern std::string_view kschrootdir;     // "/var/local/kestrova/chroots"
extern std::string_view ksprovisiondir;  // "/srv/kestrova"
extern std::string_view version;         // "4.4.0"
extern std::string_view release;         // "1.git_818a70a1"
extern std::string_view ksclientdir;     // "/kestrova"
extern std::string_view tmpdir;          // "/var/tmp"

// The current value of `sysconfdir` ("UNDEF" before Init()). Logs
// "SYSCONFDIR = '%s'" with that value at DEBUG on every call.
[[nodiscard]] std::string SYSCONFDIR();

// Package start-up (in the generated setconfigs unit): assigns the fifteen
// settings this build's values, in the order above.
void Init();

}  // namespace buildconfig
