#!/usr/bin/env bash
# Builds the fuzz targets through the CMake preset "fuzz" (clang-14, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer; build folder build-fuzz) and
# runs TARGET (default yaml_fuzz; also check_fuzz) for SECONDS (default 60)
# from the seed corpus. Exits non-zero when the fuzzer finds a crash, leak or
# hang.
#   bash fuzz/run.sh [SECONDS] [TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
target=${2:-yaml_fuzz}
build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work"/
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$work"
