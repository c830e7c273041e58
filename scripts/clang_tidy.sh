#!/bin/sh
# clang-tidy-16 with the checks of .clang-tidy over the product code: every
# .cpp file under cmd/ and internal/ but the tests and their support code
# (*_test.cpp, *test_support*, testing/ folders), and the project headers
# they include. Configures the CMake preset "tidy" (clang-16) for the compile
# commands. Exits non-zero on any finding.
#   sh scripts/clang_tidy.sh
set -eu
cd "$(dirname "$0")/.."
tidy=${CLANG_TIDY:-clang-tidy-16}
command -v "$tidy" >/dev/null || { echo "$tidy not found (scripts/install-deps.sh ci)" >&2; exit 1; }
cmake --preset tidy >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
git ls-files 'cmd/*.cpp' 'internal/*.cpp' |
  grep -Ev '_test\.cpp$|test_support|/testing/' |
  xargs -P "$jobs" -n 3 "$tidy" -p build-tidy --quiet >"$out" 2>&1 || status=1
# Without clang-tidy's counts of the warnings it did not show.
grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$out" || true
[ "$status" -eq 0 ] && echo "clang-tidy: no findings"
exit $status
