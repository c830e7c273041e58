// Test data shared by the configuration package's tests.
#pragma once

namespace kestrovaconf::testdata {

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
