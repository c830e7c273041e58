#!/bin/sh
# check_deb_fields.sh against small packages made here with dpkg-deb, one per
# row of the table below: the sound control file passes, and each fault
# (no Depends, as when dpkg-shlibdeps is missing; a dependency beyond the C
# library; no or another Built-Using; another name or version) is reported.
# Usage: check_deb_fields_reports.sh path/to/check_deb_fields.sh
set -u
check=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
built_using='libyaml (= 0.2.5-1)'
status=0
n=0
# row EXPECT MESSAGE FIELD-LINES...: EXPECT is pass or fail; MESSAGE is a
# text the check must print on a fault.
row() {
  expect=$1 message=$2
  shift 2
  n=$((n + 1))
  tree=$tmp/tree$n
  mkdir -p "$tree/DEBIAN"
  { printf '%s\n' "$@"; printf 'Architecture: all\nMaintainer: t <t@example.org>\nDescription: t\n t\n'; } >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$tree" "$tmp/p$n.deb" >/dev/null || { echo "dpkg-deb failed for row $n"; status=1; return; }
  sh "$check" "$tmp/p$n.deb" 4.4.0 "$built_using" >"$tmp/out" 2>&1
  rc=$?
  case $expect in
    pass) [ "$rc" -eq 0 ] || { echo "row $n ($*) failed:"; cat "$tmp/out"; status=1; } ;;
    fail)
      if [ "$rc" -eq 0 ] || ! grep -qF "$message" "$tmp/out"; then
        echo "row $n ($*): exit $rc, expected a failure naming '$message':"
        cat "$tmp/out"
        status=1
      fi ;;
  esac
}
row pass '' 'Package: print-mnts' 'Version: 4.4.0' 'Depends: libc6 (>= 2.34)' "Built-Using: $built_using"
row pass '' 'Package: print-mnts' 'Version: 4.4.0' 'Depends: libc6' "Built-Using: $built_using"
row fail 'no Depends field' 'Package: print-mnts' 'Version: 4.4.0' "Built-Using: $built_using"
row fail "Depends is 'libc6 (>= 2.34), libstdc++6 (>= 12)'" 'Package: print-mnts' 'Version: 4.4.0' \
  'Depends: libc6 (>= 2.34), libstdc++6 (>= 12)' "Built-Using: $built_using"
row fail "Built-Using is ''" 'Package: print-mnts' 'Version: 4.4.0' 'Depends: libc6 (>= 2.34)'
row fail "Built-Using is 'libyaml (= 0.2.4-1)'" 'Package: print-mnts' 'Version: 4.4.0' 'Depends: libc6 (>= 2.34)' \
  'Built-Using: libyaml (= 0.2.4-1)'
row fail "Package is 'print-mnts-dbgsym'" 'Package: print-mnts-dbgsym' 'Version: 4.4.0' 'Depends: libc6 (>= 2.34)' \
  "Built-Using: $built_using"
row fail "Version is '4.3.0'" 'Package: print-mnts' 'Version: 4.3.0' 'Depends: libc6 (>= 2.34)' "Built-Using: $built_using"
exit $status
