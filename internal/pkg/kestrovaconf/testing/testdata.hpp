// Test data shared by the configuration package's tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/pkg/kestrovaconf/records.hpp"

namespace kestrovaconf::testdata {

// The record that forming from an empty text gives, built field by field so
// that the filler is checked against the declared defaults, not against itself.
inline ControllerConf Defaults() {
  ControllerConf c = FreshConfig();
  *c.Kestrova = {.Port = 9983,
                 .Secure = true,
                 .UpdateInterval = 60,
                 .AutobuildOverlays = true,
                 .EnableHostOverlay = true,
                 .Syslog = false,
                 .DataStore = "/var/lib/kestrova"};
  *c.Dhcp = {.Enabled = true, .Template = "default", .RangeStart = "", .RangeEnd = "", .SystemdName = "dhcpd"};
  *c.Tftp = {.Enabled = true, .TftpRoot = "/var/lib/tftpboot", .SystemdName = "tftp"};
  *c.Nfs = {.Enabled = true, .ExportsExtended = std::vector<std::shared_ptr<NfsExportConf>>{}, .SystemdName = "nfsd"};
  return c;
}

inline std::shared_ptr<NfsExportConf> Entry(std::string path, std::string exp = "", std::string mnt = "",
                                            bool mount = false) {
  return std::make_shared<NfsExportConf>(
      NfsExportConf{.Path = std::move(path), .ExportOptions = std::move(exp), .MountOptions = std::move(mnt),
                    .Mount = mount});
}

// The text of a record that holds only the declared defaults, as the writer
// lays it out (Persist adds one more line feed).
inline constexpr char kDefaultsText[] =
    "KS_INTERNAL: 0\n"
    "ipaddr: \"\"\n"
    "netmask: \"\"\n"
    "kestrova:\n"
    "  port: 9983\n"
    "  secure: true\n"
    "  update interval: 60\n"
    "  autobuild overlays: true\n"
    "  host overlay: true\n"
    "  syslog: false\n"
    "  datastore: /var/lib/kestrova\n"
    "dhcp:\n"
    "  enabled: true\n"
    "  template: default\n"
    "  systemd name: dhcpd\n"
    "tftp:\n"
    "  enabled: true\n"
    "  tftproot: /var/lib/tftpboot\n"
    "  systemd name: tftp\n"
    "nfs:\n"
    "  enabled: true\n"
    "  export paths: []\n"
    "  systemd name: nfsd\n";

}  // namespace kestrovaconf::testdata
