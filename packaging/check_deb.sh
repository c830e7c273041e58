#!/bin/sh
# Builds the Debian package with CPack into a temporary directory, checks its
# control fields (name, version, the C library as the only computed
# dependency), extracts it with dpkg -x into a temporary root and runs the
# extracted program there. Nothing is installed on the system.
# Usage: check_deb.sh CPACK BUILD_DIR VERSION
set -u

cpack=$1
build=$2
version=$3

. "$(dirname "$0")/common.sh"

for tool in dpkg-deb dpkg dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: install the Debian packages dpkg-dev and file" >&2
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
field() { dpkg-deb -f "$deb" "$1"; }
if [ "$(field Package)" != print-mnts ]; then
  echo "Package is '$(field Package)', expected print-mnts"
  status=1
fi
if [ "$(field Version)" != "$version" ]; then
  echo "Version is '$(field Version)', expected $version"
  status=1
fi
# Everything but the C library is linked in.
depends=$(field Depends)
case "$depends" in
  libc6 | "libc6 ("*")") ;;
  *)
    echo "Depends is '$depends', expected the C library alone"
    status=1
    ;;
esac

dpkg -x "$deb" "$tmp/root" || exit 1
for path in usr/bin/print_mnts usr/share/man/man1/print_mnts.1 usr/share/man/man5/kestrova.conf.5; do
  if [ ! -f "$tmp/root/$path" ]; then
    echo "the package does not hold $path"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "control fields:"
  dpkg-deb -f "$deb"
  echo "contents:"
  dpkg-deb -c "$deb"
  exit 1
fi

sh "$(dirname "$0")/check_run_paths.sh" "$tmp/root" >"$tmp/run_paths.log" || { cat "$tmp/run_paths.log"; exit 1; }
run_installed "$tmp/root/usr/bin/print_mnts" "$tmp/work" || exit 1
