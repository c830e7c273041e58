#!/bin/sh
# run_tests.sh with a stand-in for ctest that prints a run's summary with a
# list of tests that did not run and a list of failed ones, then exits with
# a given status: the lines on which tests start and the first list must
# go, every other line must stay
# in its order, ctest must get the build folder, the parallel level and the
# extra arguments, and run_tests.sh must exit with ctest's status.
# Usage: run_tests_test.sh path/to/run_tests.sh
set -u
script=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
cat >"$tmp/bin/ctest" <<'STANDIN'
#!/bin/sh
echo "args: $*"
printf '%s\n' '    Start 1: a' '1/3 Test #1: a ....   Passed    0.01 sec' '  Start: the word' '' \
  '67% tests passed, 1 tests failed out of 3' '' 'The following tests did not run:' '	  2 - b (Skipped)' '' 'The following tests FAILED:' \
  '	  3 - c (Failed)' '' 'Skipped tests and their reasons:' '  b: needs root' '1 passed, 1 failed, 1 skipped'
echo 'Errors while running CTest' >&2
exit "$STANDIN_STATUS"
STANDIN
chmod +x "$tmp/bin/ctest"
printf '%s\n' 'args: --test-dir build-x --output-on-failure -j3 -L package' \
  '1/3 Test #1: a ....   Passed    0.01 sec' '  Start: the word' '' '67% tests passed, 1 tests failed out of 3' '' \
  'The following tests FAILED:' '	  3 - c (Failed)' '' 'Skipped tests and their reasons:' '  b: needs root' \
  '1 passed, 1 failed, 1 skipped' 'Errors while running CTest' >"$tmp/expected"
status=0
for want in 8 0; do
  PATH=$tmp/bin:$PATH STANDIN_STATUS=$want CTEST_PARALLEL_LEVEL=3 sh "$script" build-x -L package >"$tmp/out" 2>&1
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "exit status $rc where ctest exited with $want"
    status=1
  fi
  if ! cmp -s "$tmp/expected" "$tmp/out"; then
    echo "the output differs from the expected one:"
    diff "$tmp/expected" "$tmp/out"
    status=1
  fi
done
exit $status
