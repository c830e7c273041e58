#!/bin/sh
# Checks the written-file examples of kestrova.conf(5) against the
# configuration code: an empty file must come back as the defaults example,
# and the nfs example, read and written back, must come back unchanged.
# ROUNDTRIP forms a configuration from a file and prints it as the writer
# lays it out.
# Usage: check_conf_examples.sh ROUNDTRIP PAGE
set -u

roundtrip=$1
page=$2

. "$(dirname "$0")/example_block.sh"

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

status=0
example_block "$page" defaults-example >"$tmp/defaults" || exit 1
: >"$tmp/empty.conf"
if ! "$roundtrip" "$tmp/empty.conf" >"$tmp/written"; then
  echo "$roundtrip failed on an empty file"
  exit 1
fi
if ! cmp -s "$tmp/defaults" "$tmp/written"; then
  echo "the defaults example differs from what the writer lays out for an empty file:"
  diff "$tmp/defaults" "$tmp/written"
  status=1
fi

example_block "$page" nfs-example >"$tmp/nfs.conf" || exit 1
if ! "$roundtrip" "$tmp/nfs.conf" >"$tmp/written"; then
  echo "$roundtrip failed on the nfs example"
  exit 1
fi
sed -n '/^nfs:/,$p' "$tmp/written" >"$tmp/nfs.written"
if ! cmp -s "$tmp/nfs.conf" "$tmp/nfs.written"; then
  echo "the nfs example does not come back unchanged when read and written:"
  diff "$tmp/nfs.conf" "$tmp/nfs.written"
  status=1
fi
exit $status
