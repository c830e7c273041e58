#!/bin/sh
# Builds the Debian package with CPack into a temporary directory, checks its
# control fields (check_deb_fields.sh: name, version, the C library as the
# only computed dependency, the libyaml linked in as Built-Using), its
# changelog's version and its debug package (the program stripped, its debug
# information under its build ID in the -dbgsym package), extracts it with
# dpkg -x into a temporary root and runs the extracted program there. Nothing
# is installed on the system.
# Usage: check_deb.sh CPACK BUILD_DIR VERSION
set -u

cpack=$1
build=$2
version=$3

. "$(dirname "$0")/common.sh"

for tool in dpkg-deb dpkg dpkg-shlibdeps dpkg-parsechangelog dpkg-query file readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: install the Debian packages dpkg-dev, file and binutils" >&2
    exit 1
  fi
done

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  echo "cpack failed:"
  cat "$tmp/cpack.log"
  exit 1
fi
set -- "$tmp"/out/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "expected one .deb from cpack, found: $*"
  cat "$tmp/cpack.log"
  exit 1
fi
deb=$1

status=0
sh "$(dirname "$0")/check_deb_fields.sh" "$deb" "$version" || status=1

dpkg -x "$deb" "$tmp/root" || exit 1
doc=usr/share/doc/print-mnts
for path in usr/bin/print_mnts usr/bin/kestrova-conf usr/share/man/man1/print_mnts.1.gz \
    usr/share/man/man1/kestrova-conf.1.gz usr/share/man/man5/kestrova.conf.5.gz \
    usr/share/kestrova/kestrova.conf.schema.json usr/share/bash-completion/completions/kestrova-conf $doc/copyright $doc/changelog.gz $doc/examples/kestrova.conf.example; do
  if [ ! -f "$tmp/root/$path" ]; then
    echo "the package does not hold $path"
    status=1
  fi
done
if [ -f "$tmp/root/$doc/changelog.gz" ]; then
  gzip -dc "$tmp/root/$doc/changelog.gz" >"$tmp/changelog" || exit 1
  logged=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
  if [ "$logged" != "$version" ]; then
    echo "the changelog's latest entry is for $logged, the package is $version: add an entry"
    status=1
  fi
fi

# The program is stripped; its debug information is in the -dbgsym package,
# under the build ID that the program carries.
program=$tmp/root/usr/bin/print_mnts
if [ -f "$program" ]; then
  if readelf -S "$program" | grep -Eq '\.(debug_info|symtab)'; then
    echo "usr/bin/print_mnts holds debug information or a symbol table: it is not stripped"
    status=1
  fi
  build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  set -- "$tmp"/out/print-mnts-dbgsym_*.ddeb
  if [ -z "$build_id" ]; then
    echo "usr/bin/print_mnts has no build ID"
    status=1
  elif [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one -dbgsym package from cpack, found: $*"
    status=1
  else
    dpkg -x "$1" "$tmp/dbgsym" || exit 1
    debug=$tmp/dbgsym/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
    # The debug file holds what the build made of the two: the symbol table
    # and the DWARF (-g is on for every build type; a build with other flags
    # may have less).
    built=$build/cmd/print_mnts/print_mnts
    for section in .symtab .debug_info; do
      readelf -S "$built" | grep -q "\\$section" || continue
      if [ ! -f "$debug" ] || ! readelf -S "$debug" 2>/dev/null | grep -q "\\$section"; then
        echo "the -dbgsym package has no $section for build ID $build_id:"
        dpkg-deb -c "$1"
        status=1
        break
      fi
    done
  fi
fi
if [ "$status" -ne 0 ]; then
  echo "control fields:"
  dpkg-deb -f "$deb"
  echo "contents:"
  dpkg-deb -c "$deb"
  exit 1
fi

sh "$(dirname "$0")/check_run_paths.sh" "$tmp/root" >"$tmp/run_paths.log" || { cat "$tmp/run_paths.log"; exit 1; }
run_installed "$tmp/root/usr/bin/print_mnts" "$tmp/work" || exit 1
run_installed_conf "$tmp/root/usr/bin/kestrova-conf" "$tmp/conf" "$tmp/root/usr/share/kestrova/kestrova.conf.schema.json" || exit 1
