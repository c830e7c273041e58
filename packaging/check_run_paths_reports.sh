#!/bin/sh
# Shows that check_run_paths.sh tells sound run paths from unsound ones: it
# links small programs with each kind of run path into a temporary directory
# and expects the check to pass or fail on each.
# Usage: check_run_paths_reports.sh CC
set -u

cc=$1
check="$(dirname "$0")/check_run_paths.sh"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
printf 'int main(void) { return 0; }\n' >"$tmp/main.c"

status=0
# expect rpath (with --enable-new-dtags, RUNPATH; without, RPATH)
while read -r expect dtags rpath; do
  rm -rf "$tmp/dir" && mkdir "$tmp/dir" || exit 1
  flags=
  [ "$rpath" = - ] || flags="-Wl,-rpath,$rpath"
  if ! "$cc" -o "$tmp/dir/prog" "$tmp/main.c" "-Wl,$dtags" $flags 2>"$tmp/cc.log"; then
    echo "cannot link the fixture with run path '$rpath':"
    cat "$tmp/cc.log"
    exit 1
  fi
  if sh "$check" "$tmp/dir" >"$tmp/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "run path '$rpath' ($dtags): expected the check to $expect, it did $got:"
    cat "$tmp/out"
    status=1
  fi
done <<'CASES'
pass --enable-new-dtags -
pass --enable-new-dtags /usr/lib/x86_64-linux-gnu:/opt/lib
fail --enable-new-dtags /opt/lib::
fail --enable-new-dtags /opt/lib:
fail --enable-new-dtags :/opt/lib
fail --enable-new-dtags lib
fail --enable-new-dtags $ORIGIN/../lib
fail --disable-new-dtags /opt/lib::/usr/lib
pass --disable-new-dtags /opt/lib
CASES

# A directory without any ELF file is a mistake in the caller, not a pass.
mkdir "$tmp/empty"
if sh "$check" "$tmp/empty" >/dev/null 2>&1; then
  echo "the check passed a directory without ELF files"
  status=1
fi
exit "$status"
