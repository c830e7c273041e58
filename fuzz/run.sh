#!/usr/bin/env bash
# Builds yaml_fuzz through the CMake preset "fuzz" (clang-14, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer; build folder build-fuzz) and
# runs it for SECONDS (default 60) from the seed corpus. Exits non-zero when
# the fuzzer finds a crash, leak or hang.
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work"/
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/yaml_fuzz" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$work"
