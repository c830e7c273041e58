#!/usr/bin/env bash
# Builds the fuzz targets through the CMake preset "fuzz" (clang-16,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer; build folder
# build-fuzz) and runs each for SECONDS (default 60) from its seed corpus:
# fuzz/corpus/NAME/ for the target NAME_fuzz where that folder exists, else
# the files of fuzz/corpus. libFuzzer's progress goes to
# build-fuzz/fuzz-logs/TARGET.log; printed are one summary line per target
# (runs, coverage, corpus size) and, when the fuzzer finds a crash, leak or
# hang, the end of its log and the input that caused it, saved beside the
# log. Exits non-zero on such a finding.
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
build=build-fuzz
logs=$build/fuzz-logs
mkdir -p "$logs"
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >"$logs/build.log" 2>&1; then
  tail -n 60 "$logs/build.log"
  echo "fuzz: the build failed (log: $logs/build.log)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=$work/$name
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/${name%_fuzz}" ]; then
    cp "fuzz/corpus/${name%_fuzz}"/* "$corpus"/
  else
    find fuzz/corpus -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
  fi
  log=$logs/$name.log
  rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$logs/$name-" "$corpus" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $name: ${secs} s, ${runs:-?} runs, coverage ${cov:-?} edges, corpus ${corp:-?} inputs, no finding (log: $log)"
  else
    status=1
    tail -n 60 "$log"
    echo "fuzz: $name: exit status $rc after ${runs:-?} runs; the input is saved as $logs/$name-* (log: $log)" >&2
  fi
done
if [ "$found" -eq 0 ]; then
  echo "fuzz: no fuzz target in $build/fuzz" >&2
  exit 1
fi
exit $status
