// The large configuration texts the benchmarks read: `entries` export
// entries, each with all four keys, address and netmask given (so that a load
// asks no probe), in the writer's layout (hand == false: each "- " at the
// column of its key) or as written by hand (the list indented under its key,
// a comment line before each entry).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

inline std::string LargeConfText(std::size_t entries, bool hand = false) {
  std::string t =
      "KS_INTERNAL: 1\nipaddr: 10.0.0.1\nnetmask: 255.255.0.0\nkestrova:\n  port: 9983\n  secure: true\n"
      "dhcp:\n  enabled: true\n  range start: 10.0.1.1\n  range end: 10.0.1.250\n"
      "nfs:\n  enabled: true\n  export paths:\n";
  char buf[256];
  for (std::size_t i = 0; i < entries; ++i) {
    if (hand) {
      std::snprintf(buf, sizeof buf,
                    "    # node %zu of rack %zu\n"
                    "    - path: /export/node%07zu\n      export options: rw,sync,no_subtree_check\n"
                    "      mount options: defaults\n      mount: %s\n",
                    i % 40, i / 40, i, i % 2 ? "true" : "false");
    } else {
      std::snprintf(buf, sizeof buf,
                    "  - path: /export/node%07zu\n    export options: rw,sync,no_subtree_check\n"
                    "    mount options: defaults\n    mount: %s\n",
                    i, i % 2 ? "true" : "false");
    }
    t += buf;
  }
  t += "  systemd name: nfs-server\n";
  return t;
}

}  // namespace bench
