#!/bin/sh
# Builds the Debian packages with CPack into a temporary directory and runs
# lintian on the package and its -dbgsym package. Fails on every error,
# warning and information tag (lintian -I) that the package's override file
# does not override, and on an override that no longer matches a tag (so the
# override file cannot hide a new fault or outlive the reason for it). A
# package from a Debug build may lack checked libc calls (hardening-no-
# fortify-functions): _FORTIFY_SOURCE needs optimisation, so such a build
# leaves it out. Prints "skipped: ..." and exits 77 when lintian is not
# installed.
# Usage: check_lintian.sh CPACK BUILD_DIR BUILD_TYPE
set -u

cpack=$1
build=$2
build_type=${3:-}

if ! command -v lintian >/dev/null 2>&1; then
  echo "skipped: lintian not found: install the Debian package lintian (scripts/install-deps.sh test)"
  exit 77
fi

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  echo "cpack failed:"
  cat "$tmp/cpack.log"
  exit 1
fi
set -- "$tmp"/out/*.deb "$tmp"/out/*.ddeb
for pkg in "$@"; do
  [ -f "$pkg" ] || { echo "cpack made no $pkg"; exit 1; }
done

# lintian's exit status depends on its --fail-on setting and version; the
# tags it prints are what counts here.
lintian --display-info --tag-display-limit 0 "$@" >"$tmp/lintian.log" 2>"$tmp/lintian.err"
cat "$tmp/lintian.log"
if grep -v '^running with root privileges' "$tmp/lintian.err" | grep -q .; then
  echo "lintian reported problems of its own:"
  cat "$tmp/lintian.err"
  exit 1
fi
allowed='^$'
if [ "$build_type" = Debug ]; then
  allowed='^I: [^ ]+: hardening-no-fortify-functions '
fi
if grep -Ev "$allowed" "$tmp/lintian.log" | grep -Eq '^[EWI]: |unused-override|mismatched-override'; then
  echo "lintian: errors, warnings, information tags or stale overrides above"
  exit 1
fi
echo "lintian: no error, warning or information tag in $(basename "$1") and $(basename "$2")"
