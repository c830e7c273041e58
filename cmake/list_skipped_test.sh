#!/bin/sh
# list_skipped.sh on a ctest log as ctest 3.25 writes it: a skipped
# GoogleTest case with a reason over two lines, a script test that prints
# "skipped: ...", a GoogleTest case whose output mentions skipping without
# being skipped, and a failing script. Exactly the two skipped tests must be
# listed, each with its whole reason, from the running run's log
# (LastTest.log.tmp) rather than the previous run's, and the last line must
# count the passed, failed and skipped tests; a log without skips gives the
# count alone.
# Usage: list_skipped_test.sh path/to/list_skipped.sh
set -u
script=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/b/Testing/Temporary"
block() {  # number Passed|Failed name output-lines...
  n=$1 result=$2 name=$3
  shift 3
  printf '%s/4 Testing: %s\n%s/4 Test: %s\nCommand: "/bin/true"\nDirectory: /x\n"%s" start time: Dec 20 15:06 UTC\nOutput:\n----------------------------------------------------------\n' \
    "$n" "$name" "$n" "$name" "$name"
  for line in "$@"; do printf '%s\n' "$line"; done
  printf '<end of output>\nTest time =   0.01 sec\n----------------------------------------------------------\nTest %s.\n"%s" end time: Dec 20 15:06 UTC\n----------------------------------------------------------\n\n' "$result" "$name"
}
{
  printf 'Start testing: Dec 20 15:06 UTC\n----------------------------------------------------------\n'
  block 1 Passed ReadFileTest.LimitHolds 'Running main() from gtest_main.cc' '[ RUN      ] ReadFileTest.LimitHolds' \
    './internal/platform/file/read_file_test.cpp:243: Skipped' 'needs root:' 'an unprivileged user cannot' \
    '[  SKIPPED ] ReadFileTest.LimitHolds (0 ms)' '[  PASSED  ] 0 tests.' '[  SKIPPED ] 1 test, listed below:' \
    '[  SKIPPED ] ReadFileTest.LimitHolds'
  block 2 Passed package_deb_passes_lintian 'skipped: lintian not found (scripts/install-deps.sh test)'
  block 3 Passed LogTest.Skips '[ RUN      ] LogTest.Skips' 'a dropped call: Skipped' 'skipped lines are counted' \
    '[       OK ] LogTest.Skips (0 ms)'
  block 4 Failed docs_render 'a page did not render'
  printf 'End testing: Dec 20 15:06 UTC\n'
} >"$tmp/b/Testing/Temporary/LastTest.log.tmp"
# The previous run's log, without skips: ctest renames the running run's log
# over it only after the listing.
sed '/Skipped$/d; /SKIPPED/d; /^skipped: /d' "$tmp/b/Testing/Temporary/LastTest.log.tmp" >"$tmp/b/Testing/Temporary/LastTest.log"
touch -d '1 hour ago' "$tmp/b/Testing/Temporary/LastTest.log"
sh "$script" "$tmp/b" >"$tmp/out" 2>&1
rc=$?
printf '%s\n' '' 'Skipped tests and their reasons:' \
  '  ReadFileTest.LimitHolds: needs root: an unprivileged user cannot' \
  '  package_deb_passes_lintian: lintian not found (scripts/install-deps.sh test)' \
  '1 passed, 1 failed, 2 skipped' >"$tmp/expected"
status=0
if [ "$rc" -ne 0 ] || ! cmp -s "$tmp/expected" "$tmp/out"; then
  echo "listing (exit $rc) differs from the expected one:"
  diff "$tmp/expected" "$tmp/out"
  status=1
fi
rm "$tmp/b/Testing/Temporary/LastTest.log.tmp"
sh "$script" "$tmp/b" >"$tmp/out" 2>&1
printf '\n%s\n' '3 passed, 1 failed, 0 skipped' >"$tmp/expected"
if ! cmp -s "$tmp/expected" "$tmp/out"; then
  echo "a log without skipped tests gave:"
  diff "$tmp/expected" "$tmp/out"
  status=1
fi
exit $status
