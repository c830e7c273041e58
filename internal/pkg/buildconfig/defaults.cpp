/*
 * Defines the build settings as mutable views with static lifetime, so text assigned to one must
 * outlive its use, as the literal here does.
 */
#include "internal/pkg/buildconfig/defaults.hpp"

#include "internal/pkg/kslog/kslog.hpp"

namespace buildconfig {

std::string_view bindir = "UNDEF";
std::string_view sysconfdir = "UNDEF";
std::string_view datadir = "UNDEF";
std::string_view localstatedir = "UNDEF";
std::string_view srvdir = "UNDEF";
std::string_view tftpdir = "UNDEF";
std::string_view firewallddir = "UNDEF";
std::string_view systemddir = "UNDEF";
std::string_view ksoverlaydir = "UNDEF";
std::string_view kschrootdir = "UNDEF";
std::string_view ksprovisiondir = "UNDEF";
std::string_view version = "UNDEF";
std::string_view release = "UNDEF";
std::string_view ksclientdir = "UNDEF";
std::string_view tmpdir = "UNDEF";

// Reads the setting on each call and returns a copy, which later assignments leave untouched.
std::string SYSCONFDIR() {
  kslog::Debug("SYSCONFDIR = '%s'", sysconfdir);
  return std::string(sysconfdir);
}

}  // namespace buildconfig
