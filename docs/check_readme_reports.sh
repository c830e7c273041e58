#!/bin/sh
# check_readme.py on a README with a stale command of every kind it checks
# (docs/testdata/stale_readme.md) must report each of them, and only them,
# and exit 1.
# Usage: check_readme_reports.sh PYTHON SOURCE_DIR BUILD_DIR
set -u
python=$1 src=$2 build=$3
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
"$python" "$src/docs/check_readme.py" "$src" "$build" "$src/docs/testdata/stale_readme.md" >"$tmp/out" 2>&1
rc=$?
f=docs/testdata/stale_readme.md
printf '%s\n' \
  "$f: \`cmake --build --preset nightly\`: CMakePresets.json has no such preset" \
  "$f: install-deps.sh everything: the script has no such mode" \
  "$f: build/cmd/kestrova-conf: the build makes no program there" \
  "$f: bench/figures.sh speed: the script has no such topic" \
  "$f: bench/figures.sh [startup|scale|speed] leaves out its topic check" \
  "$f: bench/figures.sh [startup|scale|speed] leaves out its topic log" \
  "$f: bench/figures.sh [startup|scale|speed] leaves out its topic set" \
  "$f: scripts/gone.sh: no such file or folder in the tree" >"$tmp/expected"
if [ "$rc" -ne 1 ] || ! cmp -s "$tmp/expected" "$tmp/out"; then
  echo "check_readme.py exited with $rc; its report differs from the expected one:"
  diff "$tmp/expected" "$tmp/out"
  exit 1
fi
