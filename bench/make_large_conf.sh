#!/bin/sh
# Writes to standard output a configuration in the writer's own layout with
# ENTRIES export entries: the head and tail of bench/configs/writer-three-exports.conf
# around entries /srv/exports/groupGGGG/nodeNNNNNN (1,000 a group) that take
# turns at that file's three sets of options. conf_roundtrip writes such a
# file back unchanged, so reading and writing it back costs what the
# writer's own output costs at that size.
#   sh bench/make_large_conf.sh ENTRIES >FILE
set -eu
entries=${1:?usage: make_large_conf.sh ENTRIES}
conf=$(dirname "$0")/configs/writer-three-exports.conf
sed -n '1,/^  export paths:$/p' "$conf"
awk -v n="$entries" 'BEGIN {
  split("rw,sync,no_subtree_check|ro,sync,no_root_squash|rw,async,no_subtree_check,no_root_squash", e, "|")
  split("defaults|defaults,nofail|nfsvers=4.2,noatime", m, "|")
  for (i = 0; i < n; ++i) {
    k = i % 3 + 1
    printf "  - path: /srv/exports/group%04d/node%06d\n    export options: %s\n    mount options: %s\n    mount: false\n", int(i / 1000), i, e[k], m[k]
  }
}'
sed -n '/^  systemd name: nfs-server$/,$p' "$conf"
