#!/usr/bin/env bash
# Whole-process cost of print_mnts against the floor program (the same system
# calls and output bytes, nothing else), in instructions counted by callgrind
# and in peak resident memory.
#   bench/startup_cost.sh [path/to/print_mnts] [path/to/floor_print_mnts.c] [configs/]
# The runs: "typical" (no configuration file, so the probe runs), "valid" (a
# configuration that gives address and netmask), and one run for each *.conf
# file in the configs directory (by default ../shared/bench/configs beside
# the repository), each as ./etc/kestrova.conf under the file's own name.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../build/cmd/print_mnts/print_mnts}")
floor_src=$(realpath "${2:-$here/../../shared/bench/floor_print_mnts.c}")
configs=${3:-$here/../../shared/bench/configs}
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor_print_mnts" "$floor_src"
mkdir -p "$work/typical" "$work/valid/etc"
printf 'ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n' >"$work/valid/etc/kestrova.conf"
runs=(typical valid)
if [ -d "$configs" ]; then
  for conf in "$configs"/*.conf; do
    [ -e "$conf" ] || continue
    run=$(basename "$conf" .conf)
    mkdir -p "$work/$run/etc"
    cp "$conf" "$work/$run/etc/kestrova.conf"
    runs+=("$run")
  done
else
  echo "no configs directory at $configs: only the typical and valid runs" >&2
fi

instructions() {  # dir program
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$2" 2>&1 >/dev/null) |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}
peak_kb() {  # dir program: the largest of five runs' maximum resident set sizes
  local best=0 kb
  for _ in 1 2 3 4 5; do
    kb=$(cd "$1" && /usr/bin/time -f %M "$2" 2>&1 >/dev/null | tail -n 1)
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}

printf '%-19s %12s %16s %6s %9s %13s %6s\n' run floor_instr print_mnts_instr ratio floor_kB print_mnts_kB ratio
for run in "${runs[@]}"; do
  fi=$(instructions "$work/$run" "$work/floor_print_mnts")
  pi=$(instructions "$work/$run" "$bin")
  fm=$(peak_kb "$work/$run" "$work/floor_print_mnts")
  pm=$(peak_kb "$work/$run" "$bin")
  printf '%-19s %12s %16s %6s %9s %13s %6s\n' "$run" "$fi" "$pi" \
    "$(awk -v a="$pi" -v b="$fi" 'BEGIN{printf "%.2f", a/b}')" "$fm" "$pm" \
    "$(awk -v a="$pm" -v b="$fm" 'BEGIN{printf "%.2f", a/b}')"
done
