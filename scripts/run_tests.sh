#!/bin/sh
# Runs the test suite of a build folder with ctest, one test a processor at
# a time, with the output of every failed test, and prints the run as ctest
# does but for the line on which each test starts (each has its line when it
# ends) and ctest's bare list of the tests that did not run: the listing that
# ctest runs after the tests (cmake/list_skipped.sh) gives each of them with
# its reason, and closes the run with "N passed, N failed, N skipped".
# Exits with ctest's status.
#   scripts/run_tests.sh BUILD_DIR [CTEST_ARGUMENTS...]
# e.g. scripts/run_tests.sh build-test -L package
set -u
[ "$#" -ge 1 ] || { echo "usage: $0 BUILD_DIR [CTEST_ARGUMENTS...]" >&2; exit 2; }
build=$1
shift
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
status_file=$(mktemp) || exit 1
trap 'rm -f "$status_file"' EXIT
{
  ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" 2>&1
  echo $? >"$status_file"
} | awk '
  /^ +Start +[0-9]+: / { next }
  /^The following tests did not run:$/ { dropping = 1; next }
  dropping && /^\t/ { next }
  dropping && /^$/ { dropping = 0; next }
  { dropping = 0; print; fflush() }
'
status=$(cat "$status_file")
exit "${status:-1}"
