// Test data shared by print_mnts's tests.
#pragma once

namespace print_mnts::testdata {

// The exact 213 bytes that print_mnts writes after any log lines: the YAML
// text of the default mount list and the one extra line feed.
inline constexpr char kMountList[] =
    "Mount Points:\n"
    "- Dest: /etc/resolv.conf\n"
    "  Source: /etc/resolv.conf\n"
    "- Dest: etc/zypp/credentials.d/SCCcredentials\n"
    "  Source: etc/zypp/credentials.d/SCCcredentials\n"
    "- Dest: /etc/SUSEConnect\n"
    "  Source: /etc/SUSEConnect\n"
    "\n";

}  // namespace print_mnts::testdata
