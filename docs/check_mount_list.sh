#!/bin/sh
# Checks that the mount list shown in the manual page is byte for byte what
# the program prints: the example between the mount-list markers, with the
# final empty line added, must equal the last 213 bytes of the program's
# standard output.
# Usage: check_mount_list.sh PRINT_MNTS PAGE
set -u

bin=$1
page=$2
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac

. "$(dirname "$0")/example_block.sh"

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

{ example_block "$page" mount-list && printf '\n'; } >"$tmp/expected" || exit 1
size=$(wc -c <"$tmp/expected")
if [ "$size" -ne 213 ]; then
  echo "$page: the mount list is $size bytes, the page says 213"
  exit 1
fi

# Address and netmask are given so that the start-up has nothing to probe.
mkdir -p "$tmp/work/etc"
printf 'ipaddr: 127.0.0.1\nnetmask: 255.0.0.0\n' >"$tmp/work/etc/kestrova.conf"
(cd "$tmp/work" && "$bin" >"$tmp/stdout" 2>"$tmp/stderr")
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "print_mnts exited with status $rc"
  cat "$tmp/stderr"
  exit 1
fi
tail -c 213 "$tmp/stdout" >"$tmp/actual"
if ! cmp -s "$tmp/expected" "$tmp/actual"; then
  echo "the mount list in $page differs from the program's output:"
  diff "$tmp/expected" "$tmp/actual"
  exit 1
fi
